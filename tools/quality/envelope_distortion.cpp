/*
 * Compares two LSP vectors by the spectral envelopes of their LPC filters, as the root mean square
 * difference in dB over a fixed set of frequencies. For searches near one reference,
 * distortion_sensitivity condenses the same measure into a symmetric matrix, and
 * estimated_squared_distortion evaluates it as a quadratic form without any further conversion to
 * LPC. The statistics functions gather distortions frame by frame and turn them into a mean and
 * percentages.
 */
#include "tools/quality/envelope_distortion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "codec/common/basic_ops.h"
#include "codec/common/lsp_decoder.h"

namespace g7231::tools {
namespace {

// Step of the central differences, in grid units: small against LSP spacings
// (at least 2 after decoding), large against rounding.
constexpr double derivative_step = 0.05;

// cos and sin of w(k+1) at each frequency w of the comparison.
struct FrequencyTerms {
  double cos[distortion_frequencies][lpc_order];
  double sin[distortion_frequencies][lpc_order];
};

// The table is built on the first call and shared by all later ones.
const FrequencyTerms& frequency_terms() {
  static const FrequencyTerms terms = [] {
    FrequencyTerms t;
    for (int f = 0; f < distortion_frequencies; ++f) {
      // Dividing by the count less one puts the first frequency at 0 and the last at pi, both
      // included.
      const double w = std::numbers::pi * f / (distortion_frequencies - 1);
      for (int k = 0; k < lpc_order; ++k) {
        t.cos[f][k] = std::cos(w * (k + 1));
        t.sin[f][k] = std::sin(w * (k + 1));
      }
    }
    return t;
  }();
  return terms;
}

// lsp: in, 10 LSPs; lpc: out, their 10 LPC coefficients.
void lpc_of(const double lsp[lpc_order], double lpc[lpc_order]) {
  // lsp_to_lpc converts in place, so the input is copied first. This also lets a caller pass the
  // same array as lsp and lpc.
  for (int i = 0; i < lpc_order; ++i) lpc[i] = lsp[i];
  lsp_to_lpc(lpc);
}

// A(e^jw) = 1 - sum lpc[k] e^-jw(k+1) at frequency f, lpc in predictor form.
void inverse_filter_response(const double lpc[lpc_order], int f, double& re, double& im) {
  const FrequencyTerms& t = frequency_terms();
  re = 1.0;
  im = 0.0;
  for (int k = 0; k < lpc_order; ++k) {
    re -= lpc[k] * t.cos[f][k];
    // The sign is plus because e^-jx = cos x - j sin x and the sum is subtracted.
    im += lpc[k] * t.sin[f][k];
  }
}

// lsp: in, 10 LSPs; power: out, 1/|A|^2 at each frequency.
void envelope(const double lsp[lpc_order], double power[distortion_frequencies]) {
  double lpc[lpc_order];
  lpc_of(lsp, lpc);
  for (int f = 0; f < distortion_frequencies; ++f) {
    double re;
    double im;
    inverse_filter_response(lpc, f, re, im);
    power[f] = 1.0 / (re * re + im * im);
  }
}

double percent(long long part, long long whole) {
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
    // Power ratios take the factor 10: a reference ten times the coded power counts as 10 dB,
    // squared to 100.
    const double difference_db = 10.0 * std::log10(reference[f] / coded[f]);
    sum += difference_db * difference_db;
  }
  return std::sqrt(sum / distortion_frequencies);
}

// Linearises the level in dB at each frequency around the reference: slopes of LPC by LSP come
// from central differences, slopes of level by LPC from the formula, and the chain rule joins
// them. The matrix is the mean over frequencies of the outer products of these slopes.
DistortionSensitivity distortion_sensitivity(const double reference_lsp[lpc_order]) {
  double lpc[lpc_order];
  lpc_of(reference_lsp, lpc);
  double lpc_slope[lpc_order][lpc_order];  // [i][k]: d lpc[k] / d lsp[i]
  for (int i = 0; i < lpc_order; ++i) {
    double above[lpc_order];
    double below[lpc_order];
    std::copy(reference_lsp, reference_lsp + lpc_order, above);
    std::copy(reference_lsp, reference_lsp + lpc_order, below);
    above[i] += derivative_step;
    below[i] -= derivative_step;
    lpc_of(above, above);
    lpc_of(below, below);
    for (int k = 0; k < lpc_order; ++k) lpc_slope[i][k] = (above[k] - below[k]) / (2.0 * derivative_step);
  }
  // The level is -10 log10 |A|^2; its derivative by lpc[k] is
  // -(10 / ln 10) (2 re dre/dlpc[k] + 2 im dim/dlpc[k]) / |A|^2.
  const FrequencyTerms& t = frequency_terms();
  const double db_per_neper = 10.0 / std::numbers::ln10;
  // Zeroed because the loop over frequencies adds to it.
  DistortionSensitivity s{};
  for (int f = 0; f < distortion_frequencies; ++f) {
    double re;
    double im;
    inverse_filter_response(lpc, f, re, im);
    const double scale = -db_per_neper * 2.0 / (re * re + im * im);
    double by_lpc[lpc_order];
    // From the signs in inverse_filter_response, dre/dlpc[k] is -cos and dim/dlpc[k] is +sin.
    for (int k = 0; k < lpc_order; ++k) by_lpc[k] = scale * (-re * t.cos[f][k] + im * t.sin[f][k]);
    double by_lsp[lpc_order];
    for (int i = 0; i < lpc_order; ++i) by_lsp[i] = dot_product(by_lpc, lpc_slope[i], lpc_order);
    for (int i = 0; i < lpc_order; ++i)
      for (int j = 0; j <= i; ++j) s.m[i][j] += by_lsp[i] * by_lsp[j];
  }
  for (int i = 0; i < lpc_order; ++i) {
    for (int j = 0; j <= i; ++j) {
      s.m[i][j] /= distortion_frequencies;
      // Only the lower triangle was summed. The mirror is needed because
      // estimated_squared_distortion reads full rows.
      s.m[j][i] = s.m[i][j];
    }
  }
  return s;
}

// Computes d^T M d, with d the LSP error against the reference that the matrix was made for. The
// result is in dB squared and holds for small errors, where the level is nearly linear in the
// LSPs.
double estimated_squared_distortion(const DistortionSensitivity& sensitivity, const double d[lpc_order]) {
  double sum = 0.0;
  for (int i = 0; i < lpc_order; ++i) sum += d[i] * dot_product(sensitivity.m[i], d, lpc_order);
  return sum;
}

void add_distortion(DistortionStats& stats, double distortion_db) {
  ++stats.frames;
  stats.sum_db += distortion_db;
  // The classes are disjoint: a severe frame is not counted as an outlier as well, and a value
  // exactly on a limit stays in the lower class.
  if (distortion_db > distortion_severe_db) {
    ++stats.severe;
  } else if (distortion_db > distortion_outlier_db) {
    ++stats.outliers;
  }
}

double mean_distortion_db(const DistortionStats& stats) {
  // Without frames the mean is 0, as are the percentages.
  return stats.frames > 0 ? stats.sum_db / static_cast<double>(stats.frames) : 0.0;
}

double outlier_percent(const DistortionStats& stats) { return percent(stats.outliers, stats.frames); }

double severe_percent(const DistortionStats& stats) { return percent(stats.severe, stats.frames); }

}  // namespace g7231::tools
