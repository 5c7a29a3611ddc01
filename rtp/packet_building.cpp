#include "rtp/packet_building.h"

#include <cstring>

namespace g7231rtp {

namespace {

void put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

// The ones' complement sum of RFC 1071 over size bytes, added to sum.
uint32_t add_words(uint32_t sum, const uint8_t* p, size_t size) {
  for (size_t i = 0; i + 1 < size; i += 2) sum += static_cast<uint32_t>(p[i] << 8 | p[i + 1]);
  if (size & 1) sum += static_cast<uint32_t>(p[size - 1] << 8);
  return sum;
}

uint16_t fold(uint32_t sum) {
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

}  // namespace

void build_udp_frame(const Endpoint& source, const Endpoint& destination, const uint8_t* payload, size_t payload_size,
                     uint16_t identification, std::vector<uint8_t>* frame) {
  const bool v6 = source.family == 6;
  const size_t ip_header = v6 ? 40 : 20;
  const size_t udp_length = 8 + payload_size;
  frame->assign(14 + ip_header + udp_length, 0);
  uint8_t* f = frame->data();
  // Locally administered MAC addresses: 02:00:00:00:00:02 from 02:00:00:00:00:01.
  f[0] = 0x02, f[5] = 0x02, f[6] = 0x02, f[11] = 0x01;
  put16(f + 12, v6 ? 0x86dd : 0x0800);
  uint8_t* ip = f + 14;
  uint32_t pseudo = 0;
  if (v6) {
    ip[0] = 0x60;
    put16(ip + 4, static_cast<uint32_t>(udp_length));
    ip[6] = 17;
    ip[7] = 64;
    std::memcpy(ip + 8, source.address, 16);
    std::memcpy(ip + 24, destination.address, 16);
    pseudo = add_words(pseudo, ip + 8, 32);
  } else {
    ip[0] = 0x45;
    put16(ip + 2, static_cast<uint32_t>(20 + udp_length));
    put16(ip + 4, identification);
    put16(ip + 6, 0x4000);  // don't fragment
    ip[8] = 64;
    ip[9] = 17;
    std::memcpy(ip + 12, source.address, 4);
    std::memcpy(ip + 16, destination.address, 4);
    put16(ip + 10, fold(add_words(0, ip, 20)));
    pseudo = add_words(pseudo, ip + 12, 8);
  }
  uint8_t* udp = ip + ip_header;
  put16(udp, source.port);
  put16(udp + 2, destination.port);
  put16(udp + 4, static_cast<uint32_t>(udp_length));
  std::memcpy(udp + 8, payload, payload_size);
  pseudo += 17 + static_cast<uint32_t>(udp_length);
  uint16_t checksum = fold(add_words(pseudo, udp, udp_length));
  if (checksum == 0) checksum = 0xffff;  // zero means "no checksum"
  put16(udp + 6, checksum);
}

}  // namespace g7231rtp
