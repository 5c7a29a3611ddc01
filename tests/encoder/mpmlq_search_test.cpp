// Multipulse search at 6.3 kbit/s: pulse choice, pulse train, fallback and position packing.
#include "codec/encoder/mpmlq_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "codec/common/fixed_excitation.h"
#include "codec/common/rates.h"
#include "codec/common/table_set.h"
#include "codec/common/vector_path.h"
#include "codec/encoder/fixed_codebook_search.h"
#include "codec/table_files/compiled_table_set.h"
#include "codec/tables/fixed_codebook_tables.h"
#include "tests/support/plain_sums.h"
#include "tests/support/vector_paths.h"

namespace g7231 {
namespace {

struct Pulse {
  int position;
  double value;
};

void expect_excitation(const double x[subframe_length], const std::vector<Pulse>& pulses) {
  double expected[subframe_length] = {};
  for (const Pulse& p : pulses) expected[p.position] += p.value;
  for (int n = 0; n < subframe_length; ++n) EXPECT_EQ(x[n], expected[n]) << "sample " << n;
}

class MpmlqSearchTest : public ::testing::Test {
 protected:
  // Runs the 6.3 kbit/s search of subframe s with the given base lag on every vector path,
  // which must agree, and leaves the excitation in target.
  SubframeParams search(double target[subframe_length], const double h[subframe_length], int s, int base_lag) {
    double input[subframe_length];
    for (int n = 0; n < subframe_length; ++n) input[n] = target[n];
    SubframeParams first{};
    for (VectorPath path : testing::supported_vector_paths()) {
      FrameParams params{};
      params.olp_lag[s / 2] = base_lag;
      double response[subframe_length], x[subframe_length];
      for (int n = 0; n < subframe_length; ++n) {
        response[n] = h[n];
        x[n] = input[n];
      }
      int budget = acelp_budget_per_frame;  // not spent at this rate
      fixed_codebook_search(path, compiled_table_set(), x, response, params, s, rate_63, budget);
      const SubframeParams& sub = params.sub[s];
      if (path == VectorPath::baseline) {
        first = sub;
        for (int n = 0; n < subframe_length; ++n) target[n] = x[n];
        continue;
      }
      SCOPED_TRACE(vector_path_name(path));
      EXPECT_EQ(sub.grid, first.grid);
      EXPECT_EQ(sub.fcb_gain_index, first.fcb_gain_index);
      EXPECT_EQ(sub.train_flag, first.train_flag);
      EXPECT_EQ(sub.pulse_positions, first.pulse_positions);
      EXPECT_EQ(sub.pulse_signs, first.pulse_signs);
      for (int n = 0; n < subframe_length; ++n) EXPECT_EQ(x[n], target[n]) << "sample " << n;
    }
    return first;
  }
};

void decaying_response(double h[subframe_length]) {
  for (int n = 0; n < subframe_length; ++n) h[n] = std::pow(0.8, n);
}

// Every correlation is 0: both grids put their first pulse last, the estimate is k = 2 and
// the candidate of least filtered energy wins, so the excitation is not zero.
TEST_F(MpmlqSearchTest, ZeroTargetGivesAlternatingPulsesAtTheEndOfGridOne) {
  double h[subframe_length];
  decaying_response(h);
  double target[subframe_length] = {};
  const SubframeParams sub = search(target, h, 0, 60);
  EXPECT_EQ(sub.grid, 1);
  EXPECT_EQ(sub.fcb_gain_index, 0);
  EXPECT_EQ(sub.train_flag, 0);
  EXPECT_EQ(sub.pulse_positions, 593774);
  EXPECT_EQ(sub.pulse_signs, 42);
  expect_excitation(target, {{49, -2}, {51, 2}, {53, -2}, {55, 2}, {57, -2}, {59, 2}});
}

// Unit response, five pulses, target 7 at 0 and 3 at 2: the first pulse's correlation 7 lies
// midway between the levels 6 and 8, the higher one is the estimate, so levels 4 to 12 are
// tried and 4 (criterion 20 A - 5 A^2 = 0) wins; level 2 (criterion 20) is never tried.
TEST_F(MpmlqSearchTest, AmplitudeEstimateTieKeepsTheHigherLevel) {
  const double h[subframe_length] = {1.0};
  double target[subframe_length] = {7.0, 0.0, 3.0};
  const SubframeParams sub = search(target, h, 1, 60);
  EXPECT_EQ(sub.grid, 0);
  EXPECT_EQ(sub.fcb_gain_index, 1);
  EXPECT_EQ(sub.pulse_positions, 0);
  EXPECT_EQ(sub.pulse_signs, 0);
  expect_excitation(target, {{0, 4}, {2, 4}, {4, 4}, {6, 4}, {8, 4}});
}

// Response 64, 64 (r[0] = 8192) and one target sample t: the first pulse's correlation 64 t
// lies nearest to level 6 (r[0] * 6 = 49152). At 256.015625 it is exactly 32767.0 from it, so
// no level comes strictly within the limit and the estimate stays 22: gain indices 20 to 23
// are tried, every criterion lies below the starting one and the first candidate (grid 0,
// gain index 20) is coded. At 256.03125, 1.0 closer, level 6 is the estimate and gain index 0
// wins. (Grid 1 has no correlation, so its estimate stays 22 in both.)
TEST_F(MpmlqSearchTest, AmplitudeEstimateNeedsALevelStrictlyWithinTheLimit) {
  const double h[subframe_length] = {64.0, 64.0};
  const struct {
    double sample;
    int fcb_gain_index;
  } cases[] = {{256.015625, 20}, {256.03125, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sample);
    double target[subframe_length] = {c.sample};
    const SubframeParams sub = search(target, h, 0, 60);
    EXPECT_EQ(sub.grid, 0);
    EXPECT_EQ(sub.fcb_gain_index, c.fcb_gain_index);
  }
}

// With a unit impulse response the target is the excitation itself, so a target that is a
// pulse-trained pattern of six pulses is fitted exactly only by the pulse-train search.
TEST_F(MpmlqSearchTest, PulseTrainIsFoundOnlyBelowLag58) {
  constexpr double A = 36.0;  // fcb_gain_table[7]
  const double h[subframe_length] = {1.0};
  const struct {
    int period;  // of the target's pulse train
    int base_lag;
    int train_flag;
  } cases[] = {{20, 20, 1}, {57, 57, 1}, {58, 58, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base_lag);
    double pattern[subframe_length] = {};
    for (int p = 1; p <= 11; p += 2) pattern[p] = A;
    double target[subframe_length];
    pitch_train(target, pattern, c.period);
    double expected[subframe_length];
    for (int n = 0; n < subframe_length; ++n) expected[n] = target[n];

    const SubframeParams sub = search(target, h, 0, c.base_lag);
    EXPECT_EQ(sub.train_flag, c.train_flag);
    if (c.train_flag == 0) continue;
    EXPECT_EQ(sub.grid, 1);
    EXPECT_EQ(sub.fcb_gain_index, 7);
    EXPECT_EQ(sub.pulse_positions, 0);
    EXPECT_EQ(sub.pulse_signs, 0);
    for (int n = 0; n < subframe_length; ++n) EXPECT_EQ(target[n], expected[n]) << "sample " << n;
  }
}

// A NaN target makes every comparison fail: the first candidate of the plain search is coded,
// grid 0 with gain index k - 2 and its pulses on the first free positions, all positive;
// a later pulse-train search must not replace it.
TEST_F(MpmlqSearchTest, NanTargetCodesTheFirstPlainCandidate) {
  double h[subframe_length];
  decaying_response(h);
  for (int base_lag : {60, 20}) {
    SCOPED_TRACE(base_lag);
    double target[subframe_length];
    for (double& x : target) x = std::numeric_limits<double>::quiet_NaN();
    const SubframeParams sub = search(target, h, 0, base_lag);
    EXPECT_EQ(sub.grid, 0);
    EXPECT_EQ(sub.fcb_gain_index, 0);
    EXPECT_EQ(sub.train_flag, 0);
    EXPECT_EQ(sub.pulse_positions, 0);
    EXPECT_EQ(sub.pulse_signs, 0);
    expect_excitation(target, {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 2}, {10, 2}});
  }
}

// The search written out plainly: every candidate in order, pulses chosen by full scans,
// each filtered excitation one direct convolution. Each vector path must match it bit for bit.
void plain_search(MpmlqCandidate& best, const double t[subframe_length], const double h[subframe_length], int N,
                  int lag) {
  const int train_flag = lag < mpmlq_train_lag_limit ? 1 : 0;
  double hw[subframe_length];
  pitch_train(hw, h, train_flag == 1 ? lag : subframe_length);
  double r[subframe_length], d[subframe_length];
  for (int i = 0; i < subframe_length; ++i) {
    r[i] = 0.0;
    d[i] = 0.0;
    for (int n = 0; n < subframe_length - i; ++n) {
      r[i] = r[i] + hw[n + i] * hw[n];
      d[i] = d[i] + t[n + i] * hw[n];
    }
  }
  for (int grid = 0; grid < 2; ++grid) {
    int p0 = grid;
    double magnitude = 0.0;
    for (int p = grid; p < subframe_length; p += 2) {
      if (std::fabs(d[p]) >= magnitude) {
        magnitude = std::fabs(d[p]);
        p0 = p;
      }
    }
    int k = 22;
    double distance = 32767.0;
    for (int e = 22; e >= 2; --e) {
      if (std::fabs(r[0] * fcb_gain_table[e] - magnitude) < distance) {
        distance = std::fabs(r[0] * fcb_gain_table[e] - magnitude);
        k = e;
      }
    }
    for (int e = k - 2; e <= k + 1; ++e) {
      const double A = fcb_gain_table[e];
      MpmlqCandidate c{};
      c.grid = grid;
      c.fcb_gain_index = e;
      c.train_flag = train_flag;
      c.positions[0] = p0;
      c.amplitudes[0] = d[p0] < 0.0 ? -A : A;
      double w[subframe_length];
      bool taken[subframe_length] = {};
      for (int p = 0; p < subframe_length; ++p) w[p] = d[p];
      taken[p0] = true;
      for (int l = 1; l < N; ++l) {
        double max = -32768.0;
        int choice = -1;
        int first_free = -1;
        for (int p = grid; p < subframe_length; p += 2) {
          if (taken[p]) continue;
          w[p] = w[p] - r[std::abs(p - c.positions[l - 1])] * c.amplitudes[l - 1];
          if (first_free < 0) first_free = p;
          if (std::fabs(w[p]) > max) {
            max = std::fabs(w[p]);
            choice = p;
          }
        }
        if (choice < 0) choice = first_free;
        c.positions[l] = choice;
        c.amplitudes[l] = w[choice] < 0.0 ? -A : A;
        taken[choice] = true;
      }
      double v[subframe_length] = {}, y[subframe_length] = {};
      for (int l = 0; l < N; ++l) v[c.positions[l]] = c.amplitudes[l];
      for (int n = 0; n < subframe_length; ++n) {
        for (int m = 0; m <= n; ++m) y[n] = y[n] + v[m] * hw[n - m];
      }
      double ty = 0.0, yy = 0.0;
      for (int n = 0; n < subframe_length; ++n) {
        ty = ty + t[n] * y[n];
        yy = yy + y[n] * y[n];
      }
      c.criterion = 2.0 * ty - yy;
      const bool first = best.criterion == mpmlq_no_candidate && train_flag == 0 && grid == 0 && e == k - 2;
      if (c.criterion > best.criterion) {
        best = c;
      } else if (first) {
        c.criterion = best.criterion;
        best = c;
      }
    }
  }
}

using testing::value_bits;

void expect_same_candidate(const MpmlqCandidate& actual, const MpmlqCandidate& expected) {
  EXPECT_EQ(value_bits(actual.criterion), value_bits(expected.criterion));
  EXPECT_EQ(actual.grid, expected.grid);
  EXPECT_EQ(actual.fcb_gain_index, expected.fcb_gain_index);
  EXPECT_EQ(actual.train_flag, expected.train_flag);
  for (int i = 0; i < mpmlq_max_pulses; ++i) {
    EXPECT_EQ(actual.positions[i], expected.positions[i]) << "pulse " << i;
    EXPECT_EQ(value_bits(actual.amplitudes[i]), value_bits(expected.amplitudes[i])) << "pulse " << i;
  }
}

// Every even lag on every path is the plain ascending sum from 0.0: values over a wide range
// show any reordering, and a non-finite sample must reach only the lags that include it (the
// last terms of each group of lags, which read h[54..59] and h[6], h[14], ..., are where a
// path could let it through).
TEST(EvenLagAutocorrelation, EqualsPlainAscendingSums) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  std::mt19937 rng(3);
  const struct {
    int at;  // where h gets the special value, -1 for none
    double value;
  } cases[] = {{-1, 0.0}, {59, inf}, {55, nan}, {6, -inf}, {14, nan}};
  for (const auto& c : cases) {
    double h[subframe_length];
    testing::wide_range_values(h, subframe_length, rng);
    if (c.at >= 0) h[c.at] = c.value;
    for (VectorPath path : testing::supported_vector_paths()) {
      double r_even[mpmlq_even_lags];
      even_lag_autocorrelation(path, h, r_even);
      for (int k = 0; k < mpmlq_even_lags; ++k) {
        const double plain = testing::ascending_sum(h + 2 * k, h, subframe_length - 2 * k);
        EXPECT_EQ(value_bits(r_even[k]), value_bits(plain))
            << "sample " << c.at << ", path " << int(path) << ", lag " << 2 * k;
      }
    }
  }
}

