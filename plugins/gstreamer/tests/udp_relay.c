/* A UDP relay on 127.0.0.1 that drops every Nth datagram, for testing
 * receivers with lost packets deterministically.
 *
 *   udp_relay free-port
 *       prints a UDP port that is free at the moment;
 *   udp_relay LISTEN_PORT TARGET_PORT N IDLE_SECONDS
 *       forwards datagrams from LISTEN_PORT to TARGET_PORT, dropping the Nth,
 *       2Nth, ... (N 0: none); prints "listening" once bound, and when no
 *       datagram has come for IDLE_SECONDS, "forwarded F dropped D" and exits. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#define MAX_DATAGRAM 65536

static struct sockaddr_in loopback(int port) {
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons((unsigned short)port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

/* A UDP socket bound to port on 127.0.0.1 (0: any free port), or -1. */
static int bound_socket(int port) {
  struct sockaddr_in address = loopback(port);
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return -1;
  if (bind(fd, (struct sockaddr *)&address, sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

static int print_free_port(void) {
  struct sockaddr_in address;
  socklen_t length = sizeof address;
  int fd = bound_socket(0);
  if (fd < 0 || getsockname(fd, (struct sockaddr *)&address, &length) != 0) return 1;
  printf("%d\n", ntohs(address.sin_port));
  close(fd);
  return 0;
}

int main(int argc, char **argv) {
  static unsigned char datagram[MAX_DATAGRAM];
  struct sockaddr_in target;
  struct pollfd wait_for;
  long forwarded = 0, dropped = 0, received = 0, drop_every, idle_ms;
  int fd;

  if (argc == 2 && strcmp(argv[1], "free-port") == 0) return print_free_port();
  if (argc != 5) {
    fprintf(stderr, "usage: %s free-port | LISTEN_PORT TARGET_PORT N IDLE_SECONDS\n", argv[0]);
    return 2;
  }
  target = loopback(atoi(argv[2]));
  drop_every = atol(argv[3]);
  idle_ms = atol(argv[4]) * 1000;
  fd = bound_socket(atoi(argv[1]));
  if (fd < 0) {
    perror("udp_relay: bind");
    return 1;
  }
  printf("listening\n");
  fflush(stdout);
  wait_for.fd = fd;
  wait_for.events = POLLIN;
  while (poll(&wait_for, 1, (int)idle_ms) > 0) {
    ssize_t size = recv(fd, datagram, sizeof datagram, 0);
    if (size < 0) continue;
    ++received;
    if (drop_every > 0 && received % drop_every == 0) {
      ++dropped;
      continue;
    }
    if (sendto(fd, datagram, (size_t)size, 0, (struct sockaddr *)&target, sizeof target) == size) ++forwarded;
  }
  printf("forwarded %ld dropped %ld\n", forwarded, dropped);
  close(fd);
  return 0;
}
