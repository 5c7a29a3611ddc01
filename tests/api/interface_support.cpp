/*
 * Drives the codec over whole signals so that tests can compare complete streams. Samples are
 * coded frame by frame into one string, which the decoding loop walks by the length each call
 * returns. The same samples can go as raw bytes through the command line program, using scratch
 * files.
 */
#include "tests/api/interface_support.h"

#include <gtest/gtest.h>

#include "pcm/speech_sample.h"
#include "tests/support/run_program.h"

namespace g7231::testing {

std::vector<int16_t> speech_pcm() {
  const std::vector<double> samples = speech_sample();
  return {samples.begin(), samples.end()};
}

std::string pcm_file_bytes(const std::vector<int16_t>& samples) {
  std::string bytes;
  for (const int16_t s : samples) {
    // Low byte first: -2 is written as fe ff.
    bytes.push_back(static_cast<char>(s & 0xff));
    bytes.push_back(static_cast<char>((s >> 8) & 0xff));
  }
  return bytes;
}

std::string program_output(const std::vector<std::string>& options, const std::string& input) {
  ScratchDir dir;
  std::vector<std::string> args = options;
  args.push_back(dir.path("in"));
  args.push_back(dir.path("out"));
  write_file(dir.path("in"), input);
  const ProgramResult result = run_program(args);
  EXPECT_EQ(result.status, 0) << result.err;
  return read_file(dir.path("out"));
}

std::string encode_all(g7231_encoder* enc, const std::vector<int16_t>& pcm) {
  std::string stream;
  uint8_t coded[24];
  // A remainder shorter than a frame is not coded: 500 samples give two frames and leave 20 out.
  for (size_t f = 0; f + pcm_frame <= pcm.size(); f += pcm_frame) {
    const int length = g7231_encode(enc, &pcm[f], coded);
    EXPECT_GT(length, 0);
    stream.append(reinterpret_cast<const char*>(coded), static_cast<size_t>(length));
  }
  return stream;
}

std::vector<int16_t> decode_all(g7231_decoder* dec, const std::string& stream) {
  std::vector<int16_t> pcm;
  int16_t frame[pcm_frame];
  const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
  for (size_t at = 0; at < stream.size();) {
    const int length = g7231_decode(dec, bytes + at, stream.size() - at, 0, frame);
    // Stopping here matters: a length of 0 would never move at, and the loop would not end.
    if (length <= 0) {
      ADD_FAILURE() << "decode error " << length << " at byte " << at;
      break;
    }
    at += static_cast<size_t>(length);
    pcm.insert(pcm.end(), frame, frame + pcm_frame);
  }
  return pcm;
}

}  // namespace g7231::testing
