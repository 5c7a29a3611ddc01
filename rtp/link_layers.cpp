#include "rtp/link_layers.h"

#include <arpa/inet.h>
#include <pcap/dlt.h>

#include <cstdio>
#include <cstring>

namespace g7231rtp {

namespace {

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

constexpr uint16_t ethertype_ipv4 = 0x0800;
constexpr uint16_t ethertype_ipv6 = 0x86dd;
constexpr uint8_t protocol_udp = 17;

// The bytes of one IP packet: at, with captured bytes captured of a packet that
// was whole bytes long on the wire.
struct Bytes {
  const uint8_t* at;
  size_t captured;
  size_t whole;
};

Datagram read_udp(Bytes ip, size_t header, size_t ip_length, UdpDatagram* out) {
  if (ip_length < header + 8 || ip.captured < header + 8) return Datagram::damaged;
  const uint8_t* udp = ip.at + header;
  out->source.port = be16(udp);
  out->destination.port = be16(udp + 2);
  const size_t udp_length = be16(udp + 4);
  if (udp_length < 8 || udp_length > ip_length - header) return Datagram::damaged;
  const size_t available = std::min(ip.captured, ip_length) - header - 8;
  out->payload = udp + 8;
  out->payload_size = std::min(available, udp_length - 8);
  out->cut = out->payload_size < udp_length - 8;
  return Datagram::udp;
}

Datagram read_ipv4(Bytes ip, UdpDatagram* out) {
  if (ip.captured < 20 || (ip.at[0] >> 4) != 4) return Datagram::damaged;
  const size_t header = 4 * static_cast<size_t>(ip.at[0] & 0x0f);
  const size_t total = be16(ip.at + 2);
  if (header < 20 || total < header || total > ip.whole) return Datagram::damaged;
  if ((be16(ip.at + 6) & 0x3fff) != 0) return Datagram::fragment;  // more fragments, or an offset
  if (ip.at[9] != protocol_udp) return Datagram::other;
  out->source.family = out->destination.family = 4;
  std::memcpy(out->source.address, ip.at + 12, 4);
  std::memcpy(out->destination.address, ip.at + 16, 4);
  return read_udp(ip, header, total, out);
}

Datagram read_ipv6(Bytes ip, UdpDatagram* out) {
  if (ip.captured < 40 || (ip.at[0] >> 4) != 6) return Datagram::damaged;
  const size_t total = 40 + static_cast<size_t>(be16(ip.at + 4));
  if (total > ip.whole) return Datagram::damaged;
  out->source.family = out->destination.family = 6;
  std::memcpy(out->source.address, ip.at + 8, 16);
  std::memcpy(out->destination.address, ip.at + 24, 16);
  uint8_t next = ip.at[6];
  size_t header = 40;
  for (;;) {
    if (next == protocol_udp) return read_udp(ip, header, total, out);
    if (next == 44) return Datagram::fragment;
    if (next != 0 && next != 43 && next != 60) return Datagram::other;  // hop-by-hop, routing, destination
    if (ip.captured < header + 8) return Datagram::damaged;
    next = ip.at[header];
    header += 8 + 8 * static_cast<size_t>(ip.at[header + 1]);
    if (header > total) return Datagram::damaged;
  }
}

Datagram read_ip(uint16_t ethertype, Bytes ip, UdpDatagram* out) {
  if (ethertype == ethertype_ipv4) return read_ipv4(ip, out);
  if (ethertype == ethertype_ipv6) return read_ipv6(ip, out);
  return Datagram::other;
}

Bytes skip(Bytes b, size_t n) { return {b.at + n, b.captured - n, b.whole - n}; }

}  // namespace

bool Endpoint::operator==(const Endpoint& other) const {
  return family == other.family && port == other.port && std::memcmp(address, other.address, 16) == 0;
}

bool Endpoint::operator<(const Endpoint& other) const {
  if (family != other.family) return family < other.family;
  const int c = std::memcmp(address, other.address, 16);
  if (c != 0) return c < 0;
  return port < other.port;
}

namespace {

// The endpoint's address and port in format, which takes the two as %s and %u.
std::string endpoint_format(const Endpoint& endpoint, const char* format) {
  char address[INET6_ADDRSTRLEN] = "";
  inet_ntop(endpoint.family == 6 ? AF_INET6 : AF_INET, endpoint.address, address, sizeof address);
  char text[INET6_ADDRSTRLEN + 16];
  std::snprintf(text, sizeof text, format, address, static_cast<unsigned>(endpoint.port));
  return text;
}

}  // namespace

std::string endpoint_file_text(const Endpoint& endpoint) { return endpoint_format(endpoint, "%s_%u"); }

std::string endpoint_text(const Endpoint& endpoint) {
  return endpoint_format(endpoint, endpoint.family == 6 ? "[%s]:%u" : "%s:%u");
}

bool parse_endpoint(const std::string& text, Endpoint* endpoint) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  std::string address = text.substr(0, colon);
  const std::string port = text.substr(colon + 1);
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned long number = std::stoul(port);
  if (number > 65535) return false;
  Endpoint e;
  if (address.size() > 2 && address.front() == '[' && address.back() == ']') {
    address = address.substr(1, address.size() - 2);
    if (inet_pton(AF_INET6, address.c_str(), e.address) != 1) return false;
    e.family = 6;
  } else {
    if (inet_pton(AF_INET, address.c_str(), e.address) != 1) return false;
    e.family = 4;
  }
  e.port = static_cast<uint16_t>(number);
  *endpoint = e;
  return true;
}

Datagram read_datagram(int link_type, const uint8_t* frame, size_t caplen, size_t len, UdpDatagram* out) {
  *out = UdpDatagram{};
  Bytes b{frame, caplen, std::max(len, caplen)};
  switch (link_type) {
    case DLT_EN10MB: {
      if (b.captured < 14) return Datagram::damaged;
      size_t at = 12;
      uint16_t type = be16(b.at + at);
      while (type == 0x8100 || type == 0x88a8) {  // VLAN tags, stacked or not
        at += 4;
        if (b.captured < at + 2) return Datagram::damaged;
        type = be16(b.at + at);
      }
      return read_ip(type, skip(b, at + 2), out);
    }
    case DLT_LINUX_SLL:
      if (b.captured < 16) return Datagram::damaged;
      return read_ip(be16(b.at + 14), skip(b, 16), out);
    case DLT_LINUX_SLL2:
      if (b.captured < 20) return Datagram::damaged;
      return read_ip(be16(b.at), skip(b, 20), out);
    case DLT_RAW:
    case DLT_IPV4:
    case DLT_IPV6:
      if (b.captured < 1) return Datagram::damaged;
      return read_ip((b.at[0] >> 4) == 6 ? ethertype_ipv6 : ethertype_ipv4, b, out);
    case DLT_NULL:
    case DLT_LOOP: {
      // The address family, in the writer's byte order (DLT_NULL) or in network
      // order (DLT_LOOP), so swapped when it reads large: 2 is IPv4; 24, 28 and
      // 30 are IPv6 on the BSDs and macOS.
      if (b.captured < 4) return Datagram::damaged;
      uint32_t family = 0;
      std::memcpy(&family, b.at, 4);
      if (family > 0xffff) family = __builtin_bswap32(family);
      const uint16_t type = family == 2                                      ? ethertype_ipv4
                            : (family == 24 || family == 28 || family == 30) ? ethertype_ipv6
                                                                             : 0;
      return read_ip(type, skip(b, 4), out);
    }
    default:
      return Datagram::other;
  }
}

}  // namespace g7231rtp
