#include "codec/table_files/table_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "codec/common/dimensions.h"

namespace g7231 {

namespace {

constexpr std::pair<int, const char*> lsp_band0_listed[] = {{1, "-2.10938 -10.7188 -8.0625"}};
constexpr std::pair<int, const char*> lsp_band1_listed[] = {{1, "-16.5156 -10.1719 0.59375"}};
constexpr std::pair<int, const char*> lsp_band2_listed[] = {{1, "4.69531 4.0 -4.23438 2.60938"},
                                                            {255, "22.8359 27.4766 20.0547 10.2969"}};

constexpr LspBookRules lsp_books[lsp_band_count] = {
    {"lsp_cb_band0", lsp_band_width[0], -3999, 6012, lsp_band0_listed},
    {"lsp_cb_band1", lsp_band_width[1], -4764, 5334, lsp_band1_listed},
    {"lsp_cb_band2", lsp_band_width[2], -4734, 3664, lsp_band2_listed},
};

constexpr ListedRow pitch_cb85_listed[] = {
    {1, "0.048828 0.091309 0.010193 -0.015625 -0.02063 -0.002384 -0.008337 -0.000104 -0.000244 -0.000426 "
        "-0.004458 -0.000498 -0.000931 0.000763 0.001427 0.000159 0.001007 0.001884 0.00021 -0.000322"},
    {2, "-0.028198 -0.04187 0.03009 0.157166 0.018982 -0.000795 -0.001753 -0.000905 -0.024701 -0.00036"},
    {84, "0.358948 0.560059 0.495544 0.240112 0.204773 -0.128843 -0.313666 -0.245564 -0.057654 -0.041932"},
};
constexpr ListedRow pitch_cb170_listed[] = {
    {1, "0.047363 0.012939 0.04364 0.040894 0.049377 -0.002243 -0.000167 -0.001904 -0.001672 -0.002438"},
    {169, "0.323303 0.511108 0.541504 0.469604 0.399048 -0.104525 -0.261232 -0.293226 -0.220528 -0.159239"},
};

constexpr PitchBookRules pitch_books[pitch_book_count] = {
    {"pitch_gain_cb85", pitch_cb85_rows, 17498, pitch_cb85_listed},
    {"pitch_gain_cb170", pitch_cb170_rows, 18914, pitch_cb170_listed},
};

constexpr ListedRow taming85_listed[] = {{0, "0.125"}, {1, "0.159668"}, {42, "0.956909"}, {84, "1.862183"}};
constexpr ListedRow taming170_listed[] = {{0, "0.125"}, {1, "0.194214"}, {85, "0.969971"}, {169, "2.247192"}};

constexpr TamingRules taming_tables[pitch_book_count] = {
    {"taming_gain85", pitch_cb85_rows, taming85_listed},
    {"taming_gain170", pitch_cb170_rows, taming170_listed},
};

constexpr int sharpening_disabled_rows[] = {0,   2,   32,  46,  63,  71,  89,  112, 122, 124, 127,
                                            132, 135, 144, 150, 152, 155, 156, 160, 161, 164, 166};
constexpr OffsetCount sharpening_offset_counts[] = {{-2, 8}, {-1, 30}, {0, 62}, {1, 39}, {2, 9}};
constexpr SharpeningRow sharpening_listed[] = {
    {1, 0, "0.075958"},   {3, 0, "0.15921"},    {4, 1, "0.188324"},    {8, -1, "0.269867"},
    {12, 2, "0.354187"},  {13, -2, "0.368408"}, {140, -1, "0.858978"}, {169, 0, "0.549255"},
};
constexpr int sharpening_zero_gain_rows[] = {25, 31, 38, 44, 49, 74, 84, 106, 151};

constexpr SharpeningRules sharpening = {
    "sharpening_lag_offset",
    "sharpening_gain",
    pitch_cb170_rows,
    sharpening_disabled_rows,
    sharpening_offset_counts,
    sharpening_listed,
    sharpening_zero_gain_rows,
    97,
    "0.986389",
};

constexpr PartialTable nine_tables[] = {
    {"lsp_cb_band0", "lsp_tables.tbl"},          {"lsp_cb_band1", "lsp_tables.tbl"},
    {"lsp_cb_band2", "lsp_tables.tbl"},          {"pitch_gain_cb85", "pitch_gain_tables.tbl"},
    {"pitch_gain_cb170", "pitch_gain_tables.tbl"}, {"taming_gain85", "pitch_gain_tables.tbl"},
    {"taming_gain170", "pitch_gain_tables.tbl"}, {"sharpening_lag_offset", "fixed_codebook_tables.tbl"},
    {"sharpening_gain", "fixed_codebook_tables.tbl"},
};

constexpr int lsp_digits = 6;
constexpr int grid_places = 6;

// A grid of integers / scale, written either to `digits` significant digits
// or to `digits` decimals.
struct Grid {
  long long scale;
  bool significant;
  int digits;
  const char* description;
};

constexpr Grid lsp_grid{lsp_book_grid, true, lsp_digits, "a multiple of 1/128 written to 6 significant digits"};
constexpr Grid tap_grid{pitch_tap_scale, false, grid_places, "a multiple of 1/16384 written to six decimals"};
constexpr Grid taming_grid{taming_scale, false, grid_places, "a multiple of 1/8192 written to six decimals"};

std::string grid_text(long long n, const Grid& grid) {
  return grid.significant ? significant_text(n, grid.scale, grid.digits) : fixed_text(n, grid.scale, grid.digits);
}

// value: in; n: out. True when value is a grid value as written; n is its integer.
bool on_grid(double value, const Grid& grid, long long& n) {
  constexpr double largest_grid_value = 1e9;  // far beyond every table's range
  if (!(std::fabs(value) < largest_grid_value)) return false;
  n = std::llround(value * static_cast<double>(grid.scale));
  double written = 0.0;
  return double_token_value(grid_text(n, grid), written) && written == value;
}

// The number a listed value (an int or a double token) stands for.
double listed_number(const std::string& token) {
  double value = 0.0;
  long long n = 0;
  if (double_token_value(token, value)) return value;
  int_token_value(token, n);
  return static_cast<double>(n);
}

// A departure of a table from its rules: the value at fault (or npos for the
// table as a whole) and the message naming the table and that value's position.
struct Fault {
  std::size_t index;
  std::string message;
};

constexpr std::size_t whole_table = static_cast<std::size_t>(-1);

// Collects the faults of one table.
struct Problems {
  const TextTable& table;
  std::vector<Fault> faults;

