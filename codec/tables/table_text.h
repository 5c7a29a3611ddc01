// Reader of the table text format (codec/tables/README.md): record
// declarations and tables, each table's values kept as the tokens written,
// with their comments and line numbers; and the conversion of a table's
// tokens into numbers. Faults come back as "path:line: message"; nothing here
// prints or ends the process.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace g7231 {

// record <name> <field>...: a struct of int fields.
struct TextRecord {
  std::string name;
  std::vector<std::string> fields;
  std::vector<std::string> comment;  // the comment block right above the declaration
  int line = 0;                      // line of the declaration; 0 for a record made in memory
};

// table <name> <type> <rows> [<cols>], its values, end.
struct TextTable {
  std::string name;
  std::string type;  // "int", "double" or a record name
  int rows = 0;
  int cols = 0;                       // 0 for a one-dimensional table
  std::vector<std::string> values;    // row by row, as written
  std::vector<std::string> comment;   // the comment block right above the declaration
  int line = 0;                       // line of the declaration; 0 for a table made in memory
  std::vector<int> value_lines = {};  // line of each value; empty for a table made in memory
};

struct TableFile {
  std::string path;                   // as given to the reader
  std::vector<std::string> preamble;  // comment block at the top, parted from the rest by a blank line
  std::vector<TextRecord> records;
  std::vector<TextTable> tables;
};

// "path:line: message", or "path: message" for line 0.
std::string located_message(const std::string& path, int line, const std::string& message);

// The blank-separated words of text.
std::vector<std::string> words_of(std::string_view text);

// [-]digits
bool is_int_token(const std::string& token);

// [-]digits.digits[e[+-]digits] or [-]digits e[+-]digits
bool is_double_token(const std::string& token);

// token: in; value: out. True when token is an int (double) token whose value
// fits; the conversion is correctly rounded and does not depend on the locale.
bool int_token_value(const std::string& token, long long& value);
bool double_token_value(const std::string& token, double& value);

// "row r" for value `index` of a one-dimensional table, "row r entry e" when
// each row holds `cols` values.
std::string value_position(std::size_t index, int cols);

// The declared type and shape as a table line writes them ("double 85 20").
std::string shape_text(const std::string& type, int rows, int cols);

// "declared <shape>, expected <shape>" when table is not declared with type,
// rows and cols; empty when it is.
std::string shape_fault(const TextTable& table, const std::string& type, int rows, int cols);

// The largest table text the reader takes, in bytes. A file of every table is
// about 74 KB; the limit bounds the time and memory a hostile file can take.
inline constexpr std::size_t table_text_limit = std::size_t{1} << 20;

// declared: in, a table as its declaration line states it, before any value is
// read. Returns the fault to report ("name: ..."), or an empty string to read
// the table's values.
using DeclarationCheck = std::string (*)(const TextTable& declared);

// text: in, the contents of a table text file, at most table_text_limit bytes;
// path: in, its name in messages; file: out; error: out; check: in, optional.
// Parses text into file and returns true, or returns false with error
// "path:line: message" at the first fault: a NUL byte, a malformed declaration,
// a declaration that check refuses, a bad value token (naming the table, row
// and entry), a wrong number of values or a missing end. With a check, memory
// stays proportional to the tables that check accepts.
bool parse_table_text(std::string_view text, const std::string& path, TableFile& file, std::string& error,
                      DeclarationCheck check = nullptr);

// path: in; text: out; error: out. Reads the file at path, at most
// table_text_limit bytes, and returns true, or returns false with error
// "path: message" for a file that cannot be opened or read, a directory or
// another file that is not a regular file, pipe or device, and a file longer
// than the limit. Reading a pipe or a device may block.
bool read_table_text(const std::string& path, std::string& text, std::string& error);

// Reads the file at path as read_table_text does and parses it as
// parse_table_text does.
bool read_table_file(const std::string& path, TableFile& file, std::string& error, DeclarationCheck check = nullptr);

// The record or table called name in file; nullptr when there is none.
const TextRecord* record_named(const TableFile& file, const std::string& name);
const TextTable* table_named(const TableFile& file, const std::string& name);

// table: in; rows, cols: in, the shape of values (cols 0 for one dimension);
// values: out, rows * max(cols, 1) numbers, row by row; error: out. Converts
// the tokens of a double (int) table and returns true, or returns false with
// error "name: ..." when the table's type or shape differs or a token is not
// a number of its type.
bool table_values(const TextTable& table, int rows, int cols, double* values, std::string& error);
bool table_values(const TextTable& table, int rows, int cols, int* values, std::string& error);

// The same into an array of the table's shape.
template <typename Number, std::size_t Rows>
bool table_values(const TextTable& table, Number (&values)[Rows], std::string& error) {
  return table_values(table, static_cast<int>(Rows), 0, values, error);
}
template <typename Number, std::size_t Rows, std::size_t Cols>
bool table_values(const TextTable& table, Number (&values)[Rows][Cols], std::string& error) {
  return table_values(table, static_cast<int>(Rows), static_cast<int>(Cols), &values[0][0], error);
}

}  // namespace g7231
