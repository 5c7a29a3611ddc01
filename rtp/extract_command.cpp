#include "rtp/extract_command.h"

#include <getopt.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rtp/call_mixing.h"
#include "rtp/capture_reading.h"
#include "rtp/command_options.h"
#include "rtp/progress_bar.h"
#include "rtp/sound_files.h"
#include "rtp/stream_finder.h"
#include "rtp/stream_report.h"
#include "rtp/stream_timeline.h"

namespace g7231rtp {

namespace {

// Open output files at most, over all jobs, kept well under the usual limit
// of 1024 open files.
constexpr int open_file_budget = 512;

struct ExtractOptions {
  std::vector<std::string> captures;
  std::string folder;
  int forced_payload_type = -1;
  bool raw = false;
  bool call = false;
  int jobs = 0;
  int window = default_reorder_window;
};

// One capture as the first pass left it: how many records to read again
// (negative: all), or none when it could not be opened.
struct CaptureInput {
  std::string path;
  bool readable = false;
  int64_t records = -1;
};

const char usage[] =
    "usage: g7231rtp extract [--payload-type N] [--raw] [--call] [--jobs N] [--window N] CAPTURE... -o OUTDIR\n";

bool parse_options(int argc, char** argv, ExtractOptions* options) {
  static const option long_options[] = {
      {"output", required_argument, nullptr, 'o'}, {"payload-type", required_argument, nullptr, 'p'},
      {"raw", no_argument, nullptr, 'r'},          {"call", no_argument, nullptr, 'c'},
      {"jobs", required_argument, nullptr, 'j'},   {"window", required_argument, nullptr, 'w'},
      {"help", no_argument, nullptr, 'h'},         {nullptr, 0, nullptr, 0}};
  optind = 1;
  int c;
  while ((c = getopt_long(argc, argv, "o:j:h", long_options, nullptr)) != -1) {
    switch (c) {
      case 'o':
        options->folder = optarg;
        break;
      case 'p':
        if (!parse_integer(optarg, 0, 127, "--payload-type", &options->forced_payload_type)) return false;
        break;
      case 'r':
        options->raw = true;
        break;
      case 'c':
        options->call = true;
        break;
      case 'j':
        if (!parse_integer(optarg, 1, 1024, "--jobs", &options->jobs)) return false;
        break;
      case 'w':
        if (!parse_integer(optarg, 1, 1024, "--window", &options->window)) return false;
        break;
      case 'h':
        std::fputs(usage, stdout);
        std::exit(0);
      default:
        std::fputs(usage, stderr);
        return false;
    }
  }
  for (int i = optind; i < argc; ++i) options->captures.push_back(argv[i]);
  if (options->captures.empty() || options->folder.empty()) {
    std::fprintf(stderr, "g7231rtp: extract needs at least one capture and -o OUTDIR\n%s", usage);
    return false;
  }
  if (options->jobs == 0) options->jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return true;
}

void visit_for_finder(void* context, const UdpDatagram& datagram, double time) {
  finder_visit(static_cast<StreamFinder*>(context), datagram, time);
}

std::string stream_file_name(const FoundStream& stream, bool raw) {
  char ssrc[16];
  std::snprintf(ssrc, sizeof ssrc, "%08" PRIx32, stream.key.ssrc);
  return endpoint_file_text(stream.key.source) + "-" + endpoint_file_text(stream.key.destination) + "-" + ssrc +
         (raw ? ".pcm" : ".wav");
}

// One stream being decoded by a job.
struct OpenStream {
  Timeline timeline;
  SoundOutput output;
  uint8_t payload_type = 0;
};

bool write_frame(void* context, const int16_t* pcm) {
  return sound_write(static_cast<SoundOutput*>(context), pcm, G7231_FRAME_SAMPLES);
}

struct GroupPass {
  std::map<StreamKey, OpenStream*> streams;
  std::atomic<int64_t>* records_done;
  const std::atomic<bool>* interrupted;
};

void visit_for_group(void* context, const UdpDatagram& datagram, double time) {
  GroupPass* pass = static_cast<GroupPass*>(context);
  pass->records_done->fetch_add(1, std::memory_order_relaxed);
  if (pass->interrupted->load(std::memory_order_relaxed)) return;
  RtpPacket packet;
  if (!parse_rtp(datagram.payload, datagram.payload_size, &packet)) return;
  auto it = pass->streams.find(StreamKey{datagram.source, datagram.destination, packet.ssrc});
  if (it == pass->streams.end() || packet.payload_type != it->second->payload_type) return;
  timeline_push(&it->second->timeline, packet, time);
}

struct Extraction {
  const ExtractOptions* options;
  const std::vector<CaptureInput>* inputs;
  const std::vector<FoundStream>* streams;
  std::vector<StreamRow>* rows;
  size_t group_size;
  std::atomic<size_t> next_group{0};
  std::atomic<int64_t> records_done{0};
  std::atomic<bool> interrupted{false};  // by a signal: the groups not yet whole are dropped
  std::mutex errors_lock;
  std::vector<std::string> errors;
};

// Decodes streams [first, last) with one more read of every capture.
void decode_group(Extraction* x, size_t first, size_t last) {
  std::vector<OpenStream> open(last - first);
  GroupPass pass;
  pass.records_done = &x->records_done;
  pass.interrupted = &x->interrupted;
  std::string error;
  bool failed = false;
  for (size_t i = first; i < last; ++i) {
    OpenStream& s = open[i - first];
    s.payload_type = (*x->streams)[i].payload_type;
    const std::string path = x->options->folder + "/" + (*x->rows)[i].file;
    if (!failed && !sound_open(&s.output, path, 1, x->options->raw, &error)) failed = true;
    if (!failed && !timeline_start(&s.timeline, x->options->window, write_frame, &s.output)) {
      error = "out of memory";
      failed = true;
    }
    pass.streams[(*x->streams)[i].key] = &s;
  }
  for (const CaptureInput& input : *x->inputs) {
    if (failed || !input.readable) continue;
    std::string message;
    pcap_t* capture = open_capture(input.path, &message);
    if (capture == nullptr) continue;  // reported by the first pass
    CaptureCounts counts;
    read_capture(capture, input.records, visit_for_group, &pass, &counts);
    pcap_close(capture);
  }
  for (size_t i = first; i < last; ++i) {
    OpenStream& s = open[i - first];
    if (s.timeline.decoder != nullptr) timeline_finish(&s.timeline);
    (*x->rows)[i].stats = s.timeline.stats;
    if (!failed && s.timeline.sink_failed) {
      error = s.output.temporary + ": write failed (disk full?)";
      failed = true;
    }
  }
  const bool interrupted = x->interrupted.load();
  for (size_t i = first; i < last; ++i) {
    OpenStream& s = open[i - first];
    if (failed || interrupted)
      sound_discard(&s.output);
    else if (!sound_commit(&s.output, &error))
      failed = true;
  }
  if (failed) {
    std::lock_guard<std::mutex> lock(x->errors_lock);
    x->errors.push_back(error);
  }
}

void run_jobs(Extraction* x) {
  for (;;) {
    const size_t group = x->next_group.fetch_add(1);
    const size_t first = group * x->group_size;
    if (first >= x->streams->size() || x->interrupted.load()) return;
    decode_group(x, first, std::min(first + x->group_size, x->streams->size()));
  }
}

// Until finished turns true, waits for SIGINT, SIGTERM or SIGHUP (blocked in
// every thread) and sets interrupted when one comes.
void watch_signals(const sigset_t* signals, std::atomic<bool>* interrupted, const std::atomic<bool>* finished) {
  const timespec tick{0, 100 * 1000 * 1000};
  while (!finished->load()) {
    if (sigtimedwait(signals, nullptr, &tick) > 0) {
      interrupted->store(true);
      return;
    }
  }
}

bool write_csv(const std::string& folder, const std::vector<StreamRow>& rows) {
  const std::string path = folder + "/streams.csv";
  const std::string temporary = folder + "/.streams.csv.part";
  std::FILE* out = std::fopen(temporary.c_str(), "w");
  if (out == nullptr) return false;
  write_report_csv(rows, out);
  const bool written = std::ferror(out) == 0;
  if (std::fclose(out) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

int run_extract(int argc, char** argv) {
  ExtractOptions options;
  if (!parse_options(argc, argv, &options)) return 1;
  int status = 0;

  // First pass: the streams, and the SDP that binds dynamic payload types.
  StreamFinder finder;
  finder.forced_payload_type = options.forced_payload_type;
  std::vector<CaptureInput> inputs;
  for (const std::string& path : options.captures) {
    CaptureInput input{path, false, -1};
    std::string message;
    pcap_t* capture = open_capture(path, &message);
    if (capture == nullptr) {
      std::fprintf(stderr, "g7231rtp: %s: %s\n", path.c_str(), message.c_str());
      status = 1;
    } else {
      input.readable = true;
      CaptureCounts counts;
      message = read_capture(capture, -1, visit_for_finder, &finder, &counts);
      if (!message.empty()) {
        std::fprintf(stderr, "g7231rtp: %s: after %" PRId64 " records: %s\n", path.c_str(), counts.records,
                     message.c_str());
        input.records = counts.records;
        status = 1;
      }
      if (counts.damaged > 0 || counts.fragments > 0)
        std::fprintf(stderr, "g7231rtp: %s: %" PRId64 " damaged packets and %" PRId64 " IP fragments passed over\n",
                     path.c_str(), counts.damaged, counts.fragments);
      pcap_close(capture);
    }
    inputs.push_back(input);
  }
  const std::vector<FoundStream> streams = finder_streams(finder);
  if (streams.empty()) {
    std::fprintf(stderr, "g7231rtp: no G.723.1 RTP stream found\n");
    return 1;
  }
  // From here on files are written: a signal to stop lets the jobs drop what
  // is not whole before the program ends.
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  if (mkdir(options.folder.c_str(), 0777) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "g7231rtp: %s: %s\n", options.folder.c_str(), std::strerror(errno));
    return 1;
  }

  // Second pass, in groups of streams, each group one more read of the
  // captures, so that only a group's files are open at a time.
  std::vector<StreamRow> rows(streams.size());
  for (size_t i = 0; i < streams.size(); ++i) {
    rows[i].file = stream_file_name(streams[i], options.raw);
    rows[i].stream = streams[i];
  }
  Extraction x;
  x.options = &options;
  x.inputs = &inputs;
  x.streams = &streams;
  x.rows = &rows;
  const size_t jobs = static_cast<size_t>(options.jobs);
  const size_t cap = std::max<size_t>(1, open_file_budget / jobs);
  x.group_size = std::min(cap, (streams.size() + jobs - 1) / jobs);
  const size_t groups = (streams.size() + x.group_size - 1) / x.group_size;
  std::vector<std::thread> threads;
  for (size_t j = 1; j < std::min(jobs, groups); ++j) threads.emplace_back(run_jobs, &x);
  std::thread progress;
  std::atomic<bool> done{false};
  if (isatty(STDERR_FILENO))
    progress = std::thread(show_progress, &x.records_done, finder.datagrams * static_cast<int64_t>(groups), &done);
  std::atomic<bool> finished{false};
  std::thread watcher(watch_signals, &signals, &x.interrupted, &finished);
  run_jobs(&x);
  for (std::thread& t : threads) t.join();
  done = true;
  if (progress.joinable()) progress.join();
  finished = true;
  watcher.join();
  for (const std::string& error : x.errors) std::fprintf(stderr, "g7231rtp: %s\n", error.c_str());
  if (x.interrupted) {
    std::fprintf(stderr, "g7231rtp: interrupted; the streams decoded whole are in %s\n", options.folder.c_str());
    return 130;
  }
  if (!x.errors.empty()) return 1;

  if (options.call) {
    std::string error;
    if (!write_calls(options.folder, rows, options.raw, &error)) {
      std::fprintf(stderr, "g7231rtp: %s\n", error.c_str());
      return 1;
    }
  }
  print_report(rows, stdout);
  if (!write_csv(options.folder, rows)) {
    std::fprintf(stderr, "g7231rtp: %s/streams.csv: cannot write\n", options.folder.c_str());
    return 1;
  }
  return status;
}

}  // namespace g7231rtp
