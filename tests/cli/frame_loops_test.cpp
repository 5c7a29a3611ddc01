// The frame loops on streams whose reads fail part way: everything before the failure
// is coded and written, the frame being read is dropped, and the loop reports it.
#include "cli/frame_loops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace g7231 {
namespace {

// A read stream that delivers bytes and then fails with EIO, which is not an end of file.
class FailingInput {
 public:
  explicit FailingInput(std::string bytes) : bytes_(std::move(bytes)) {
    const cookie_io_functions_t io{read, nullptr, nullptr, nullptr};
    stream_ = fopencookie(this, "rb", io);
  }
  ~FailingInput() { std::fclose(stream_); }
  FailingInput(const FailingInput&) = delete;
  FailingInput& operator=(const FailingInput&) = delete;
  std::FILE* stream() const { return stream_; }

 private:
  static ssize_t read(void* cookie, char* buffer, size_t size) {
    FailingInput& input = *static_cast<FailingInput*>(cookie);
    if (input.position_ == input.bytes_.size()) {
      errno = EIO;
      return -1;
    }
    const size_t n = std::min(size, input.bytes_.size() - input.position_);
    std::memcpy(buffer, input.bytes_.data() + input.position_, n);
    input.position_ += n;
    return static_cast<ssize_t>(n);
  }

  std::string bytes_;
  size_t position_ = 0;
  std::FILE* stream_ = nullptr;
};

std::string contents(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string bytes;
  for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<char>(c));
  return bytes;
}

// A readable stream of the given bytes that simply ends.
std::FILE* ending_input(const std::string& bytes) {
  std::FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

std::string pcm_frames(int frames) {
  std::string pcm;
  for (int n = 0; n < frames * 2 * G7231_FRAME_SAMPLES; ++n) pcm.push_back(static_cast<char>((n * 37) % 251));
  return pcm;
}

// What encoding the given whole frames writes when the input just ends.
std::string coded_alone(const std::string& pcm) {
  g7231_encoder* encoder = g7231_encoder_create(G7231_RATE_63, 0);
  std::FILE* in = ending_input(pcm);
  std::FILE* out = std::tmpfile();
  const LoopResult r = encode_loop(encoder, in, out, unmeasured_frame_count);
  EXPECT_EQ(r.end, LoopEnd::input_done);
  const std::string coded = contents(out);
  std::fclose(in);
  std::fclose(out);
  g7231_encoder_destroy(encoder);
  return coded;
}

// Two whole frames and part of a third arrive before the failure; a measured count
// of five (an input that shrank) must not turn the rest into coded silence.
TEST(FrameLoops, EncodeStopsAtAReadError) {
  const std::string pcm = pcm_frames(2);
  for (const int64_t frame_count : {int64_t{5}, unmeasured_frame_count}) {
    SCOPED_TRACE(frame_count);
    FailingInput input(pcm + std::string(100, '\x05'));
    std::FILE* out = std::tmpfile();
    g7231_encoder* encoder = g7231_encoder_create(G7231_RATE_63, 0);
    const LoopResult r = encode_loop(encoder, input.stream(), out, frame_count);
    EXPECT_EQ(r.end, LoopEnd::read_failed);
    EXPECT_EQ(r.frames, 2);
    EXPECT_EQ(contents(out), coded_alone(pcm));
    std::fclose(out);
    g7231_encoder_destroy(encoder);
  }
}

// Two untransmitted frames, then a 6.3 kbit/s frame whose read fails after 10 bytes:
// that frame is not decoded (at the input's end it would be, over the old bytes).
TEST(FrameLoops, DecodeStopsAtAReadError) {
  for (const bool fails : {true, false}) {
    SCOPED_TRACE(fails);
    const std::string coded = std::string("\x03\x03", 2) + std::string(10, '\0');
    FailingInput failing(coded);
    std::FILE* in = fails ? failing.stream() : ending_input(coded);
    std::FILE* out = std::tmpfile();
    g7231_decoder* decoder = g7231_decoder_create();
    const LoopResult r = decode_loop(decoder, in, out);
    EXPECT_EQ(r.end, fails ? LoopEnd::read_failed : LoopEnd::input_done);
    EXPECT_EQ(r.frames, fails ? 2 : 3);
    EXPECT_EQ(contents(out).size(), static_cast<size_t>(r.frames) * 2 * G7231_FRAME_SAMPLES);
    if (!fails) std::fclose(in);
    std::fclose(out);
    g7231_decoder_destroy(decoder);
  }
}

TEST(FrameLoops, CountingStopsAtAReadError) {
  FailingInput input(pcm_frames(3) + "x");
  const LoopResult r = count_frames_by_reading(input.stream());
  EXPECT_EQ(r.end, LoopEnd::read_failed);
  EXPECT_EQ(r.frames, 3);

  std::FILE* ending = ending_input(pcm_frames(3) + "x");
  const LoopResult done = count_frames_by_reading(ending);
  EXPECT_EQ(done.end, LoopEnd::input_done);
  EXPECT_EQ(done.frames, 3);
  std::fclose(ending);
}

}  // namespace
}  // namespace g7231
