// The stated rows and properties of the nine partly known tables (the three
// LSP band codebooks, the two pitch gain codebooks and their taming gains, the
// two ACELP sharpening tables), and the check of a table against them. Shared
// by the table generator, the training and the table import.
#pragma once

#include <string>
#include <vector>

#include "tools/training/table_text.h"

namespace g7231::training {

inline constexpr int pitch_book_count = 2;         // 0: pitch_gain_cb85, 1: pitch_gain_cb170
inline constexpr long long taming_scale = 8192;    // taming gains are integers / 8192
inline constexpr long long no_sharpening = 60;     // sharpening offset that disables sharpening

// Values of a listed row as written, from its first entry on.
struct ListedRow {
  int row;
  std::string values;
};

struct PitchBookRules {
  const char* name;
  int rows;
  long long largest_tap;              // largest tap magnitude, units of 1/16384; attained
  std::vector<ListedRow> listed_rows; // besides row 0, which is zero
};

// Taming gains: integers / 8192 to six decimals, never descending, with listed values.
struct TamingRules {
  const char* name;
  int rows;
  std::vector<ListedRow> listed;      // one value each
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

struct SharpeningRules {
  const char* offset_name;
  const char* gain_name;
  int rows;
  std::vector<int> disabled_rows;          // offset no_sharpening and gain 0.0, exactly these rows
  std::vector<OffsetCount> offset_counts;  // rows per offset -2..2
  std::vector<SharpeningRow> listed;
  std::vector<int> zero_gain_rows;         // gain 0.0, besides the disabled rows
  int peak_row;                            // holds the largest gain
  const char* peak_gain;
};

const PitchBookRules& pitch_book_rules(int book);
const TamingRules& taming_rules(int book);
const SharpeningRules& sharpening_rules();

// The nine tables with the data file (codec/tables/data/) that holds each.
struct PartialTable {
  const char* name;
  const char* data_file;
};
const std::vector<PartialTable>& partial_tables();

// table: in, one of the nine tables with its values as written. Returns one
// message per departure from its stated type and shape, grid, listed rows and
// properties, each naming the table and, where one value is at fault, its row
// (and entry, for two-dimensional tables); empty when the table conforms. A
// wrong shape or an unknown name is reported alone.
std::vector<std::string> partial_table_problems(const Table& table);

// table: in, a table for which partial_table_problems is empty. The same table
// with every grid value written as the generator writes it (so "0.1250" becomes
// "0.125"), every pitch gain product rewritten from its taps and every int in
// its shortest form.
Table canonical_partial_table(const Table& table);

}  // namespace g7231::training
