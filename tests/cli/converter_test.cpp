// The command line as a user meets it: options, messages, exit statuses, files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/run_program.h"

namespace g7231 {
namespace {

using testing::ProgramResult;
using testing::read_file;
using testing::run_program;
using testing::ScratchDir;
using testing::write_file;

// Compared whole with what the program prints, so its tabs and runs of spaces count. G7231_BINARY
// is a string literal joined in at compile time: the usage line names the path the program was
// started by.
const std::string usage_text = "usage: " G7231_BINARY
                               " [options] inputfile outputfile\n"
                               "\n"
                               "options:\t-e\t    encode from raw PCM to G.723.1A\n"
                               "\t\t-d\t    decode from G.723.1A to PCM raw\n"
                               "        \t-rate63\t    G.723.1A with bit rate 6.3 Kbps\n"
                               "                -rate53\t    G.723.1A with bit rate 5.3 Kbps\n"
                               "                -vad\t    Voice Activity Detection enable\n"
                               "                -tables\t    table file to code with (the next argument)\n";

// The three lines of a full run, each depending on how far the run got: a failed run may print the
// first one or two, and the count comes last. The space before the final newline is part of the
// output.
std::string report(const std::string& in, const std::string& out, int frames) {
  return "Input file:    " + in + "\nOutput file:    " + out + "\n" + std::to_string(frames) + " frames done \n";
}

// Two file names are the least the program takes. With none or one it prints the usage on standard
// output, not standard error, yet exits with 1.
TEST(Converter, TooFewArgumentsPrintUsage) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"only"}}) {
    const ProgramResult r = run_program(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, usage_text);
    EXPECT_EQ(r.err, "");
  }
}

// With neither -e nor -d the run only counts. A frame is 240 samples of two bytes, so 3 * 480 +
// 240 = 1680 bytes hold three and a half frames and count as 3. The output file is still opened
// for writing, which empties its old contents.
TEST(Converter, IdleModeCountsWholeFrames) {
  ScratchDir dir;
  const std::string in = dir.path("in.pcm"), out = dir.path("out");
  write_file(in, std::string(3 * 480 + 240, '\x01'));
  write_file(out, "old contents");
  const ProgramResult r = run_program({in, out});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, report(in, out, 3));
  EXPECT_EQ(read_file(out), "");
}

TEST(Converter, OptionMatchingRules) {
  ScratchDir dir;
  const std::string in = dir.path("in"), out = dir.path("out");
  write_file(in, "");
  // Trailing characters spoil -rate63 and -e, a shortened -v is not completed to -vad, and a bare
  // word ahead of the last two arguments is not taken for a file name.
  for (const char* bad : {"-rate54", "-rate63x", "-ex", "-v", "x"}) {
    const ProgramResult r = run_program({"-d", bad, in, out});
    EXPECT_EQ(r.status, 1) << bad;
    EXPECT_EQ(r.err, std::string("Illegal argument, ") + bad + "\n");
    EXPECT_EQ(r.out, "");
  }
  // -vadfoo passes because -vad is matched by its beginning alone, unlike the rate and mode
  // options. The input is empty, so each accepted run reports 0 frames.
  for (const char* good : {"-vadfoo", "-rate63", "-rate53", "-vad"}) {
    const ProgramResult r = run_program({"-d", good, in, out});
    EXPECT_EQ(r.status, 0) << good;
    EXPECT_EQ(r.out, report(in, out, 0));
  }
}