  void add(const std::string& message) { faults.push_back(Fault{whole_table, table.name + ": " + message}); }
  void add_at(std::size_t index, const std::string& message) {
    faults.push_back(Fault{index, table.name + " " + value_position(index, table.cols) + ": " + message});
  }
  const std::string& token(std::size_t index) const { return table.values[index]; }
};

// The values of a double table, with NaN for tokens that are not numbers (reported).
std::vector<double> double_values(Problems& p) {
  std::vector<double> values(p.table.values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!double_token_value(p.token(i), values[i])) {
      p.add_at(i, "'" + p.token(i) + "' is not a number");
      values[i] = std::nan("");
    }
  }
  return values;
}

// Grid integers of the given values (reported where off the grid); valid tells which were.
std::vector<long long> grid_values(Problems& p, const std::vector<double>& values, const Grid& grid,
                                   std::vector<bool>& valid) {
  std::vector<long long> n(values.size(), 0);
  valid.assign(values.size(), false);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (std::isnan(values[i])) continue;
    valid[i] = on_grid(values[i], grid, n[i]);
    if (!valid[i]) p.add_at(i, p.token(i) + " is not " + grid.description);
  }
  return n;
}

// Reports every entry of the listed row that differs from its listed value.
void check_listed(Problems& p, const std::vector<double>& values, int row, const std::string& listed) {
  const std::size_t width = p.table.cols == 0 ? 1 : static_cast<std::size_t>(p.table.cols);
  const std::vector<std::string> expected = words_of(listed);
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const std::size_t i = static_cast<std::size_t>(row) * width + k;
    if (!std::isnan(values[i]) && values[i] != listed_number(expected[k]))
      p.add_at(i, p.token(i) + ", listed as " + expected[k]);
  }
}

void check_zero_row(Problems& p, const std::vector<double>& values, std::size_t first, std::size_t width,
                    const std::string& why) {
  for (std::size_t i = first; i < first + width; ++i)
    if (!std::isnan(values[i]) && values[i] != 0.0) p.add_at(i, p.token(i) + ", " + why);
}

