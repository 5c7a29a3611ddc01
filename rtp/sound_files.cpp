#include "rtp/sound_files.h"

#include <g7231/g7231.h>

#include <cstdio>

namespace g7231rtp {

namespace {

constexpr size_t block_samples = 8192;

bool flush(SoundOutput* out) {
  const sf_count_t frames = static_cast<sf_count_t>(out->pending.size() / static_cast<size_t>(out->channels));
  const bool written = sf_writef_short(out->file, out->pending.data(), frames) == frames;
  out->pending.clear();
  return written;
}

SF_INFO format(bool raw, int channels) {
  SF_INFO info{};
  info.samplerate = G7231_SAMPLE_RATE;
  info.channels = channels;
  info.format = raw ? (SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE) : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  return info;
}

}  // namespace

bool sound_open(SoundOutput* out, const std::string& path, int channels, bool raw, std::string* error) {
  const size_t slash = path.rfind('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  out->path = path;
  out->temporary = path.substr(0, base) + "." + path.substr(base) + ".part";
  SF_INFO info = format(raw, channels);
  out->channels = channels;
  out->pending.reserve(block_samples);
  out->file = sf_open(out->temporary.c_str(), SFM_WRITE, &info);
  if (out->file == nullptr) {
    *error = out->temporary + ": " + sf_strerror(nullptr);
    return false;
  }
  return true;
}

bool sound_write(SoundOutput* out, const int16_t* samples, size_t frames) {
  out->pending.insert(out->pending.end(), samples, samples + frames * static_cast<size_t>(out->channels));
  return out->pending.size() < block_samples || flush(out);
}

bool sound_commit(SoundOutput* out, std::string* error) {
  const bool flushed = flush(out);
  const int closed = sf_close(out->file);
  out->file = nullptr;
  if (!flushed) {
    *error = out->temporary + ": write failed (disk full?)";
  } else if (closed != 0) {
    *error = out->temporary + ": " + sf_error_number(closed);
  } else if (std::rename(out->temporary.c_str(), out->path.c_str()) != 0) {
    *error = out->path + ": cannot rename the finished file";
  } else {
    return true;
  }
  std::remove(out->temporary.c_str());
  return false;
}

void sound_discard(SoundOutput* out) {
  if (out->file == nullptr) return;
  sf_close(out->file);
  out->file = nullptr;
  std::remove(out->temporary.c_str());
}

SNDFILE* sound_read_open(const std::string& path, bool raw, int channels, SF_INFO* info) {
  *info = raw ? format(true, channels) : SF_INFO{};
  return sf_open(path.c_str(), SFM_READ, info);
}

}  // namespace g7231rtp
