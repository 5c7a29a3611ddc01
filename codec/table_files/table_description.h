// The one description of the nine designed tables (the three LSP band
// codebooks, the two pitch gain codebooks and their taming gains, the two
// ACELP sharpening tables): for each its name, data file, type and shape,
// place in a TableSet, grid, listed rows and properties, and the rules that
// only this project's training adds. The table set, the compiled-in set, the
// reader's declaration check, the loader, the importer, the generator, the
// training and the tests all take the tables from here.
//
// Two kinds of rule, kept apart:
// - Stated rules: the type and shape, the grid each value lies on, the listed
//   rows and the stated properties (ranges, attained ends, ascending taming
//   gains, the counts of the sharpening offsets). A table breaking one is not
//   a table of this codec: the loader (g7231_tables_load), the importer and
//   the header generator refuse it, and they check nothing else.
// - Training rules: what the project's own generator and training keep on top,
//   so that no row of a codebook is wasted: no two rows of an LSP band
//   codebook alike, no two rows of a pitch gain codebook with the same taps,
//   and a single largest sharpening gain. A file breaking only these (a
//   codebook with a repeated row, say) loads and imports; the generator and
//   the training refuse to write one.
#pragma once

#include <span>
#include <string_view>
#include <type_traits>

#include "codec/common/dimensions.h"
#include "codec/common/table_set.h"
#include "codec/tables/fixed_codebook_tables.h"
#include "codec/tables/lsp_tables.h"
#include "codec/tables/pitch_gain_tables.h"

