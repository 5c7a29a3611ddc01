/*
 * Checks parsed text tables against the rules value by value and gathers a message for each
 * departure found instead of stopping at the first. The declaration and the number of values are
 * settled before any rule, because the checks of each kind compute positions from fixed row
 * numbers. Tokens are then parsed once to doubles, with NaN standing for a token already reported,
 * so that later steps pass over it. Faults keep the position of the value until the end, which
 * lets the same checks give plain messages or messages with a file line. The training rules and
 * the canonical rewriting both presume a table that has passed the stated rules.
 */
#include "codec/table_files/table_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>

#include "codec/common/dimensions.h"
#include "codec/tables/table_catalogue.h"

namespace g7231 {

namespace {

// n counts grid steps and is not the value itself: 16 on the 1/128 grid stands for 0.125.
std::string grid_text(long long n, const Grid& grid) {
  return grid.significant ? significant_text(n, grid.scale, grid.digits) : fixed_text(n, grid.scale, grid.digits);
}

// token: in; value: out. True when token is an int or a double token.
bool number_value(const std::string& token, double& value) {
  long long n = 0;
  if (double_token_value(token, value)) return true;
  if (!int_token_value(token, n)) return false;
  value = static_cast<double>(n);
  return true;
}

// The number a listed value (an int or a double token) stands for.
double listed_number(const std::string& token) {
  // A token that is no number gives 0.0, which cannot be told from a real zero. Callers therefore
  // pass listed values, generated row text or tokens of a table that has already passed its stated
  // rules.
  double value = 0.0;
  return number_value(token, value) ? value : 0.0;
}

// A departure of a table from its rules: the value at fault (or npos for the
// table as a whole) and the message naming the table and that value's position.
struct Fault {
  // Position in the table's flat list of values, row * width + column, not a row number.
  std::size_t index;
  std::string message;
};

// The largest size_t, so it lies beyond the end of any list of value lines; add_located relies on
// that to fall back to the line of the declaration.
constexpr std::size_t whole_table = static_cast<std::size_t>(-1);

// Collects the faults of one table.
struct Problems {
  // Held by reference, so the table must outlive this object. The faults own their text and can be
  // returned after it is gone.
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
    // Only a double token will do here, unlike in number_value, which also takes an int token.
    if (!double_token_value(p.token(i), values[i])) {
      p.add_at(i, "'" + p.token(i) + "' is not a number");
      // The NaN keeps later values at their own positions and fails every ordered comparison, so
      // one unreadable token is reported once and not again by each rule.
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
    // on_grid may store the nearest grid integer even when it returns false, so n[i] means
    // something only where valid[i] is true.
    valid[i] = on_grid(values[i], grid, n[i]);
    if (!valid[i]) p.add_at(i, p.token(i) + " is not " + grid.description);
  }
  return n;
}

// Reports every entry of the listed row that differs from its listed value.
void check_listed(Problems& p, const std::vector<double>& values, int row, const std::string& listed) {
  // A one-dimensional table has cols 0 but one value per row. Entry k of a listed row is at row *
  // width + k: with 20 values per row, entry 2 of row 3 is value 62.
  const std::size_t width = p.table.cols == 0 ? 1 : static_cast<std::size_t>(p.table.cols);
  const std::vector<std::string> expected = words_of(listed);
  // The listed text may stop before the end of the row; the entries after it are not compared.
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const std::size_t i = static_cast<std::size_t>(row) * width + k;
    // Numbers are compared, not spellings, so 0.1250 satisfies a listed 0.125.
    if (!std::isnan(values[i]) && values[i] != listed_number(expected[k]))
      p.add_at(i, p.token(i) + ", listed as " + expected[k]);
  }
}

void check_zero_row(Problems& p, const std::vector<double>& values, std::size_t first, std::size_t width,
                    const std::string& why) {
  // first is a position among the values, not a row, which lets the sharpening gains use this for
  // a single value with width 1.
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
    // Tokens that are unreadable or off the grid already have their fault, and their integers must
    // not count as reaching an end of the range.
    if (!valid[i]) continue;
    if (n[i] < rules.low || n[i] > rules.high) p.add_at(i, p.token(i) + " outside the range " + range);
    // Only equality counts: a value below the low end is reported as outside the range and does
    // not also serve as the one that attains the end.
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
    // Left unset at first. Each path that may leave an entry without a grid integer clears
    // taps_valid, and the products are formed only while that flag holds. A tap that is merely too
    // large keeps its integer, so its row's products are still checked.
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
        // Only magnitudes within the limit get here, so reached cannot pass largest_tap, and a
        // smaller result after the loop means that no tap attains it.
        reached = std::max(reached, std::llabs(taps[k]));
      }
    }
    // Without all five taps there is nothing to derive the products from, so just this row's
    // product check is skipped.
    if (!taps_valid) continue;
    const std::vector<std::string> expected = pitch_gain_row_text(taps);
    for (std::size_t k = pitch_taps; k < width; ++k) {
      const std::size_t i = first + k;
      // The expected text is already rounded to six decimals and is read back before comparing, so
      // equality can be exact. Taps of 0.5 and 0.25 call for a product of -0.125, and any other
      // number there is a fault.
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
  // Called for the faults it reports; the order is tested on the doubles themselves.
  grid_values(p, values, taming_grid, valid);
  // Equal neighbours pass, since the gains need only not descend. A comparison with NaN is false,
  // so an unreadable token brings no second fault for its order.
  for (std::size_t i = 1; i < values.size(); ++i)
    if (values[i] < values[i - 1])
      p.add_at(i, p.token(i) + " is below row " + std::to_string(i - 1) + "'s " + p.token(i - 1));
  for (const auto& [row, text] : rules.listed) check_listed(p, values, row, text);
}

