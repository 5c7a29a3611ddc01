// Finding the streams of this codec in captures: RTP on any UDP port (version
// 2 and a steady SSRC and sequence over at least two packets) with payload
// type 4, a type that SDP binds to G723/8000, or a type the user names.
#ifndef G7231_RTP_STREAM_FINDER_H
#define G7231_RTP_STREAM_FINDER_H

#include <cstdint>
#include <map>
#include <vector>

#include "rtp/link_layers.h"
#include "rtp/rtp_header.h"
#include "rtp/sdp_bindings.h"

namespace g7231rtp {

constexpr int static_payload_type = 4;

struct StreamKey {
  Endpoint source, destination;
  uint32_t ssrc = 0;
  bool operator<(const StreamKey& other) const;
};

struct Candidate {
  uint8_t payload_type = 0;
  int64_t packets = 0;
  uint16_t last_sequence = 0;
  bool steady = false;  // two packets in a row a few sequence numbers apart
  int64_t order = 0;    // datagrams seen before its first packet
  double first_time = 0;
};

struct StreamFinder {
  int forced_payload_type = -1;  // --payload-type, or -1
  SdpBindings bindings;
  std::map<StreamKey, Candidate> candidates;
  int64_t datagrams = 0;
};

struct FoundStream {
  StreamKey key;
  uint8_t payload_type = 0;
  int64_t packets = 0;
};

// Looks at one UDP datagram.
void finder_visit(StreamFinder* finder, const UdpDatagram& datagram, double time);

// The streams found, in the order their first packets were captured.
std::vector<FoundStream> finder_streams(const StreamFinder& finder);

}  // namespace g7231rtp

#endif