namespace g7231 {

// A grid of integers / scale, written either to `digits` significant digits
// or to `digits` decimals.
struct Grid {
  long long scale;
  bool significant;
  int digits;
  const char* description;
};

inline constexpr long long lsp_book_grid = 128;      // LSP codebook values are integers / 128
inline constexpr long long pitch_tap_scale = 16384;  // taps are integers / 16384
inline constexpr long long taming_scale = 8192;      // taming gains are integers / 8192
inline constexpr int pitch_places = 6;               // taps, products, taming and sharpening gains: six decimals
inline constexpr long long no_sharpening = 60;       // sharpening offset that disables sharpening

inline constexpr Grid lsp_grid{lsp_book_grid, true, 6, "a multiple of 1/128 written to 6 significant digits"};
inline constexpr Grid tap_grid{pitch_tap_scale, false, pitch_places, "a multiple of 1/16384 written to six decimals"};
inline constexpr Grid taming_grid{taming_scale, false, pitch_places, "a multiple of 1/8192 written to six decimals"};
inline constexpr Grid sharpening_gain_grid{1000000, false, pitch_places, "a value written to six decimals"};

// Values of a listed row as written, from its first entry on.
struct ListedRow {
  int row;
  const char* values;
};

// LSP band codebook: values on lsp_grid within low..high (both attained), row 0
// zero, the listed rows.
struct LspBookRules {
  const char* name;
  int dimension;  // values per row
  long long low;  // range ends on the 1/128 grid
  long long high;
  std::span<const ListedRow> listed_rows;
};

// Pitch gain codebook: rows laid out as dimensions.h says, taps on tap_grid, the
// products those of the taps rounded half away from zero, the largest tap
// magnitude attained and never exceeded, row 0 zero, the listed rows.
struct PitchBookRules {
  const char* name;
  int rows;
  long long largest_tap;  // units of 1/16384
  std::span<const ListedRow> listed_rows;
};

// Taming gains: on taming_grid, never descending, the listed values.
struct TamingRules {
  const char* name;
  int rows;
  std::span<const ListedRow> listed;  // one value each
};

struct SharpeningRow {
  int row;
  long long offset;
  const char* gain;
};

struct OffsetCount {
  long long offset;
  int rows;
};

// Sharpening offsets in {-2..2, 60} with the counts below, 60 in exactly the
// disabled rows; gains of six decimals within 0.0..peak_gain, peak_gain in
// peak_row, 0.0 in the disabled and zero-gain rows; the listed rows.
struct SharpeningRules {
  const char* offset_name;
  const char* gain_name;
  int rows;
  std::span<const int> disabled_rows;          // offset no_sharpening and gain 0.0
  std::span<const OffsetCount> offset_counts;  // rows per offset -2..2
  std::span<const SharpeningRow> listed;
  std::span<const int> zero_gain_rows;  // gain 0.0, besides the disabled rows
  int peak_row;                         // holds the largest gain
  const char* peak_gain;
};

inline constexpr int pitch_book_count = 2;  // 0: the 85-row book, 1: the 170-row book

const LspBookRules& lsp_book_rules(int band);
const PitchBookRules& pitch_book_rules(int book);
const TamingRules& taming_rules(int book);
const SharpeningRules& sharpening_rules();

enum class TableKind { lsp_book, pitch_book, taming, sharpening_offset, sharpening_gain };

// Row r of a designed table in a TableSet, or in the compiled-in tables.
using DoubleRow = double* (*)(TableSet& set, int r);
using IntRow = int* (*)(TableSet& set, int r);
using CompiledDoubleRow = const double* (*)(int r);
using CompiledIntRow = const int* (*)(int r);

struct DesignedTable {
  const char* name;
  const char* data_file;  // the file of codec/tables/data/ that holds it
  TableKind kind;
  int book;     // LSP band 0..2, or pitch book 0..1 of a pitch book or taming table
  bool is_int;  // int values, else double
  int rows;
  int cols;              // 0 for one dimension
  DoubleRow double_row;  // its place in a set; null for the int table
  IntRow int_row;        // null for double tables
  CompiledDoubleRow compiled_double_row;
  CompiledIntRow compiled_int_row;
  bool distinct_rows;  // training rule: no two rows alike (pitch books: no two with the same taps)
  bool single_peak;    // training rule: one row alone holds the largest value
};

namespace table_places {

template <auto Member>
constexpr auto* set_row(TableSet& set, int r) {
  if constexpr (std::rank_v<std::remove_reference_t<decltype(set.*Member)>> == 2)
    return &(set.*Member)[r][0];
  else
    return &(set.*Member)[r];
}

template <const auto& Table>
constexpr const auto* compiled_row(int r) {
  if constexpr (std::rank_v<std::remove_reference_t<decltype(Table)>> == 2)
    return &Table[r][0];
  else
    return &Table[r];
}

// The shape is the set's; the compiled-in table must have the same.
template <auto Member>
using SetArray = std::remove_reference_t<decltype(std::declval<TableSet&>().*Member)>;

// The description of the table at Member in a set and Table in the compiled-in
// tables: int or double, shape and row places all from their type.
template <auto Member, const auto& Table>
constexpr DesignedTable designed(const char* name, const char* file, TableKind kind, int book = 0,
                                 bool distinct = false, bool single_peak = false) {
  using Array = SetArray<Member>;
  static_assert(std::is_same_v<const Array, std::remove_reference_t<decltype(Table)>>);
  constexpr bool is_int = std::is_same_v<std::remove_all_extents_t<Array>, int>;
  DesignedTable table{name,
                      file,
                      kind,
                      book,
                      is_int,
                      static_cast<int>(std::extent_v<Array, 0>),
                      static_cast<int>(std::extent_v<Array, 1>),
                      nullptr,
                      nullptr,
                      nullptr,
                      nullptr,
                      distinct,
                      single_peak};
  if constexpr (is_int) {
    table.int_row = set_row<Member>;
    table.compiled_int_row = compiled_row<Table>;
  } else {
    table.double_row = set_row<Member>;
    table.compiled_double_row = compiled_row<Table>;
  }
  return table;
}

}  // namespace table_places

inline constexpr DesignedTable designed_tables[] = {
    table_places::designed<&TableSet::lsp_cb_band0, lsp_cb_band0>("lsp_cb_band0", "lsp_tables.tbl", TableKind::lsp_book,
                                                                  0, true, false),
    table_places::designed<&TableSet::lsp_cb_band1, lsp_cb_band1>("lsp_cb_band1", "lsp_tables.tbl", TableKind::lsp_book,
                                                                  1, true, false),
    table_places::designed<&TableSet::lsp_cb_band2, lsp_cb_band2>("lsp_cb_band2", "lsp_tables.tbl", TableKind::lsp_book,
                                                                  2, true, false),
    table_places::designed<&TableSet::pitch_gain_cb85, pitch_gain_cb85>("pitch_gain_cb85", "pitch_gain_tables.tbl",
                                                                        TableKind::pitch_book, 0, true, false),
    table_places::designed<&TableSet::pitch_gain_cb170, pitch_gain_cb170>("pitch_gain_cb170", "pitch_gain_tables.tbl",
                                                                          TableKind::pitch_book, 1, true, false),
    table_places::designed<&TableSet::taming_gain85, taming_gain85>("taming_gain85", "pitch_gain_tables.tbl",
                                                                    TableKind::taming, 0, false, false),
    table_places::designed<&TableSet::taming_gain170, taming_gain170>("taming_gain170", "pitch_gain_tables.tbl",
                                                                      TableKind::taming, 1, false, false),
    table_places::designed<&TableSet::sharpening_lag_offset, sharpening_lag_offset>(
        "sharpening_lag_offset", "fixed_codebook_tables.tbl", TableKind::sharpening_offset),
    table_places::designed<&TableSet::sharpening_gain, sharpening_gain>("sharpening_gain", "fixed_codebook_tables.tbl",
                                                                        TableKind::sharpening_gain, 0, false, true),
};

// The designed table called name; nullptr for any other name.
const DesignedTable* designed_table(std::string_view name);

}  // namespace g7231
