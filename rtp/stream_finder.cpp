#include "rtp/stream_finder.h"

#include <algorithm>
#include <tuple>

namespace g7231rtp {

namespace {

// Candidates seen once are forgotten after this many datagrams, so that stray
// UDP that happens to look like RTP does not pile up over a long capture.
constexpr int64_t single_packet_horizon = 65536;
// Two packets of a stream this far apart in sequence, or less, show it steady.
constexpr int steady_sequence_step = 16;

bool might_be_ours(const StreamFinder& finder, uint8_t type) {
  if (finder.forced_payload_type >= 0) return type == finder.forced_payload_type;
  return type == static_payload_type || type >= 96;
}

bool bound(const StreamFinder& finder, const StreamKey& key, uint8_t type) {
  if (finder.forced_payload_type >= 0 || type == static_payload_type) return true;
  return finder.bindings.count({key.destination, type}) > 0 || finder.bindings.count({key.source, type}) > 0;
}

void forget_strays(StreamFinder* finder) {
  for (auto it = finder->candidates.begin(); it != finder->candidates.end();) {
    if (it->second.packets == 1 && finder->datagrams - it->second.order > single_packet_horizon)
      it = finder->candidates.erase(it);
    else
      ++it;
  }
}

}  // namespace

bool StreamKey::operator<(const StreamKey& other) const {
  return std::tie(source, destination, ssrc) < std::tie(other.source, other.destination, other.ssrc);
}

void finder_visit(StreamFinder* finder, const UdpDatagram& datagram, double time) {
  ++finder->datagrams;
  if (finder->datagrams % single_packet_horizon == 0) forget_strays(finder);
  RtpPacket packet;
  if (!parse_rtp(datagram.payload, datagram.payload_size, &packet)) {
    scan_sdp(datagram.payload, datagram.payload_size, &finder->bindings);
    return;
  }
  if (!might_be_ours(*finder, packet.payload_type)) return;
  const StreamKey key{datagram.source, datagram.destination, packet.ssrc};
  auto [it, added] = finder->candidates.try_emplace(key);
  Candidate& c = it->second;
  if (added) {
    c.payload_type = packet.payload_type;
    c.order = finder->datagrams;
    c.first_time = time;
  } else if (packet.payload_type != c.payload_type) {
    return;
  } else {
    const uint16_t step = static_cast<uint16_t>(packet.sequence - c.last_sequence);
    if (step >= 1 && step <= steady_sequence_step) c.steady = true;
  }
  ++c.packets;
  c.last_sequence = packet.sequence;
}

std::vector<FoundStream> finder_streams(const StreamFinder& finder) {
  std::vector<std::pair<int64_t, FoundStream>> found;
  for (const auto& [key, c] : finder.candidates)
    if (c.steady && bound(finder, key, c.payload_type)) found.push_back({c.order, {key, c.payload_type, c.packets}});
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<FoundStream> streams;
  for (const auto& f : found) streams.push_back(f.second);
  return streams;
}

}  // namespace g7231rtp
