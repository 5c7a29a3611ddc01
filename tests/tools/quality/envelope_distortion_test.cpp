/*
 * Checks the spectral distortion in dB between two vectors of line spectral pairs, the quadratic
 * form that estimates it for small changes, and the counters that summarise it over frames. lsp_dc
 * serves as the realistic envelope, and the other vectors are derived from it or spaced evenly.
 */
#include "tools/quality/envelope_distortion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "codec/tables/lsp_tables.h"

namespace g7231::tools {
namespace {

TEST(EnvelopeDistortion, IsZeroForEqualVectorsAndSymmetric) {
  double moved[lpc_order];
  for (int i = 0; i < lpc_order; ++i) moved[i] = lsp_dc[i] + (i == 4 ? 3.0 : 0.0);
  EXPECT_EQ(envelope_distortion(lsp_dc, lsp_dc), 0.0);
  const double sd = envelope_distortion(lsp_dc, moved);
  EXPECT_GT(sd, 0.1);
  EXPECT_LT(sd, 3.0);
  EXPECT_DOUBLE_EQ(envelope_distortion(moved, lsp_dc), sd);
}

// A flat spectrum's LSPs give 1/|A|^2 of about 1; against a resonant envelope
// the distortion is the RMS level of that envelope in dB, which is large.
TEST(EnvelopeDistortion, GrowsWithTheEnvelopeDifference) {
  double flat[lpc_order];
  double closer[lpc_order];
  for (int i = 0; i < lpc_order; ++i) {
    // Ten evenly spaced lines between 0 and 256, from about 23.3 to 232.7. closer lies halfway
    // between these and lsp_dc.
    flat[i] = 256.0 * (i + 1) / 11.0;
    closer[i] = (flat[i] + lsp_dc[i]) / 2.0;
  }
  EXPECT_GT(envelope_distortion(flat, lsp_dc), envelope_distortion(closer, lsp_dc));
  EXPECT_GT(envelope_distortion(flat, lsp_dc), 4.0);
}

// For small changes the quadratic form matches the distortion itself; it is
// symmetric and never negative.
TEST(EnvelopeDistortion, SensitivityPredictsTheDistortionOfSmallChanges) {
  double resonant[lpc_order];
  for (int i = 0; i < lpc_order; ++i) resonant[i] = lsp_dc[i];
  resonant[3] = resonant[2] + 4.0;  // a sharp formant between lines 2 and 3
  // The casts give both entries the same pointer type, without which the braced list has no single
  // element type.
  for (const double* reference : {static_cast<const double*>(lsp_dc), static_cast<const double*>(resonant)}) {
    const DistortionSensitivity s = distortion_sensitivity(reference);
    for (int i = 0; i < lpc_order; ++i)
      for (int j = 0; j < lpc_order; ++j) EXPECT_EQ(s.m[i][j], s.m[j][i]);
    // The steps are at most 0.5, small enough for the quadratic form to hold. The third change
    // moves all the lines, so it also tests the terms between distant lines.
    const double changes[][lpc_order] = {{0.5, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                         {0, 0, -0.4, 0.3, 0, 0, 0, 0, 0, 0},
                                         {0.2, -0.3, 0.1, 0.4, -0.2, 0.3, -0.1, 0.2, 0.4, -0.3}};
    for (const auto& d : changes) {
      double moved[lpc_order];
      for (int i = 0; i < lpc_order; ++i) moved[i] = reference[i] + d[i];
      const double actual = envelope_distortion(reference, moved);
      // The form estimates the square of the distortion, so the root is taken before comparing it
      // in dB.
      const double estimated = std::sqrt(estimated_squared_distortion(s, d));
      EXPECT_NEAR(estimated, actual, 0.05 * actual);
      double opposite[lpc_order];
      for (int i = 0; i < lpc_order; ++i) opposite[i] = -d[i];
      // Changing the sign of d leaves a quadratic form as it was, though the true distortion may
      // differ.
      EXPECT_DOUBLE_EQ(estimated_squared_distortion(s, opposite), estimated * estimated);
    }
  }
}

// The limits are strict and the two classes do not overlap: 2.0 is no outlier, 4.0 is still one,
// and 4.5 counts as severe but not as an outlier, giving 2 and 1 of 5 frames.
TEST(EnvelopeDistortion, StatsCountOutliersAboveTwoAndSevereAboveFourDb) {
  DistortionStats stats;
  for (double sd : {0.5, 2.0, 2.5, 4.0, 4.5}) add_distortion(stats, sd);
  EXPECT_EQ(stats.frames, 5);
  EXPECT_DOUBLE_EQ(mean_distortion_db(stats), 13.5 / 5.0);
  EXPECT_EQ(stats.outliers, 2);  // 2.5 and 4.0
  EXPECT_EQ(stats.severe, 1);    // 4.5
  EXPECT_DOUBLE_EQ(outlier_percent(stats), 40.0);
  EXPECT_DOUBLE_EQ(severe_percent(stats), 20.0);
  // With no frames the mean is 0, not 0 / 0.
  EXPECT_EQ(mean_distortion_db(DistortionStats{}), 0.0);
}

}  // namespace
}  // namespace g7231::tools
