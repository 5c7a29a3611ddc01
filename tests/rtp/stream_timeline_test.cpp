// The per-stream timeline on packets made here, against the library's own
// decoding of the same frames with the same frames lost or untransmitted.
#include "rtp/stream_timeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/rtp/rtp_test_support.h"
#include "pcm/speech_sample.h"

namespace {

using g7231rtp::RtpPacket;
using g7231rtp::Timeline;

// Coded frames of the speech sample.
std::vector<std::vector<uint8_t>> coded_speech(int rate, int vad, size_t count) {
  const std::vector<double> speech = g7231::speech_sample();
  g7231_encoder* encoder = g7231_encoder_create(rate, vad);
  std::vector<std::vector<uint8_t>> frames;
  int16_t pcm[G7231_FRAME_SAMPLES];
  for (size_t f = 0; f < count && (f + 1) * G7231_FRAME_SAMPLES <= speech.size(); ++f) {
    for (int i = 0; i < G7231_FRAME_SAMPLES; ++i) pcm[i] = static_cast<int16_t>(speech[f * G7231_FRAME_SAMPLES + i]);
    uint8_t out[G7231_MAX_FRAME_BYTES];
    const int length = g7231_encode(encoder, pcm, out);
    frames.emplace_back(out, out + length);
  }
  g7231_encoder_destroy(encoder);
  return frames;
}

bool collect(void* context, const int16_t* pcm) {
  auto* out = static_cast<std::vector<int16_t>*>(context);
  out->insert(out->end(), pcm, pcm + G7231_FRAME_SAMPLES);
  return true;
}

struct Sent {
  uint16_t sequence;
  uint32_t timestamp;
  std::vector<uint8_t> payload;
  double arrival;
};

// Packets of per_packet frames each, 30 ms a frame, from sequence number first.
std::vector<Sent> packetise(const std::vector<std::vector<uint8_t>>& frames, size_t per_packet, uint16_t first) {
  std::vector<Sent> packets;
  for (size_t f = 0; f < frames.size(); f += per_packet) {
    Sent p{static_cast<uint16_t>(first + packets.size()), static_cast<uint32_t>(1000 + f * 240), {}, 10.0 + f * 0.03};
    for (size_t k = f; k < std::min(frames.size(), f + per_packet); ++k)
      p.payload.insert(p.payload.end(), frames[k].begin(), frames[k].end());
    packets.push_back(p);
  }
  return packets;
}

struct Decoded {
  std::vector<int16_t> pcm;
  g7231rtp::TimelineStats stats;
};

Decoded run(const std::vector<Sent>& packets, int window = g7231rtp::default_reorder_window) {
  Decoded result;
  Timeline timeline;
  EXPECT_TRUE(g7231rtp::timeline_start(&timeline, window, collect, &result.pcm));
  for (const Sent& s : packets) {
    RtpPacket p;
    p.sequence = s.sequence;
    p.timestamp = s.timestamp;
    p.payload = s.payload.data();
    p.payload_size = s.payload.size();
    g7231rtp::timeline_push(&timeline, p, s.arrival);
  }
  g7231rtp::timeline_finish(&timeline);
  result.stats = timeline.stats;
  return result;
}

TEST(StreamTimeline, InOrderReorderedAndDuplicatedPacketsDecodeAlike) {
  for (int per_packet : {1, 3}) {
    const auto frames = coded_speech(G7231_RATE_63, 0, 60);
    std::vector<Sent> packets = packetise(frames, per_packet, 65530);  // the sequence number wraps
    const std::vector<int16_t> expected = rtptest::decode_frames(frames);
    EXPECT_EQ(run(packets).pcm, expected);
    // Neighbours swapped, one packet three places late, and two duplicates.
    std::swap(packets[2], packets[3]);
    std::rotate(packets.begin() + 7, packets.begin() + 8, packets.begin() + 11);
    packets.insert(packets.begin() + 12, packets[5]);
    packets.push_back(packets[1]);
    const Decoded r = run(packets);
    EXPECT_EQ(r.pcm, expected) << per_packet;
    EXPECT_EQ(r.stats.duplicated, 2);
    EXPECT_EQ(r.stats.late + r.stats.lost, 0);
    EXPECT_EQ(r.stats.frames[g7231rtp::kind_63], 60);
  }
}

TEST(StreamTimeline, LostAndLatePacketsAreConcealed) {
  const auto frames = coded_speech(G7231_RATE_53, 0, 60);
  for (int per_packet : {1, 2}) {
    std::vector<Sent> packets = packetise(frames, per_packet, 100);
    std::vector<bool> lost(frames.size(), false);
    // Packet 4 never comes; packet 9 comes after 20 later ones, too late for a
    // window of 16; packets 12 and 13 are both lost.
    Sent late = packets[9];
    packets.insert(packets.begin() + 30, late);
    packets.erase(packets.begin() + 12, packets.begin() + 14);
    packets.erase(packets.begin() + 9);
    packets.erase(packets.begin() + 4);
    for (int p : {4, 9, 12, 13})
      for (int k = 0; k < per_packet; ++k) lost[static_cast<size_t>(p * per_packet + k)] = true;
    const Decoded r = run(packets);
    EXPECT_EQ(r.pcm, rtptest::decode_frames(frames, lost)) << per_packet;
    EXPECT_EQ(r.stats.lost, 4);
    EXPECT_EQ(r.stats.late, 1);
    EXPECT_EQ(r.stats.concealed, 4 * per_packet);
  }
}

TEST(StreamTimeline, TimestampGapWithoutMissingSequenceIsUntransmitted) {
  auto frames = coded_speech(G7231_RATE_63, 1, 90);
  // As silence compression sends it: untransmitted frames are not sent.
  std::vector<Sent> packets;
  std::vector<std::vector<uint8_t>> expected_frames;
  for (size_t f = 0; f < frames.size(); ++f) {
    if (f >= 20 && f < 30) frames[f] = {0x03};  // a pause of ten frames, at least
    if (frames[f].size() == 1) continue;
    packets.push_back({static_cast<uint16_t>(packets.size()), static_cast<uint32_t>(f * 240), frames[f], f * 0.03});
  }
  while (frames.back().size() == 1) frames.pop_back();  // RTP cannot carry a trailing pause
  const Decoded r = run(packets);
  EXPECT_EQ(r.pcm, rtptest::decode_frames(frames));
  EXPECT_EQ(r.stats.lost, 0);
  EXPECT_GE(r.stats.frames[g7231rtp::kind_untransmitted], 10);
}

TEST(StreamTimeline, MixedFrameKindsAndCutLastFrame) {
  const auto speech = coded_speech(G7231_RATE_63, 0, 4);
  const auto acelp = coded_speech(G7231_RATE_53, 0, 4);
  const std::vector<uint8_t> sid = {0x02, 0x00, 0x00, 0x00};
  // One packet of a 6.3, a 5.3 and a SID frame; then a packet whose second
  // frame is cut short, and one more packet after it.
  std::vector<Sent> packets(3);
  packets[0] = {7, 0, speech[0], 0.0};
  packets[0].payload.insert(packets[0].payload.end(), acelp[1].begin(), acelp[1].end());
  packets[0].payload.insert(packets[0].payload.end(), sid.begin(), sid.end());
  packets[1] = {8, 3 * 240, speech[1], 0.09};
  packets[1].payload.insert(packets[1].payload.end(), speech[2].begin(), speech[2].begin() + 10);
  packets[2] = {9, 6 * 240, speech[3], 0.18};  // the cut packet held two frames and one more unknown
  const std::vector<std::vector<uint8_t>> frames = {speech[0], acelp[1], sid, speech[1], {}, {}, speech[3]};
  const Decoded r = run(packets);
  EXPECT_EQ(r.pcm, rtptest::decode_frames(frames, {false, false, false, false, true, true, false}));
  EXPECT_EQ(r.stats.truncated, 1);
  EXPECT_EQ(r.stats.frames[g7231rtp::kind_63], 3);
  EXPECT_EQ(r.stats.frames[g7231rtp::kind_53], 1);
  EXPECT_EQ(r.stats.frames[g7231rtp::kind_sid], 1);
  EXPECT_EQ(r.stats.concealed, 2);
}

TEST(StreamTimeline, UnusableTimestampStepsFollowTheCaptureTimes) {
  const auto frames = coded_speech(G7231_RATE_63, 0, 10);
  struct Case {
    const char* name;
    int64_t step;  // timestamp step from packet 4 to packet 5, samples
  } cases[] = {{"a jump of over an hour", int64_t{3600} * 8000 + 240}, {"not whole frames", 300}, {"backwards", -2400}};
  for (const Case& c : cases) {
    std::vector<Sent> packets = packetise(frames, 1, 0);
    // Packet 5 is captured three frames late: two frames were left out.
    for (size_t i = 5; i < packets.size(); ++i) {
      packets[i].timestamp = static_cast<uint32_t>(packets[4].timestamp + c.step + (i - 5) * 240);
      packets[i].arrival += 0.06;
    }
    std::vector<std::vector<uint8_t>> expected(frames.begin(), frames.begin() + 5);
    expected.push_back({0x03});
    expected.push_back({0x03});
    expected.insert(expected.end(), frames.begin() + 5, frames.end());
    const Decoded r = run(packets);
    EXPECT_EQ(r.pcm, rtptest::decode_frames(expected)) << c.name;
    EXPECT_EQ(r.stats.timestamp_faults, 1) << c.name;
  }
}

}  // namespace