bool listed_in(std::span<const int> rows, int row) { return std::find(rows.begin(), rows.end(), row) != rows.end(); }

void check_sharpening_offsets(Problems& p) {
  const SharpeningRules& rules = sharpening_rules();
  // Starting from NaN lets check_listed pass over the rows whose token is not an integer.
  std::vector<double> values(p.table.values.size(), std::nan(""));
  // Counts run parallel to rules.offset_counts: have[c] is the number of rows holding
  // offset_counts[c].offset.
  std::vector<int> have(rules.offset_counts.size(), 0);
  for (std::size_t i = 0; i < values.size(); ++i) {
    long long offset = 0;
    if (!int_token_value(p.token(i), offset)) {
      p.add_at(i, "'" + p.token(i) + "' is not an integer");
      continue;
    }
    values[i] = static_cast<double>(offset);
    // The table has one value per row, so the position is the row. The two tests below make 60 and
    // the disabled rows imply each other.
    const bool disabled = listed_in(rules.disabled_rows, static_cast<int>(i));
    if (disabled && offset != no_sharpening) {
      p.add_at(i, p.token(i) + ", listed as " + std::to_string(no_sharpening));
    } else if (!disabled && offset == no_sharpening) {
      p.add_at(i, p.token(i) + " outside the rows listed with " + std::to_string(no_sharpening));
    }
    // The value 60 is accepted here because its rows are settled by the disabled list; the other
    // offsets must be found among the counted ones.
    bool known = offset == no_sharpening;
    for (std::size_t c = 0; c < rules.offset_counts.size(); ++c) {
      if (rules.offset_counts[c].offset == offset) {
        ++have[c];
        known = true;
      }
    }
    if (!known) p.add_at(i, p.token(i) + " is not one of -2, -1, 0, 1, 2, 60");
  }
  // A wrong count belongs to no single row, so it is reported for the table as a whole. One
  // changed offset can give two such faults, one for the offset that lost a row and one for the
  // offset that gained it.
  for (std::size_t c = 0; c < rules.offset_counts.size(); ++c) {
    if (have[c] != rules.offset_counts[c].rows)
      p.add(std::to_string(have[c]) + " rows hold offset " + std::to_string(rules.offset_counts[c].offset) +
            ", expected " + std::to_string(rules.offset_counts[c].rows));
  }
  for (const SharpeningRow& row : rules.listed) check_listed(p, values, row.row, std::to_string(row.offset));
}

void check_sharpening_gains(Problems& p) {
  const SharpeningRules& rules = sharpening_rules();
  const std::vector<double> values = double_values(p);
  const double peak = listed_number(rules.peak_gain);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The negated range test is also true for NaN, hence the second condition, which keeps an
    // unreadable token from being reported twice.
    if (!(values[i] >= 0.0 && values[i] <= peak) && !std::isnan(values[i]))
      p.add_at(i, p.token(i) + " outside 0.0.." + rules.peak_gain);
    const int row = static_cast<int>(i);
    if (listed_in(rules.disabled_rows, row) || listed_in(rules.zero_gain_rows, row))
      check_zero_row(p, values, i, 1, "listed as 0.0");
  }
  // Together with the range test above, this makes peak_gain the largest value in the table.
  // Another row may equal it here; only the training rules refuse such a tie.
  check_listed(p, values, rules.peak_row, rules.peak_gain);
  for (const SharpeningRow& row : rules.listed) check_listed(p, values, row.row, row.gain);
}

