// The fixed properties of the three LSP band codebooks, shared by the table
// generator and the codebook training: size, grid, value range, listed rows.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace g7231::training {

inline constexpr int lsp_book_rows = 256;
inline constexpr int lsp_book_grid = 128;  // values are integers / 128
inline constexpr int lsp_band_count = 3;

struct LspBookRules {
  const char* name;                                       // table name
  int dimension;                                          // values per row
  long long low;                                          // range ends on the 1/128 grid
  long long high;
  std::vector<std::pair<int, std::string>> listed_rows;   // row number, values as written
};

// The rules of band 0, 1 and 2.
const LspBookRules& lsp_book_rules(int band);

// Values of one codebook row on the 1/128 grid.
using LspGridRow = std::vector<long long>;

// The listed row's values on the 1/128 grid.
LspGridRow listed_grid_row(const LspBookRules& rules, int listed);

// rules: in; rows: in, 256 rows on the 1/128 grid. Checks row 0 zero, the listed
// rows, the range with both ends attained and distinct rows (ending the process
// with a message naming the table otherwise), and returns the values written to
// 6 significant digits, row by row.
std::vector<std::string> lsp_codebook_values(const LspBookRules& rules, const std::vector<LspGridRow>& rows);

}  // namespace g7231::training
