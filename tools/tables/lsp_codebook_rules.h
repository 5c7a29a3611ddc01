// Writing the three LSP band codebooks from their rows on the grid, shared by
// the table generator and the codebook training; their stated size, grid,
// range and listed rows are in codec/table_files/table_rules.h.
#pragma once

#include <string>
#include <vector>

#include "codec/table_files/table_rules.h"

namespace g7231::tools {

// Values of one codebook row on the 1/128 grid.
using LspGridRow = std::vector<long long>;

// The listed row's values on the 1/128 grid.
LspGridRow listed_grid_row(const LspBookRules& rules, int listed);

// rules: in; rows: in, 256 rows on the 1/128 grid. Returns the values written to
// 6 significant digits, row by row, after checking them against the book's
// stated and training rules (table_rules.h); a fault ends the process with its
// message.
std::vector<std::string> lsp_codebook_values(const LspBookRules& rules, const std::vector<LspGridRow>& rows);

}  // namespace g7231::tools