// The fault of a declaration, without the table's name; empty when it fits.
std::string declaration_fault(const TextTable& table) {
  // The fault is returned without the table's name because Problems::add puts the name in front;
  // designed_declaration_fault does so for callers outside.
  const DesignedTable* designed = designed_table(table.name);
  if (designed == nullptr) return "not one of the nine designed tables";
  return shape_fault(table, designed->is_int ? "int" : "double", designed->rows, designed->cols);
}

std::vector<Fault> table_faults(const TextTable& table) {
  Problems p{table, {}};
  const std::string declared = declaration_fault(table);
  // Reported alone: under a wrong shape the fixed rows of the rules could fall outside the values
  // or on the wrong ones.
  if (!declared.empty()) {
    p.add(declared);
    return p.faults;
  }
  // A column count of 0 means one value per row, so a one-dimensional table must hold exactly as
  // many values as rows.
  const std::size_t count =
      static_cast<std::size_t>(table.rows) * static_cast<std::size_t>(table.cols > 0 ? table.cols : 1);
  if (table.values.size() != count) {
    p.add(std::to_string(table.values.size()) + " values, expected " + std::to_string(count));
    return p.faults;
  }
  // The lookup cannot give null here, since declaration_fault has already turned away unknown
  // names.
  const DesignedTable& designed = *designed_table(table.name);
  switch (designed.kind) {
    case TableKind::lsp_book:
      check_lsp_book(p, lsp_book_rules(designed.book));
      break;
    case TableKind::pitch_book:
      check_pitch_book(p, pitch_book_rules(designed.book));
      break;
    case TableKind::taming:
      check_taming(p, taming_rules(designed.book));
      break;
    case TableKind::sharpening_offset:
      check_sharpening_offsets(p);
      break;
    case TableKind::sharpening_gain:
      check_sharpening_gains(p);
      break;
  }
  return p.faults;
}

// The training rules' faults of a table that keeps its stated rules.
std::vector<Fault> training_faults(const TextTable& table) {
  Problems p{table, {}};
  const DesignedTable* designed = designed_table(table.name);
  if (designed == nullptr || !(designed->distinct_rows || designed->single_peak)) return p.faults;
  const std::vector<double> values = double_values(p);
  const std::size_t width = table.cols > 0 ? static_cast<std::size_t>(table.cols) : 1;
  // The products of a pitch gain row follow from its taps, so the five taps alone decide whether
  // two rows are alike.
  const std::size_t compared = designed->kind == TableKind::pitch_book ? pitch_taps : width;
  if (designed->distinct_rows) {
    // Maps the compared values of a row to the first row that holds them. The keys need an
    // ordering that NaN would break, which is one reason the stated rules must hold first.
    std::map<std::vector<double>, std::size_t> first_row;
    for (std::size_t r = 0; r * width < values.size(); ++r) {
      const auto start = values.begin() + static_cast<std::ptrdiff_t>(r * width);
      // emplace leaves an existing entry as it is, so if rows 7 and 9 both repeat row 2, both
      // messages name row 2.
      const auto [earlier, fresh] =
          first_row.emplace(std::vector<double>(start, start + static_cast<std::ptrdiff_t>(compared)), r);
      if (!fresh)
        p.add_at(r * width,
                 "repeats row " + std::to_string(earlier->second) + (compared < width ? " in its taps" : ""));
    }
  }
  if (designed->single_peak && !values.empty()) {
    // max_element gives the first of equal maxima, so a tie can only come later. With 0.2, 0.8,
    // 0.5, 0.8 the peak is row 1 and row 3 is reported.
    const auto peak = std::max_element(values.begin(), values.end());
    for (auto v = peak + 1; v != values.end(); ++v)
      if (*v == *peak)
        p.add_at(static_cast<std::size_t>(v - values.begin()), p.token(static_cast<std::size_t>(v - values.begin())) +
                                                                   " ties the largest value, in row " +
                                                                   std::to_string(peak - values.begin()));
  }
  return p.faults;
}

