#include "rtp/rtp_header.h"

namespace g7231rtp {

namespace {

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}

}  // namespace

bool parse_rtp(const uint8_t* data, size_t size, RtpPacket* packet) {
  if (size < 12 || (data[0] >> 6) != 2) return false;
  // RTCP shares the port range in some set-ups; its packet types fill the
  // marker and payload type bits with 200..204.
  if (data[1] >= 200 && data[1] <= 204) return false;
  size_t header = 12 + 4 * static_cast<size_t>(data[0] & 0x0f);
  if (size < header) return false;
  if (data[0] & 0x10) {  // header extension: 4 bytes, then its length in words
    if (size < header + 4) return false;
    header += 4 + 4 * static_cast<size_t>(be16(data + header + 2));
    if (size < header) return false;
  }
  size_t end = size;
  if (data[0] & 0x20) {  // padding: its length in the last byte, which it includes
    const size_t padding = data[size - 1];
    if (padding == 0 || padding > size - header) return false;
    end -= padding;
  }
  packet->marker = (data[1] & 0x80) != 0;
  packet->payload_type = data[1] & 0x7f;
  packet->sequence = be16(data + 2);
  packet->timestamp = be32(data + 4);
  packet->ssrc = be32(data + 8);
  packet->payload = data + header;
  packet->payload_size = end - header;
  return true;
}

void write_rtp_header(const RtpPacket& packet, uint8_t out[12]) {
  out[0] = 0x80;
  out[1] = static_cast<uint8_t>((packet.marker ? 0x80 : 0) | (packet.payload_type & 0x7f));
  out[2] = static_cast<uint8_t>(packet.sequence >> 8);
  out[3] = static_cast<uint8_t>(packet.sequence);
  for (int i = 0; i < 4; ++i) {
    out[4 + i] = static_cast<uint8_t>(packet.timestamp >> (24 - 8 * i));
    out[8 + i] = static_cast<uint8_t>(packet.ssrc >> (24 - 8 * i));
  }
}

}  // namespace g7231rtp