// A faulty or missing table file, or -tables without a file before the two file
// names, ends the run before the input is opened or the output created.
TEST(Converter, TableFileIsCheckedBeforeAnyOutput) {
  ScratchDir dir;
  const std::string in = dir.path("in"), out = dir.path("out"), bad = dir.path("bad.tbl"),
                    long_word = dir.path("long.tbl");
  write_file(in, std::string(480, '\0'));
  write_file(bad, "table sharpening_gain double 170\n0.0 0.1\n");
  const std::string word(5000, 'x');  // quoted whole in the reason
  write_file(long_word, "table sharpening_gain double 170\n" + word + "\n");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-e", "-tables", bad, in, out},
       bad + ":2: sharpening_gain: missing end; the file ends after 2 of 170 values, before row 2\n"},
      {{"-tables", dir.path("missing.tbl"), "-d", in, out}, dir.path("missing.tbl") + ": cannot open\n"},
      {{"-tables", long_word, in, out}, long_word + ":2: sharpening_gain row 0: bad double value '" + word + "'\n"},
      {{"-e", "-tables", in, out}, "Illegal argument, -tables\n"},
  };
  // In the last case the two arguments after -tables are the input and output names, so no table
  // file is left for it and it is refused like an unknown option. The cases share one output path,
  // so a file created by an early case would fail the later ones too.
  for (const auto& c : cases) {
    const ProgramResult r = run_program(c.args);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST(Converter, LastTwoArgumentsAreAlwaysFileNames) {
  ScratchDir dir;
  const std::string in = dir.path("-e"), out = dir.path("-d");
  write_file(in, std::string(480, '\0'));
  const ProgramResult r = run_program({in, out});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, report(in, out, 1));
}

TEST(Converter, DecodeEmptyAndWholeStreams) {
  ScratchDir dir;
  const std::string in = dir.path("in.bit"), out = dir.path("out.pcm");
  write_file(in, "");
  ProgramResult r = run_program({"-d", in, out});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, report(in, out, 0));
  EXPECT_EQ(read_file(out).size(), 0u);

  // Three untransmitted frames, one SID frame and a 10-byte start of a 6.3 kbit/s frame.
  write_file(in, std::string("\x03\x07\xff", 3) + std::string("\x0a\x04\x00\xb4", 4) + std::string(10, '\0'));
  // The low two bits of a frame's first byte give its kind and so its length: 3 for one byte, 2
  // for a four-byte SID frame, 0 for 24 bytes. The stream thus holds 3 + 1 + 1 = 5 frames, the
  // cut-off last one included, and each decodes to 480 bytes. Of -e and -d, the later wins.
  r = run_program({"-e", "-d", in, out});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, report(in, out, 5));
  EXPECT_EQ(read_file(out).size(), 5u * 480u);
}

TEST(Converter, EncodeCodesWholeFramesAtTheLastRateGiven) {
  ScratchDir dir;
  const std::string in = dir.path("in.pcm"), out = dir.path("out.bit");
  write_file(in, std::string(2 * 480 + 40, '\x10'));
  // Later options override earlier ones, so this run encodes at 6.3 kbit/s. The 40 bytes after the
  // second frame are dropped, not padded to a third.
  ProgramResult r = run_program({"-d", "-rate53", "-e", "-rate63", in, out});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, report(in, out, 2));
  std::string coded = read_file(out);
  ASSERT_EQ(coded.size(), 2u * 24u);
  EXPECT_EQ(coded[0] & 3, 0);

  r = run_program({"-e", "-rate53", in, out});
  coded = read_file(out);
  ASSERT_EQ(coded.size(), 2u * 20u);
  EXPECT_EQ(coded[0] & 3, 1);
  // Byte 20 starts the second frame, since a 5.3 kbit/s frame takes 20 bytes.
  EXPECT_EQ(coded[20] & 3, 1);

  // Neither size fills a frame. The output still holds the 40 bytes of the run before, so reading
  // it back empty also shows that it was truncated.
  for (const size_t size : {0u, 479u}) {
    write_file(in, std::string(size, '\x10'));
    r = run_program({"-e", in, out});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, report(in, out, 0));
    EXPECT_EQ(read_file(out), "");
  }
}

// Ten silent frames become three speech frames of 24 bytes (0 to 71), a four-byte SID frame (72 to
// 75) and six one-byte untransmitted frames (76 to 81), 82 bytes in all. With no rate option the
// speech frames have the 6.3 kbit/s size.
TEST(Converter, VadTurnsSilenceIntoOneSidFrameAfterTheHangover) {
  ScratchDir dir;
  const std::string in = dir.path("silence.pcm"), out = dir.path("out.bit");
  write_file(in, std::string(10 * 480, '\0'));
  const ProgramResult r = run_program({"-vadx", "-e", in, out});
  EXPECT_EQ(r.status, 0);
  const std::string coded = read_file(out);
  ASSERT_EQ(coded.size(), 3u * 24u + 4u + 6u * 1u);
  EXPECT_EQ(coded[72] & 3, 2);
  for (size_t i = 76; i < coded.size(); ++i) EXPECT_EQ(coded[i] & 3, 3) << i;
}