void check_lsp_book(Problems& p, const LspBookRules& rules) {
  const std::vector<double> values = double_values(p);
  std::vector<bool> valid;
  const std::vector<long long> n = grid_values(p, values, lsp_grid, valid);
  const std::string range = grid_text(rules.low, lsp_grid) + ".." + grid_text(rules.high, lsp_grid);
  bool low_seen = false;
  bool high_seen = false;
  for (std::size_t i = 0; i < n.size(); ++i) {
    if (!valid[i]) continue;
    if (n[i] < rules.low || n[i] > rules.high) p.add_at(i, p.token(i) + " outside the range " + range);
    low_seen = low_seen || n[i] == rules.low;
    high_seen = high_seen || n[i] == rules.high;
  }
  if (!low_seen) p.add("no value reaches the range's lower end " + grid_text(rules.low, lsp_grid));
  if (!high_seen) p.add("no value reaches the range's upper end " + grid_text(rules.high, lsp_grid));
  check_zero_row(p, values, 0, static_cast<std::size_t>(rules.dimension), "row 0 is zero");
  for (const auto& [row, text] : rules.listed_rows) check_listed(p, values, row, text);
}

void check_pitch_book(Problems& p, const PitchBookRules& rules) {
  const std::vector<double> values = double_values(p);
  const std::size_t width = pitch_gain_row_length;
  const std::string largest = grid_text(rules.largest_tap, tap_grid);
  long long reached = 0;
  for (int r = 0; r < rules.rows; ++r) {
    const std::size_t first = static_cast<std::size_t>(r) * width;
    long long taps[pitch_taps];
    bool taps_valid = true;
    for (int k = 0; k < pitch_taps; ++k) {
      const std::size_t i = first + static_cast<std::size_t>(k);
      if (std::isnan(values[i])) {
        taps_valid = false;
      } else if (!on_grid(values[i], tap_grid, taps[k])) {
        p.add_at(i, p.token(i) + " is not " + tap_grid.description);
        taps_valid = false;
      } else if (std::llabs(taps[k]) > rules.largest_tap) {
        p.add_at(i, p.token(i) + " exceeds the largest tap magnitude " + largest);
      } else {
        reached = std::max(reached, std::llabs(taps[k]));
      }
    }
    if (!taps_valid) continue;
    const std::vector<std::string> expected = pitch_gain_row_text(taps);
    for (std::size_t k = pitch_taps; k < width; ++k) {
      const std::size_t i = first + k;
      if (!std::isnan(values[i]) && values[i] != listed_number(expected[k]))
        p.add_at(i, p.token(i) + ", but the taps give " + expected[k]);
    }
  }
  if (reached < rules.largest_tap) p.add("no tap reaches the largest tap magnitude " + largest);
  check_zero_row(p, values, 0, width, "row 0 is zero");
  for (const auto& [row, text] : rules.listed_rows) check_listed(p, values, row, text);
}

void check_taming(Problems& p, const TamingRules& rules) {
  const std::vector<double> values = double_values(p);
  std::vector<bool> valid;
  grid_values(p, values, taming_grid, valid);
  for (std::size_t i = 1; i < values.size(); ++i)
    if (values[i] < values[i - 1]) p.add_at(i, p.token(i) + " is below row " + std::to_string(i - 1) + "'s " + p.token(i - 1));
  for (const auto& [row, text] : rules.listed) check_listed(p, values, row, text);
}

bool listed_in(std::span<const int> rows, int row) { return std::find(rows.begin(), rows.end(), row) != rows.end(); }

void check_sharpening_offsets(Problems& p) {
  const SharpeningRules& rules = sharpening;
  std::vector<double> values(p.table.values.size(), std::nan(""));
  std::vector<int> have(rules.offset_counts.size(), 0);
  for (std::size_t i = 0; i < values.size(); ++i) {
    long long offset = 0;
    if (!int_token_value(p.token(i), offset)) {
      p.add_at(i, "'" + p.token(i) + "' is not an integer");
      continue;
    }
    values[i] = static_cast<double>(offset);
    const bool disabled = listed_in(rules.disabled_rows, static_cast<int>(i));
    if (disabled && offset != no_sharpening) {
      p.add_at(i, p.token(i) + ", listed as " + std::to_string(no_sharpening));
    } else if (!disabled && offset == no_sharpening) {
      p.add_at(i, p.token(i) + " outside the rows listed with " + std::to_string(no_sharpening));
    }
    bool known = offset == no_sharpening;
    for (std::size_t c = 0; c < rules.offset_counts.size(); ++c) {
      if (rules.offset_counts[c].offset == offset) {
        ++have[c];
        known = true;
      }
    }
    if (!known) p.add_at(i, p.token(i) + " is not one of -2, -1, 0, 1, 2, 60");
  }
  for (std::size_t c = 0; c < rules.offset_counts.size(); ++c) {
    if (have[c] != rules.offset_counts[c].rows)
      p.add(std::to_string(have[c]) + " rows hold offset " + std::to_string(rules.offset_counts[c].offset) +
            ", expected " + std::to_string(rules.offset_counts[c].rows));
  }
  for (const SharpeningRow& row : rules.listed) check_listed(p, values, row.row, std::to_string(row.offset));
}

