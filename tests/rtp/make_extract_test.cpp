// g7231rtp make then extract, against the command line's coding and decoding
// of the same speech, and the report against tshark's own RTP analysis.
#include <g7231/g7231.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/rtp/rtp_test_support.h"

namespace {

using g7231::testing::ScratchDir;
using rtptest::run_rtp;

// Untransmitted frames at the end of a stream: RTP has nothing to carry them.
std::vector<std::vector<uint8_t>> without_trailing_pause(std::vector<std::vector<uint8_t>> frames) {
  while (!frames.empty() && frames.back().size() == 1) frames.pop_back();
  return frames;
}

// Checks the whole chain: make's coding and packets, then extract's parsing and decoding, must end
// in the samples that the library gives for the command line's frames. Two rates, with and without
// VAD, and three packet sizes make 12 captures.
TEST(MakeExtract, GivesTheCommandLinesDecoding) {
  ScratchDir scratch;
  for (const std::string rate : {"63", "53"}) {
    for (bool vad : {false, true}) {
      const auto frames = rtptest::command_line_frames(scratch, rate, vad);
      // Only the pause at the end is dropped. Untransmitted frames between coded ones stay in,
      // because extract recovers them from the jump in the timestamps and they take up time in its
      // output.
      const std::vector<int16_t> expected = rtptest::decode_frames(without_trailing_pause(frames));
      for (const std::string per_packet : {"1", "2", "3"}) {
        // The name, for example 63-vad-2, serves twice: with .pcap it is the capture, without it
        // the output folder. It has to differ for each combination, since only_file fails on a
        // folder holding two .pcm files.
        const std::string name = rate + (vad ? "-vad-" : "-") + per_packet;
        // Numbering starts close to the 16-bit limit: packets 1 to 36 carry 65500 to 65535 and
        // packet 37 carries 0, so a stream longer than that also tests the wrap.
        std::vector<std::string> make = {
            "make",     "--raw",      "--rate", rate == "63" ? "6.3" : "5.3", "--frames-per-packet",
            per_packet, "--sequence", "65500",  rtptest::speech_path(),       scratch.path(name + ".pcap")};
        if (vad) make.push_back("--vad");
        ASSERT_EQ(run_rtp(make).status, 0) << name;
        const auto result = run_rtp({"extract", "--raw", scratch.path(name + ".pcap"), "-o", scratch.path(name)});
        ASSERT_EQ(result.status, 0) << name << result.err;
        EXPECT_EQ(rtptest::read_samples(rtptest::only_file(scratch.path(name), ".pcm")), expected) << name;
      }
    }
  }
}

// The expected samples can't come from the command line here, since packets are missing. The test
// works out from the capture itself which frames were dropped, then has the library conceal
// exactly those.
TEST(MakeExtract, WithLossGivesTheLibrarysDecodingWithThoseFramesLost) {
  ScratchDir scratch;
  for (const std::string rate : {"63", "53"}) {
    // Coded without VAD, so that a gap in the timestamps can only mean lost packets, not a pause.
    const auto frames = rtptest::command_line_frames(scratch, rate, false);
    for (const std::string per_packet : {"1", "3"}) {
      const std::string name = rate + "-" + per_packet;
      ASSERT_EQ(run_rtp({"make", "--raw", "--rate", rate == "63" ? "6.3" : "5.3", "--frames-per-packet", per_packet,
                         "--loss", "12", "--seed", "5", rtptest::speech_path(), scratch.path(name + ".pcap")})
                    .status,
                0);
      // The frames the capture holds, from the packets' timestamps.
      const auto packets = rtptest::read_rtp_packets(scratch.path(name + ".pcap"));
      ASSERT_FALSE(packets.empty());
      // Starts with all frames lost and clears those that a packet carries, so a dropped packet
      // needs no handling of its own.
      std::vector<bool> lost(frames.size(), true);
      size_t end = 0;
      for (const auto& p : packets) {
        // Timestamps count samples from 0 here, so dividing by the frame length gives a frame
        // index. At the 6.3 rate with three frames a packet, timestamp 720 and 72 payload bytes
        // mean frames 3, 4 and 5, and end becomes 6.
        const size_t first = p.header.timestamp / G7231_FRAME_SAMPLES;
        for (size_t k = 0; k < p.payload.size() / (rate == "63" ? 24 : 20); ++k) lost[first + k] = false;
        end = first + p.payload.size() / (rate == "63" ? 24 : 20);
      }
      // Cut after the last frame received: packets dropped at the very end leave no later packet
      // to reveal them, so extract can't conceal them. Lost frames before that point stay in the
      // list, keeping the indices in step with lost.
      std::vector<std::vector<uint8_t>> kept(frames.begin(), frames.begin() + static_cast<long>(end));
      lost.resize(end);
      // The last sequence number plus one is the number of packets sent so far: 99 as the last
      // number and 88 packets captured give 12 missing. This holds only while numbering starts at
      // 0 and does not wrap.
      const int64_t missing =
          static_cast<int64_t>(packets.back().header.sequence) + 1 - static_cast<int64_t>(packets.size());
      // Without a fair number of losses the comparisons below would pass while hardly testing
      // concealment.
      ASSERT_GT(missing, 5) << name;
      const auto result = run_rtp({"extract", "--raw", scratch.path(name + ".pcap"), "-o", scratch.path(name)});
      ASSERT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(rtptest::read_samples(rtptest::only_file(scratch.path(name), ".pcm")),
                rtptest::decode_frames(kept, lost))
          << name;
      // Row 0 is the header, so row 1 is the capture's single stream. The lost column counts
      // packets and frames_concealed counts frames: with three frames a packet, 12 lost packets
      // are 36 concealed frames.
      const auto csv = rtptest::read_csv(scratch.path(name + "/streams.csv"));
      EXPECT_EQ(rtptest::csv_cell(csv, 1, "lost"), std::to_string(missing)) << name;
      EXPECT_EQ(rtptest::csv_cell(csv, 1, "packets"), std::to_string(packets.size())) << name;
      EXPECT_EQ(rtptest::csv_cell(csv, 1, "frames_concealed"),
                std::to_string(std::count(lost.begin(), lost.end(), true)))
          << name;
    }
  }
}

TEST(MakeExtract, WavFilesAndTheReport) {
  ScratchDir scratch;
  // Fixing the SSRC and the start time lets the output names and the report's first_packet be
  // checked literally further down.
  ASSERT_EQ(run_rtp({"make", "--raw", "--vad", "--from", "[::1]:7000", "--to", "[fe80::2]:7002", "--ssrc", "0xabc",
                     "--start", "1700000000.25", rtptest::speech_path(), scratch.path("v6.pcap")})
                .status,
            0);
  // The marker bit on the first packet and on each after a pause, where the
  // timestamp ran on; the same input and options give the same bytes.
  const auto packets = rtptest::read_rtp_packets(scratch.path("v6.pcap"));
  ASSERT_GT(packets.size(), 2u);
  int pauses = 0;
  // A step of 240 samples is the next frame, and anything larger is a pause: from 480 to 1200 is
  // 720, so two frames were not sent. The test for i == 0 comes first because that packet has no
  // predecessor to subtract.
  for (size_t i = 0; i < packets.size(); ++i) {
    const bool after_pause =
        i == 0 || packets[i].header.timestamp - packets[i - 1].header.timestamp > G7231_FRAME_SAMPLES;
    // Compared for equality, so a marker in the middle of speech fails just as a missing one after
    // a pause does.
    EXPECT_EQ(packets[i].header.marker, after_pause) << i;
    // The first packet has its marker without following a pause, so it is not counted. The check
    // after the loop then proves that the sample really produced a pause.
    pauses += i > 0 && after_pause;
  }
  EXPECT_GT(pauses, 0);
  ASSERT_EQ(run_rtp({"make", "--raw", "--vad", "--from", "[::1]:7000", "--to", "[fe80::2]:7002", "--ssrc", "0xabc",
                     "--start", "1700000000.25", rtptest::speech_path(), scratch.path("again.pcap")})
                .status,
            0);
  EXPECT_EQ(g7231::testing::read_file(scratch.path("again.pcap")), g7231::testing::read_file(scratch.path("v6.pcap")));
  // The headerless output of the same capture is the reference for the samples inside the WAV
  // file.
  ASSERT_EQ(run_rtp({"extract", "--raw", scratch.path("v6.pcap"), "-o", scratch.path("raw")}).status, 0);
  const auto result = run_rtp({"extract", scratch.path("v6.pcap"), "-o", scratch.path("wav")});
  ASSERT_EQ(result.status, 0) << result.err;
  // The name joins source, destination and SSRC. Brackets are dropped, an underscore stands before
  // the port, and 0xabc is padded to eight hexadecimal digits.
  const std::string wav = scratch.path("wav/::1_7000-fe80::2_7002-00000abc.wav");
  SF_INFO info{};
  SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << wav;
  EXPECT_EQ(info.samplerate, 8000);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  // libsndfile counts one frame per sample instant over all channels, so with one channel this is
  // also the number of samples.
  std::vector<int16_t> samples(static_cast<size_t>(info.frames));
  sf_readf_short(file, samples.data(), info.frames);
  sf_close(file);
  EXPECT_EQ(samples, rtptest::read_samples(scratch.path("raw/::1_7000-fe80::2_7002-00000abc.pcm")));

  const auto csv = rtptest::read_csv(scratch.path("wav/streams.csv"));
  ASSERT_EQ(csv.size(), 2u);
  EXPECT_EQ(rtptest::csv_cell(csv, 1, "source"), "[::1]:7000");
  EXPECT_EQ(rtptest::csv_cell(csv, 1, "ssrc"), "0x00000abc");
  EXPECT_EQ(rtptest::csv_cell(csv, 1, "payload_type"), "4");
  // The start time given to make, 1700000000.25 seconds after the Unix epoch, written as UTC with
  // microseconds.
  EXPECT_EQ(rtptest::csv_cell(csv, 1, "first_packet"), "2023-11-14T22:13:20.250000Z");
  // Pauses leave gaps in the timestamps but none in the sequence numbers, so they must show up as
  // untransmitted frames and not as loss.
  EXPECT_EQ(rtptest::csv_cell(csv, 1, "lost"), "0");
  EXPECT_NE(rtptest::csv_cell(csv, 1, "frames_untransmitted"), "0");
  EXPECT_NE(rtptest::csv_cell(csv, 1, "frames_sid"), "0");
  // The duration follows from the samples written, pauses included: 36000 samples at 8000 Hz would
  // read 4.50.
  EXPECT_EQ(rtptest::csv_cell(csv, 1, "seconds"), [&] {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(samples.size()) / 8000);
    return std::string(text);
  }());
  EXPECT_NE(result.out.find("[fe80::2]:7002"), std::string::npos) << result.out;
  // Nothing but the finished files.
  size_t entries = 0;
  // A name starting with a dot would be an unfinished file left behind. The two entries expected
  // are the WAV file and streams.csv.
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path("wav"))) {
    EXPECT_NE(entry.path().filename().string()[0], '.');
    ++entries;
  }
  EXPECT_EQ(entries, 2u);
}

