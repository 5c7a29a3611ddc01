/*
 * Turns exact integer ratios into decimal text and moves tables between memory and a line-based
 * text format. Number formatting stays in 128-bit integers throughout: a ratio is rounded to a
 * scaled integer, which is then split into whole and fractional digits, so no floating-point
 * rounding enters. The writer and the reader share the format's conventions: '#' comments, blank
 * lines between blocks, and tables closed by "end". Values stay as strings both ways, and failures
 * end the program through table_failure.
 */
#include "tools/training/table_text.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace g7231::training {
namespace {

constexpr int values_per_line = 8;

void require(bool condition, const std::string& message) {
  if (!condition) table_failure(message);
}

std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

bool is_comment(const std::string& line) { return !line.empty() && line[0] == '#'; }

// The text of a comment line as write_data_file wrote it ("# " + text).
std::string comment_text(const std::string& line) {
  return line.compare(0, 2, "# ") == 0 ? line.substr(2) : line.substr(1);
}

}  // namespace

void table_failure(const std::string& message) {
  std::fprintf(stderr, "tables: %s\n", message.c_str());
  std::exit(1);
}

// Digits are collected from the lowest up and reversed on return, the sign being pushed last so
// that it comes out first. Zero needs its own return because the loop would produce no digits for
// it.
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

// Rounds num/den * 10^places to the nearest integer, halves away from zero: the sign is set aside
// first, so both signs round alike. For 1/16 at 3 places, 1000/16 gives 62 remainder 8, and 2 * 8
// >= 16 lifts it to 63. Nothing checks for overflow, so num * 10^places must fit in i128.
i128 round_scaled(i128 num, i128 den, int places) {
  require(den > 0, "non-positive denominator");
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
  // Restores the leading zeros that the remainder loses as an integer: scaled 50 at 4 places gives
  // "50", padded to "0050", trimmed to "005", and the result is "0.005". Trimming stops at one
  // digit, so whole numbers keep ".0".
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
  require(places >= 0, "value too large for its significant digits");
  i128 scaled = round_scaled(num, den, places);
  const i128 limit = power(10, digits);
  // Rounding can carry into an extra digit. For 9.996 at 3 digits, places is 2 and scaled becomes
  // 1000, which reaches the limit; redone with one place it is 100, written "10.0".
  if (scaled >= limit || -scaled >= limit) {
    --places;
    require(places >= 0, "value too large for its significant digits");
    scaled = round_scaled(num, den, places);
  }
  return scaled_text(scaled, places);
}

// Builds 20 values in a fixed order: the five taps, their negated squares, then the ten negated
// cross products in tap_pairs order. Products are formed from the integer taps and rounded once,
// not from the already rounded tap texts.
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

void write_data_file(const std::string& directory, const DataFile& file) {
  const std::string path = directory + "/" + file.name;
  std::ofstream out(path, std::ios::binary);
  require(static_cast<bool>(out), "cannot create " + path);
  for (const std::string& line : file.preamble) out << "# " << line << "\n";
  for (const Record& record : file.records) {
    out << "\n";
    for (const std::string& line : record.comment) out << "# " << line << "\n";
    out << "record " << record.name;
    for (const std::string& field : record.fields) out << " " << field;
    out << "\n";
  }
  for (const Table& table : file.tables) {
    out << "\n";
    for (const std::string& line : table.comment) out << "# " << line << "\n";
    out << "table " << table.name << " " << table.type << " " << table.rows;
    if (table.cols > 0) out << " " << table.cols;
    out << "\n";
    // Line breaks are for readability alone, since read_data_file splits on any whitespace. A
    // table whose type names a record in this file gets one record per line, as wide as that
    // record's field list.
    int per_line = table.cols > 0 ? table.cols : values_per_line;
    for (const Record& record : file.records)
      if (record.name == table.type) per_line = static_cast<int>(record.fields.size());
    for (std::size_t i = 0; i < table.values.size(); ++i) {
      out << table.values[i];
      const bool row_end = static_cast<int>(i % static_cast<std::size_t>(per_line)) == per_line - 1;
      out << ((row_end || i + 1 == table.values.size()) ? "\n" : " ");
    }
    out << "end\n";
  }
  require(static_cast<bool>(out), "cannot write " + path);
}

DataFile read_data_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  require(static_cast<bool>(in), "cannot open " + path);
  DataFile file;
  file.name = path.substr(path.find_last_of('/') + 1);
  std::vector<std::string> comment;
  bool in_preamble = true;
  Table* open_table = nullptr;
  std::string line;
  while (std::getline(in, line)) {
    // A blank line ends the preamble and discards pending comments, so only comment lines directly
    // above a record or table are attached to it.
    if (line.empty()) {
      in_preamble = false;
      comment.clear();
      continue;
    }
    if (is_comment(line)) {
      (in_preamble ? file.preamble : comment).push_back(comment_text(line));
      continue;
    }
    in_preamble = false;
    std::vector<std::string> words = words_of(line);
    // Inside a table each word is a value until "end", which may share a line with values but must
    // be the last word on it.
    if (open_table != nullptr) {
      for (const std::string& word : words) {
        if (word == "end") {
          open_table = nullptr;
        } else {
          require(open_table != nullptr, path + ": text after end");
          open_table->values.push_back(word);
        }
      }
      continue;
    }
    if (words.size() >= 2 && words[0] == "record") {
      file.records.push_back(Record{words[1], {words.begin() + 2, words.end()}, comment});
    } else if ((words.size() == 4 || words.size() == 5) && words[0] == "table") {
      const int cols = words.size() == 5 ? std::stoi(words[4]) : 0;
      file.tables.push_back(Table{words[1], words[2], std::stoi(words[3]), cols, {}, comment});
      // Points into file.tables, which a later push_back may reallocate. That is harmless because
      // another table is added only after "end" has cleared the pointer.
      open_table = &file.tables.back();
    } else {
      table_failure(path + ": unexpected line: " + line);
    }
    comment.clear();
  }
  require(open_table == nullptr, path + ": table without end");
  return file;
}

const Table& find_table(const DataFile& file, const std::string& name) {
  for (const Table& table : file.tables)
    if (table.name == name) return table;
  table_failure(file.name + ": no table " + name);
}

Table& find_table(DataFile& file, const std::string& name) {
  // Casting const away is valid because file itself was passed as non-const.
  return const_cast<Table&>(find_table(static_cast<const DataFile&>(file), name));
}

}  // namespace g7231::training
