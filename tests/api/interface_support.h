// What the interface tests share: the speech sample as 16-bit frames, whole
// streams coded through the interface, and the g7231 program's output for the
// same input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "g7231/g7231.h"

namespace g7231::testing {

inline constexpr int pcm_frame = 240;

// The record's bytes, padding included.
template <typename T>
std::vector<unsigned char> bytes_of(const T& record) {
  const auto* first = reinterpret_cast<const unsigned char*>(&record);
  return {first, first + sizeof record};
}

// samples/speech.pcm as 16-bit samples, whole frames only.
std::vector<int16_t> speech_pcm();

// samples: in, 16-bit samples. Their bytes as a raw PCM file holds them.
std::string pcm_file_bytes(const std::vector<int16_t>& samples);

// Runs the g7231 program with options on input and returns what it wrote.
std::string program_output(const std::vector<std::string>& options, const std::string& input);

// Codes every frame of pcm; returns the concatenated coded frames.
std::string encode_all(g7231_encoder* enc, const std::vector<int16_t>& pcm);

// Decodes every frame of stream, passing the whole rest of the stream each time
// (the decoder takes one frame of it); returns the samples.
std::vector<int16_t> decode_all(g7231_decoder* dec, const std::string& stream);

}  // namespace g7231::testing