// Random subframes of several kinds, each searched plainly and then with the pulse train:
// values over a wide range show any reordering, small integers give equal correlations,
// a unit response with targets at or midway between gain levels gives equal distances in the
// amplitude estimate or its limit 32767, and non-finite samples give NaN correlations and
// criteria (with an infinite last response sample, a product 0 * inf in every output sum).
TEST(MpmlqSearchPaths, MatchThePlainSearch) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr int draws = 60;
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-12, 12), small(-3, 3), level(0, 22), coin(0, 1);
  const std::vector<std::function<void(double*, double*)>> kinds = {
      [&](double* t, double* h) {
        for (int n = 0; n < subframe_length; ++n) {
          t[n] = std::ldexp(mantissa(rng), exponent(rng));
          h[n] = std::pow(0.85, n) * (1.0 + 0.3 * mantissa(rng));
        }
      },
      [&](double* t, double* h) {
        for (int n = 0; n < subframe_length; ++n) {
          t[n] = small(rng);
          h[n] = n < 4 ? small(rng) : 0.0;
        }
      },
      [&](double* t, double* h) {
        for (int n = 0; n < subframe_length; ++n) {
          const int k = level(rng);
          const double a = coin(rng) == 0 ? fcb_gain_table[k] + (rng() % 8 == 0 ? 32767.0 : 0.0)
                                          : 0.5 * (fcb_gain_table[k] + fcb_gain_table[k + 1]);
          t[n] = coin(rng) == 0 ? 0.0 : (coin(rng) == 0 ? a : -a);
          h[n] = n == 0 ? 1.0 : 0.0;
        }
      },
      [&](double* t, double* h) {
        for (int n = 0; n < subframe_length; ++n) {
          t[n] = std::ldexp(mantissa(rng), exponent(rng));
          h[n] = std::pow(0.7, n);
        }
        const double specials[] = {nan, inf, -inf};
        double* x = coin(rng) == 0 ? t : h;
        x[rng() % subframe_length] = specials[rng() % 3];
      },
      [&](double* t, double* h) {
        for (int n = 0; n < subframe_length; ++n) {
          t[n] = std::ldexp(mantissa(rng), exponent(rng));
          h[n] = 0.01 * std::pow(0.7, n);
        }
        h[subframe_length - 1] = inf;  // within the subframe, only a pulse at 0 reaches it
      },
  };
  for (size_t kind = 0; kind < kinds.size(); ++kind) {
    for (int draw = 0; draw < draws; ++draw) {
      double t[subframe_length], h[subframe_length];
      kinds[kind](t, h);
      const int N = 5 + coin(rng);
      const int lag = 18 + static_cast<int>(rng() % 40);
      MpmlqCandidate expected{};
      expected.criterion = mpmlq_no_candidate;
      plain_search(expected, t, h, N, subframe_length);
      MpmlqCandidate expected_train = expected;
      plain_search(expected_train, t, h, N, lag);
      for (VectorPath path : testing::supported_vector_paths()) {
        SCOPED_TRACE(::testing::Message() << "kind " << kind << ", draw " << draw << ", path " << int(path));
        MpmlqCandidate best{};
        best.criterion = mpmlq_no_candidate;
        mpmlq_search(path, best, t, h, N, subframe_length);
        expect_same_candidate(best, expected);
        mpmlq_search(path, best, t, h, N, lag);
        expect_same_candidate(best, expected_train);
      }
    }
  }
}

