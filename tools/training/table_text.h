// Table text files (format: codec/tables/README.md): exact decimal writing of
// rational values, and reading and writing whole data files, shared by the
// table generator and the table training tool.
#pragma once

#include <string>
#include <vector>

namespace g7231::training {

using i128 = __int128;

// Prints "tables: <message>" on the standard error stream and ends the process with status 1.
[[noreturn]] void table_failure(const std::string& message);

std::string integer_text(i128 value);
i128 power(i128 base, int exponent);

// num/den * 10^places rounded to the nearest integer, exact halves away from zero.
i128 round_scaled(i128 num, i128 den, int places);

// The decimal text of scaled * 10^-places, trailing zeros dropped, at least one decimal kept.
std::string scaled_text(i128 scaled, int places);

// num/den written to `places` decimals.
std::string fixed_text(i128 num, i128 den, int places);

// num/den written to `digits` significant digits (the value must be below 10^digits).
std::string significant_text(i128 num, i128 den, int digits);

inline constexpr int pitch_taps = 5;
inline constexpr long long pitch_tap_scale = 16384;  // taps are integers / 16384
inline constexpr int pitch_places = 6;

// taps: in, five taps in units of 1/16384. The 20 values of a pitch gain
// codebook row written to six decimals: the taps, -gi^2 for i = 0..4, then -gi*gj
// for (0,1) (0,2) (1,2) (0,3) (1,3) (2,3) (0,4) (1,4) (2,4) (3,4), the products
// formed exactly and rounded half away from zero.
std::vector<std::string> pitch_gain_row_text(const long long taps[pitch_taps]);

struct Table {
  std::string name;
  std::string type;                  // "int", "double" or a record name
  int rows;
  int cols;                          // 0 for a one-dimensional table
  std::vector<std::string> values;   // row by row
  std::vector<std::string> comment;  // copied into the header
};

struct Record {
  std::string name;
  std::vector<std::string> fields;   // int fields
  std::vector<std::string> comment;
};

struct DataFile {
  std::string name;                  // file name without directory
  std::vector<std::string> preamble; // file comment, not copied
  std::vector<Record> records;
  std::vector<Table> tables;
};

// directory: in, existing directory; file: in. Writes directory/file.name: the
// preamble, then each record and each table after a blank line, its comment
// lines first, one row per line (eight values per line for one-dimensional
// tables, one element per line for record tables).
void write_data_file(const std::string& directory, const DataFile& file);

// Reads a data file in the layout that write_data_file produces (the leading
// comment lines are the preamble); write_data_file of the result reproduces it.
DataFile read_data_file(const std::string& path);

// file: in; name: in. The table called name; ends the process if there is none.
Table& find_table(DataFile& file, const std::string& name);
const Table& find_table(const DataFile& file, const std::string& name);

}  // namespace g7231::training
