#include "codec/encoder/adaptive_codebook_search.h"

#include <algorithm>

#include "codec/common/adaptive_excitation.h"
#include "codec/encoder/pitch_taming.h"

namespace g7231 {

namespace {

constexpr int pitch_taps = 5;
constexpr int even_candidates = 3;  // lags b - 1 .. b + 1
constexpr int odd_candidates = max_pitch_candidates;  // lags b - 1 .. b + 2
constexpr int max_even_base_lag = 140;
constexpr int last_tap = pitch_taps - 1;
constexpr int conv_block = 4;  // outputs per register block; divides subframe_length

// Row limits opened by a taming value t: min(step * t + floor, size).
constexpr int cb85_floor = 51;
constexpr int cb85_step = 4;
constexpr int cb170_floor = 93;
constexpr int cb170_step = 8;

// Layout of a candidate's correlation vector, matching a codebook row.
constexpr int target_corr_first = 0;    // <target, Fi>, i = 0..4
constexpr int energy_first = 5;         // 0.5 <Fi, Fi>, i = 0..4
constexpr int cross_first = 10;         // <Fj, Fi> in row order
constexpr int cross_pairs = 10;
// (j, i) of entries 10..19.
constexpr int cross_pair[cross_pairs][2] = {{1, 0}, {2, 0}, {2, 1}, {3, 0}, {3, 1},
                                            {3, 2}, {4, 0}, {4, 1}, {4, 2}, {4, 3}};

// out: in/out, 60 values; x: in, 60 values; h: in, 60 values.
// out[n] += x[m] * h[n - m] for m = 0..n, one product at a time in ascending m.
// Outputs are formed in blocks held in registers; each keeps its own ascending order.
void accumulate_filtered(double out[subframe_length], const double* x, const double h[subframe_length]) {
  for (int n0 = 0; n0 < subframe_length; n0 += conv_block) {
    double acc[conv_block];
    for (int q = 0; q < conv_block; ++q) acc[q] = out[n0 + q];
    for (int m = 0; m <= n0; ++m) {
      const double xm = x[m];
      const double* hm = h + n0 - m;
      for (int q = 0; q < conv_block; ++q) acc[q] += xm * hm[q];
    }
    for (int m = n0 + 1; m < n0 + conv_block; ++m) {
      const double xm = x[m];
      for (int q = m - n0; q < conv_block; ++q) acc[q] += xm * h[n0 + q - m];
    }
    for (int q = 0; q < conv_block; ++q) out[n0 + q] = acc[q];
  }
}

// f: out, 5 x 60 filtered candidate vectors (f[k] = residual from entry k convolved with h);
// residual: in, 64 values; h: in, 60 values with h[0] = 1.
void filter_candidate(double f[pitch_taps][subframe_length], const double residual[pitch_residual_length],
                      const double h[subframe_length]) {
  for (int n = 0; n < subframe_length; ++n) f[last_tap][n] = 0.0;
  accumulate_filtered(f[last_tap], residual + last_tap, h);
  // Since h[0] = 1, shifting the residual by one sample adds one new product per output.
  for (int k = last_tap - 1; k >= 0; --k) {
    f[k][0] = residual[k];
    for (int n = 1; n < subframe_length; ++n) f[k][n] = h[n] * residual[k] + f[k + 1][n - 1];
  }
}

// corr: out, 20 values in codebook row layout; target: in, 60 values; f: in, 5 x 60.
// All 20 sums run in one pass over n, each accumulating from 0.0 in ascending n.
void correlate_candidate(double corr[pitch_gain_row_length], const double target[subframe_length],
                         const double f[pitch_taps][subframe_length]) {
  double target_corr[pitch_taps] = {};
  double energy[pitch_taps] = {};
  double cross[cross_pairs] = {};
  for (int n = 0; n < subframe_length; ++n) {
    for (int i = 0; i < pitch_taps; ++i) {
      target_corr[i] += target[n] * f[i][n];
      energy[i] += f[i][n] * f[i][n];
    }
    for (int p = 0; p < cross_pairs; ++p) cross[p] += f[cross_pair[p][0]][n] * f[cross_pair[p][1]][n];
  }
  for (int i = 0; i < pitch_taps; ++i) {
    corr[target_corr_first + i] = target_corr[i];
    corr[energy_first + i] = 0.5 * energy[i];
  }
  for (int p = 0; p < cross_pairs; ++p) corr[cross_first + p] = cross[p];
}

// score: out, the criterion of rows 0..rows-1; corr: in, 20 values; book: in.
// Each row's 20-term sum runs from 0.0 in ascending entry order, as dot_product
// forms it; the rows are merely accumulated side by side.
void score_rows(double score[pitch_cb170_rows], const double corr[pitch_gain_row_length],
                const PitchGainCodebook& book, int rows) {
  const double* entries = book.by_entry;
  for (int j = 0; j < rows; ++j) score[j] = 0.0;
  for (int i = 0; i < pitch_gain_row_length; ++i) {
    const double c = corr[i];
    const double* e = entries + i * book.size;
    for (int j = 0; j < rows; ++j) score[j] += c * e[j];
  }
}

int searchable_rows(const PitchGainCodebook& book, int taming) {
  const int limit = book.size == pitch_cb85_rows ? cb85_step * taming + cb85_floor
                                                  : cb170_step * taming + cb170_floor;
  return limit < book.size ? limit : book.size;
}

}  // namespace

void adaptive_codebook_search(const TableSet& tables, double target[subframe_length], const double h[subframe_length],
                              const double history[history_length], FrameParams& params, int s,
                              const double taming_error[taming_zones], int16_t sine_detector, int rate,
                              AdaptiveSearchTrace* trace) {
  const int half = s / 2;
  const int odd = s % 2;
  int b = params.olp_lag[half];
  if (odd == 0) {
    if (b == min_pitch_lag) b = min_pitch_lag + 1;
    if (b > max_even_base_lag) b = max_even_base_lag;
  }
  const int candidates = odd ? odd_candidates : even_candidates;

  double corr[odd_candidates][pitch_gain_row_length];
  for (int k = 0; k < candidates; ++k) {
    double residual[pitch_residual_length];
    double f[pitch_taps][subframe_length];
    build_pitch_residual(residual, history, b + k - 1);
    filter_candidate(f, residual, h);
    correlate_candidate(corr[k], target, f);
  }

  const int taming = taming_check(taming_error, sine_detector, b - 1, b + odd + 1);
  double best = 0.0;
  int best_k = 1;
  int best_row = 0;
  for (int k = 0; k < candidates; ++k) {
    // The decoder picks the book by the half frame's base lag, which an even
    // subframe's candidate becomes.
    const PitchGainCodebook book = select_pitch_gain_codebook(tables, odd ? b : b + k - 1, rate);
    const int rows = searchable_rows(book, taming);
    if (trace != nullptr) {
      trace->candidates[s] = candidates;
      trace->book_size[s][k] = book.size;
      trace->searched_rows[s][k] = rows;
      std::copy(corr[k], corr[k] + pitch_gain_row_length, trace->corr[s][k]);
    }
    double score[pitch_cb170_rows];
    score_rows(score, corr[k], book, rows);
    for (int j = 0; j < rows; ++j) {
      if (score[j] > best) {
        best = score[j];
        best_k = k;
        best_row = j;
      }
    }
  }

  SubframeParams& sub = params.sub[s];
  if (odd) {
    sub.lag_offset = best_k;
  } else {
    sub.lag_offset = 1;
    params.olp_lag[half] = b + best_k - 1;
  }
  sub.gain_index = best_row;

  double contribution[subframe_length];
  decode_adaptive_excitation(tables, contribution, history, params.olp_lag[half], sub.lag_offset, sub.gain_index, rate);
  // Adding the negated products subtracts them one at a time, in ascending m.
  double negated[subframe_length];
  for (int n = 0; n < subframe_length; ++n) negated[n] = -contribution[n];
  accumulate_filtered(target, negated, h);
}

}  // namespace g7231
