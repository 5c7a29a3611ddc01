#include "rtp/sound_input.h"

#include <g7231/g7231.h>
#include <sndfile.h>
#include <soxr.h>

#include "rtp/sound_files.h"

namespace g7231rtp {

namespace {

bool resample(std::vector<int16_t>* samples, double rate, std::string* error) {
  const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  std::vector<int16_t> out(static_cast<size_t>(static_cast<double>(samples->size()) * G7231_SAMPLE_RATE / rate) + 64);
  size_t done = 0;
  const soxr_error_t failed = soxr_oneshot(rate, G7231_SAMPLE_RATE, 1, samples->data(), samples->size(), nullptr,
                                           out.data(), out.size(), &done, &io, &quality, nullptr);
  if (failed) {
    *error = std::string("resampling: ") + failed;
    return false;
  }
  out.resize(done);
  samples->swap(out);
  return true;
}

}  // namespace

bool read_speech(const std::string& path, bool raw, std::vector<int16_t>* samples, std::string* error) {
  SF_INFO info;
  SNDFILE* file = sound_read_open(path, raw, 1, &info);
  if (file == nullptr) {
    *error = path + ": " + sf_strerror(nullptr);
    return false;
  }
  if (info.channels != 1) {
    sf_close(file);
    *error = path + ": " + std::to_string(info.channels) +
             " channels; g7231rtp codes one. Pick one with sox, for example: sox " + path + " left.wav remix 1";
    return false;
  }
  samples->resize(static_cast<size_t>(info.frames));
  const sf_count_t got = sf_readf_short(file, samples->data(), info.frames);
  sf_close(file);
  if (got != info.frames) {
    *error = path + ": read failed";
    return false;
  }
  if (info.samplerate != G7231_SAMPLE_RATE) return resample(samples, info.samplerate, error);
  return true;
}

}  // namespace g7231rtp