TEST(MakeExtract, TsharkAgreesOnPacketsAndLoss) {
  // The shell returns a nonzero status when it can't find the program, so machines without tshark
  // skip the test and don't fail it.
  if (std::system("tshark --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "tshark is not installed";
  ScratchDir scratch;
  ASSERT_EQ(run_rtp({"make", "--raw", "--loss", "7", "--seed", "3", "--frames-per-packet", "2", rtptest::speech_path(),
                     scratch.path("lossy.pcap")})
                .status,
            0);
  // No --raw here, as only the report is compared and the audio is not read.
  ASSERT_EQ(run_rtp({"extract", scratch.path("lossy.pcap"), "-o", scratch.path("out")}).status, 0);
  const auto csv = rtptest::read_csv(scratch.path("out/streams.csv"));
  const auto tshark =
      g7231::testing::run_executable("/bin/sh", {"-c", "tshark -n -q -o rtp.heuristic_rtp:TRUE -z rtp,streams -r '" +
                                                           scratch.path("lossy.pcap") + "' 2>/dev/null"});
  ASSERT_EQ(tshark.status, 0);
  // The stream's line: ... SSRC Payload Pkts Lost (percent) ...
  std::istringstream lines(tshark.out);
  bool found = false;
  // The SSRC, which is make's default, is looked up by value, so the columns before it need no
  // fixed position. The packet count stands two words after it and the loss three.
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    for (size_t i = 0; i + 2 < w.size(); ++i) {
      if (w[i] != "0x4723AB01") continue;
      found = true;
      EXPECT_EQ(w[i + 2], rtptest::csv_cell(csv, 1, "packets")) << line;
      EXPECT_EQ(w[i + 3], rtptest::csv_cell(csv, 1, "lost")) << line;
    }
  }
  // If no line held the SSRC, the comparisons above would never run and the test would pass
  // without checking anything.
  EXPECT_TRUE(found) << tshark.out;
  // Agreement on zero loss would prove little, so the capture must really lack packets.
  EXPECT_NE(rtptest::csv_cell(csv, 1, "lost"), "0");
  // Valid IP and UDP checksums (status 1: good), and lengths that tshark finds
  // nothing wrong with.
  const auto checks = g7231::testing::run_executable(
      "/bin/sh",
      {"-c", "tshark -n -o ip.check_checksum:TRUE -o udp.check_checksum:TRUE -r '" + scratch.path("lossy.pcap") +
                 "' -Y 'ip.checksum.status != 1 || udp.checksum.status != 1 "
                 "|| _ws.expert.severity >= warning' 2>/dev/null | wc -l"});
  EXPECT_EQ(checks.out, "0\n");
}

// Two captures are the directions of one call and the third is unrelated. The files must not
// depend on the number of jobs, and the call file must place both directions on a common time
// axis.
TEST(MakeExtract, CallsAndJobsGiveTheSameFiles) {
  ScratchDir scratch;
  const std::string speech = rtptest::speech_path();
  ASSERT_EQ(run_rtp({"make", "--raw", "--from", "10.0.0.1:4000", "--to", "10.0.0.2:5000", "--start", "100", speech,
                     scratch.path("ab.pcap")})
                .status,
            0);
  // Source and destination are swapped against ab.pcap, which makes this the other direction of
  // the call. Its rate and VAD setting differ too, so the two sides don't decode to the same
  // samples.
  ASSERT_EQ(run_rtp({"make", "--raw", "--rate", "5.3", "--vad", "--from", "10.0.0.2:5000", "--to", "10.0.0.1:4000",
                     "--ssrc", "2", "--start", "100.5", speech, scratch.path("ba.pcap")})
                .status,
            0);
  // Starts before both others but keeps make's default addresses, so it must stay out of the call
  // and must not shift its start.
  ASSERT_EQ(run_rtp({"make", "--raw", "--ssrc", "3", "--start", "99", speech, scratch.path("other.pcap")}).status, 0);
  const std::vector<std::string> captures = {scratch.path("ab.pcap"), scratch.path("ba.pcap"),
                                             scratch.path("other.pcap")};
  for (const std::string jobs : {"1", "3"}) {
    std::vector<std::string> args = {"extract", "--raw", "--call", "--jobs", jobs, "-o", scratch.path("jobs" + jobs)};
    args.insert(args.end(), captures.begin(), captures.end());
    const auto result = run_rtp(args);
    ASSERT_EQ(result.status, 0) << result.err;
  }
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path("jobs1"))) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(g7231::testing::read_file(entry.path().string()),
              g7231::testing::read_file(scratch.path("jobs3/" + name)))
        << name;
    ++files;
  }
  EXPECT_EQ(files, 5u);  // three streams, one call, the report
  // Left the stream seen first; the right one starts 0.5 s (4000 samples) later.
  const auto left = rtptest::read_samples(scratch.path("jobs1/10.0.0.1_4000-10.0.0.2_5000-4723ab01.pcm"));
  const auto right = rtptest::read_samples(scratch.path("jobs1/10.0.0.2_5000-10.0.0.1_4000-00000002.pcm"));
  const auto call = rtptest::read_samples(scratch.path("jobs1/call-10.0.0.1_4000-10.0.0.2_5000-4723ab01-00000002.pcm"));
  // The call file interleaves two channels and lasts until the later side ends. With 24000 samples
  // left and 23760 right, each channel has max(24000, 27760) = 27760 samples and the file 55520.
  ASSERT_EQ(call.size(), 2 * std::max(left.size(), 4000 + right.size()));
  for (size_t i = 0; i < call.size() / 2; ++i) {
    ASSERT_EQ(call[2 * i], i < left.size() ? left[i] : 0) << i;
    // Three stretches: silence up to i = 3999, the right stream from i = 4000, which is its sample
    // 0, and silence again once it has run out.
    ASSERT_EQ(call[2 * i + 1], i < 4000 ? 0 : i - 4000 < right.size() ? right[i - 4000] : 0) << i;
  }
}

