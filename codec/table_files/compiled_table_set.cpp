/*
 * Builds one TableSet at compile time by copying the compiled-in rows of each designed table into
 * it and then running derive_table_layouts on the filled set, and hands out that single constant
 * by reference.
 */
#include "codec/table_files/compiled_table_set.h"

#include "codec/table_files/table_description.h"

namespace g7231 {

namespace {

template <typename Number>
constexpr void copy_rows(Number* (*to)(TableSet&, int), const Number* (*from)(int), const DesignedTable& table,
                         TableSet& set) {
  // A one-dimensional table has cols 0 and is copied as rows of one value each.
  const int width = table.cols > 0 ? table.cols : 1;
  for (int r = 0; r < table.rows; ++r) {
    Number* row = to(set, r);
    const Number* compiled = from(r);
    for (int i = 0; i < width; ++i) row[i] = compiled[i];
  }
}

constexpr TableSet make_compiled_table_set() {
  TableSet set{};
  for (const DesignedTable& table : designed_tables) {
    if (table.is_int)
      copy_rows(table.int_row, table.compiled_int_row, table, set);
    else
      copy_rows(table.double_row, table.compiled_double_row, table, set);
  }
  derive_table_layouts(set);
  return set;
}

constexpr TableSet compiled_tables = make_compiled_table_set();

}  // namespace

const TableSet& compiled_table_set() { return compiled_tables; }

}  // namespace g7231
