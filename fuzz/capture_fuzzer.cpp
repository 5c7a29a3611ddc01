// Reads arbitrary bytes as a capture, through libpcap from memory, the way
// g7231rtp extract reads a file: every UDP datagram goes to the stream finder
// (RTP and SIP/SDP) and every RTP packet to a timeline that decodes it. Checks
// that every payload lies inside the record it came from, that the timeline
// writes whole frames and that its counts add up.
#include <pcap/pcap.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "rtp/capture_reading.h"
#include "rtp/stream_finder.h"
#include "rtp/stream_timeline.h"

namespace {

// g7231rtp stands on the public interface alone, so this target does without
// fuzz_support and its codec internals.
void require(bool condition, const char* message) {
  if (condition) return;
  std::fprintf(stderr, "capture_fuzzer: %s\n", message);
  std::abort();
}

struct Reading {
  const uint8_t* data;
  size_t size;
  g7231rtp::StreamFinder finder;
  g7231rtp::Timeline timeline;
  int64_t frames_written = 0;
};

bool count_frame(void* context, const int16_t*) {
  ++*static_cast<int64_t*>(context);
  return true;
}

void visit(void* context, const g7231rtp::UdpDatagram& datagram, double time) {
  Reading* r = static_cast<Reading*>(context);
  g7231rtp::finder_visit(&r->finder, datagram, time);
  g7231rtp::RtpPacket packet;
  if (!g7231rtp::parse_rtp(datagram.payload, datagram.payload_size, &packet)) return;
  require(packet.payload + packet.payload_size <= datagram.payload + datagram.payload_size,
          "an RTP payload runs past its datagram");
  g7231rtp::timeline_push(&r->timeline, packet, time);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::FILE* input = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  require(input != nullptr, "cannot open the capture");
  char message[PCAP_ERRBUF_SIZE];
  pcap_t* capture = pcap_fopen_offline_with_tstamp_precision(input, PCAP_TSTAMP_PRECISION_NANO, message);
  if (capture == nullptr) {
    std::fclose(input);
    return 0;
  }
  Reading r{data, size, {}, {}, 0};
  require(g7231rtp::timeline_start(&r.timeline, 4, count_frame, &r.frames_written), "no decoder");
  g7231rtp::CaptureCounts counts;
  g7231rtp::read_capture(capture, -1, visit, &r, &counts);
  pcap_close(capture);  // closes input
  g7231rtp::timeline_finish(&r.timeline);
  g7231rtp::finder_streams(r.finder);

  const g7231rtp::TimelineStats& s = r.timeline.stats;
  require(s.samples == r.frames_written * G7231_FRAME_SAMPLES, "samples counted apart from frames written");
  int64_t frames = s.concealed;
  for (int64_t kind : s.frames) frames += kind;
  require(frames == r.frames_written, "frames by kind and concealed do not add up to the frames written");
  require(s.duplicated + s.late <= s.packets && s.truncated <= s.packets, "more dropped packets than received");
  return 0;
}
