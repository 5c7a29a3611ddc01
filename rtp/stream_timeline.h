// The timeline of one RTP stream of coded frames: packets are put back in
// sequence order within a reordering window, duplicates and late packets are
// dropped, and every 30 ms of the sender's clock becomes one decoded frame:
// the packet's own frames, concealed frames for lost packets and untransmitted
// frames (comfort noise) where the sender left frames out during a pause.
#ifndef G7231_RTP_STREAM_TIMELINE_H
#define G7231_RTP_STREAM_TIMELINE_H

#include <g7231/g7231.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rtp/rtp_header.h"

namespace g7231rtp {

// Packets held back to wait for a missing one, unless told otherwise.
constexpr int default_reorder_window = 16;
// A timestamp step longer than this (one hour) is not taken as the sender's.
constexpr int64_t max_step_samples = int64_t{3600} * G7231_SAMPLE_RATE;

enum FrameKind { kind_63, kind_53, kind_sid, kind_untransmitted, frame_kinds };

struct TimelineStats {
  int64_t packets = 0;  // packets received, duplicates and late ones included
  int64_t lost = 0;     // missing sequence numbers
  int64_t duplicated = 0;
  int64_t late = 0;                  // arrived after their place was decoded
  int64_t truncated = 0;             // last frames cut short
  int64_t timestamp_faults = 0;      // steps that were not whole frames, went back, or jumped by over an hour
  int64_t frames[frame_kinds] = {};  // decoded frames by kind (untransmitted: sent and filled in)
  int64_t concealed = 0;             // frames concealed for lost packets and cut frames
  int64_t samples = 0;               // samples written out
  double first_arrival = 0;          // capture time of the first packet received, seconds
  double origin = 0;                 // capture time of the first packet decoded: sample 0 of the output
  double jitter_sum = 0;             // sum over packets of the interarrival jitter, samples
  double jitter_max = 0;             // its largest value, samples
  int64_t jitter_count = 0;
};

// Receives every decoded frame in order. pcm: in, G7231_FRAME_SAMPLES samples.
// Returns false to report a failure (the timeline then stops writing).
typedef bool (*PcmSink)(void* context, const int16_t* pcm);

struct HeldPacket {
  int64_t sequence = 0;  // extended
  uint32_t timestamp = 0;
  double arrival = 0;
  std::vector<uint8_t> payload;
};

struct Timeline {
  g7231_decoder* decoder = nullptr;
  PcmSink sink = nullptr;
  void* sink_context = nullptr;
  bool sink_failed = false;
  int window = default_reorder_window;
  std::vector<HeldPacket> held;  // sorted by sequence, at most window + 1
  bool received_any = false;
  int64_t highest = 0;  // highest extended sequence number received
  bool played_any = false;
  int64_t last_sequence = 0;  // of the last packet decoded
  uint32_t last_timestamp = 0;
  double last_arrival = 0;
  int64_t last_frames = 0;   // frames the last packet decoded held
  bool last_cut = false;     // its last frame was cut short
  uint64_t played_bits = 0;  // bit i: last_sequence - i was decoded
  double jitter = 0;         // RFC 3550 estimate, samples
  double last_transit = 0;
  TimelineStats stats;
};

// Sets up a timeline decoding into sink. window: packets held back at most
// (1 or more). Returns false when the decoder cannot be made.
bool timeline_start(Timeline* timeline, int window, PcmSink sink, void* sink_context);

// One packet as it arrived. packet: in, its payload is copied when held back;
// arrival: in, capture time in seconds.
void timeline_push(Timeline* timeline, const RtpPacket& packet, double arrival);

// Decodes every packet still held and frees the decoder.
void timeline_finish(Timeline* timeline);

}  // namespace g7231rtp

#endif
