/*
 * Finds a subframe's fixed excitation with the search that belongs to the rate. Either branch
 * reads its goal from target and leaves the excitation there, with the codes in params.sub[s]; any
 * other rate leaves both unchanged.
 */
#include "codec/encoder/fixed_codebook_search.h"

#include "codec/common/fixed_excitation.h"
#include "codec/common/rates.h"
#include "codec/common/vector_path.h"
#include "codec/encoder/acelp_search.h"
#include "codec/encoder/mpmlq_search.h"
#include "codec/tables/fixed_codebook_tables.h"

namespace g7231 {

namespace {

constexpr int plain_search_lag = subframe_length;  // a period that gives no pulse train

void search_mpmlq(VectorPath path, double target[subframe_length], const double h[subframe_length], FrameParams& params,
                  int s) {
  const int N = pulses_per_subframe[s];
  MpmlqCandidate best{};
  best.criterion = mpmlq_no_candidate;
  // Both searches get the same best record, so the second starts from the outcome of the first. It
  // runs with the pitch lag as period, and only when that lag is below the limit.
  mpmlq_search(path, best, target, h, N, plain_search_lag);
  const int L = params.olp_lag[s / 2];
  if (L < mpmlq_train_lag_limit) mpmlq_search(path, best, target, h, N, L);

  for (int n = 0; n < subframe_length; ++n) target[n] = 0.0;
  for (int i = 0; i < N; ++i) target[best.positions[i]] = best.amplitudes[i];
  // Packing comes before the pitch train is added, so that it sees the N bare pulses and not their
  // repeats.
  mpmlq_pack(target, params.sub[s], best, N);
  if (best.train_flag == 1) pitch_train(target, target, L);
}

void search_acelp(VectorPath path, const TableSet& tables, double target[subframe_length], double h[subframe_length],
                  FrameParams& params, int s, int& budget) {
  SubframeParams& sub = params.sub[s];
  // An offset of 1 means no change: with olp_lag 40, offset 0 gives 39 and offset 2 gives 41.
  const int L = params.olp_lag[s / 2] + sub.lag_offset - 1;
  double beta = 0.0;
  const int T = sharpening_lookup(tables, L, sub.gain_index, beta);
  sub.pulse_positions =
      acelp_code_subframe(path, target, h, T, target, sub.fcb_gain_index, sub.grid, sub.pulse_signs, beta, budget);
  sub.train_flag = 0;
}

}  // namespace

void fixed_codebook_search(VectorPath path, const TableSet& tables, double target[subframe_length],
                           double h[subframe_length], FrameParams& params, int s, int rate, int& acelp_budget) {
  if (rate == rate_53) {
    search_acelp(path, tables, target, h, params, s, acelp_budget);
  } else if (rate == rate_63) {
    search_mpmlq(path, target, h, params, s);
  }
}

}  // namespace g7231
