#include "rtp/make_command.h"

#include <g7231/g7231.h>
#include <getopt.h>
#include <pcap/pcap.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "rtp/command_options.h"
#include "rtp/link_layers.h"
#include "rtp/packet_building.h"
#include "rtp/rtp_header.h"
#include "rtp/sound_input.h"
#include "rtp/stream_finder.h"

namespace g7231rtp {

namespace {

struct MakeOptions {
  std::string input, output;
  bool raw = false;
  int rate = G7231_RATE_63;
  int vad = 0;
  int frames_per_packet = 1;
  Endpoint from, to;
  int64_t ssrc = 0x4723ab01;
  int payload_type = static_payload_type;
  double loss = 0;  // percent of packets left out
  int64_t seed = 1;
  double start = 0;
  int64_t sequence = 0;   // the first packet's sequence number
  int64_t timestamp = 0;  // the first frame's RTP timestamp
};

const char usage[] =
    "usage: g7231rtp make [--rate 6.3|5.3] [--vad] [--frames-per-packet N] [--from ADDR:PORT] [--to ADDR:PORT]\n"
    "                     [--ssrc N] [--payload-type N] [--loss PERCENT] [--seed N] [--start SECONDS]\n"
    "                     [--sequence N] [--timestamp N] [--raw] INPUT OUTPUT.pcap\n";

bool parse_options(int argc, char** argv, MakeOptions* o) {
  static const option long_options[] = {{"rate", required_argument, nullptr, 'R'},
                                        {"vad", no_argument, nullptr, 'v'},
                                        {"frames-per-packet", required_argument, nullptr, 'n'},
                                        {"from", required_argument, nullptr, 'f'},
                                        {"to", required_argument, nullptr, 't'},
                                        {"ssrc", required_argument, nullptr, 's'},
                                        {"payload-type", required_argument, nullptr, 'p'},
                                        {"loss", required_argument, nullptr, 'l'},
                                        {"seed", required_argument, nullptr, 'S'},
                                        {"start", required_argument, nullptr, 'T'},
                                        {"sequence", required_argument, nullptr, 'q'},
                                        {"timestamp", required_argument, nullptr, 'm'},
                                        {"raw", no_argument, nullptr, 'r'},
                                        {"help", no_argument, nullptr, 'h'},
                                        {nullptr, 0, nullptr, 0}};
  parse_endpoint("127.0.0.1:5004", &o->from);
  parse_endpoint("127.0.0.1:5006", &o->to);
  optind = 1;
  int c;
  while ((c = getopt_long(argc, argv, "h", long_options, nullptr)) != -1) {
    bool ok = true;
    switch (c) {
      case 'R':
        if (std::strcmp(optarg, "6.3") == 0) {
          o->rate = G7231_RATE_63;
        } else if (std::strcmp(optarg, "5.3") == 0) {
          o->rate = G7231_RATE_53;
        } else {
          std::fprintf(stderr, "g7231rtp: --rate is 6.3 or 5.3, not '%s'\n", optarg);
          ok = false;
        }
        break;
      case 'v':
        o->vad = 1;
        break;
      case 'n':
        ok = parse_integer(optarg, 1, 8, "--frames-per-packet", &o->frames_per_packet);
        break;
      case 'f':
      case 't':
        if (!parse_endpoint(optarg, c == 'f' ? &o->from : &o->to)) {
          std::fprintf(stderr, "g7231rtp: --%s takes ADDR:PORT or [ADDR]:PORT, not '%s'\n", c == 'f' ? "from" : "to",
                       optarg);
          ok = false;
        }
        break;
      case 's':
        ok = parse_integer(optarg, int64_t{0}, int64_t{0xffffffff}, "--ssrc", &o->ssrc);
        break;
      case 'p':
        ok = parse_integer(optarg, 0, 127, "--payload-type", &o->payload_type);
        break;
      case 'l':
        ok = parse_number(optarg, 0, 100, "--loss", &o->loss);
        break;
      case 'S':
        ok = parse_integer(optarg, int64_t{0}, int64_t{0xffffffff}, "--seed", &o->seed);
        break;
      case 'T':
        ok = parse_number(optarg, 0, 4e9, "--start", &o->start);
        break;
      case 'q':
        ok = parse_integer(optarg, int64_t{0}, int64_t{0xffff}, "--sequence", &o->sequence);
        break;
      case 'm':
        ok = parse_integer(optarg, int64_t{0}, int64_t{0xffffffff}, "--timestamp", &o->timestamp);
        break;
      case 'r':
        o->raw = true;
        break;
      case 'h':
        std::fputs(usage, stdout);
        std::exit(0);
      default:
        ok = false;
        std::fputs(usage, stderr);
    }
    if (!ok) return false;
  }
  if (argc - optind != 2) {
    std::fprintf(stderr, "g7231rtp: make needs INPUT and OUTPUT.pcap\n%s", usage);
    return false;
  }
  o->input = argv[optind];
  o->output = argv[optind + 1];
  if (o->from.family != o->to.family) {
    std::fprintf(stderr, "g7231rtp: --from and --to must both be IPv4 or both IPv6\n");
    return false;
  }
  return true;
}

// Writes the capture's packets as the frames come from the encoder.
struct PacketWriter {
  const MakeOptions* options;
  pcap_dumper_t* dumper;
  std::mt19937 random;
  std::vector<uint8_t> payload;  // frames of the packet being filled
  int64_t first_frame = 0;       // index of its first frame
  int frames = 0;
  int64_t packets = 0;        // packets made, those left out included
  int64_t origin_frame = -1;  // first frame of the first packet
  bool after_pause = true;    // the next packet starts a talkspurt
  std::vector<uint8_t> frame;
};

void send_packet(PacketWriter* w) {
  if (w->frames == 0) return;
  const MakeOptions& o = *w->options;
  if (w->origin_frame < 0) w->origin_frame = w->first_frame;
  // The whole 32-bit draw decides, as no library distribution is the same everywhere.
  const bool left_out = static_cast<double>(w->random()) < o.loss / 100.0 * 4294967296.0;
  if (!left_out) {
    RtpPacket packet;
    packet.marker = w->after_pause;
    packet.payload_type = static_cast<uint8_t>(o.payload_type);
    packet.sequence = static_cast<uint16_t>(o.sequence + w->packets);
    packet.timestamp = static_cast<uint32_t>(o.timestamp + w->first_frame * G7231_FRAME_SAMPLES);
    packet.ssrc = static_cast<uint32_t>(o.ssrc);
    std::vector<uint8_t> rtp(12 + w->payload.size());
    write_rtp_header(packet, rtp.data());
    std::memcpy(rtp.data() + 12, w->payload.data(), w->payload.size());
    build_udp_frame(o.from, o.to, rtp.data(), rtp.size(), static_cast<uint16_t>(w->packets), &w->frame);
    const int64_t micro = std::llround(o.start * 1e6) + (w->first_frame - w->origin_frame) * 30000;
    pcap_pkthdr header{};
    header.ts.tv_sec = static_cast<time_t>(micro / 1000000);
    header.ts.tv_usec = static_cast<suseconds_t>(micro % 1000000);
    header.caplen = header.len = static_cast<bpf_u_int32>(w->frame.size());
    pcap_dump(reinterpret_cast<u_char*>(w->dumper), &header, w->frame.data());
  }
  ++w->packets;
  w->after_pause = false;
  w->payload.clear();
  w->frames = 0;
}

}  // namespace

int run_make(int argc, char** argv) {
  MakeOptions options;
  if (!parse_options(argc, argv, &options)) return 1;
  std::vector<int16_t> speech;
  std::string error;
  if (!read_speech(options.input, options.raw, &speech, &error)) {
    std::fprintf(stderr, "g7231rtp: %s\n", error.c_str());
    return 1;
  }
  // Whole frames only, as the command line codes them.
  const size_t frames = speech.size() / G7231_FRAME_SAMPLES;
  if (frames == 0) {
    std::fprintf(stderr, "g7231rtp: %s: not one whole frame (240 samples at 8 kHz, 30 ms)\n", options.input.c_str());
    return 1;
  }
  g7231_encoder* encoder = g7231_encoder_create(options.rate, options.vad);
  if (encoder == nullptr) {
    std::fprintf(stderr, "g7231rtp: out of memory\n");
    return 1;
  }
  const size_t slash = options.output.rfind('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  const std::string temporary = options.output.substr(0, base) + "." + options.output.substr(base) + ".part";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  pcap_t* dead = pcap_open_dead_with_tstamp_precision(DLT_EN10MB, 65535, PCAP_TSTAMP_PRECISION_MICRO);
  pcap_dumper_t* dumper = file == nullptr ? nullptr : pcap_dump_fopen(dead, file);
  if (dumper == nullptr) {
    std::fprintf(stderr, "g7231rtp: %s: %s\n", temporary.c_str(),
                 file == nullptr ? std::strerror(errno) : pcap_geterr(dead));
    if (file != nullptr) std::fclose(file);
    std::remove(temporary.c_str());
    pcap_close(dead);
    g7231_encoder_destroy(encoder);
    return 1;
  }
  PacketWriter writer{&options, dumper, std::mt19937(static_cast<uint32_t>(options.seed)), {}, 0, 0, 0, -1, true, {}};
  uint8_t coded[G7231_MAX_FRAME_BYTES];
  for (size_t i = 0; i < frames; ++i) {
    const int length = g7231_encode(encoder, speech.data() + i * G7231_FRAME_SAMPLES, coded);
    if (length == 1) {  // left out during a pause: the timestamp runs on
      send_packet(&writer);
      writer.after_pause = true;
      continue;
    }
    if (writer.frames == 0) writer.first_frame = static_cast<int64_t>(i);
    writer.payload.insert(writer.payload.end(), coded, coded + length);
    if (++writer.frames == options.frames_per_packet) send_packet(&writer);
  }
  send_packet(&writer);
  g7231_encoder_destroy(encoder);
  const bool flushed = pcap_dump_flush(dumper) == 0 && std::ferror(file) == 0;
  pcap_dump_close(dumper);  // closes file
  pcap_close(dead);
  if (!flushed || std::rename(temporary.c_str(), options.output.c_str()) != 0) {
    std::fprintf(stderr, "g7231rtp: %s: write failed\n", options.output.c_str());
    std::remove(temporary.c_str());
    return 1;
  }
  return 0;
}

}  // namespace g7231rtp
