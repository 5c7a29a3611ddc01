/*
 * Parses listed LSP rows onto the 1/128 grid and turns a complete codebook into text once it obeys
 * the band's fixed properties. Shape is checked before content, since the later steps index rows
 * by the sizes established first. Listed rows are compared last, on the finished text, so they
 * must match in spelling and not just in value.
 */
#include "tools/training/lsp_codebook_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tools/training/table_text.h"

namespace g7231::training {
namespace {

constexpr int significant_digits = 6;

void require(bool condition, const LspBookRules& rules, const std::string& message) {
  if (!condition) table_failure(std::string(rules.name) + ": " + message);
}

}  // namespace

LspGridRow listed_grid_row(const LspBookRules& rules, int listed) {
  LspGridRow row;
  // listed is a position in listed_rows, not the codebook row number, which is the pair's first
  // member.
  for (const std::string& token : words_of(rules.listed_rows[static_cast<std::size_t>(listed)].second)) {
    row.push_back(std::llround(std::strtod(token.c_str(), nullptr) * lsp_book_grid));
  }
  require(static_cast<int>(row.size()) == rules.dimension, rules, "listed row has the wrong size");
  return row;
}

std::vector<std::string> lsp_codebook_values(const LspBookRules& rules, const std::vector<LspGridRow>& rows) {
  require(static_cast<int>(rows.size()) == lsp_book_rows, rules, "wrong number of rows");
  for (const LspGridRow& row : rows) require(static_cast<int>(row.size()) == rules.dimension, rules, "wrong row size");
  require(rows[0] == LspGridRow(static_cast<std::size_t>(rules.dimension), 0), rules, "row 0 is not zero");
  bool low_seen = false;
  bool high_seen = false;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (long long v : rows[r]) {
      require(v >= rules.low && v <= rules.high, rules, "row " + std::to_string(r) + ": value out of range");
      low_seen = low_seen || v == rules.low;
      high_seen = high_seen || v == rules.high;
    }
  }
  // A book that stays within the range but never touches low or high is rejected too.
  require(low_seen && high_seen, rules, "range ends not attained");
  // Sorting a copy brings equal rows together for adjacent_find, while rows keeps its index order
  // for the output.
  std::vector<LspGridRow> sorted = rows;
  std::sort(sorted.begin(), sorted.end());
  require(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end(), rules, "duplicate rows");

  std::vector<std::string> values;
  for (const LspGridRow& row : rows)
    for (long long v : row) values.push_back(significant_text(v, lsp_book_grid, significant_digits));
  for (const auto& [index, text] : rules.listed_rows) {
    const std::vector<std::string> expected = words_of(text);
    for (int k = 0; k < rules.dimension; ++k) {
      // Values lie flat, row after row: with dimension 3, value 1 of row 2 is at 2 * 3 + 1 = 7.
      require(values[static_cast<std::size_t>(index * rules.dimension + k)] == expected[static_cast<std::size_t>(k)],
              rules, "listed row " + std::to_string(index) + " does not reproduce");
    }
  }
  return values;
}

}  // namespace g7231::training
