#include "tools/tables/lsp_codebook_rules.h"

#include "tools/tables/data_files.h"

namespace g7231::tools {
namespace {

void require(bool condition, const LspBookRules& rules, const std::string& message) {
  if (!condition) table_failure(std::string(rules.name) + ": " + message);
}

}  // namespace

LspGridRow listed_grid_row(const LspBookRules& rules, int listed) {
  LspGridRow row;
  for (const std::string& token : words_of(rules.listed_rows[static_cast<std::size_t>(listed)].values)) {
    row.push_back(grid_integer(token, lsp_grid, std::string(rules.name) + " listed row"));
  }
  require(static_cast<int>(row.size()) == rules.dimension, rules, "listed row has the wrong size");
  return row;
}

std::vector<std::string> lsp_codebook_values(const LspBookRules& rules, const std::vector<LspGridRow>& rows) {
  require(static_cast<int>(rows.size()) == lsp_band_rows, rules, "wrong number of rows");
  TextTable table{rules.name, "double", lsp_band_rows, rules.dimension, {}, {}};
  for (const LspGridRow& row : rows) {
    require(static_cast<int>(row.size()) == rules.dimension, rules, "wrong row size");
    for (long long v : row) table.values.push_back(significant_text(v, lsp_book_grid, lsp_grid.digits));
  }
  // The checks need the assembled table, and just the first problem found is reported.
  const std::vector<std::string> problems = written_table_problems(table);
  if (!problems.empty()) table_failure(problems.front());
  return table.values;
}

}  // namespace g7231::tools
