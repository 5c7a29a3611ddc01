#include "cli/converter.h"

#include <g7231/g7231.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "cli/frame_loops.h"

namespace g7231 {

namespace {

constexpr int64_t pcm_frame_bytes = 2 * G7231_FRAME_SAMPLES;

// Inputs past 2 GiB and outputs past 2^31 - 1 bytes need 64-bit file offsets,
// which the build asks for on 32-bit targets with _FILE_OFFSET_BITS=64.
static_assert(sizeof(off_t) == 8, "64-bit file offsets");

enum class RunMode { idle, encode, decode };

// What the options ask for.
struct Options {
  RunMode run_mode = RunMode::idle;
  int rate = G7231_RATE_63;
  int vad_enabled = 0;
  const char* tables_path = nullptr;  // -tables: a table file to code with
};

const char* const usage_lines[] = {
    "\n",
    "options:\t-e\t    encode from raw PCM to G.723.1A\n",
    "\t\t-d\t    decode from G.723.1A to PCM raw\n",
    "        \t-rate63\t    G.723.1A with bit rate 6.3 Kbps\n",
    "                -rate53\t    G.723.1A with bit rate 5.3 Kbps\n",
    "                -vad\t    Voice Activity Detection enable\n",
    "                -tables\t    table file to code with (the next argument)\n",
};

struct Files {
  std::FILE* input = nullptr;
  std::FILE* output = nullptr;
  const char* input_name = nullptr;
  const char* output_name = nullptr;
  std::FILE* report = stdout;  // where the file names and the frame count go
  int64_t frame_count = 0;     // whole PCM frames of the input (not measured for decoding),
                               // unmeasured_frame_count when its size is unknown
};

void print_usage(const char* program) {
  std::printf("usage: %s [options] inputfile outputfile\n", program);
  for (const char* line : usage_lines) std::fputs(line, stdout);
}

// Applies one option; returns false for an argument that is not an option.
bool apply_option(const char* arg, Options& options) {
  if (std::strncmp(arg, "-rate", 5) == 0) {
    if (std::strcmp(arg + 5, "63") == 0) {
      options.rate = G7231_RATE_63;
      return true;
    }
    if (std::strcmp(arg + 5, "53") == 0) {
      options.rate = G7231_RATE_53;
      return true;
    }
    return false;
  }
  if (std::strcmp(arg, "-e") == 0) {
    options.run_mode = RunMode::encode;
    return true;
  }
  if (std::strcmp(arg, "-d") == 0) {
    options.run_mode = RunMode::decode;
    return true;
  }
  if (std::strncmp(arg, "-vad", 4) == 0) {
    options.vad_enabled = 1;
    return true;
  }
  return false;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// True when creating the output would truncate the open input (the same regular file).
bool output_is_input(std::FILE* input, const char* output_name) {
  struct stat in_stat, out_stat;
  if (fstat(fileno(input), &in_stat) != 0 || stat(output_name, &out_stat) != 0) return false;
  return S_ISREG(in_stat.st_mode) && same_file(in_stat, out_stat);
}

// True when the output names the process's standard output, so reports must avoid it.
bool output_is_stdout(const char* output_name) {
  if (std::strcmp(output_name, "/dev/stdout") == 0) return true;
  struct stat out_stat, stdout_stat;
  if (stat(output_name, &out_stat) != 0 || fstat(STDOUT_FILENO, &stdout_stat) != 0) return false;
  return same_file(out_stat, stdout_stat);
}

// Size of the input in whole PCM frames, or unmeasured_frame_count when its size
// is not to be trusted: anything but a regular file (a pipe, a device), or a file
// whose size reads as 0, as the pseudo-files of /proc do whatever they hold (a
// truly empty file reads as empty all the same).
int64_t measure_frames(std::FILE* input) {
  struct stat in_stat;
  if (fstat(fileno(input), &in_stat) != 0 || !S_ISREG(in_stat.st_mode)) return unmeasured_frame_count;
  if (fseeko(input, 0, SEEK_END) != 0) return unmeasured_frame_count;
  const off_t size = ftello(input);
  if (fseeko(input, 0, SEEK_SET) != 0 || size <= 0) return unmeasured_frame_count;
  return static_cast<int64_t>(size) / pcm_frame_bytes;
}

// Parses the options. Returns 0, or the exit status after the usage or the
// fault was printed.
int parse_options(int argc, char** argv, Options& options) {
  if (argc < 3) {
    print_usage(argv[0]);
    return 1;
  }
  for (int i = 1; i < argc - 2; ++i) {
    // -tables takes the next argument, which must come before the two file names.
    if (std::strcmp(argv[i], "-tables") == 0 && i + 1 < argc - 2) {
      options.tables_path = argv[++i];
      continue;
    }
    if (!apply_option(argv[i], options)) {
      std::fprintf(stderr, "Illegal argument, %s\n", argv[i]);
      return 1;
    }
  }
  return 0;
}

// The table set that -tables names (null: the built-in set) and the channel of
// the chosen mode, made with it (neither channel when only counting).
struct Coder {
  g7231_tables* tables = nullptr;
  g7231_encoder* encoder = nullptr;
  g7231_decoder* decoder = nullptr;
};

void free_coder(Coder& coder) {
  g7231_encoder_destroy(coder.encoder);
  g7231_decoder_destroy(coder.decoder);
  g7231_tables_free(coder.tables);
}

// Loads the table file that -tables names and makes the mode's channel with it,
// before any file is touched. Returns 0, or the exit status after the reason was
// printed.
int make_coder(const Options& options, Coder& coder) {
  const char* const out_of_memory = "Out of memory";
  if (options.tables_path != nullptr) {
    char* reason = nullptr;
    coder.tables = g7231_tables_load_reason(options.tables_path, &reason);
    if (coder.tables == nullptr) {
      std::fprintf(stderr, "%s\n", reason != nullptr ? reason : out_of_memory);
      g7231_reason_free(reason);
      return 1;
    }
  }
  if (options.run_mode == RunMode::encode) {
    coder.encoder = g7231_encoder_create_with_tables(options.rate, options.vad_enabled, coder.tables);
  } else if (options.run_mode == RunMode::decode) {
    coder.decoder = g7231_decoder_create_with_tables(coder.tables);
  }
  if (options.run_mode != RunMode::idle && coder.encoder == nullptr && coder.decoder == nullptr) {
    std::fprintf(stderr, "%s\n", out_of_memory);
    return 1;
  }
  return 0;
}

// Opens both files named by the last two arguments. Returns 0 with the files
// open, or the exit status.
int open_files(int argc, char** argv, const Options& options, Files& files) {
  const char* input_name = argv[argc - 2];
  const char* output_name = argv[argc - 1];
  files.input_name = input_name;
  files.output_name = output_name;
  if (output_is_stdout(output_name)) files.report = stderr;

  files.input = std::fopen(input_name, "rb");
  struct stat in_stat;
  if (files.input != nullptr && (fstat(fileno(files.input), &in_stat) != 0 || S_ISDIR(in_stat.st_mode))) {
    std::fclose(files.input);
    files.input = nullptr;
  }
  if (files.input == nullptr) {
    std::fprintf(stderr, "Can't open input file: %s\n", input_name);
    return 1;
  }
  std::fprintf(files.report, "Input file:    %s\n", input_name);

  if (!output_is_input(files.input, output_name)) files.output = std::fopen(output_name, "wb");
  if (files.output == nullptr) {
    std::fprintf(stderr, "Can't create output file: %s\n", output_name);
    return 1;
  }
  std::fprintf(files.report, "Output file:    %s\n", output_name);

  if (options.run_mode != RunMode::decode) files.frame_count = measure_frames(files.input);
  return 0;
}

// Runs the frame loop of the chosen mode on the coder's channel.
LoopResult run_frames(const Coder& coder, const Files& files) {
  if (coder.encoder != nullptr) return encode_loop(coder.encoder, files.input, files.output, files.frame_count);
  if (coder.decoder != nullptr) return decode_loop(coder.decoder, files.input, files.output);
  if (files.frame_count == unmeasured_frame_count) return count_frames_by_reading(files.input);
  return {files.frame_count, LoopEnd::input_done};
}

// Runs the program once the coder is made and both files are open; closes them.
int convert(const Coder& coder, const Files& files) {
  const LoopResult result = run_frames(coder, files);

  // What was coded before a read error is kept: the output is flushed either way.
  const bool flushed =
      result.end != LoopEnd::write_failed && std::fflush(files.output) == 0 && !std::ferror(files.output);
  std::fclose(files.input);
  const bool closed = std::fclose(files.output) == 0;
  if (!flushed || !closed) {
    std::fprintf(stderr, "Can't write output file: %s\n", files.output_name);
    return 1;
  }
  if (result.end == LoopEnd::read_failed) {
    std::fprintf(stderr, "Can't read input file: %s\n", files.input_name);
    return 1;
  }
  std::fprintf(files.report, "%" PRId64 " frames done \n", result.frames);
  return 0;
}

}  // namespace

int run_converter(int argc, char** argv) {
  Options options;
  int status = parse_options(argc, argv, options);
  if (status != 0) return status;
  Coder coder;
  Files files;
  status = make_coder(options, coder);
  if (status == 0) status = open_files(argc, argv, options, files);
  if (status == 0) {
    status = convert(coder, files);
  } else if (files.input != nullptr) {
    std::fclose(files.input);
  }
  free_coder(coder);
  return status;
}

}  // namespace g7231
