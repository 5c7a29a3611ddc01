#include "codec/common/levinson_durbin.h"

#include <cmath>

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
    // The prediction sum runs over the coefficients in ascending order, against the
    // autocorrelation in reverse, R[i], R[i-1], ..., R[1].
    double prediction = 0.0;
    for (int j = 0; j < i; ++j) prediction += lpc[j] * r[i - 1 - j];
    const double acc = r[i] - prediction;

    if (!(std::fabs(acc) < error)) {
      *k2_out = stopped_k2;
      return error;
    }

    const double k = acc / error;
    lpc[i] = k;
    error = error - k * acc;
    if (i == 1) *k2_out = -k;

    // lpc[j] -= k * old lpc[i-1-j]: the two ends of each pair use each other's old value.
    for (int j = 0, m = i - 1; j <= m; ++j, --m) {
      const double low = lpc[j];
      const double high = lpc[m];
      lpc[j] = low - k * high;
      lpc[m] = high - k * low;
    }
  }
  return error;
}

}  // namespace g7231