void check_sharpening_gains(Problems& p) {
  const SharpeningRules& rules = sharpening;
  const std::vector<double> values = double_values(p);
  const double peak = listed_number(rules.peak_gain);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!(values[i] >= 0.0 && values[i] <= peak) && !std::isnan(values[i]))
      p.add_at(i, p.token(i) + " outside 0.0.." + rules.peak_gain);
    const int row = static_cast<int>(i);
    if (listed_in(rules.disabled_rows, row) || listed_in(rules.zero_gain_rows, row))
      check_zero_row(p, values, i, 1, "listed as 0.0");
  }
  check_listed(p, values, rules.peak_row, rules.peak_gain);
  for (const SharpeningRow& row : rules.listed) check_listed(p, values, row.row, row.gain);
}

// Expected type and shape of the named table; false for a name outside the nine.
bool expected_shape(const std::string& name, std::string& type, int& rows, int& cols) {
  type = "double";
  cols = 0;
  for (const LspBookRules& book : lsp_books) {
    if (name == book.name) {
      rows = lsp_book_rows;
      cols = book.dimension;
      return true;
    }
  }
  for (int b = 0; b < pitch_book_count; ++b) {
    if (name == pitch_books[b].name) {
      rows = pitch_books[b].rows;
      cols = pitch_gain_row_length;
      return true;
    }
    if (name == taming_tables[b].name) {
      rows = taming_tables[b].rows;
      return true;
    }
  }
  rows = sharpening.rows;
  if (name == sharpening.offset_name) type = "int";
  return name == sharpening.offset_name || name == sharpening.gain_name;
}

// The fault of a declaration, without the table's name; empty when it fits.
std::string declaration_fault(const TextTable& table) {
  std::string type;
  int rows = 0;
  int cols = 0;
  if (!expected_shape(table.name, type, rows, cols)) return "not one of the nine partly known tables";
  if (table.type != type || table.rows != rows || table.cols != cols)
    return "declared " + shape_text(table.type, table.rows, table.cols) + ", expected " + shape_text(type, rows, cols);
  return "";
}

std::vector<Fault> table_faults(const TextTable& table) {
  Problems p{table, {}};
  const std::string declared = declaration_fault(table);
  if (!declared.empty()) {
    p.add(declared);
    return p.faults;
  }
  const int rows = table.rows;
  const int cols = table.cols;
  const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols > 0 ? cols : 1);
  if (table.values.size() != count) {
    p.add(std::to_string(table.values.size()) + " values, expected " + std::to_string(count));
    return p.faults;
  }
  for (const LspBookRules& book : lsp_books)
    if (table.name == book.name) check_lsp_book(p, book);
  for (int b = 0; b < pitch_book_count; ++b) {
    if (table.name == pitch_books[b].name) check_pitch_book(p, pitch_books[b]);
    if (table.name == taming_tables[b].name) check_taming(p, taming_tables[b]);
  }
  if (table.name == sharpening.offset_name) check_sharpening_offsets(p);
  if (table.name == sharpening.gain_name) check_sharpening_gains(p);
  return p.faults;
}

}  // namespace

