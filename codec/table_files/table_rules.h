// The stated rows and properties of the nine partly known tables (the three
// LSP band codebooks, the two pitch gain codebooks and their taming gains, the
// two ACELP sharpening tables), the check of a table against them, and the
// exact decimal text of grid values that the check compares with. Used by the
// table tools and by loading tables at run time; nothing here prints or ends
// the process.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "codec/common/table_set.h"
#include "codec/table_files/table_text.h"

namespace g7231 {

// ---------------------------------------------------------------------------
// Exact decimal text of rational values

using i128 = __int128;

std::string integer_text(i128 value);
i128 power(i128 base, int exponent);

// num/den * 10^places rounded to the nearest integer, exact halves away from
// zero; den must be positive.
i128 round_scaled(i128 num, i128 den, int places);

// The decimal text of scaled * 10^-places, trailing zeros dropped, at least one decimal kept.
std::string scaled_text(i128 scaled, int places);

// num/den written to `places` decimals.
std::string fixed_text(i128 num, i128 den, int places);

// num/den written to `digits` significant digits; empty when |num/den| is
// 10^digits or more, which that many digits cannot write without an exponent.
std::string significant_text(i128 num, i128 den, int digits);

inline constexpr int pitch_taps = 5;
inline constexpr long long pitch_tap_scale = 16384;  // taps are integers / 16384
inline constexpr int pitch_places = 6;

// taps: in, five taps in units of 1/16384. The 20 values of a pitch gain
// codebook row written to six decimals: the taps, -gi^2 for i = 0..4, then -gi*gj
// for (0,1) (0,2) (1,2) (0,3) (1,3) (2,3) (0,4) (1,4) (2,4) (3,4), the products
// formed exactly and rounded half away from zero.
std::vector<std::string> pitch_gain_row_text(const long long taps[pitch_taps]);

// ---------------------------------------------------------------------------
// Stated rows and properties

inline constexpr int lsp_book_rows = lsp_band_rows;
inline constexpr int lsp_book_grid = 128;  // values are integers / 128

struct LspBookRules {
  const char* name;                                       // table name
  int dimension;                                          // values per row
  long long low;                                          // range ends on the 1/128 grid, both attained
  long long high;
  std::span<const std::pair<int, const char*>> listed_rows;  // row number, values as written; besides row 0, zero
};

inline constexpr int pitch_book_count = 2;         // 0: pitch_gain_cb85, 1: pitch_gain_cb170
inline constexpr long long taming_scale = 8192;    // taming gains are integers / 8192
inline constexpr long long no_sharpening = 60;     // sharpening offset that disables sharpening

// Values of a listed row as written, from its first entry on.
struct ListedRow {
  int row;
  const char* values;
};

struct PitchBookRules {
  const char* name;
  int rows;
  long long largest_tap;              // largest tap magnitude, units of 1/16384; attained
  std::span<const ListedRow> listed_rows;  // besides row 0, which is zero
};

// Taming gains: integers / 8192 to six decimals, never descending, with listed values.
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

struct SharpeningRules {
  const char* offset_name;
  const char* gain_name;
  int rows;
  std::span<const int> disabled_rows;          // offset no_sharpening and gain 0.0, exactly these rows
  std::span<const OffsetCount> offset_counts;  // rows per offset -2..2
  std::span<const SharpeningRow> listed;
  std::span<const int> zero_gain_rows;         // gain 0.0, besides the disabled rows
  int peak_row;                            // holds the largest gain
  const char* peak_gain;
};

// The rules of LSP band 0, 1 and 2.
const LspBookRules& lsp_book_rules(int band);
const PitchBookRules& pitch_book_rules(int book);
const TamingRules& taming_rules(int book);
const SharpeningRules& sharpening_rules();

// The nine tables with the data file (codec/tables/data/) that holds each.
struct PartialTable {
  const char* name;
  const char* data_file;
};
std::span<const PartialTable> partial_tables();

// ---------------------------------------------------------------------------
// Checks

// table: in, one of the nine tables with its values as written. Returns one
// message per departure from its stated type and shape, grid, listed rows and
// properties, each naming the table and, where one value is at fault, its row
// (and entry, for two-dimensional tables); empty when the table conforms. A
// wrong shape or an unknown name is reported alone.
std::vector<std::string> partial_table_problems(const TextTable& table);

// declared: in, a table as declared. The fault of a declaration outside the
// nine tables or with another type or shape than its table's; empty otherwise.
// The loader and the importer read with this check, so that no more values are
// kept than the nine tables hold.
std::string partial_declaration_fault(const TextTable& declared);

// file: in, a parsed table file. The faults of a file that is to hold only
// some of the nine tables: every record and every other table, and the
// partial_table_problems of each table, as "path:line: message" with the line
// of the value at fault (or of the declaration); empty when the file conforms.
std::vector<std::string> partial_table_file_problems(const TableFile& file);

// table: in, a table for which partial_table_problems is empty. The same table
// with every grid value written as the generator writes it (so "0.1250" becomes
// "0.125"), every pitch gain product rewritten from its taps and every int in
// its shortest form.
TextTable canonical_partial_table(const TextTable& table);

}  // namespace g7231
