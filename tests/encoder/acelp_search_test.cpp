// Algebraic search at 5.3 kbit/s: correlation matrix, pulse and grid choice, budget, gain, sharpening.
#include "codec/encoder/acelp_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "codec/common/rates.h"
#include "codec/tables/fixed_codebook_tables.h"
#include "tests/support/plain_sums.h"
#include "tests/support/vector_paths.h"

namespace g7231 {
namespace {

constexpr int no_sharpening = 60;

struct Pulse {
  int position;
  double value;
};

struct Coded {
  int code, gain_index, grid, signs;
  double excitation[subframe_length];
};

// The search budget of the frame being coded, as a fresh frame starts it.
class AcelpSearchTest : public ::testing::Test {
 protected:
  // Codes the subframe on every vector path from the same response and budget, expects them
  // all to agree bit for bit, and leaves h and acelp_budget as the paths do.
  Coded code_subframe(const double t[subframe_length], double h[subframe_length], int T, double beta) {
    const int budget = acelp_budget;
    double response[subframe_length];
    std::copy(h, h + subframe_length, response);
    std::vector<Coded> results;
    for (VectorPath path : testing::supported_vector_paths()) {
      std::copy(response, response + subframe_length, h);
      acelp_budget = budget;
      Coded c{};
      c.code = acelp_code_subframe(path, t, h, T, c.excitation, c.gain_index, c.grid, c.signs, beta, acelp_budget);
      results.push_back(c);
    }
    for (const Coded& c : results) {
      EXPECT_EQ(c.code, results[0].code);
      EXPECT_EQ(c.gain_index, results[0].gain_index);
      EXPECT_EQ(c.grid, results[0].grid);
      EXPECT_EQ(c.signs, results[0].signs);
      for (int n = 0; n < subframe_length; ++n) EXPECT_EQ(c.excitation[n], results[0].excitation[n]) << n;
    }
    return results[0];
  }
  int acelp_budget = acelp_budget_per_frame;
};

void expect_excitation(const double x[subframe_length], const std::vector<Pulse>& pulses) {
  double expected[subframe_length] = {};
  for (const Pulse& p : pulses) expected[p.position] = p.value;
  for (int n = 0; n < subframe_length; ++n) EXPECT_EQ(x[n], expected[n]) << "sample " << n;
}

// Nothing passes the threshold 0: the initial choice +2.0 at 0, 2, 4, 6 is coded, no budget is
// spent, and the excitation (not the choice) is sharpened only for T < 58.
TEST_F(AcelpSearchTest, ZeroTargetCodesTheInitialChoice) {
  const struct {
    int T;
    std::vector<Pulse> pulses;
  } cases[] = {
      {no_sharpening, {{0, 2}, {2, 2}, {4, 2}, {6, 2}}},
      {58, {{0, 2}, {2, 2}, {4, 2}, {6, 2}}},
      {57, {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {57, 1}, {59, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.T);
    acelp_budget = 37;
    const double t[subframe_length] = {};
    double h[subframe_length] = {1.0};
    const Coded r = code_subframe(t, h, c.T, 0.5);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.grid, 0);
    EXPECT_EQ(r.signs, 15);
    EXPECT_EQ(r.gain_index, 0);
    EXPECT_EQ(acelp_budget, 37 + acelp_budget_per_frame);
    expect_excitation(r.excitation, c.pulses);
    EXPECT_EQ(h[57], c.T == 57 ? 0.5 : 0.0);  // the response is sharpened in place
  }
}

// With a unit impulse response d = t and off-diagonal energies vanish; an empty track 2 or 3
// prefers m = 7 (positions 60 to 63), whose energy is 0: no pulse there, its sign bit set.
// Grid 0 pulses at 16, 42, 60, 14 and grid 1 pulses at 17, 43, 61, 15 both code 1002.
TEST_F(AcelpSearchTest, PositionsSignsAndEmptyTracks) {
  const struct {
    std::vector<Pulse> target;
    int code, grid, signs;
    std::vector<Pulse> excitation;
    int budget_spent;
  } cases[] = {
      {{{16, 1000}, {42, 1000}, {14, 1000}}, 1002, 0, 15, {{16, 1004}, {42, 1004}, {14, 1004}}, 8},
      {{{17, 1000}, {43, 1000}, {15, 1000}}, 1002, 1, 15, {{17, 1004}, {43, 1004}, {15, 1004}}, 8},
      {{{16, 1000}, {42, -1000}, {14, -1000}}, 1002, 0, 0b0101, {{16, 1004}, {42, -1004}, {14, -1004}}, 8},
      // Nothing on tracks 2 and 3: both take m = 7.
      {{{8, 500}, {10, 500}}, 1 + 8 + 448 + 3584, 0, 15, {{8, 480}, {10, 480}}, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    acelp_budget = acelp_budget_per_frame;
    double t[subframe_length] = {};
    for (const Pulse& p : c.target) t[p.position] = p.value;
    double h[subframe_length] = {1.0};
    const Coded r = code_subframe(t, h, no_sharpening, 0.0);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.grid, c.grid);
    EXPECT_EQ(r.signs, c.signs);
    expect_excitation(r.excitation, c.excitation);
    EXPECT_EQ(acelp_budget, 2 * acelp_budget_per_frame - c.budget_spent);
  }
}

// A partial set whose correlations are equal on both grids takes grid 0; the odd grid wins only
// when strictly larger.
TEST_F(AcelpSearchTest, GridTieTakesGridZero) {
  const struct {
    double even, odd;
    int grid;
  } cases[] = {{100, 100, 0}, {100, 100.5, 1}, {100.5, 100, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.odd);
    double t[subframe_length] = {};
    for (int p : {8, 18, 28, 38}) {  // one position on each track
      t[p] = c.even;
      t[p + 1] = c.odd;
    }
    double h[subframe_length] = {1.0};
    const Coded r = code_subframe(t, h, no_sharpening, 0.0);
    EXPECT_EQ(r.grid, c.grid);
    EXPECT_EQ(r.code, 1 + 8 * 2 + 64 * 3 + 512 * 4);
  }
}

// Track 0 carries 10 at m = 0 and 1 and 11 at m = 7, the other tracks nothing, so the threshold
// 7.75 passes all 64 sets of each of those m0 (192 sets). The best candidate of m0 = 0 is found
// in the first set explored, that of m0 = 7 only in the 136th set (m1 = 0, m2 = 7), which wins.
// The set that spends the last unit is explored in full, and the search then stops at once.
TEST_F(AcelpSearchTest, BudgetCutsTheSearchAfterTheLastUnit) {
  const struct {
    int budget;
    int code;
    int budget_left;
  } cases[] = {
      {0, 448 + 3584, 0},       // stops after 120 sets, within m0 = 1
      {15, 448 + 3584, 0},      // 135 sets: one short of the winner
      {16, 7 + 448 + 3584, 0},  // 136 sets: the winner's set uses the last unit
      {72, 7 + 448 + 3584, 0},  // exactly the 192 sets that pass
      {100, 7 + 448 + 3584, 28},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.budget);
    double t[subframe_length] = {};
    const double track0[8] = {10, 10, 1, 1, 1, 1, 1, 11};
    for (int m = 0; m < 8; ++m) t[8 * m] = track0[m];
    double h[subframe_length] = {1.0};
    acelp_budget = c.budget;
    const Coded r = code_subframe(t, h, no_sharpening, 0.0);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(acelp_budget, c.budget_left);
  }
}

// The search written out loop by loop over positions, as the codebook defines it.
struct ReferenceChoice {
  int m[4] = {0, 0, 0, 0};
  int grid = 0;
  int budget = 0;
  double sign[4] = {};  // of each chosen pulse
};

ReferenceChoice reference_search(double d[acelp_vector_length], double matrix[acelp_matrix_size], int budget) {
  const int block_start[4][4] = {{0, 32, 96, 160}, {32, 8, 224, 288}, {96, 224, 16, 352}, {160, 288, 352, 24}};
  auto entry = [&](int a, int b) {  // grid-0 positions, a on an earlier track than b, or a = b
    const int ta = (a / 2) % 4, tb = (b / 2) % 4;
    return ta == tb ? block_start[ta][ta] + a / 8 : block_start[ta][tb] + 8 * (a / 8) + b / 8;
  };
  for (int i = 60; i < 64; ++i) d[i] = 0.0;
  double sign[32];
  for (int q = 0; q < 32; ++q) {
    sign[q] = q < 30 && !(d[2 * q] + d[2 * q + 1] >= 0.0) ? -1.0 : 1.0;
    if (sign[q] < 0.0) d[2 * q] = -d[2 * q], d[2 * q + 1] = -d[2 * q + 1];
  }
  double thr = 0.0;
  for (int g = 0; g < 2; ++g) {
    double max_sum = 0.0, sum = 0.0;
    for (int k = 0; k < 3; ++k) {
      double max = d[2 * k + g];
      for (int m = 0; m < 8; ++m) {
        sum = sum + d[2 * k + 8 * m + g];
        if (d[2 * k + 8 * m + g] > max) max = d[2 * k + 8 * m + g];
      }
      max_sum = max_sum + max;
    }
    const double avg = sum * 0.125;
    const double thr_g = avg + 0.5 * (max_sum - avg);
    thr = g == 0 ? thr_g : (thr_g > thr ? thr_g : thr);
  }
  for (int a = 0; a < 64; a += 2) {
    for (int b = 0; b < 64; b += 2) {
      if ((a / 2) % 4 < (b / 2) % 4) matrix[entry(a, b)] = matrix[entry(a, b)] * (2.0 * sign[a / 2] * sign[b / 2]);
    }
  }
  ReferenceChoice best;
  auto done = [&](int left) {
    best.budget = left;
    for (int k = 0; k < 4; ++k) best.sign[k] = sign[(2 * k + 8 * best.m[k]) / 2];
    return best;
  };
  double best_corr2 = 0.0, best_energy = 1.0;
  for (int i0 = 0; i0 < 64; i0 += 8) {
    for (int i1 = 2; i1 < 64; i1 += 8) {
      for (int i2 = 4; i2 < 64; i2 += 8) {
        const double P0 = d[i0] + d[i1] + d[i2];
        const double P1 = d[i0 + 1] + d[i1 + 1] + d[i2 + 1];
        const int grid = P1 > P0 ? 1 : 0;
        const double P = grid == 1 ? P1 : P0;
        if (P <= thr) continue;
        const double E2 = matrix[entry(i0, i0)] + matrix[entry(i1, i1)] + matrix[entry(i2, i2)] +
                          matrix[entry(i0, i1)] + matrix[entry(i0, i2)] + matrix[entry(i1, i2)];
        for (int i3 = 6; i3 < 64; i3 += 8) {
          const double Q = P + d[i3 + grid];
          const double E =
              E2 + matrix[entry(i3, i3)] + matrix[entry(i0, i3)] + matrix[entry(i1, i3)] + matrix[entry(i2, i3)];
          if (E * best_corr2 < best_energy * (Q * Q)) {
            best_corr2 = Q * Q;
            best_energy = E;
            best.m[0] = i0 / 8, best.m[1] = i1 / 8, best.m[2] = i2 / 8, best.m[3] = i3 / 8;
            best.grid = grid;
          }
        }
        if (--budget == 0) return done(0);
      }
    }
  }
  return done(budget);
}

// The pulses of a choice on grid positions 2 k + 8 m + grid, those past the subframe dropped, and
// their plain filtered sum from 0.0 in track order.
void reference_pulses(const ReferenceChoice& c, const double h[subframe_length], double v[subframe_length],
                      double y[subframe_length]) {
  std::fill(v, v + subframe_length, 0.0);
  std::fill(y, y + subframe_length, 0.0);
  for (int k = 0; k < 4; ++k) {
    const int p = 2 * k + 8 * c.m[k] + c.grid;
    if (p >= subframe_length) continue;
    v[p] = c.sign[k];
    for (int n = p; n < subframe_length; ++n) y[n] = y[n] + c.sign[k] * h[n - p];
  }
}

// Random responses and targets, with budgets that run out early, late or never. Every other
// trial uses a short response and a target of small integers, whose exact sums tie often, with
// large values at a few positions of track 0, which let over a hundred sets pass the threshold.
// Trials 36 to 39 carry an infinite or undefined target sample, the last two finite correlations
// whose pair sums overflow.
TEST_F(AcelpSearchTest, EveryPathMatchesTheReferenceSearch) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::uniform_int_distribution<int> small(-2, 2);
  for (int trial = 0; trial < 42; ++trial) {
    SCOPED_TRACE(trial);
    const bool exact = trial % 2 == 1;
    double h[subframe_length];
    double t[subframe_length];
    for (int n = 0; n < subframe_length; ++n) {
      h[n] = exact ? (n < 3 ? small(rng) : 0.0) : value(rng) * std::exp(-0.1 * n);
      t[n] = exact ? small(rng) : 1000.0 * value(rng);
    }
    if (exact) {
      for (int spike = 0; spike < 3; ++spike) t[8 * (small(rng) + 2)] += 40.0;  // many sets pass on track 0
    }
    if (trial >= 36 && trial < 40) t[13 + trial] = trial % 2 == 0 ? INFINITY : NAN;  // a search that must stay the same
    double d[acelp_vector_length];
    backward_filter(fastest_vector_path(), h, t, d);
    if (trial >= 40) {
      for (int i : {8, 9, 42, 43}) d[i] = (trial == 40 ? 1.0 : -1.0) * std::numeric_limits<double>::max();
    }
    AcelpMatrix matrix;
    acelp_correlation_matrix(fastest_vector_path(), h, matrix);
    const int budget = (trial / 2) % 3 == 0 ? 0 : (trial / 2) % 3 == 1 ? 60 : 400;

    double d_ref[acelp_vector_length];
    double matrix_ref[acelp_matrix_size];
    std::copy(d, d + acelp_vector_length, d_ref);
    std::copy(matrix.entry, matrix.entry + acelp_matrix_size, matrix_ref);
    const ReferenceChoice expected = reference_search(d_ref, matrix_ref, budget + acelp_budget_per_frame);

    for (VectorPath path : testing::supported_vector_paths()) {
      AcelpMatrix matrix_path = matrix;
      acelp_budget = budget;
      double v[subframe_length], y[subframe_length];
      int grid = -1, signs = -1;
      const int code = acelp_pulse_search(path, d, matrix_path, h, v, y, grid, signs, acelp_budget);
      EXPECT_EQ(code, expected.m[0] + 8 * expected.m[1] + 64 * expected.m[2] + 512 * expected.m[3]);
      EXPECT_EQ(grid, expected.grid);
      EXPECT_EQ(acelp_budget, expected.budget);
      EXPECT_EQ(std::memcmp(matrix_path.entry, matrix_ref, sizeof matrix_ref), 0);
      double v_ref[subframe_length], y_ref[subframe_length];
      reference_pulses(expected, h, v_ref, y_ref);
      for (int n = 0; n < subframe_length; ++n) {
        EXPECT_EQ(testing::value_bits(v[n]), testing::value_bits(v_ref[n])) << n;
        EXPECT_EQ(testing::value_bits(y[n]), testing::value_bits(y_ref[n])) << n;
      }
    }
  }
}

TEST(AcelpGainQuantize, NearestLevelWithLowerIndexOnTies) {
  const struct {
    double t0, y0;
    int index;
  } cases[] = {
      {3.0, 1.0, 0},       // midway between 2 and 4
      {5.0, 1.0, 1},       // midway between 4 and 6
      {12.0, 2.0, 2},      // 6
      {20000.0, 1.0, 23},  // above the largest level
      {-1.0, 1.0, 0},      // negative correlation
      {0.0, 1.0, 0},       // zero correlation
      {1.0, 1e-20, 0},     // energy below 2^-126: gain 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t0);
    double t[subframe_length] = {c.t0};
    double y[subframe_length] = {c.y0};
    double gain = -1.0;
    const int index = acelp_gain_quantize(t, y, gain);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(gain, fcb_gain_table[index]);
  }
}

// Plain ascending sum phi(a, b) over n = 0 .. 59 - max(a, b), 0 for positions past the subframe.
double phi(const double h[subframe_length], int a, int b) {
  const int last = std::max(a, b);
  if (last >= subframe_length) return 0.0;
  const int delta = std::abs(a - b);
  double sum = 0.0;
  for (int n = 0; n <= subframe_length - 1 - last; ++n) sum = sum + h[n] * h[n + delta];
  return sum;
}

TEST(AcelpCorrelationMatrix, EqualsPlainAscendingSums) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-20, 20);
  double h[subframe_length];
  for (double& x : h) x = std::ldexp(mantissa(rng), exponent(rng));  // wide range shows any reordering
  for (VectorPath path : testing::supported_vector_paths()) {
    SCOPED_TRACE(vector_path_name(path));
    AcelpMatrix correlations;
    std::fill(std::begin(correlations.entry), std::end(correlations.entry),
              std::nan(""));  // an entry left unwritten fails
    acelp_correlation_matrix(path, h, correlations);
    const double* matrix = correlations.entry;

    auto position = [](int track, int m) { return 2 * track + 8 * m; };
    for (int k = 0; k < 4; ++k) {
      for (int m = 0; m < 8; ++m) {
        EXPECT_EQ(matrix[8 * k + m], phi(h, position(k, m), position(k, m))) << "diagonal " << k << "," << m;
      }
    }
    const int block_start[4][4] = {{0, 32, 96, 160}, {0, 0, 224, 288}, {0, 0, 0, 352}};
    for (int ka = 0; ka < 4; ++ka) {
      for (int kb = ka + 1; kb < 4; ++kb) {
        for (int a = 0; a < 8; ++a) {
          for (int b = 0; b < 8; ++b) {
            EXPECT_EQ(matrix[block_start[ka][kb] + 8 * a + b], phi(h, position(ka, a), position(kb, b)))
                << "tracks " << ka << "," << kb << " m " << a << "," << b;
          }
        }
      }
    }
  }
}

