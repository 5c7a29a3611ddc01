#include "rtp/call_mixing.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>

#include "rtp/sound_files.h"

namespace g7231rtp {

namespace {

constexpr size_t block = 4096;  // samples per channel read and written at a time

// Reads up to count samples from file into out, silence after its end.
void read_or_silence(SNDFILE* file, int16_t* out, size_t count) {
  const sf_count_t got = file == nullptr ? 0 : sf_readf_short(file, out, static_cast<sf_count_t>(count));
  for (size_t i = got < 0 ? 0 : static_cast<size_t>(got); i < count; ++i) out[i] = 0;
}

bool mix_call(const std::string& folder, const StreamRow& left, const StreamRow& right, bool raw, std::string* error) {
  char ssrc[16];
  std::snprintf(ssrc, sizeof ssrc, "-%08" PRIx32, right.stream.key.ssrc);
  std::string name = left.file;
  name.insert(name.rfind('.'), ssrc);
  SoundOutput out;
  if (!sound_open(&out, folder + "/call-" + name, 2, raw, error)) return false;
  SF_INFO info_left, info_right;
  SNDFILE* in_left = sound_read_open(folder + "/" + left.file, raw, 1, &info_left);
  SNDFILE* in_right = sound_read_open(folder + "/" + right.file, raw, 1, &info_right);
  if (in_left == nullptr || in_right == nullptr) {
    *error = folder + ": cannot read back a stream's file for its call";
    if (in_left) sf_close(in_left);
    if (in_right) sf_close(in_right);
    sound_discard(&out);
    return false;
  }
  // The right stream starts this many samples after the left one (never
  // before: the left one was seen first).
  const int64_t delay =
      std::max<int64_t>(0, std::llround((right.stats.origin - left.stats.origin) * G7231_SAMPLE_RATE));
  const int64_t length = std::max(left.stats.samples, delay + right.stats.samples);
  int16_t l[block], r[block], both[2 * block];
  bool written = true;
  for (int64_t at = 0; at < length && written; at += block) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(block, length - at));
    read_or_silence(in_left, l, n);
    // Silence until the right stream starts, then its samples.
    const size_t silent = static_cast<size_t>(std::clamp<int64_t>(delay - at, 0, static_cast<int64_t>(n)));
    for (size_t i = 0; i < silent; ++i) r[i] = 0;
    read_or_silence(in_right, r + silent, n - silent);
    for (size_t i = 0; i < n; ++i) {
      both[2 * i] = l[i];
      both[2 * i + 1] = r[i];
    }
    written = sound_write(&out, both, n);
  }
  sf_close(in_left);
  sf_close(in_right);
  if (!written) {
    *error = out.temporary + ": write failed (disk full?)";
    sound_discard(&out);
    return false;
  }
  return sound_commit(&out, error);
}

}  // namespace

std::vector<std::pair<size_t, size_t>> find_calls(const std::vector<StreamRow>& rows) {
  std::vector<std::pair<size_t, size_t>> calls;
  std::vector<bool> paired(rows.size(), false);
  for (size_t i = 0; i < rows.size(); ++i) {
    if (paired[i]) continue;
    for (size_t j = i + 1; j < rows.size(); ++j) {
      if (paired[j]) continue;
      const StreamKey& a = rows[i].stream.key;
      const StreamKey& b = rows[j].stream.key;
      if (a.source == b.destination && a.destination == b.source) {
        paired[i] = paired[j] = true;
        calls.push_back({i, j});
        break;
      }
    }
  }
  return calls;
}

bool write_calls(const std::string& folder, const std::vector<StreamRow>& rows, bool raw, std::string* error) {
  for (const auto& [left, right] : find_calls(rows))
    if (!mix_call(folder, rows[left], rows[right], raw, error)) return false;
  return true;
}

}  // namespace g7231rtp
