#include "codec/common/levinson_durbin.h"

#include <cmath>

#include "codec/common/basic_ops.h"

namespace g7231 {

namespace {

// Signalled through k2_out when the recursion cannot go on (an ill-conditioned or
// all-zero autocorrelation); it also marks the subframe as tone-like.
constexpr double stopped_k2 = 0.99;

}  // namespace

double levinson_durbin(double lpc[lpc_order], const double r[lpc_order], double r0, double* k2_out) {
  for (int i = 0; i < lpc_order; ++i) lpc[i] = 0.0;
  double error = r0;

  for (int i = 0; i < lpc_order; ++i) {
    // Autocorrelation in reverse, R[i], R[i-1], ..., R[1], so that the prediction sum
    // runs over the coefficients in ascending order.
    double reversed[lpc_order];
    for (int j = 0; j < i; ++j) reversed[j] = r[i - 1 - j];
    const double acc = r[i] - dot_product(lpc, reversed, i);

    if (!(std::fabs(acc) < error)) {
      *k2_out = stopped_k2;
      return error;
    }

    const double k = acc / error;
    lpc[i] = k;
    error = error - k * acc;
    if (i == 1) *k2_out = -k;

    double previous[lpc_order];
    for (int j = 0; j < i; ++j) previous[j] = lpc[j];
    for (int j = 0; j < i; ++j) lpc[j] = lpc[j] - k * previous[i - 1 - j];
  }
  return error;
}

}  // namespace g7231
