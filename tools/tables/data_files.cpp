/*
 * Turns table files into text and back, and checks values and designed tables against their rules.
 * Lookups, grid conversions and file errors all end in table_failure, so callers receive a usable
 * result or the process stops. The conformance check is the exception: it prints what it finds and
 * returns a bool. Writing does not run that check, so a caller that needs it must call it first.
 */
#include "tools/tables/data_files.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace g7231::tools {
namespace {

constexpr int values_per_line = 8;

void require(bool condition, const std::string& message) {
  if (!condition) table_failure(message);
}

}  // namespace

void table_failure(const std::string& message) {
  std::fprintf(stderr, "tables: %s\n", message.c_str());
  std::exit(1);
}

long long grid_integer(const std::string& token, const Grid& grid, const std::string& what) {
  long long n = 0;
  require(token_on_grid(token, grid, n), what + ": " + token + " is not " + grid.description);
  return n;
}

long long grid_integer(double value, const Grid& grid, const std::string& what) {
  long long n = 0;
  char text[32];
  // Seventeen significant digits identify a double uniquely, so the message shows the very value
  // that missed the grid, not a rounded one that might look valid.
  std::snprintf(text, sizeof text, "%.17g", value);
  require(on_grid(value, grid, n), what + ": " + text + " is not " + grid.description);
  return n;
}

// Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is kept.
std::string data_file_name(const TableFile& file) { return file.path.substr(file.path.find_last_of('/') + 1); }

void write_data_file(const std::string& directory, const TableFile& file) {
  const std::string path = directory + "/" + data_file_name(file);
  // Binary mode stops newline translation, so the bytes are the same on every platform.
  std::ofstream out(path, std::ios::binary);
  require(static_cast<bool>(out), "cannot create " + path);
  for (const std::string& line : file.preamble) out << "# " << line << "\n";
  for (const TextRecord& record : file.records) {
    out << "\n";
    for (const std::string& line : record.comment) out << "# " << line << "\n";
    out << "record " << record.name;
    for (const std::string& field : record.fields) out << " " << field;
    out << "\n";
  }
  for (const TextTable& table : file.tables) {
    out << "\n";
    for (const std::string& line : table.comment) out << "# " << line << "\n";
    out << "table " << table.name << " " << shape_text(table.type, table.rows, table.cols) << "\n";
    const TextRecord* record = record_named(file, table.type);
    // A record type takes precedence over the column count: with two fields, six values make three
    // lines.
    const int per_line = record != nullptr ? static_cast<int>(record->fields.size())
                         : table.cols > 0  ? table.cols
                                           : values_per_line;
    for (std::size_t i = 0; i < table.values.size(); ++i) {
      out << table.values[i];
      const bool row_end = static_cast<int>(i % static_cast<std::size_t>(per_line)) == per_line - 1;
      // The last value ends its line even in a partial row: ten values at eight per line break
      // after i = 7 and i = 9.
      out << ((row_end || i + 1 == table.values.size()) ? "\n" : " ");
    }
    out << "end\n";
  }
  require(static_cast<bool>(out), "cannot write " + path);
}

TableFile read_data_file(const std::string& path) {
  TableFile file;
  std::string error;
  if (!read_table_file(path, file, error)) table_failure(error);
  return file;
}

const TextTable& find_table(const TableFile& file, const std::string& name) {
  const TextTable* table = table_named(file, name);
  if (table == nullptr) table_failure(file.path + ": no table " + name);
  return *table;
}

TextTable& find_table(TableFile& file, const std::string& name) {
  // The cast to const selects the other overload; without it this function would call itself.
  // Removing const from the result is valid because the caller passed a mutable file.
  return const_cast<TextTable&>(find_table(static_cast<const TableFile&>(file), name));
}

std::vector<std::string> written_table_problems(const TextTable& table) {
  std::vector<std::string> problems = stated_rule_problems(table);
  return problems.empty() ? training_rule_problems(table) : problems;
}

bool designed_tables_conform(const TableFile& file, const char* tool) {
  bool clean = true;
  for (const DesignedTable& designed : designed_tables) {
    const TextTable* table = table_named(file, designed.name);
    // An absent table is no departure, so a file holding only some of the designed tables can
    // pass.
    if (table == nullptr) continue;
    for (const std::string& problem : written_table_problems(*table)) {
      std::fprintf(stderr, "%s: %s\n", tool, problem.c_str());
      clean = false;
    }
  }
  return clean;
}

}  // namespace g7231::tools
