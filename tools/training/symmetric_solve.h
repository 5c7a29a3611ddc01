// Small symmetric positive definite systems, as the codebook training forms
// them for the best row of a cell: solved by their Cholesky factor.
#pragma once

namespace g7231::tools {

inline constexpr int max_system_size = 5;

// a: in, n x n symmetric (n <= max_system_size; the lower triangle is read);
// b: in, n values; load: in, added to the diagonal; min_pivot: in; x: out, n
// values. Solves (a + load I) x = b and returns true, or returns false, x left
// as it was, when a pivot of the factorisation is not above min_pivot.
bool solve_symmetric(const double a[max_system_size][max_system_size], const double b[], int n, double load,
                     double min_pivot, double x[]);

}  // namespace g7231::tools
