#include "rtp/stream_timeline.h"

#include <algorithm>
#include <cmath>

namespace g7231rtp {

namespace {

constexpr uint8_t untransmitted_frame = 0x03;

void emit(Timeline* t, const int16_t* pcm) {
  if (t->sink_failed) return;
  if (!t->sink(t->sink_context, pcm)) {
    t->sink_failed = true;
    return;
  }
  t->stats.samples += G7231_FRAME_SAMPLES;
}

void conceal(Timeline* t, int64_t frames) {
  int16_t pcm[G7231_FRAME_SAMPLES];
  for (int64_t i = 0; i < frames; ++i) {
    g7231_decode(t->decoder, nullptr, 0, 1, pcm);
    emit(t, pcm);
  }
  t->stats.concealed += frames;
}

void untransmitted(Timeline* t, int64_t frames) {
  int16_t pcm[G7231_FRAME_SAMPLES];
  for (int64_t i = 0; i < frames; ++i) {
    g7231_decode(t->decoder, &untransmitted_frame, 1, 0, pcm);
    emit(t, pcm);
  }
  t->stats.frames[kind_untransmitted] += frames;
}

// A packet to decode: held back, or straight from the capture when it comes in order.
struct PacketView {
  int64_t sequence;
  uint32_t timestamp;
  double arrival;
  const uint8_t* payload;
  size_t size;
};

// Frames of the sender's clock between the end of the last packet decoded and
// the start of packet p. A step that is no whole number of frames, goes back or
// jumps by more than an hour is counted, and the capture times decide instead,
// so that the output keeps in step with the call as it was captured.

int64_t gap_frames(Timeline* t, const PacketView& p) {
  const int64_t step = static_cast<int32_t>(p.timestamp - t->last_timestamp);
  const int64_t covered = t->last_frames * G7231_FRAME_SAMPLES;
  if (step % G7231_FRAME_SAMPLES == 0 && step >= covered && step <= max_step_samples)
    return (step - covered) / G7231_FRAME_SAMPLES;
  ++t->stats.timestamp_faults;
  const int64_t elapsed = std::llround((p.arrival - t->last_arrival) * G7231_SAMPLE_RATE / G7231_FRAME_SAMPLES);
  const int64_t frames = elapsed - t->last_frames;
  return std::clamp<int64_t>(frames, 0, max_step_samples / G7231_FRAME_SAMPLES);
}

void decode_packet(Timeline* t, const PacketView& p) {
  if (!t->played_any) {
    t->stats.origin = p.arrival;
  } else {
    const int64_t missing = p.sequence - t->last_sequence - 1;
    t->stats.lost += missing;
    const int64_t gap = gap_frames(t, p);
    // Lost packets held frames like the last one; a cut packet's remaining
    // frames are unknown, so the whole gap after it is concealed.
    int64_t lost_frames = 0;
    if (t->last_cut)
      lost_frames = gap;
    else if (missing > 0)
      lost_frames = std::min(gap, missing * std::max<int64_t>(1, t->last_frames));
    conceal(t, lost_frames);
    untransmitted(t, gap - lost_frames);
    const int64_t shift = p.sequence - t->last_sequence;
    t->played_bits = shift >= 64 ? 0 : t->played_bits << shift;
  }
  t->played_bits |= 1;
  t->played_any = true;
  t->last_sequence = p.sequence;
  t->last_timestamp = p.timestamp;
  t->last_arrival = p.arrival;
  t->last_cut = false;

  int16_t pcm[G7231_FRAME_SAMPLES];
  int64_t frames = 0;
  size_t at = 0;
  while (at < p.size) {
    const int length = g7231_frame_bytes(p.payload[at]);
    ++frames;
    if (static_cast<size_t>(length) > p.size - at) {
      ++t->stats.truncated;
      t->last_cut = true;
      conceal(t, 1);
      break;
    }
    g7231_decode(t->decoder, p.payload + at, static_cast<size_t>(length), 0, pcm);
    emit(t, pcm);
    ++t->stats.frames[p.payload[at] & 3];
    at += static_cast<size_t>(length);
  }
  t->last_frames = frames;
}

void decode_front(Timeline* t) {
  const HeldPacket& h = t->held.front();
  decode_packet(t, {h.sequence, h.timestamp, h.arrival, h.payload.data(), h.payload.size()});
  t->held.erase(t->held.begin());
}

}  // namespace

bool timeline_start(Timeline* timeline, int window, PcmSink sink, void* sink_context) {
  *timeline = Timeline{};
  timeline->window = std::max(1, window);
  timeline->sink = sink;
  timeline->sink_context = sink_context;
  timeline->decoder = g7231_decoder_create();
  timeline->held.reserve(static_cast<size_t>(timeline->window) + 1);
  return timeline->decoder != nullptr;
}

void timeline_push(Timeline* t, const RtpPacket& packet, double arrival) {
  ++t->stats.packets;
  if (!t->received_any) {
    t->received_any = true;
    t->highest = packet.sequence;
    t->stats.first_arrival = arrival;
  }
  // The 16-bit sequence number, extended to the value nearest the highest seen.
  const int64_t sequence = t->highest + static_cast<int16_t>(packet.sequence - static_cast<uint16_t>(t->highest));
  if (t->played_any && sequence <= t->last_sequence) {
    const int64_t back = t->last_sequence - sequence;
    if (back < 64 && (t->played_bits >> back & 1))
      ++t->stats.duplicated;
    else
      ++t->stats.late;
    return;
  }
  auto place = std::lower_bound(t->held.begin(), t->held.end(), sequence,
                                [](const HeldPacket& h, int64_t s) { return h.sequence < s; });
  if (place != t->held.end() && place->sequence == sequence) {
    ++t->stats.duplicated;
    return;
  }
  t->highest = std::max(t->highest, sequence);

  // Interarrival jitter, in arrival order (RFC 3550, 6.4.1).
  const double transit = arrival * G7231_SAMPLE_RATE - packet.timestamp;
  if (t->stats.jitter_count > 0) {
    double d = transit - t->last_transit;
    // Timestamps wrap at 2^32.
    d = std::remainder(d, 4294967296.0);
    t->jitter += (std::fabs(d) - t->jitter) / 16;
  }
  t->last_transit = transit;
  t->stats.jitter_sum += t->jitter;
  t->stats.jitter_max = std::max(t->stats.jitter_max, t->jitter);
  ++t->stats.jitter_count;

  // The next packet in order, with none held back: decoded at once, uncopied.
  if (t->played_any && t->held.empty() && sequence == t->last_sequence + 1) {
    decode_packet(t, {sequence, packet.timestamp, arrival, packet.payload, packet.payload_size});
    return;
  }
  HeldPacket held;
  held.sequence = sequence;
  held.timestamp = packet.timestamp;
  held.arrival = arrival;
  held.payload.assign(packet.payload, packet.payload + packet.payload_size);
  t->held.insert(place, std::move(held));

  while (!t->held.empty() && t->played_any && t->held.front().sequence == t->last_sequence + 1) decode_front(t);
  if (static_cast<int>(t->held.size()) > t->window) {
    decode_front(t);
    while (!t->held.empty() && t->held.front().sequence == t->last_sequence + 1) decode_front(t);
  }
}

void timeline_finish(Timeline* t) {
  while (!t->held.empty()) decode_front(t);
  g7231_decoder_destroy(t->decoder);
  t->decoder = nullptr;
}

}  // namespace g7231rtp
