/*
 * Turns table text into a complete set in two stages. The text is first parsed with a check that
 * can refuse a table at its declaration line. The parsed file is then judged as a whole, the
 * compiled-in set is taken as the base, and each designed table in the file overwrites its own
 * part of it. Layouts are derived last, once the tables are in place.
 */
#include "codec/table_files/table_set_file.h"

#include <algorithm>
#include <vector>

#include "codec/table_files/compiled_table_set.h"
#include "codec/table_files/table_rules.h"
#include "codec/tables/table_text.h"

namespace g7231 {

namespace {

// Copies the table's values from file into their place in set.
template <typename Number>
bool take_table(const std::string& path, const TextTable& table, const DesignedTable& designed,
                Number* (*row_of)(TableSet&, int), TableSet& set, std::string& message) {
  const std::size_t width = designed.cols > 0 ? static_cast<std::size_t>(designed.cols) : 1;
  // Converting into a buffer first means set is written only when the whole table is good; a bad
  // token never leaves a table half replaced.
  std::vector<Number> values(static_cast<std::size_t>(designed.rows) * width);
  std::string error;
  if (!table_values(table, designed.rows, designed.cols, values.data(), error)) {
    message = located_message(path, table.line, error);
    return false;
  }
  for (int r = 0; r < designed.rows; ++r)
    std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(r) * width), width,
                row_of(set, r));
  return true;
}

// file: in, parsed; set, message: out, as load_table_set.
bool fill_table_set(const TableFile& file, TableSet& set, std::string& message) {
  const std::vector<std::string> problems = table_set_file_problems(file);
  if (!problems.empty()) {
    message = problems.front();
    return false;
  }
  // Without this test a file with no table would succeed and yield the compiled-in set.
  if (file.tables.empty()) {
    message = located_message(file.path, 0, "holds no table");
    return false;
  }
  // Failures up to here leave set as the caller passed it; a failure in the loop below returns
  // with it already overwritten.
  set = compiled_table_set();
  for (const TextTable& table : file.tables) {
    const DesignedTable* found = designed_table(table.name);
    if (found == nullptr) continue;  // a computed table, equal to the built-in one
    const DesignedTable& designed = *found;
    const bool taken = designed.is_int ? take_table(file.path, table, designed, designed.int_row, set, message)
                                       : take_table(file.path, table, designed, designed.double_row, set, message);
    if (!taken) return false;
  }
  derive_table_layouts(set);
  return true;
}

}  // namespace

bool load_table_set(const std::string& path, TableSet& set, std::string& message) {
  TableFile file;
  return read_table_file(path, file, message, table_set_declaration_fault) && fill_table_set(file, set, message);
}

bool parse_table_set(std::string_view text, const std::string& path, TableSet& set, std::string& message) {
  TableFile file;
  return parse_table_text(text, path, file, message, table_set_declaration_fault) && fill_table_set(file, set, message);
}

}  // namespace g7231