std::string integer_text(i128 value) {
  if (value == 0) return "0";
  const bool negative = value < 0;
  unsigned __int128 magnitude = negative ? static_cast<unsigned __int128>(-value)
                                         : static_cast<unsigned __int128>(value);
  std::string digits;
  while (magnitude > 0) {
    digits.push_back(static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  }
  if (negative) digits.push_back('-');
  return std::string(digits.rbegin(), digits.rend());
}

i128 power(i128 base, int exponent) {
  i128 result = 1;
  for (int i = 0; i < exponent; ++i) result *= base;
  return result;
}

i128 round_scaled(i128 num, i128 den, int places) {
  const bool negative = num < 0;
  const i128 scaled = (negative ? -num : num) * power(10, places);
  i128 quotient = scaled / den;
  if (2 * (scaled % den) >= den) ++quotient;
  return negative ? -quotient : quotient;
}

std::string scaled_text(i128 scaled, int places) {
  const bool negative = scaled < 0;
  const i128 magnitude = negative ? -scaled : scaled;
  const i128 unit = power(10, places);
  const std::string digits = integer_text(magnitude % unit);
  const std::size_t width = static_cast<std::size_t>(places);
  std::string fraction(digits.size() < width ? width - digits.size() : 0, '0');
  fraction += digits;
  while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
  std::string text = negative && magnitude != 0 ? "-" : "";
  text += integer_text(magnitude / unit);
  text += '.';
  text += fraction;
  return text;
}

std::string fixed_text(i128 num, i128 den, int places) {
  return scaled_text(round_scaled(num, den, places), places);
}

std::string significant_text(i128 num, i128 den, int digits) {
  if (num == 0) return "0.0";
  const i128 magnitude = num < 0 ? -num : num;
  // exponent e with 10^e <= |num/den| < 10^(e+1)
  int exponent = 0;
  while (magnitude >= den * power(10, exponent + 1)) ++exponent;
  while (magnitude * power(10, -exponent) < den) --exponent;
  int places = digits - 1 - exponent;
  if (places < 0) return "";
  i128 scaled = round_scaled(num, den, places);
  const i128 limit = power(10, digits);
  if (scaled >= limit || -scaled >= limit) {
    --places;
    if (places < 0) return "";
    scaled = round_scaled(num, den, places);
  }
  return scaled_text(scaled, places);
}

std::vector<std::string> pitch_gain_row_text(const long long taps[pitch_taps]) {
  constexpr int tap_pairs[10][2] = {{0, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}, {2, 3}, {0, 4}, {1, 4}, {2, 4}, {3, 4}};
  const i128 product_scale = static_cast<i128>(pitch_tap_scale) * pitch_tap_scale;
  std::vector<std::string> values;
  for (int k = 0; k < pitch_taps; ++k) values.push_back(fixed_text(taps[k], pitch_tap_scale, pitch_places));
  for (int k = 0; k < pitch_taps; ++k) {
    const i128 a = taps[k];
    values.push_back(fixed_text(-a * a, product_scale, pitch_places));
  }
  for (const auto& pair : tap_pairs) {
    const i128 a = taps[pair[0]];
    const i128 b = taps[pair[1]];
    values.push_back(fixed_text(-a * b, product_scale, pitch_places));
  }
  return values;
}

const LspBookRules& lsp_book_rules(int band) { return lsp_books[band]; }
const PitchBookRules& pitch_book_rules(int book) { return pitch_books[book]; }
const TamingRules& taming_rules(int book) { return taming_tables[book]; }
const SharpeningRules& sharpening_rules() { return sharpening; }
std::span<const PartialTable> partial_tables() { return nine_tables; }

std::vector<std::string> partial_table_problems(const TextTable& table) {
  std::vector<std::string> messages;
  for (const Fault& fault : table_faults(table)) messages.push_back(fault.message);
  return messages;
}

std::string partial_declaration_fault(const TextTable& declared) {
  const std::string fault = declaration_fault(declared);
  return fault.empty() ? fault : declared.name + ": " + fault;
}

std::vector<std::string> partial_table_file_problems(const TableFile& file) {
  std::vector<std::string> messages;
  for (const TextRecord& record : file.records)
    messages.push_back(located_message(file.path, record.line, "record " + record.name + ": not one of the nine partly known tables"));
  for (const TextTable& table : file.tables) {
    for (const Fault& fault : table_faults(table)) {
      const int line = fault.index < table.value_lines.size() ? table.value_lines[fault.index] : table.line;
      messages.push_back(located_message(file.path, line, fault.message));
    }
  }
  return messages;
}

TextTable canonical_partial_table(const TextTable& table) {
  TextTable canonical = table;
  const Grid* grid = nullptr;
  for (const LspBookRules& book : lsp_books)
    if (table.name == book.name) grid = &lsp_grid;
  for (int b = 0; b < pitch_book_count; ++b) {
    if (table.name == pitch_books[b].name) grid = &tap_grid;
    if (table.name == taming_tables[b].name) grid = &taming_grid;
  }
  for (std::size_t i = 0; i < table.values.size(); ++i) {
    if (table.name == sharpening.offset_name) {
      long long offset = 0;
      int_token_value(table.values[i], offset);
      canonical.values[i] = std::to_string(offset);
    } else if (grid == &tap_grid) {
      // Products are rewritten from the taps; they equal the written ones in value.
      if (i % pitch_gain_row_length != 0) continue;
      long long taps[pitch_taps];
      for (int k = 0; k < pitch_taps; ++k)
        on_grid(listed_number(table.values[i + static_cast<std::size_t>(k)]), tap_grid, taps[k]);
      const std::vector<std::string> row = pitch_gain_row_text(taps);
      std::copy(row.begin(), row.end(), canonical.values.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (grid != nullptr) {
      long long n = 0;
      on_grid(listed_number(table.values[i]), *grid, n);
      canonical.values[i] = grid_text(n, *grid);
    }
  }
  return canonical;
}

}  // namespace g7231
