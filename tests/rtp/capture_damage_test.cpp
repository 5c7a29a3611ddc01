// Damaged captures and packets, other traffic, every link type read, and many
// streams at once: clear messages, no crash, and every good stream still right.
#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <set>

#include "rtp/packet_building.h"
#include "tests/rtp/rtp_test_support.h"

namespace {

using g7231::testing::ScratchDir;
using rtptest::run_rtp;

// A capture of link_type, written record by record.
struct CaptureFile {
  // The dumper writes its file header from this handle, which stands for no live device and
  // carries just the link type and snapshot length.
  pcap_t* dead;
  pcap_dumper_t* dumper;
  CaptureFile(const std::string& path, int link_type) {
    dead = pcap_open_dead(link_type, 65535);
    dumper = pcap_dump_open(dead, path.c_str());
  }
  ~CaptureFile() {
    // Closing the dumper writes out what is still buffered, so the tests keep a CaptureFile in an
    // inner block and start the program after that block ends. The dumper was opened from dead and
    // is closed before it.
    pcap_dump_close(dumper);
    pcap_close(dead);
  }
  // The default caplen is larger than any frame, so the minimum below keeps the whole frame. A
  // smaller value stores fewer bytes while len still gives the full size, which is how a capture
  // marks a packet cut by the snapshot length.
  void add(const std::vector<uint8_t>& frame, double time, size_t caplen = SIZE_MAX) {
    pcap_pkthdr header{};
    header.ts.tv_sec = static_cast<time_t>(time);
    // The half rounds to the nearest microsecond. Without it a product just below a whole number,
    // as binary fractions often give, would be truncated to one microsecond too early.
    header.ts.tv_usec = static_cast<suseconds_t>((time - static_cast<double>(header.ts.tv_sec)) * 1e6 + 0.5);
    header.len = static_cast<bpf_u_int32>(frame.size());
    header.caplen = static_cast<bpf_u_int32>(std::min(caplen, frame.size()));
    // pcap_dump has the signature of a pcap_loop callback, so the dumper has to be passed as a
    // u_char pointer.
    pcap_dump(reinterpret_cast<u_char*>(dumper), &header, frame.data());
  }
};

g7231rtp::Endpoint endpoint(const std::string& text) {
  g7231rtp::Endpoint e;
  // A text that does not parse fails the test but does not stop it, because the fatal ASSERT
  // macros cannot be used in a function that returns a value.
  EXPECT_TRUE(g7231rtp::parse_endpoint(text, &e)) << text;
  return e;
}

std::vector<uint8_t> udp_frame(const std::string& from, const std::string& to, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> frame;
  g7231rtp::build_udp_frame(endpoint(from), endpoint(to), payload.data(), payload.size(), 1, &frame);
  return frame;
}

// Rebuilds the UDP payload of a packet read earlier: the fixed 12-byte header, then the coded
// frames. Callers change header fields such as the SSRC or payload type first.
std::vector<uint8_t> rtp_bytes(const rtptest::CapturedPacket& p) {
  std::vector<uint8_t> bytes(12);
  g7231rtp::write_rtp_header(p.header, bytes.data());
  bytes.insert(bytes.end(), p.payload.begin(), p.payload.end());
  return bytes;
}

// The first frames of the speech sample as a capture made by g7231rtp make.
std::string short_capture(const ScratchDir& scratch, const std::string& per_packet, size_t frames) {
  const std::string speech = g7231::testing::read_file(rtptest::speech_path());
  // A frame is 240 samples of two bytes, so 12 frames take the first 5760 bytes. short.pcm stays
  // in the scratch folder, where a later step can encode the same samples again.
  g7231::testing::write_file(scratch.path("short.pcm"), speech.substr(0, frames * 480));
  EXPECT_EQ(run_rtp({"make", "--raw", "--frames-per-packet", per_packet, scratch.path("short.pcm"),
                     scratch.path("short.pcap")})
                .status,
            0);
  return scratch.path("short.pcap");
}

TEST(CaptureDamage, CutAtEveryByteOfTheLastPacket) {
  ScratchDir scratch;
  const std::string whole = g7231::testing::read_file(short_capture(scratch, "1", 12));
  ASSERT_EQ(run_rtp({"extract", "--raw", scratch.path("short.pcap"), "-o", scratch.path("whole")}).status, 0);
  const auto all = rtptest::read_samples(rtptest::only_file(scratch.path("whole"), ".pcm"));
  // With one frame per packet, losing the last packet costs exactly the last 240 samples.
  const std::vector<int16_t> but_last(all.begin(), all.end() - 240);
  // The last record is 94 bytes: a 16-byte pcap record header, then Ethernet 14, IPv4 20, UDP 8,
  // RTP 12 and one 24-byte coded frame. The sum holds only for untagged IPv4 with one such frame
  // per packet.
  const size_t last_record = whole.size() - (16 + 14 + 20 + 8 + 12 + 24);
  for (size_t cut = last_record; cut < whole.size(); ++cut) {
    const std::string path = scratch.path("cut" + std::to_string(cut) + ".pcap");
    g7231::testing::write_file(path, whole.substr(0, cut));
    const auto result = run_rtp({"extract", "--raw", path, "-o", scratch.path("out" + std::to_string(cut))});
    // The first cut falls exactly between two records, so the file is a valid shorter capture and
    // the status is 0. The 93 later cuts leave part of a record and must give status 1, yet the
    // eleven whole packets before it are still written out.
    EXPECT_EQ(result.status, cut == last_record ? 0 : 1) << cut;
    if (cut > last_record) {
      // Searching backwards from position 0 can match only at the start, so this checks that the
      // message begins with the program name and the path.
      EXPECT_EQ(result.err.rfind("g7231rtp: " + path + ": ", 0), 0u) << result.err;
    }
    EXPECT_EQ(rtptest::read_samples(rtptest::only_file(scratch.path("out" + std::to_string(cut)), ".pcm")), but_last)
        << cut;
  }
}

TEST(CaptureDamage, ForeignAndDamagedPacketsArePassedOver) {
  ScratchDir scratch;
  const auto packets = rtptest::read_rtp_packets(short_capture(scratch, "2", 40));
  ASSERT_EQ(packets.size(), 20u);
  // The reference comes from encoding the same samples directly, without going through RTP. Its 40
  // frames correspond to the 20 packets of two frames each.
  ASSERT_EQ(g7231::testing::run_program({"-e", scratch.path("short.pcm"), scratch.path("short.bit")}).status, 0);
  const auto frames = rtptest::read_coded(scratch.path("short.bit"));
  const std::string from = "127.0.0.1:5004", to = "127.0.0.1:5006";
  // The fixed seed makes the noise the same on every run, so a failure can be repeated.
  std::mt19937 random(9);
  {
    CaptureFile out(scratch.path("mixed.pcap"), DLT_EN10MB);
    for (size_t i = 0; i < packets.size(); ++i) {
      const double t = packets[i].time;
      std::vector<uint8_t> rtp = rtp_bytes(packets[i]);
      if (i % 5 == 1) {
        // Two CSRCs, a one-word header extension and three bytes of padding.
        std::vector<uint8_t> dressed = {static_cast<uint8_t>(0xb2), rtp[1]};
        dressed.insert(dressed.end(), rtp.begin() + 2, rtp.begin() + 12);
        // Two CSRCs of four bytes come first, then the extension: a 16-bit profile value, the
        // length 1 in 32-bit words, and four bytes of content.
        dressed.insert(dressed.end(), {0, 0, 0, 1, 0, 0, 0, 2, 0xbe, 0xde, 0, 1, 9, 9, 9, 9});
        dressed.insert(dressed.end(), rtp.begin() + 12, rtp.end());
        // The last padding byte gives the padding length including itself, hence 3.
        dressed.insert(dressed.end(), {0, 0, 3});
        rtp = dressed;
      }
      std::vector<uint8_t> frame = udp_frame(from, to, rtp);
      // Packet 7 holds frames 14 and 15. Taking five bytes off the end spoils only frame 15, the
      // one marked lost below. This packet has no padding, since 7 % 5 is 2, so the missing bytes
      // are coded speech.
      if (i == 7) {
        // Snapshot length cuts the packet's second frame.
        out.add(frame, t, frame.size() - 5);
      } else if (i == 11) {
        // The same packet behind an 802.1Q tag.
        frame.insert(frame.begin() + 12, {0x81, 0x00, 0x00, 0x2a});
        out.add(frame, t);
      } else {
        out.add(frame, t);
      }
      // Other UDP between the packets: random bytes, RTCP from the same ports,
      // an IP fragment, a datagram whose lengths do not fit, SIP without SDP.
      std::vector<uint8_t> noise(1 + random() % 60);
      for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
      out.add(udp_frame("127.0.0.1:9999", to, noise), t + 0.001);
      // The second byte, 200, is the RTCP sender report type. Read as RTP it would be a marker bit
      // with payload type 72, on the same ports as the real stream.
      out.add(udp_frame(from, to, {0x80, 200, 0, 6, 0x47, 0x23, 0xab, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}), t + 0.002);
      std::vector<uint8_t> fragment = udp_frame(from, to, rtp);
      fragment[14 + 6] = 0x20;  // more fragments
      out.add(fragment, t + 0.003);
      std::vector<uint8_t> bad = udp_frame(from, to, rtp);
      // This is the high byte of the UDP length field, so the length becomes at least 65280.
      bad[14 + 20 + 4] = 0xff;  // a UDP length past the datagram
      out.add(bad, t + 0.004);
      const std::string sip = "OPTIONS sip:a@b SIP/2.0\r\nContent-Length: 0\r\n\r\n";
      out.add(udp_frame("127.0.0.1:5060", "127.0.0.1:5062", std::vector<uint8_t>(sip.begin(), sip.end())), t + 0.005);
    }
  }
  std::vector<bool> lost(frames.size(), false);
  lost[15] = true;  // the cut frame
  const auto result = run_rtp({"extract", "--raw", scratch.path("mixed.pcap"), "-o", scratch.path("out")});
  ASSERT_EQ(result.status, 0) << result.err;
  // Each of the 20 rounds adds one bad length and one fragment. The noise, the RTCP, the SIP and
  // the cut packet do not enter these counts; the cut packet appears in the truncated column
  // instead.
  EXPECT_NE(result.err.find("20 damaged packets and 20 IP fragments"), std::string::npos) << result.err;
  EXPECT_EQ(rtptest::read_samples(rtptest::only_file(scratch.path("out"), ".pcm")),
            rtptest::decode_frames(frames, lost));
  const auto csv = rtptest::read_csv(scratch.path("out/streams.csv"));
  EXPECT_EQ(rtptest::csv_cell(csv, 1, "truncated"), "1");
  EXPECT_EQ(rtptest::csv_cell(csv, 1, "frames_concealed"), "1");
  EXPECT_EQ(rtptest::csv_cell(csv, 1, "timestamp_faults"), "0");
  EXPECT_EQ(rtptest::csv_cell(csv, 1, "packets"), "20");
}

TEST(CaptureDamage, EveryLinkTypeIsRead) {
  ScratchDir scratch;
  const auto packets = rtptest::read_rtp_packets(short_capture(scratch, "1", 10));
  ASSERT_EQ(run_rtp({"extract", "--raw", scratch.path("short.pcap"), "-o", scratch.path("ethernet")}).status, 0);
  const std::string expected = g7231::testing::read_file(rtptest::only_file(scratch.path("ethernet"), ".pcm"));
  // The cooked headers name the protocol by EtherType, at the end of the 16-byte SLL header and at
  // the start of the 20-byte SLL2 one. Raw has no link header, so the IP version must tell. Null
  // and loop carry an address family in four bytes, low byte first here for null and high byte
  // first for loop. The IPv6 family number differs between systems, hence 30 and 24.
  struct Case {
    const char* name;
    int link_type;
    std::vector<uint8_t> v4, v6;  // what comes before the IP header
  } cases[] = {
      {"sll",
       DLT_LINUX_SLL,
       {0, 0, 0, 1, 0, 6, 2, 0, 0, 0, 0, 0, 1, 0, 0x08, 0x00},
       {0, 0, 0, 1, 0, 6, 2, 0, 0, 0, 0, 0, 1, 0, 0x86, 0xdd}},
      {"sll2",
       DLT_LINUX_SLL2,
       {0x08, 0x00, 0, 0, 0, 0, 0, 1, 0, 1, 0, 6, 2, 0, 0, 0, 0, 0, 1, 0},
       {0x86, 0xdd, 0, 0, 0, 0, 0, 1, 0, 1, 0, 6, 2, 0, 0, 0, 0, 0, 1, 0}},
      {"raw", DLT_RAW, {}, {}},
      {"null", DLT_NULL, {2, 0, 0, 0}, {30, 0, 0, 0}},
      {"loop", DLT_LOOP, {0, 0, 0, 2}, {0, 0, 0, 24}},
  };
  for (const Case& c : cases) {
    for (bool v6 : {false, true}) {
      const std::string name = std::string(c.name) + (v6 ? "6" : "4");
      {
        CaptureFile out(scratch.path(name + ".pcap"), c.link_type);
        for (const auto& p : packets) {
          std::vector<uint8_t> frame = v6 ? udp_frame("[::1]:5004", "[::1]:5006", rtp_bytes(p))
                                          : udp_frame("127.0.0.1:5004", "127.0.0.1:5006", rtp_bytes(p));
          // The 14 Ethernet bytes give way to the link header of the case, so the IP packet itself
          // is unchanged and the sound must equal the Ethernet result for both IP versions.
          frame.erase(frame.begin(), frame.begin() + 14);
          const auto& link = v6 ? c.v6 : c.v4;
          frame.insert(frame.begin(), link.begin(), link.end());
          out.add(frame, p.time);
        }
      }
      const auto result = run_rtp({"extract", "--raw", scratch.path(name + ".pcap"), "-o", scratch.path(name)});
      ASSERT_EQ(result.status, 0) << name << result.err;
      EXPECT_EQ(g7231::testing::read_file(rtptest::only_file(scratch.path(name), ".pcm")), expected) << name;
    }
  }
}

TEST(CaptureDamage, TenThousandStreamsWithinTheUsualOpenFileLimit) {
  ScratchDir scratch;
  const auto packets = rtptest::read_rtp_packets(short_capture(scratch, "1", 3));
  ASSERT_EQ(packets.size(), 3u);
  constexpr int streams = 10000;
  {
    CaptureFile out(scratch.path("many.pcap"), DLT_EN10MB);
    // Going through all streams before the next packet interleaves them: every stream has begun
    // before any gets its second packet. A program holding one open file per stream would need
    // 10000 at once.
    for (size_t k = 0; k < packets.size(); ++k) {
      for (int s = 0; s < streams; ++s) {
        rtptest::CapturedPacket p = packets[k];
        p.header.ssrc = static_cast<uint32_t>(s);
        // Each stream gets its own source address: s = 9999 gives 10.1.39.250. The last octet
        // stays between 1 and 250.
        const std::string from = "10.1." + std::to_string(s / 250) + "." + std::to_string(s % 250 + 1) + ":7078";
        out.add(udp_frame(from, "10.0.0.1:4000", rtp_bytes(p)), p.time);
      }
    }
  }
  ASSERT_EQ(run_rtp({"extract", "--raw", scratch.path("short.pcap"), "-o", scratch.path("one")}).status, 0);
  const std::string expected = g7231::testing::read_file(rtptest::only_file(scratch.path("one"), ".pcm"));
  // The limit set in the shell carries over to the program that exec puts in its place. The
  // strings after the script become $0, $1 and $2, so the paths need no quoting of their own.
  const auto result = g7231::testing::run_executable(
      "/bin/sh", {"-c", "ulimit -n 1024 && exec \"$0\" extract --raw --jobs 2 \"$1\" -o \"$2\" >/dev/null",
                  G7231_RTP_BINARY, scratch.path("many.pcap"), scratch.path("many")});
  ASSERT_EQ(result.status, 0) << result.err;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path("many"))) {
    if (entry.path().extension() != ".pcm") continue;
    ++files;
    // A fatal check stops at the first wrong file instead of reporting up to 10000 of them.
    ASSERT_EQ(g7231::testing::read_file(entry.path().string()), expected) << entry.path();
  }
  EXPECT_EQ(files, streams);
}

}  // namespace

