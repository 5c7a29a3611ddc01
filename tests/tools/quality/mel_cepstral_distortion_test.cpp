#include "tools/quality/mel_cepstral_distortion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace g7231::tools {
namespace {

constexpr int delay = 60;

// Fixed-seed white noise of the given RMS amplitude.
std::vector<double> noise(std::size_t length, double rms) {
  std::mt19937 generator(1234);
  std::normal_distribution<double> normal(0.0, rms);
  std::vector<double> samples(length);
  for (double& x : samples) x = normal(generator);
  return samples;
}

// signal delayed by `delay` samples, as the decoder's output lags the input.
std::vector<double> delayed(const std::vector<double>& signal) {
  std::vector<double> out(delay, 0.0);
  out.insert(out.end(), signal.begin(), signal.end());
  return out;
}

MelDistortionStats measure(const std::vector<double>& reference, const std::vector<double>& decoded) {
  MelDistortionStats stats;
  add_mel_cepstral_distortion(stats, reference, decoded, delay);
  return stats;
}

TEST(MelCepstralDistortion, IsZeroForTheSameSpectrumAtAnyLevel) {
  const std::vector<double> reference = noise(8000, 3000.0);
  const std::size_t frames = (reference.size() - mcd_frame_length) / mcd_frame_step + 1;
  for (double gain : {1.0, 0.25, 3.0}) {
    std::vector<double> decoded = delayed(reference);
    for (double& x : decoded) x *= gain;
    const MelDistortionStats stats = measure(reference, decoded);
    EXPECT_EQ(stats.frames, static_cast<long long>(frames)) << gain;
    // A gain adds ln(gain) to every band, which only c0 carries.
    EXPECT_NEAR(mean_mcd_db(stats), 0.0, 1e-9) << gain;
  }
}

TEST(MelCepstralDistortion, MeasuresASpectralTiltAndAMisalignment) {
  const std::vector<double> reference = noise(8000, 3000.0);
  // The filter 1 - a z^-1 has the log amplitude -sum_n a^n cos(n w) / n, so the
  // cepstral coefficients c_n = -a^n / (2n) on a linear frequency scale; the mel
  // bands warp and smooth it only a little.
  constexpr double a = 0.3;
  double sum = 0.0;
  for (int n = 1; n <= mel_cepstrum_order; ++n) sum += std::pow(std::pow(a, n) / (2.0 * n), 2.0);
  const double expected_db = 10.0 / std::log(10.0) * std::sqrt(2.0 * sum);  // 0.932 dB
  std::vector<double> tilted(reference.size());
  for (std::size_t n = 0; n < reference.size(); ++n) tilted[n] = reference[n] - a * (n > 0 ? reference[n - 1] : 0.0);
  EXPECT_NEAR(mean_mcd_db(measure(reference, delayed(tilted))), expected_db, 0.05);

  // Output taken without its delay is compared with the input 60 samples later.
  MelDistortionStats aligned;
  add_mel_cepstral_distortion(aligned, reference, reference, 0);
  EXPECT_EQ(mean_mcd_db(aligned), 0.0);
  EXPECT_GT(mean_mcd_db(measure(reference, reference)), 0.5);
}

TEST(MelCepstralDistortion, CountsOnlySpeechFramesWithCompleteOutput) {
  struct Case {
    const char* what;
    std::vector<double> reference;
    std::size_t decoded_length;
    long long frames;
  };
  std::vector<double> burst = noise(2000, 3000.0);
  burst.resize(4000, 0.0);  // frames starting at 0, 80, ..., 1920 hold some of the noise
  std::vector<double> quiet = noise(4000, 32768.0 * std::pow(10.0, -75.0 / 20.0));
  const Case cases[] = {
      {"noise then digital silence", burst, burst.size() + delay, 25},
      {"below -70 dBFS", quiet, quiet.size() + delay, 0},
      {"output ends early", burst, 80 * 10 + mcd_frame_length + delay, 11},
      {"shorter than a frame", std::vector<double>(mcd_frame_length - 1, 1000.0), 1000, 0},
  };
  for (const Case& c : cases) {
    std::vector<double> decoded = delayed(c.reference);
    decoded.resize(c.decoded_length, 0.0);
    EXPECT_EQ(measure(c.reference, decoded).frames, c.frames) << c.what;
  }
}

}  // namespace
}  // namespace g7231::tools