TEST(MakeExtract, BadInputAndOptions) {
  ScratchDir scratch;
  ASSERT_EQ(run_rtp({"make", "--raw", rtptest::speech_path(), scratch.path("good.pcap")}).status, 0);
  g7231::testing::write_file(scratch.path("noise.pcap"), std::string("\xd4\xc3\xb2\xa1 not really a capture", 26));
  // Six bytes are three 16-bit samples, far below the 240 of one frame, which the "not one whole
  // frame" case needs.
  g7231::testing::write_file(scratch.path("text.txt"), "hello\n");
  ASSERT_EQ(std::system(("sox -n -r 8000 -c 2 -b 16 '" + scratch.path("stereo.wav") + "' trim 0 0.5").c_str()), 0);
  ASSERT_EQ(std::system(("sox -n -r 8000 -c 1 -b 16 '" + scratch.path("silence.wav") + "' trim 0 0.5").c_str()), 0);
  // The counterpart of the stereo case: the same command on a mono file must succeed, so the
  // refusal there is due to the channels.
  ASSERT_EQ(run_rtp({"make", scratch.path("silence.wav"), scratch.path("silence.pcap")}).status, 0);
  // must_not_exist is relative to the scratch folder, and an empty one skips that check. Cases
  // share x.pcap and out1, so a file left by one makes the later ones fail as well.
  struct Case {
    std::vector<std::string> args;
    std::string message;  // part of what is said on standard error
    std::string must_not_exist;
  } cases[] = {
      {{"make", scratch.path("stereo.wav"), scratch.path("x.pcap")}, "remix 1", "x.pcap"},
      {{"make", "--rate", "6.4", "--raw", rtptest::speech_path(), scratch.path("x.pcap")}, "--rate", "x.pcap"},
      {{"make", "--frames-per-packet", "9", "--raw", rtptest::speech_path(), scratch.path("x.pcap")},
       "--frames-per-packet",
       "x.pcap"},
      {{"make", "--from", "1.2.3.4", "--raw", rtptest::speech_path(), scratch.path("x.pcap")}, "--from", "x.pcap"},
      {{"make", "--to", "[::1]:5", "--raw", rtptest::speech_path(), scratch.path("x.pcap")}, "IPv6", "x.pcap"},
      {{"make", scratch.path("missing.wav"), scratch.path("x.pcap")}, "missing.wav", "x.pcap"},
      {{"make", "--raw", scratch.path("text.txt"), scratch.path("x.pcap")}, "not one whole frame", "x.pcap"},
      {{"make", "--raw", rtptest::speech_path(), scratch.path("no/such/dir.pcap")}, "dir.pcap", "no"},
      {{"extract", scratch.path("text.txt"), "-o", scratch.path("out1")}, scratch.path("text.txt") + ": ", "out1"},
      {{"extract", scratch.path("silence.wav"), "-o", scratch.path("out1")}, "silence.wav: ", "out1"},
      {{"extract", scratch.path("missing.pcap"), "-o", scratch.path("out1")}, "missing.pcap: ", "out1"},
      {{"extract", scratch.path("good.pcap")}, "-o OUTDIR", ""},
      {{"extract", "--jobs", "0", scratch.path("good.pcap"), "-o", scratch.path("out1")}, "--jobs", "out1"},
  };
  for (const Case& c : cases) {
    const auto result = run_rtp(c.args);
    EXPECT_EQ(result.status, 1) << c.message;
    EXPECT_NE(result.err.find("g7231rtp: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    if (!c.must_not_exist.empty()) {
      EXPECT_FALSE(std::filesystem::exists(scratch.path(c.must_not_exist))) << c.message;
    }
  }
  // A bad capture among good ones: said, the others still read, status 1.
  const auto mixed =
      run_rtp({"extract", scratch.path("noise.pcap"), scratch.path("good.pcap"), "-o", scratch.path("out2")});
  EXPECT_EQ(mixed.status, 1);
  // Searching backwards from position 0 can only match at the very start, so the message about the
  // bad capture has to come first on standard error.
  EXPECT_EQ(mixed.err.rfind("g7231rtp: " + scratch.path("noise.pcap") + ": ", 0), 0u) << mixed.err;
  EXPECT_TRUE(std::filesystem::exists(scratch.path("out2/127.0.0.1_5004-127.0.0.1_5006-4723ab01.wav")));
  // A capture with no stream of the codec.
  const auto none = run_rtp({"extract", "--payload-type", "8", scratch.path("good.pcap"), "-o", scratch.path("out3")});
  // The capture's packets have payload type 4, so asking for 8 matches none of them. That counts
  // as a failure, and the output folder must not be created.
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("no G.723.1 RTP stream"), std::string::npos) << none.err;
  EXPECT_FALSE(std::filesystem::exists(scratch.path("out3")));
}

}  // namespace

