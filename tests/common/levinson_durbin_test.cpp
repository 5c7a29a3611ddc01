// Levinson-Durbin recursion: normal equations, early stop and the second reflection coefficient.
#include "codec/common/levinson_durbin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>

namespace g7231 {
namespace {

// Autocorrelation R[0..10] of a fixed, strongly coloured 200-sample signal.
void coloured_autocorrelation(double R[lpc_order + 1]) {
  double x[200];
  for (int n = 0; n < 200; ++n) {
    x[n] = std::sin(0.3 * n) + 0.6 * std::sin(1.1 * n + 0.4) + 0.05 * std::cos(2.9 * n * n);
  }
  for (int lag = 0; lag <= lpc_order; ++lag) {
    R[lag] = 0.0;
    for (int n = lag; n < 200; ++n) R[lag] += x[n] * x[n - lag];
  }
}

TEST(LevinsonDurbin, SolvesTheNormalEquations) {
  double R[lpc_order + 1];
  coloured_autocorrelation(R);
  double lpc[lpc_order];
  double k2 = -5.0;
  const double error = levinson_durbin(lpc, R + 1, R[0], &k2);

  // Predictor form: sum_j lpc[j] R[|i-j|] = R[i+1], and the error is R0 - sum lpc[j] R[j+1].
  double expected_error = R[0];
  for (int i = 0; i < lpc_order; ++i) {
    double lhs = 0.0;
    for (int j = 0; j < lpc_order; ++j) lhs += lpc[j] * R[std::abs(i - j)];
    EXPECT_NEAR(lhs, R[i + 1], 1e-9 * R[0]) << "row " << i;
    expected_error -= lpc[i] * R[i + 1];
  }
  EXPECT_NEAR(error, expected_error, 1e-9 * R[0]);
  EXPECT_GT(error, 0.0);

  // The order-2 reflection coefficient, negated.
  const double r1 = R[1] / R[0];
  const double r2 = R[2] / R[0];
  EXPECT_NEAR(k2, -(r2 - r1 * r1) / (1.0 - r1 * r1), 1e-12);
}

// The recursion as defined, with a copy of the old coefficients for each update.
double reference_levinson(double lpc[lpc_order], const double R[lpc_order + 1], double& k2) {
  std::fill(lpc, lpc + lpc_order, 0.0);
  double error = R[0];
  for (int i = 0; i < lpc_order; ++i) {
    double sum = 0.0;
    for (int j = 0; j < i; ++j) sum += lpc[j] * R[i - j];
    const double acc = R[i + 1] - sum;
    if (!(std::fabs(acc) < error)) {
      k2 = 0.99;
      return error;
    }
    const double k = acc / error;
    lpc[i] = k;
    error = error - k * acc;
    if (i == 1) k2 = -k;
    double t[lpc_order];
    std::copy(lpc, lpc + i, t);
    for (int j = 0; j < i; ++j) lpc[j] = lpc[j] - k * t[i - 1 - j];
  }
  return error;
}

// Autocorrelations of random signals of every colour, bit for bit against the definition.
TEST(LevinsonDurbin, MatchesTheRecursionBitForBit) {
  std::mt19937 random(3);
  std::normal_distribution<double> noise(0.0, 1.0);
  for (int trial = 0; trial < 100; ++trial) {
    const double pole = 0.02 * trial - 1.0;  // from strongly alternating to strongly low-pass
    double x[180];
    double previous = 0.0;
    for (double& v : x) previous = v = noise(random) + pole * previous;
    double R[lpc_order + 1];
    for (int lag = 0; lag <= lpc_order; ++lag) {
      R[lag] = 0.0;
      for (int n = lag; n < 180; ++n) R[lag] += x[n] * x[n - lag];
    }
    double expected[lpc_order];
    double expected_k2 = 0.0;
    const double expected_error = reference_levinson(expected, R, expected_k2);
    double lpc[lpc_order];
    double k2 = 0.0;
    const double error = levinson_durbin(lpc, R + 1, R[0], &k2);
    EXPECT_EQ(std::bit_cast<uint64_t>(error), std::bit_cast<uint64_t>(expected_error)) << trial;
    EXPECT_EQ(std::bit_cast<uint64_t>(k2), std::bit_cast<uint64_t>(expected_k2)) << trial;
    for (int i = 0; i < lpc_order; ++i) {
      EXPECT_EQ(std::bit_cast<uint64_t>(lpc[i]), std::bit_cast<uint64_t>(expected[i])) << trial << " " << i;
    }
  }
}

TEST(LevinsonDurbin, FirstOrderProcessNeedsOneCoefficient) {
  // R[L] = 0.5^L: every step after the first meets an exact zero.
  double R[lpc_order + 1];
  for (int lag = 0; lag <= lpc_order; ++lag) R[lag] = std::ldexp(1.0, -lag);
  double lpc[lpc_order];
  double k2 = -5.0;
  EXPECT_EQ(levinson_durbin(lpc, R + 1, R[0], &k2), 0.75);
  EXPECT_EQ(lpc[0], 0.5);
  for (int i = 1; i < lpc_order; ++i) EXPECT_EQ(lpc[i], 0.0) << i;
  EXPECT_EQ(k2, 0.0);
}

// |acc| >= E stops with the lower-order solution, zeros above it and k2 = 0.99, also
// when the second reflection coefficient had already been reported.
TEST(LevinsonDurbin, StopsWhenTheCorrelationReachesTheError) {
  struct Case {
    const char* name;
    double R[4];  // R[0..3]; higher lags are zero
    double lpc0, lpc1;
    double error;
  };
  const Case cases[] = {
      {"all zero", {0.0, 0.0, 0.0, 0.0}, 0.0, 0.0, 0.0},
      {"equal at order 1", {1.0, 0.5, 1.0, 0.0}, 0.5, 0.0, 0.75},
      {"equal at order 2", {1.0, 0.0, 0.5, 0.75}, 0.0, 0.5, 0.75},
  };
  for (const Case& c : cases) {
    double r[lpc_order] = {c.R[1], c.R[2], c.R[3]};
    double lpc[lpc_order];
    for (double& v : lpc) v = 9.0;
    double k2 = -5.0;
    EXPECT_EQ(levinson_durbin(lpc, r, c.R[0], &k2), c.error) << c.name;
    EXPECT_EQ(k2, 0.99) << c.name;
    EXPECT_EQ(lpc[0], c.lpc0) << c.name;
    EXPECT_EQ(lpc[1], c.lpc1) << c.name;
    for (int i = 2; i < lpc_order; ++i) EXPECT_EQ(lpc[i], 0.0) << c.name << " " << i;
  }
}

}  // namespace
}  // namespace g7231