std::vector<std::string> messages_of(const std::vector<Fault>& faults) {
  std::vector<std::string> messages;
  for (const Fault& fault : faults) messages.push_back(fault.message);
  return messages;
}

}  // namespace

bool on_grid(double value, const Grid& grid, long long& n) {
  constexpr double largest_grid_value = 1e9;  // far beyond every table's range
  // Written as a negated comparison so that NaN is refused along with infinities and huge values.
  // The bound also keeps llround in range: 1e9 times the finest scale, 1000000, is 1e15, well
  // within a long long.
  if (!(std::fabs(value) < largest_grid_value)) return false;
  // The nearest grid integer is stored before the value is known to lie on the grid, so callers
  // must heed the result before using n.
  n = std::llround(value * static_cast<double>(grid.scale));
  double written = 0.0;
  // A grid value is the decimal text of n / scale, not the exact fraction. On the tap grid,
  // 0.000061 gives n = 1, which is written as 0.000061 and matches; 0.00006 also gives n = 1 but
  // does not read back as itself, so it is refused.
  return double_token_value(grid_text(n, grid), written) && written == value;
}

bool token_on_grid(const std::string& token, const Grid& grid, long long& n) {
  double value = 0.0;
  return number_value(token, value) && on_grid(value, grid, n);
}

std::vector<std::string> pitch_gain_row_text(const long long taps[pitch_taps]) {
  // A product of two taps is in units of 1/16384 squared, that is 1/268435456. A tap of 8192 gives
  // -67108864/268435456, which is -0.25.
  const ExactInteger product_scale = ExactInteger(pitch_tap_scale) * pitch_tap_scale;
  std::vector<std::string> values;
  for (int k = 0; k < pitch_taps; ++k) values.push_back(fixed_text(taps[k], pitch_tap_scale, pitch_places));
  for (int k = 0; k < pitch_taps; ++k) {
    // Copied into an ExactInteger first so that the product is formed in that type and rounded
    // once, when it is written.
    const ExactInteger a = taps[k];
    values.push_back(fixed_text(-a * a, product_scale, pitch_places));
  }
  for (const auto& pair : pitch_tap_pairs) {
    const ExactInteger a = taps[pair[0]];
    const ExactInteger b = taps[pair[1]];
    values.push_back(fixed_text(-a * b, product_scale, pitch_places));
  }
  return values;
}

std::vector<std::string> training_rule_problems(const TextTable& table) { return messages_of(training_faults(table)); }

std::vector<std::string> stated_rule_problems(const TextTable& table) { return messages_of(table_faults(table)); }

std::string designed_declaration_fault(const TextTable& declared) {
  const std::string fault = declaration_fault(declared);
  return fault.empty() ? fault : declared.name + ": " + fault;
}

namespace {

const CatalogueTable* catalogue_table(const std::string& name) {
  for (const CatalogueTable& table : catalogue_tables)
    if (name == table.name) return &table;
  return nullptr;
}

// Single spaces between the fields give the one string that a catalogue record's fields are
// compared with.
std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// The fault of a record of a whole data file; empty when the codec has that record.
std::string record_fault(const TextRecord& record) {
  for (const CatalogueRecord& known : catalogue_records) {
    if (record.name != known.name) continue;
    // The first catalogue record of the same name decides; its fields must match in number, order
    // and spelling.
    if (joined(record.fields) == known.fields) return "";
    return "record " + record.name + ": fields " + joined(record.fields) + ", expected " + known.fields;
  }
  return "record " + record.name + ": not a record of the codec's data files";
}

// The values of a computed table that differ from the ones built in.
std::vector<Fault> computed_faults(const TextTable& table, const CatalogueTable& built_in) {
  Problems p{table, {}};
  // The built-in array is read at the table's own positions, so the caller must have matched type
  // and shape first, and the table must hold no more values than the built-in one.
  for (std::size_t i = 0; i < table.values.size(); ++i) {
    std::string built_in_text;
    bool same = false;
    if (built_in.doubles != nullptr) {
      double value = 0.0;
      // Exact equality: a value rounded to fewer digits than it takes to read back as the same
      // double is a fault.
      same = double_token_value(p.token(i), value) && value == built_in.doubles[i];
      char text[32];
      // Gives the shortest text that reads back as the same double, at most 24 characters. It
      // writes no terminating zero, so the string is taken up to written.ptr.
      const auto written = std::to_chars(text, text + sizeof text, built_in.doubles[i]);
      built_in_text.assign(text, written.ptr);
    } else {
      long long value = 0;
      same = int_token_value(p.token(i), value) && value == built_in.ints[i];
      built_in_text = std::to_string(built_in.ints[i]);
    }
    if (!same) p.add_at(i, p.token(i) + ", but the codec computes " + built_in_text);
  }
  return p.faults;
}

void add_located(const TableFile& file, const TextTable& table, const std::vector<Fault>& faults,
                 std::vector<std::string>& messages) {
  for (const Fault& fault : faults) {
    // Falls back to the declaration's line for a fault of the whole table, whose index is beyond
    // any value.
    const int line = fault.index < table.value_lines.size() ? table.value_lines[fault.index] : table.line;
    messages.push_back(located_message(file.path, line, fault.message));
  }
}

}  // namespace

