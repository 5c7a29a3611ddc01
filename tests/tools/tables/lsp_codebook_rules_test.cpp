/*
 * Holds the committed LSP codebooks to their stated rules. Untouched books must pass
 * lsp_codebook_values and give back exactly the values in the table file. A band with one rule
 * broken must end the process with exit code 1 and a message that names the table. Each broken
 * case starts from its own reading of the file, so no change carries over to the next.
 */
#include "tools/tables/lsp_codebook_rules.h"

#include <gtest/gtest.h>

#include "tools/training/lsp_training.h"

namespace g7231::tools {
namespace {

std::vector<LspGridRow> committed_band(int band) {
  const TableFile file = read_data_file(std::string(G7231_SOURCE_DIR) + "/codec/tables/data/lsp_tables.tbl");
  return read_lsp_codebooks(file).band[band];
}

TEST(LspCodebookRules, CommittedBooksPassAndReproduceTheirText) {
  TableFile file = read_data_file(std::string(G7231_SOURCE_DIR) + "/codec/tables/data/lsp_tables.tbl");
  const LspCodebooks books = read_lsp_codebooks(file);
  for (int b = 0; b < lsp_band_count; ++b)
    EXPECT_EQ(lsp_codebook_values(lsp_book_rules(b), books.band[b]), find_table(file, lsp_book_rules(b).name).values);
}

TEST(LspCodebookRulesDeathTest, BrokenBooksAreRefusedByName) {
  struct Case {
    const char* fault;
    int band;
    void (*change)(std::vector<LspGridRow>&);
    const char* message;
  };
  const Case cases[] = {
      {"row 0", 0, [](std::vector<LspGridRow>& rows) { rows[0][1] = 1; },
       "lsp_cb_band0 row 0 entry 1: .*, row 0 is zero"},
      {"listed row", 2, [](std::vector<LspGridRow>& rows) { rows[255][3] += 1; },
       "lsp_cb_band2 row 255 entry 3: .*, listed as"},
      {"range", 1, [](std::vector<LspGridRow>& rows) { rows[7][0] = 5335; },
       "lsp_cb_band1 row 7 entry 0: .* outside the range"},
      {"duplicate", 1, [](std::vector<LspGridRow>& rows) { rows[9] = rows[8]; },
       "lsp_cb_band1 row 9 entry 0: repeats row 8"},
      {"range end", 0,
       [](std::vector<LspGridRow>& rows) {
         // Each 6012 has to go, since a single one left would still reach the upper end of the
         // range.
         for (LspGridRow& row : rows)
           for (long long& v : row)
             if (v == 6012) v = 6011;
       },
       "lsp_cb_band0: no value reaches the range's upper end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    std::vector<LspGridRow> rows = committed_band(c.band);
    c.change(rows);
    // The call exits, so it runs in a child process; c.message is a regular expression searched
    // for in that child's error output.
    EXPECT_EXIT(lsp_codebook_values(lsp_book_rules(c.band), rows), ::testing::ExitedWithCode(1), c.message);
  }
}

}  // namespace
}  // namespace g7231::tools
