/*
 * Measures in dB how far a coded LSP vector's spectral envelope lies from the reference, and
 * gathers such distances over frames. Both vectors become power envelopes on the same frequency
 * grid, and the distance is the RMS of their dB differences. DistortionStats holds running sums,
 * from which the mean and percentages are derived on request.
 */
#include "tools/training/envelope_distortion.h"

#include <cmath>
#include <numbers>

#include "codec/common/lsp_decoder.h"

namespace g7231::training {
namespace {

// lsp: in, 10 LSPs; power: out, 1/|A|^2 at each frequency.
void envelope(const double lsp[lpc_order], double power[distortion_frequencies]) {
  // lsp_to_lpc converts in place, so a copy keeps the caller's vector intact.
  double lpc[lpc_order];
  for (int i = 0; i < lpc_order; ++i) lpc[i] = lsp[i];
  lsp_to_lpc(lpc);
  for (int f = 0; f < distortion_frequencies; ++f) {
    // Dividing by one less than the count puts samples at both 0 and pi.
    const double w = std::numbers::pi * f / (distortion_frequencies - 1);
    // A(e^jw) = 1 - sum lpc[k] e^-jw(k+1), lpc in predictor form.
    double re = 1.0;
    double im = 0.0;
    for (int k = 0; k < lpc_order; ++k) {
      re -= lpc[k] * std::cos(w * (k + 1));
      im += lpc[k] * std::sin(w * (k + 1));
    }
    power[f] = 1.0 / (re * re + im * im);
  }
}

double percent(long long part, long long whole) {
  // With no frames the share is 0, not a division by zero.
  return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

}  // namespace

double envelope_distortion(const double reference_lsp[lpc_order], const double coded_lsp[lpc_order]) {
  double reference[distortion_frequencies];
  double coded[distortion_frequencies];
  envelope(reference_lsp, reference);
  envelope(coded_lsp, coded);
  double sum = 0.0;
  for (int f = 0; f < distortion_frequencies; ++f) {
    // These are powers, hence 10 and not 20: a ratio of 2 is about 3.01 dB.
    const double difference_db = 10.0 * std::log10(reference[f] / coded[f]);
    sum += difference_db * difference_db;
  }
  return std::sqrt(sum / distortion_frequencies);
}

void add_distortion(DistortionStats& stats, double distortion_db) {
  ++stats.frames;
  stats.sum_db += distortion_db;
  // A severe frame is counted here alone, so the outlier count excludes it.
  if (distortion_db > distortion_severe_db) {
    ++stats.severe;
  } else if (distortion_db > distortion_outlier_db) {
    ++stats.outliers;
  }
}

double mean_distortion_db(const DistortionStats& stats) {
  return stats.frames > 0 ? stats.sum_db / static_cast<double>(stats.frames) : 0.0;
}

double outlier_percent(const DistortionStats& stats) { return percent(stats.outliers, stats.frames); }

double severe_percent(const DistortionStats& stats) { return percent(stats.severe, stats.frames); }

}  // namespace g7231::training