namespace {

// Names of the sound files in folder.
std::set<std::string> sound_files(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".pcm") names.insert(entry.path().filename().string());
  return names;
}

TEST(StreamFinding, DynamicTypesBoundBySdpAnywhereInTheCapture) {
  ScratchDir scratch;
  const auto packets = rtptest::read_rtp_packets(short_capture(scratch, "1", 6));
  struct Stream {
    std::string from, to;
    uint8_t payload_type;
  } streams[] = {{"127.0.0.1:5004", "127.0.0.1:5006", 97},   // G723/8000 in the SDP that follows
                 {"127.0.0.1:6004", "127.0.0.1:6006", 98},   // PCMA in the SDP: not this codec
                 {"127.0.0.1:7004", "127.0.0.1:7006", 4},    // the static type, no SDP needed
                 {"127.0.0.1:8004", "127.0.0.1:8006", 99}};  // no SDP at all
  {
    CaptureFile out(scratch.path("sdp.pcap"), DLT_EN10MB);
    for (const auto& p : packets) {
      for (const Stream& s : streams) {
        // All four streams share SSRC, timestamps and payload, so only addresses, ports and
        // payload type tell them apart.
        rtptest::CapturedPacket q = p;
        q.header.payload_type = s.payload_type;
        out.add(udp_frame(s.from, s.to, rtp_bytes(q)), p.time);
      }
    }
    // The session-level c= line supplies the address for both m= ports. The codec name is in lower
    // case because SDP encoding names are matched without regard to case.
    const std::string invite =
        "INVITE sip:b@127.0.0.1 SIP/2.0\r\nContent-Type: application/sdp\r\n\r\n"
        "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
        "m=audio 5006 RTP/AVP 97\r\na=rtpmap:97 g723/8000\r\n"
        "m=audio 6006 RTP/AVP 98\r\na=rtpmap:98 PCMA/8000\r\n";
    // The invitation is the last record, so the dynamic types can be settled only after the whole
    // capture has been read.
    out.add(udp_frame("127.0.0.1:5060", "127.0.0.1:5062", std::vector<uint8_t>(invite.begin(), invite.end())), 99.0);
  }
  const std::string a = "127.0.0.1_5004-127.0.0.1_5006-4723ab01.pcm";
  const std::string b = "127.0.0.1_6004-127.0.0.1_6006-4723ab01.pcm";
  const std::string c = "127.0.0.1_7004-127.0.0.1_7006-4723ab01.pcm";
  ASSERT_EQ(run_rtp({"extract", "--raw", scratch.path("sdp.pcap"), "-o", scratch.path("found")}).status, 0);
  EXPECT_EQ(sound_files(scratch.path("found")), (std::set<std::string>{a, c}));
  ASSERT_EQ(
      run_rtp({"extract", "--raw", "--payload-type", "98", scratch.path("sdp.pcap"), "-o", scratch.path("forced")})
          .status,
      0);
  // Naming type 98 selects that type alone: it overrides the PCMA binding, and the streams found
  // without the option are left out.
  EXPECT_EQ(sound_files(scratch.path("forced")), (std::set<std::string>{b}));
  EXPECT_EQ(g7231::testing::read_file(scratch.path("found/" + a)),
            g7231::testing::read_file(scratch.path("found/" + c)));
}

}  // namespace
