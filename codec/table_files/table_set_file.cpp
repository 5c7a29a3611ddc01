#include "codec/table_files/table_set_file.h"

#include <vector>

#include "codec/table_files/table_rules.h"
#include "codec/table_files/table_text.h"

namespace g7231 {

namespace {

// Copies the table called name, when file holds it, into values.
template <typename Array>
bool take_table(const TableFile& file, const char* name, Array& values, std::string& message) {
  const TextTable* table = table_named(file, name);
  if (table == nullptr) return true;
  std::string error;
  if (table_values(*table, values, error)) return true;
  message = located_message(file.path, table->line, error);
  return false;
}

// file: in, parsed; set, message: out, as load_table_set.
bool fill_table_set(const TableFile& file, TableSet& set, std::string& message) {
  if (file.tables.empty()) {
    message = located_message(file.path, 0, "holds no table");
    return false;
  }
  const std::vector<std::string> problems = partial_table_file_problems(file);
  if (!problems.empty()) {
    message = problems.front();
    return false;
  }
  set = compiled_table_set();
  const bool taken = take_table(file, "lsp_cb_band0", set.lsp_cb_band0, message) &&
                     take_table(file, "lsp_cb_band1", set.lsp_cb_band1, message) &&
                     take_table(file, "lsp_cb_band2", set.lsp_cb_band2, message) &&
                     take_table(file, "pitch_gain_cb85", set.pitch_gain_cb85, message) &&
                     take_table(file, "pitch_gain_cb170", set.pitch_gain_cb170, message) &&
                     take_table(file, "taming_gain85", set.taming_gain85, message) &&
                     take_table(file, "taming_gain170", set.taming_gain170, message) &&
                     take_table(file, "sharpening_lag_offset", set.sharpening_lag_offset, message) &&
                     take_table(file, "sharpening_gain", set.sharpening_gain, message);
  if (!taken) return false;
  derive_table_layouts(set);
  return true;
}

}  // namespace

bool load_table_set(const std::string& path, TableSet& set, std::string& message) {
  TableFile file;
  return read_table_file(path, file, message, partial_declaration_fault) && fill_table_set(file, set, message);
}

bool parse_table_set(std::string_view text, const std::string& path, TableSet& set, std::string& message) {
  TableFile file;
  return parse_table_text(text, path, file, message, partial_declaration_fault) && fill_table_set(file, set, message);
}

}  // namespace g7231
