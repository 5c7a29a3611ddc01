#include "tools/quality/mel_cepstral_distortion.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "codec/common/basic_ops.h"
#include "tools/corpus/speech_activity.h"

namespace g7231::tools {
namespace {

constexpr double sample_rate = 8000.0;
constexpr double full_scale = 32768.0;
constexpr double mcd_scale = 10.0 / std::numbers::ln10;

double hz_to_mel(double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); }
double mel_to_hz(double mel) { return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0); }

// FFTW plans and buffers for the cepstra of one frame at a time, with the
// analysis window and the band weights.
struct MelAnalysis {
  double* frame = fftw_alloc_real(mcd_frame_length);
  fftw_complex* spectrum = fftw_alloc_complex(mcd_spectrum_bins);
  double* log_bands = fftw_alloc_real(mel_bands);
  double* dct = fftw_alloc_real(mel_bands);
  fftw_plan fft = fftw_plan_dft_r2c_1d(mcd_frame_length, frame, spectrum, FFTW_ESTIMATE);
  fftw_plan dct_plan = fftw_plan_r2r_1d(mel_bands, log_bands, dct, FFTW_REDFT10, FFTW_ESTIMATE);
  double window[mcd_frame_length];
  double weights[mel_bands][mcd_spectrum_bins];

  MelAnalysis() {
    // Periodic Hann window.
    for (int n = 0; n < mcd_frame_length; ++n)
      window[n] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / mcd_frame_length);
    // Band edges equally spaced in mel from 0 Hz to 4 kHz; band m rises linearly in Hz
    // from edge m to 1 at edge m + 1 and falls to 0 at edge m + 2.
    double edge_hz[mel_bands + 2];
    const double top_mel = hz_to_mel(sample_rate / 2.0);
    for (int i = 0; i < mel_bands + 2; ++i) edge_hz[i] = mel_to_hz(top_mel * i / (mel_bands + 1));
    for (int m = 0; m < mel_bands; ++m) {
      const double low = edge_hz[m];
      const double centre = edge_hz[m + 1];
      const double high = edge_hz[m + 2];
      for (int k = 0; k < mcd_spectrum_bins; ++k) {
        const double hz = k * sample_rate / mcd_frame_length;
        double weight = 0.0;
        if (hz > low && hz <= centre) weight = (hz - low) / (centre - low);
        if (hz > centre && hz < high) weight = (high - hz) / (high - centre);
        weights[m][k] = weight;
      }
    }
  }
  ~MelAnalysis() {
    fftw_destroy_plan(dct_plan);
    fftw_destroy_plan(fft);
    fftw_free(dct);
    fftw_free(log_bands);
    fftw_free(spectrum);
    fftw_free(frame);
  }
  MelAnalysis(const MelAnalysis&) = delete;
  MelAnalysis& operator=(const MelAnalysis&) = delete;
};

// analysis: in/out (buffers); samples: in, mcd_frame_length values; cepstrum: out,
// c1..c12 of the natural log amplitude of the mel bands.
void mel_cepstrum(MelAnalysis& analysis, const double* samples, double cepstrum[mel_cepstrum_order]) {
  for (int n = 0; n < mcd_frame_length; ++n) analysis.frame[n] = samples[n] * analysis.window[n];
  fftw_execute(analysis.fft);
  double power[mcd_spectrum_bins];
  for (int k = 0; k < mcd_spectrum_bins; ++k)
    power[k] = analysis.spectrum[k][0] * analysis.spectrum[k][0] + analysis.spectrum[k][1] * analysis.spectrum[k][1];
  for (int m = 0; m < mel_bands; ++m) {
    const double band_power = dot_product(analysis.weights[m], power, mcd_spectrum_bins);
    analysis.log_bands[m] = 0.5 * std::log(std::max(band_power, mel_band_power_floor));
  }
  // FFTW's REDFT10 is 2 sum_m x_m cos(pi n (m + 1/2) / M); dividing by 2M gives the
  // cepstral coefficients of the band log amplitudes.
  fftw_execute(analysis.dct_plan);
  for (int n = 1; n <= mel_cepstrum_order; ++n) cepstrum[n - 1] = analysis.dct[n] / (2.0 * mel_bands);
}

double frame_level_db(const double* samples) {
  const double mean_square = dot_product(samples, samples, mcd_frame_length) / mcd_frame_length;
  return 10.0 * std::log10(mean_square / (full_scale * full_scale));
}

}  // namespace

void add_mel_cepstral_distortion(MelDistortionStats& stats, const std::vector<double>& reference,
                                 const std::vector<double>& decoded, int delay) {
  if (reference.size() < static_cast<std::size_t>(mcd_frame_length)) return;
  const std::size_t frames = (reference.size() - mcd_frame_length) / mcd_frame_step + 1;
  std::vector<double> level_db(frames);
  double loudest_db = -HUGE_VAL;
  for (std::size_t f = 0; f < frames; ++f) {
    level_db[f] = frame_level_db(reference.data() + f * mcd_frame_step);
    loudest_db = std::max(loudest_db, level_db[f]);
  }
  MelAnalysis analysis;
  const auto offset = static_cast<std::size_t>(delay);
  for (std::size_t f = 0; f < frames; ++f) {
    const std::size_t start = f * mcd_frame_step;
    if (start + offset + mcd_frame_length > decoded.size()) break;
    const bool speech = level_db[f] > tools::active_floor_db && level_db[f] >= loudest_db - tools::active_range_db;
    if (!speech) continue;
    double original[mel_cepstrum_order];
    double coded[mel_cepstrum_order];
    mel_cepstrum(analysis, reference.data() + start, original);
    mel_cepstrum(analysis, decoded.data() + start + offset, coded);
    double sum = 0.0;
    for (int n = 0; n < mel_cepstrum_order; ++n) sum += (original[n] - coded[n]) * (original[n] - coded[n]);
    stats.sum_db += mcd_scale * std::sqrt(2.0 * sum);
    ++stats.frames;
  }
}

double mean_mcd_db(const MelDistortionStats& stats) {
  return stats.frames > 0 ? stats.sum_db / static_cast<double>(stats.frames) : 0.0;
}

}  // namespace g7231::tools