// A pipe has no size to measure beforehand, so the end is found by reading. Of the 1640 bytes, the
// last 200 make no frame and are dropped.
TEST(Converter, EncodeReadsAPipeToItsEnd) {
  ScratchDir dir;
  const std::string piped(3 * 480 + 200, '\x22');
  const ProgramResult r = run_program({"-e", "/dev/stdin", dir.path("out")}, &piped);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, report("/dev/stdin", dir.path("out"), 3));
  EXPECT_EQ(read_file(dir.path("out")).size(), 3u * 24u);
}

// The messages show the order of work: the input is opened, its name printed, and only then the
// output created. A missing input therefore prints nothing on standard output and leaves no output
// file, while an uncreatable output comes after the input line.
TEST(Converter, MissingInputAndUncreatableOutput) {
  ScratchDir dir;
  const std::string in = dir.path("in"), missing = dir.path("missing");
  write_file(in, "");
  ProgramResult r = run_program({"-d", missing, dir.path("out")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Can't open input file: " + missing + "\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(std::filesystem::exists(dir.path("out")));

  const std::string out = dir.path("no/such/folder/out");
  r = run_program({"-d", in, out});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Input file:    " + in + "\n");
  EXPECT_EQ(r.err, "Can't create output file: " + out + "\n");
}

// On Linux a directory can be opened for reading and fails only when read, so a successful open is
// not enough to accept an input.
TEST(Converter, DirectoryInputIsRefused) {
  ScratchDir dir;
  const ProgramResult r = run_program({"-d", dir.path(""), dir.path("out")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Can't open input file: " + dir.path("") + "\n");
}

// Opening the output for writing would empty the input before a byte was read. The same file is
// named directly, by symbolic link, by hard link and by another spelling of its path, so comparing
// names would not catch them all.
TEST(Converter, OutputNamingTheInputIsRefusedBeforeTruncation) {
  ScratchDir dir;
  const std::string in = dir.path("in.bit");
  const std::string contents("\x03\x03\x03", 3);
  write_file(in, contents);
  ASSERT_EQ(symlink(in.c_str(), dir.path("soft").c_str()), 0);
  ASSERT_EQ(link(in.c_str(), dir.path("hard").c_str()), 0);
  for (const std::string& out : {in, dir.path("soft"), dir.path("hard"), dir.path("./in.bit")}) {
    const ProgramResult r = run_program({"-d", in, out});
    EXPECT_EQ(r.status, 1) << out;
    EXPECT_EQ(r.err, "Can't create output file: " + out + "\n");
    EXPECT_EQ(read_file(in), contents);
  }
  // Devices may stand on both sides.
  const ProgramResult r = run_program({"-d", "/dev/null", "/dev/null"});
  EXPECT_EQ(r.status, 0);
}

// Linux lets /dev/full be opened but fails writes to it for lack of space. Decoding yields 2000 *
// 480 = 960000 bytes, far beyond a usual stdio buffer, so writes fail during the run. Encoding
// yields just 48 bytes, which such a buffer can hold until it is flushed, so the failure may first
// show at the end.
TEST(Converter, WriteFailureIsReported) {
  ScratchDir dir;
  const std::string coded = dir.path("in.bit"), pcm = dir.path("in.pcm");
  write_file(coded, std::string(2000, '\x03'));
  write_file(pcm, std::string(2 * 480, '\x11'));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-d", coded, "/dev/full"}, std::vector<std::string>{"-e", pcm, "/dev/full"}}) {
    const ProgramResult r = run_program(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err, "Can't write output file: /dev/full\n") << args[0];
    EXPECT_EQ(r.out.find("frames done"), std::string::npos) << args[0];
  }
}

// Reading /proc/self/mem from its start fails with EIO: a real read error, not an end
// of input. (The file reports size 0, so encoding and counting measure it and never
// read; their loops meet read errors in the frame loop tests.)
TEST(Converter, DecodeReadErrorIsReported) {
  ScratchDir dir;
  const std::string in = "/proc/self/mem", out = dir.path("out");
  const ProgramResult r = run_program({"-d", in, out});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Can't read input file: " + in + "\n");
  // Both names are printed before the first read, so only the count line is missing, and the
  // output has been created but stays empty.
  EXPECT_EQ(r.out, "Input file:    " + in + "\nOutput file:    " + out + "\n");
  EXPECT_EQ(read_file(out), "");
}

TEST(Converter, ReportGoesToStandardErrorWhenOutputIsStandardOutput) {
  ScratchDir dir;
  const std::string coded = dir.path("in.bit"), pcm = dir.path("in.pcm");
  write_file(coded, "\x03\x03");
  write_file(pcm, std::string(2 * 480, '\x11'));
  for (const auto& [mode, in] : {std::pair<std::string, std::string>{"-d", coded}, {"-e", pcm}}) {
    const std::string to_file = dir.path("out" + mode);
    // A run to a regular file gives the expected bytes. Any report text mixed into standard output
    // would break both the size and the comparison.
    ASSERT_EQ(run_program({mode, in, to_file}).status, 0);
    const ProgramResult r = run_program({mode, in, "/dev/stdout"});
    EXPECT_EQ(r.status, 0) << mode;
    EXPECT_EQ(r.out.size(), mode == "-d" ? 2u * 480u : 2u * 24u) << mode;
    EXPECT_EQ(r.out, read_file(to_file)) << mode;
    EXPECT_EQ(r.err, report(in, "/dev/stdout", 2)) << mode;
  }
}

TEST(Converter, UnmeasurableInputIsCountedByReading) {
  ScratchDir dir;
  const std::string piped(4 * 480 + 100, '\x05');
  const ProgramResult r = run_program({"/dev/stdin", dir.path("out")}, &piped);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, report("/dev/stdin", dir.path("out"), 4));
}

// /proc/self/cmdline reads as the program's own arguments but has a size of 0:
// it is coded and counted to its end, as the same bytes from a regular file are.
TEST(Converter, PseudoFileWithoutASizeIsReadToItsEnd) {
  ScratchDir dir;
  const std::string in = "/proc/self/cmdline";
  std::string out = dir.path("");
  // Each "./" adds two bytes without changing which file is named, 1400 in all. The arguments must
  // total 1440 to 1919 bytes to make three frames; the assertion on the count below catches a
  // program or scratch path too long or short for that.
  for (int i = 0; i < 700; ++i) out += "./";  // makes the arguments three frames long
  out += "out.bit";
  for (const bool encode : {true, false}) {
    SCOPED_TRACE(encode);
    std::vector<std::string> args = {in, out};
    if (encode) args.insert(args.begin(), "-e");
    // Linux presents the arguments with a zero byte after each, the program's own path first.
    // Rebuilding that here gives both the length to count and the bytes to encode.
    std::string arguments = std::string(G7231_BINARY) + '\0';
    for (const std::string& arg : args) arguments += arg + '\0';
    const int frames = static_cast<int>(arguments.size() / 480);
    ASSERT_EQ(frames, 3);

    const ProgramResult r = run_program(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, report(in, out, frames));
    if (encode) {
      write_file(dir.path("arguments.pcm"), arguments);
      ASSERT_EQ(run_program({"-e", dir.path("arguments.pcm"), dir.path("expected.bit")}).status, 0);
      EXPECT_EQ(read_file(out), read_file(dir.path("expected.bit")));
    }
  }
}

// The size, 2147485095 bytes, is past what a signed 32-bit integer holds, but its 4473927 whole
// frames fit an int. truncate extends the empty file with a hole, so it takes hardly any disk
// space, and it needs the file to exist first.
TEST(Converter, InputsBeyondTwoGibibytesAreCounted) {
  ScratchDir dir;
  const std::string in = dir.path("sparse.pcm");
  write_file(in, "");
  const long long size = (1LL << 31) + 3 * 480 + 7;
  ASSERT_EQ(truncate(in.c_str(), size), 0);
  const ProgramResult r = run_program({in, dir.path("out")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, report(in, dir.path("out"), static_cast<int>(size / 480)));
}

}  // namespace
}  // namespace g7231