// Every lag on every path is the plain ascending sum from 0.0: values over a wide range show
// any reordering, and an infinite or NaN sample at the end of h must reach only the lags that
// include it (the last terms, which not every lag has, are where a path could let it through).
TEST(BackwardFilter, EqualsPlainAscendingSums) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  std::mt19937 rng(11);
  const struct {
    const char* name;
    bool in_response;  // the special value goes to h, else to t
    int at;            // -1 for none
    double value;
  } cases[] = {
      {"finite", true, -1, 0.0},
      {"infinite last response sample", true, 59, inf},
      {"NaN response sample before the end", true, 57, nan},
      {"infinite last target sample", false, 59, -inf},
      {"negative zero response sample", true, 58, -0.0},
  };
  for (const auto& c : cases) {
    double h[subframe_length], t[subframe_length];
    testing::wide_range_values(h, subframe_length, rng);
    testing::wide_range_values(t, subframe_length, rng);
    if (c.at >= 0) (c.in_response ? h : t)[c.at] = c.value;
    for (VectorPath path : testing::supported_vector_paths()) {
      double d[subframe_length];
      backward_filter(path, h, t, d);
      for (int i = 0; i < subframe_length; ++i) {
        const double plain = testing::ascending_sum(t + i, h, subframe_length - i);
        EXPECT_EQ(testing::value_bits(d[i]), testing::value_bits(plain))
            << c.name << ", path " << int(path) << ", lag " << i;
      }
    }
  }
}

}  // namespace
}  // namespace g7231
