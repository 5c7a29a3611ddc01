/*
 * Factorises the loaded matrix row by row into a lower triangle, then runs forward and back
 * substitution through it. Local arrays hold every intermediate, so x is first written once the
 * solution is complete.
 */
#include "tools/training/symmetric_solve.h"

#include <cmath>

namespace g7231::tools {

bool solve_symmetric(const double a[max_system_size][max_system_size], const double b[], int n, double load,
                     double min_pivot, double x[]) {
  // Cholesky factor L of a + load I, then L y = b and L' x = y.
  double l[max_system_size][max_system_size] = {};
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j <= i; ++j) {
      double v = a[i][j] + (i == j ? load : 0.0);
      for (int k = 0; k < j; ++k) v -= l[i][k] * l[j][k];
      if (i == j) {
        // The negated comparison also rejects a NaN pivot, which v <= min_pivot would let through
        // to the square root and the divisions.
        if (!(v > min_pivot)) return false;
        l[i][i] = std::sqrt(v);
      } else {
        l[i][j] = v / l[j][j];
      }
    }
  }
  double y[max_system_size];
  for (int i = 0; i < n; ++i) {
    double v = b[i];
    for (int k = 0; k < i; ++k) v -= l[i][k] * y[k];
    y[i] = v / l[i][i];
  }
  double solution[max_system_size];
  for (int i = n - 1; i >= 0; --i) {
    double v = y[i];
    for (int k = i + 1; k < n; ++k) v -= l[k][i] * solution[k];
    solution[i] = v / l[i][i];
  }
  for (int i = 0; i < n; ++i) x[i] = solution[i];
  return true;
}

}  // namespace g7231::tools