namespace {

TEST(MakeExtract, AStopSignalLeavesNothingHalfWritten) {
  g7231::testing::ScratchDir scratch;
  std::string speech;
  // Twelve copies of the speech in each of four captures give extract enough work for the signal
  // to arrive while it is still writing.
  for (int i = 0; i < 12; ++i) speech += g7231::testing::read_file(rtptest::speech_path());
  g7231::testing::write_file(scratch.path("long.pcm"), speech);
  std::vector<std::string> captures;
  for (const std::string ssrc : {"1", "2", "3", "4"}) {
    captures.push_back(scratch.path(ssrc + ".pcap"));
    ASSERT_EQ(rtptest::run_rtp({"make", "--raw", "--ssrc", ssrc, scratch.path("long.pcm"), captures.back()}).status, 0);
  }
  // Stopped once it writes its first file, whatever the moment within it.
  const auto result = g7231::testing::run_executable(
      "/bin/sh", {"-c",
                  "\"$0\" extract --jobs 1 \"$2\" \"$3\" \"$4\" \"$5\" -o \"$1\" >/dev/null & pid=$!; "
                  "until ls -a \"$1\" 2>/dev/null | grep -q part; do sleep 0.001; done; "
                  "kill -TERM $pid; wait $pid; echo $?",
                  G7231_RTP_BINARY, scratch.path("out"), captures[0], captures[1], captures[2], captures[3]});
  // The shell prints the status that wait returns. A process killed by an unhandled SIGTERM would
  // give 128 + 15 = 143, so 130 shows that the program caught the signal and exited by itself.
  EXPECT_EQ(result.out, "130\n") << result.err;
  EXPECT_NE(result.err.find("interrupted"), std::string::npos) << result.err;
  // The folder must still exist but be empty: any entry is a failure, whether partial or complete.
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path("out")))
    ADD_FAILURE() << "left behind: " << entry.path();
}

}  // namespace
