// RTP fixed header parsing (RFC 3550): version 2, CSRCs, header extension and
// padding are stepped over so that only the payload remains.
#ifndef G7231_RTP_RTP_HEADER_H
#define G7231_RTP_RTP_HEADER_H

#include <cstddef>
#include <cstdint>

namespace g7231rtp {

struct RtpPacket {
  uint8_t payload_type = 0;  // 0..127
  bool marker = false;
  uint16_t sequence = 0;
  uint32_t timestamp = 0;
  uint32_t ssrc = 0;
  const uint8_t* payload = nullptr;  // points into the parsed bytes
  size_t payload_size = 0;
};

// data: in, size bytes of one UDP payload. Fills packet and returns true when
// the bytes hold an RTP packet of version 2 whose CSRCs, extension and padding
// fit; returns false for anything else, RTCP included (packet types 200-204).
bool parse_rtp(const uint8_t* data, size_t size, RtpPacket* packet);

// Writes the 12-byte fixed header (no CSRC, no extension, no padding).
// out: out, 12 bytes.
void write_rtp_header(const RtpPacket& packet, uint8_t out[12]);

}  // namespace g7231rtp

#endif
