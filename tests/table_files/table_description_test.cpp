// The description of the nine designed tables: their places fill a table set,
// each value in one place, and the compiled-in set holds the data files' tables.
#include "codec/table_files/table_description.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace g7231 {
namespace {

TEST(TableDescription, PlacesCoverTheTablesOfASetOnce) {
  auto set = std::make_unique<TableSet>();
  const auto* base = reinterpret_cast<const unsigned char*>(set.get());
  // The pitch tables come first, the LSP books last.
  const auto tables_end =
      static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(&set->lsp_cb_band2 + 1) - base);
  std::vector<int> uses(tables_end, 0);
  for (const DesignedTable& table : designed_tables) {
    SCOPED_TRACE(table.name);
    EXPECT_NE(table.is_int, table.double_row != nullptr);
    const std::size_t width = static_cast<std::size_t>(table.cols > 0 ? table.cols : 1);
    const std::size_t size = table.is_int ? sizeof(int) : sizeof(double);
    for (int r = 0; r < table.rows; ++r) {
      const auto* row = table.is_int ? reinterpret_cast<const unsigned char*>(table.int_row(*set, r))
                                     : reinterpret_cast<const unsigned char*>(table.double_row(*set, r));
      const std::size_t first = static_cast<std::size_t>(row - base);
      ASSERT_LE(first + width * size, tables_end);
      for (std::size_t b = first; b < first + width * size; ++b) ++uses[b];
    }
    EXPECT_EQ(designed_table(table.name), &table);
  }
  for (std::size_t b = 0; b < tables_end; ++b) ASSERT_EQ(uses[b], 1) << "byte " << b;
  EXPECT_EQ(designed_table("cos_table"), nullptr);
}

}  // namespace
}  // namespace g7231
