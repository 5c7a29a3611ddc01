// Spectral distortion between the LPC envelopes of two LSP vectors, the
// measure of LSP quantisation quality.
#pragma once

#include "codec/common/dimensions.h"

namespace g7231::tools {

// Envelopes are compared at this many frequencies, evenly spaced from 0 to
// 4 kHz, both ends included.
inline constexpr int distortion_frequencies = 256;

// reference_lsp, coded_lsp: in, 10 LSPs each on the grid scale. Converts both
// with lsp_to_lpc and returns the root mean square over the frequencies of the
// difference in dB between the two envelopes 1/|A|^2.
double envelope_distortion(const double reference_lsp[lpc_order], const double coded_lsp[lpc_order]);

// The quadratic form of the distortion around an LSP vector, for LSP changes
// small against the spacing of the LSPs: the squared distortion between
// reference_lsp and reference_lsp + d is about d' M d.
struct DistortionSensitivity {
  double m[lpc_order][lpc_order];
};

// reference_lsp: in, 10 LSPs on the grid scale. M from the derivatives of the
// envelope's dB level at each frequency (the LPC coefficients' derivatives by
// central differences of lsp_to_lpc, the level's derivatives from them exactly).
DistortionSensitivity distortion_sensitivity(const double reference_lsp[lpc_order]);

// sensitivity: in; d: in, 10 LSP changes. Returns d' M d.
double estimated_squared_distortion(const DistortionSensitivity& sensitivity, const double d[lpc_order]);

// Summary of the distortions of many frames: outliers are frames with a
// distortion above 2 dB and up to 4 dB, and frames above 4 dB.
inline constexpr double distortion_outlier_db = 2.0;
inline constexpr double distortion_severe_db = 4.0;

struct DistortionStats {
  long long frames = 0;
  double sum_db = 0.0;
  long long outliers = 0;  // 2 dB < distortion <= 4 dB
  long long severe = 0;    // distortion > 4 dB
};

// stats: in/out; distortion_db: in, one frame's distortion.
void add_distortion(DistortionStats& stats, double distortion_db);

double mean_distortion_db(const DistortionStats& stats);
double outlier_percent(const DistortionStats& stats);
double severe_percent(const DistortionStats& stats);

}  // namespace g7231::tools