TEST(MpmlqPack, PositionAndSignCodes) {
  constexpr double A = 4.0;
  const struct {
    int subframe, grid;
    std::vector<Pulse> pulses;
    int positions, signs;
  } cases[] = {
      {1, 1, {{1, A}, {9, -A}, {21, A}, {41, A}, {59, -A}}, 10095, 9},
      {0, 0, {{0, A}, {2, A}, {4, A}, {6, A}, {8, A}, {10, -A}}, 0, 1},
      {0, 0, {{48, -A}, {50, A}, {52, A}, {54, A}, {56, A}, {58, A}}, 593774, 32},
      {1, 0, {{50, A}, {52, A}, {54, A}, {56, A}, {58, -A}}, 142505, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.positions);
    double excitation[subframe_length] = {};
    for (const Pulse& p : c.pulses) excitation[p.position] = p.value;
    MpmlqCandidate best{};
    best.grid = c.grid;
    best.fcb_gain_index = 1;
    best.train_flag = 1;
    SubframeParams sub{};
    mpmlq_pack(excitation, sub, best, pulses_per_subframe[c.subframe]);
    EXPECT_EQ(sub.pulse_positions, c.positions);
    EXPECT_EQ(sub.pulse_signs, c.signs);
    EXPECT_EQ(sub.grid, c.grid);
    EXPECT_EQ(sub.fcb_gain_index, 1);
    EXPECT_EQ(sub.train_flag, 1);
  }
}

}  // namespace
}  // namespace g7231