std::string table_set_declaration_fault(const TextTable& declared) {
  // The designed tables are looked up first, so their own description decides type and shape
  // whatever the catalogue says.
  if (designed_table(declared.name) != nullptr) return designed_declaration_fault(declared);
  const CatalogueTable* built_in = catalogue_table(declared.name);
  if (built_in == nullptr) return declared.name + ": not a table of the codec's data files";
  const std::string fault = shape_fault(declared, built_in->type, built_in->rows, built_in->cols);
  return fault.empty() ? fault : declared.name + ": " + fault;
}

std::vector<std::string> designed_table_file_problems(const TableFile& file) {
  std::vector<std::string> messages;
  for (const TextRecord& record : file.records)
    messages.push_back(
        located_message(file.path, record.line, "record " + record.name + ": not one of the nine designed tables"));
  for (const TextTable& table : file.tables) add_located(file, table, table_faults(table), messages);
  return messages;
}

std::vector<std::string> table_set_file_problems(const TableFile& file) {
  std::vector<std::string> messages;
  for (const TextRecord& record : file.records) {
    const std::string fault = record_fault(record);
    if (!fault.empty()) messages.push_back(located_message(file.path, record.line, fault));
  }
  for (const TextTable& table : file.tables) {
    const CatalogueTable* built_in = catalogue_table(table.name);
    // Only a table that is in the catalogue but not designed is compared with built-in values.
    // Designed tables and unknown names both go to table_faults, which reports an unknown name as
    // its single fault.
    if (designed_table(table.name) == nullptr && built_in != nullptr) {
      const std::string fault = table_set_declaration_fault(table);
      if (!fault.empty())
        messages.push_back(located_message(file.path, table.line, fault));
      else
        add_located(file, table, computed_faults(table, *built_in), messages);
    } else {
      add_located(file, table, table_faults(table), messages);
    }
  }
  return messages;
}

TextTable canonical_designed_table(const TextTable& table) {
  TextTable canonical = table;
  // The lookup is dereferenced at once, so the name must be that of a designed table, as the
  // precondition of empty stated_rule_problems ensures.
  const TableKind kind = designed_table(table.name)->kind;
  const Grid* grid = kind == TableKind::lsp_book     ? &lsp_grid
                     : kind == TableKind::pitch_book ? &tap_grid
                     : kind == TableKind::taming     ? &taming_grid
                                                     : nullptr;
  for (std::size_t i = 0; i < table.values.size(); ++i) {
    if (kind == TableKind::sharpening_offset) {
      long long offset = 0;
      int_token_value(table.values[i], offset);
      canonical.values[i] = std::to_string(offset);
    } else if (kind == TableKind::pitch_book) {
      // Products are rewritten from the taps; they equal the written ones in value.
      if (i % pitch_gain_row_length != 0) continue;
      // Reached once per row, at its first value; the 20 values generated from the taps then
      // replace the whole row, taps included.
      long long taps[pitch_taps];
      for (int k = 0; k < pitch_taps; ++k)
        on_grid(listed_number(table.values[i + static_cast<std::size_t>(k)]), tap_grid, taps[k]);
      const std::vector<std::string> row = pitch_gain_row_text(taps);
      std::copy(row.begin(), row.end(), canonical.values.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (grid != nullptr) {
      long long n = 0;
      // The result is not tested because a conforming table has only grid values here. A token
      // 0.1250 of an LSP codebook gives n = 16, which is written back as 0.125.
      on_grid(listed_number(table.values[i]), *grid, n);
      canonical.values[i] = grid_text(n, *grid);
    }
  }
  return canonical;
}

}  // namespace g7231
