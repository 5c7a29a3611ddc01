/*
 * Parses table text one line at a time and later turns the stored tokens into numbers.
 * parse_table_text splits the text and hands each line to read_line, which passes it to
 * read_values while a table is open and otherwise expects a declaration. A shared ParseState
 * carries the line number, the pending comment and the open table between these calls, and the
 * first fault ends the parse. Tokens are checked for spelling during the parse, but for range only
 * when table_values converts them.
 */
#include "codec/tables/table_text.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <limits>
#include <memory>
#include <system_error>

namespace g7231 {

namespace {

// Holds the comment lines, the table being read and the position while a file is parsed.
struct ParseState {
  const std::string& path;
  TableFile& file;
  std::string& error;
  int line = 0;
  bool at_top = true;                     // no blank line and no declaration seen yet
  std::vector<std::string> comment = {};  // comment block right above the next declaration
  // Points into file.tables, so it holds only while no table is added. read_line sends each line
  // to read_values until end resets this to null, which keeps the vector from growing in the
  // meantime.
  TextTable* open_table = nullptr;        // the table whose values are being read
  std::size_t expected = 0;               // its number of values
  int row_width = 0;                      // its values per row in positions (0: one per row)
  DeclarationCheck check = nullptr;       // judges each table as declared; may be null
};

std::string over_limit() { return "longer than the limit of " + std::to_string(table_text_limit) + " bytes"; }

bool fail(ParseState& s, const std::string& message) {
  s.error = located_message(s.path, s.line, message);
  return false;
}

// The casts to unsigned char matter: the ctype functions are undefined for negative values other
// than EOF, which bytes above 127 become where char is signed.
bool is_identifier(const std::string& word) {
  if (word.empty() || std::isdigit(static_cast<unsigned char>(word[0]))) return false;
  for (char c : word)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// Position just past the digits starting at pos.
std::size_t skip_digits(const std::string& s, std::size_t pos) {
  while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) ++pos;
  return pos;
}

// The line of an earlier record or table called name; 0 when the name is free.
int declared_line(const TableFile& file, const std::string& name) {
  if (const TextRecord* record = record_named(file, name)) return record->line;
  if (const TextTable* table = table_named(file, name)) return table->line;
  return 0;
}

bool check_new_name(ParseState& s, const char* kind, const std::string& name) {
  if (!is_identifier(name)) return fail(s, std::string("bad ") + kind + " name '" + name + "'");
  const int earlier = declared_line(s.file, name);
  if (earlier > 0) return fail(s, "'" + name + "' is already declared on line " + std::to_string(earlier));
  return true;
}

bool read_record(ParseState& s, const std::vector<std::string>& words) {
  if (words.size() < 3) return fail(s, "record needs a name and at least one field");
  if (!check_new_name(s, "record", words[1])) return false;
  TextRecord record{words[1], {}, s.comment, s.line};
  for (std::size_t i = 2; i < words.size(); ++i) {
    if (!is_identifier(words[i])) return fail(s, "bad field name '" + words[i] + "'");
    record.fields.push_back(words[i]);
  }
  s.file.records.push_back(record);
  return true;
}

bool read_table_line(ParseState& s, const std::vector<std::string>& words) {
  if (words.size() != 4 && words.size() != 5) return fail(s, "table needs a name, a type and 1 or 2 sizes");
  if (!check_new_name(s, "table", words[1])) return false;
  // A record must be declared above the table that uses it, since the lookup sees only what has
  // been parsed so far.
  const TextRecord* record = record_named(s.file, words[2]);
  if (words[2] != "int" && words[2] != "double" && record == nullptr) return fail(s, "unknown type '" + words[2] + "'");
  if (record != nullptr && words.size() != 4) return fail(s, "record tables have one dimension");
  int sizes[2] = {0, 0};
  for (std::size_t i = 3; i < words.size(); ++i) {
    long long size = 0;
    // The sizes are stored as int, so the long long is bounded before the cast. Zero is refused
    // too: as a column count it would read as one dimension.
    if (!int_token_value(words[i], size) || size <= 0 || size > std::numeric_limits<int>::max())
      return fail(s, "bad size '" + words[i] + "'");
    sizes[i - 3] = static_cast<int>(size);
  }
  TextTable declared{words[1], words[2], sizes[0], sizes[1], {}, s.comment, s.line};
  if (s.check != nullptr) {
    const std::string fault = s.check(declared);
    if (!fault.empty()) return fail(s, fault);
  }
  s.file.tables.push_back(std::move(declared));
  s.open_table = &s.file.tables.back();
  s.row_width = record != nullptr ? static_cast<int>(record->fields.size()) : sizes[1];
  // double 85 20 gives 85 * 20 = 1700 values and int 8 gives 8 * 1 = 8; 10 rows of a record with 3
  // fields give 10 * 3 = 30.
  s.expected = static_cast<std::size_t>(sizes[0]) * static_cast<std::size_t>(s.row_width > 0 ? s.row_width : 1);
  return true;
}

std::string value_count_text(std::size_t count, std::size_t expected) {
  return std::to_string(count) + " of " + std::to_string(expected) + " values";
}

// The values on one line of the open table, up to and including its end.
bool read_values(ParseState& s, const std::vector<std::string>& words) {
  TextTable& table = *s.open_table;
  for (std::size_t w = 0; w < words.size(); ++w) {
    const std::string& word = words[w];
    // Looked for at each word, so end may follow values on the same line, but nothing except a
    // comment may come after it.
    if (word == "end") {
      if (table.values.size() != s.expected) {
        std::string message =
            table.name + ": " + std::to_string(table.values.size()) + " values, expected " + std::to_string(s.expected);
        if (table.cols > 0)
          message += " (" + std::to_string(table.rows) + " rows of " + std::to_string(table.cols) + ")";
        return fail(s, message);
      }
      if (w + 1 != words.size()) return fail(s, "text after end");
      s.open_table = nullptr;
      return true;
    }
    // A declaration word inside a table means its end was left out; caught here, it is reported as
    // that and not as a bad value.
    if (word == "table" || word == "record")
      return fail(s, table.name + ": missing end before '" + word + "', after " +
                         value_count_text(table.values.size(), s.expected));
    // Tested before the spelling, so a surplus word is reported as surplus whether or not it is a
    // number.
    if (table.values.size() == s.expected)
      return fail(s, table.name + ": '" + word + "' is one value more than the declared " +
                         shape_text(table.type, table.rows, table.cols));
    // Record fields are ints, so every type but double takes int tokens. Only the spelling is
    // tested: 99999999999 passes here and is refused when it is converted to a 32-bit int.
    const bool valid = table.type == "double" ? is_double_token(word) : is_int_token(word);
    if (!valid) {
      const std::string type = table.type == "double" ? "double" : "int";
      return fail(s, table.name + " " + value_position(table.values.size(), s.row_width) + ": bad " + type +
                         " value '" + word + "'");
    }
    table.values.push_back(word);
    table.value_lines.push_back(s.line);
  }
  return true;
}

// One line of the file, without its line break.
bool read_line(ParseState& s, std::string_view line) {
  // Everything from # on is cut off before the split, so a comment may follow values or a
  // declaration. With no #, hash is npos and substr takes the whole line.
  const std::size_t hash = line.find('#');
  const std::vector<std::string> words = words_of(line.substr(0, hash));
  if (words.empty()) {
    if (hash == std::string::npos) {  // a blank line ends a comment block
      // Only the first blank line, and only above any declaration, turns the comment read so far
      // into the preamble; with no comment before it the preamble stays empty.
      if (s.at_top) s.file.preamble = s.comment;
      s.at_top = false;
      s.comment.clear();
    } else if (s.open_table == nullptr) {
      std::string note(line.substr(hash + 1));
      if (!note.empty() && note[0] == ' ') note.erase(0, 1);
      s.comment.push_back(note);
    }
    return true;
  }
  if (s.open_table != nullptr) return read_values(s, words);
  bool good = false;
  if (words[0] == "record")
    good = read_record(s, words);
  else if (words[0] == "table")
    good = read_table_line(s, words);
  else
    return fail(s, "expected 'record' or 'table', found '" + words[0] + "'");
  s.at_top = false;
  // The declaration has copied the block by now; clearing it keeps the same comment from being
  // attached to the next declaration as well.
  s.comment.clear();
  return good;
}

// Does the work of both table_values overloads. Numbers are written as they convert, so on a bad
// token the entries before it are already filled; a caller that must keep its old numbers converts
// into a buffer first.
template <typename Number>
bool convert_values(const TextTable& table, int rows, int cols, Number* values, std::string& error) {
  const char* type = std::numeric_limits<Number>::is_integer ? "int" : "double";
  const std::string fault = shape_fault(table, type, rows, cols);
  if (!fault.empty()) {
    error = table.name + ": " + fault;
    return false;
  }
  const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols > 0 ? cols : 1);
  if (table.values.size() != count) {
    error = table.name + ": " + std::to_string(table.values.size()) + " values, expected " + std::to_string(count);
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    bool valid = false;
    if constexpr (std::numeric_limits<Number>::is_integer) {
      long long n = 0;
      // The token is read as a long long and then held against the range of Number: 3000000000
      // fits the first but not a 32-bit int.
      valid = int_token_value(table.values[i], n) && n >= std::numeric_limits<Number>::min() &&
              n <= std::numeric_limits<Number>::max();
      values[i] = static_cast<Number>(n);
    } else {
      valid = double_token_value(table.values[i], values[i]);
    }
    if (!valid) {
      error = table.name + " " + value_position(i, cols) + ": '" + table.values[i] + "' is not " +
              (std::numeric_limits<Number>::is_integer ? "an int" : "a double");
      return false;
    }
  }
  return true;
}

}  // namespace

std::string located_message(const std::string& path, int line, const std::string& message) {
  return line > 0 ? path + ":" + std::to_string(line) + ": " + message : path + ": " + message;
}

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    std::size_t end = pos;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    if (end > pos) words.emplace_back(text.substr(pos, end - pos));
    pos = end;
  }
  return words;
}

bool is_int_token(const std::string& token) {
  const std::size_t start = (!token.empty() && token[0] == '-') ? 1 : 0;
  const std::size_t end = skip_digits(token, start);
  // The first test refuses an empty token and a lone minus sign, the second anything after the
  // digits, as in 12x.
  return end > start && end == token.size();
}

bool is_double_token(const std::string& token) {
  std::size_t pos = (!token.empty() && token[0] == '-') ? 1 : 0;
  std::size_t end = skip_digits(token, pos);
  if (end == pos) return false;
  pos = end;
  bool has_point = false;
  if (pos < token.size() && token[pos] == '.') {
    end = skip_digits(token, pos + 1);
    if (end == pos + 1) return false;
    pos = end;
    has_point = true;
  }
  bool has_exponent = false;
  if (pos < token.size() && (token[pos] == 'e' || token[pos] == 'E')) {
    ++pos;
    if (pos < token.size() && (token[pos] == '+' || token[pos] == '-')) ++pos;
    end = skip_digits(token, pos);
    if (end == pos) return false;
    pos = end;
    has_exponent = true;
  }
  // A point or an exponent is required: 5.0 and 5e3 pass, while 5 is an int token only. In
  // -1.5e-3, pos goes from 1 to 2 past the 1, to 4 past .5 and to 7 past e-3, which is the token's
  // length.
  return pos == token.size() && (has_point || has_exponent);
}

bool int_token_value(const std::string& token, long long& value) {
  if (!is_int_token(token)) return false;
  const char* end = token.data() + token.size();
  // For a number out of range from_chars reports an error and leaves value as it was, so callers
  // must go by the result.
  const std::from_chars_result result = std::from_chars(token.data(), end, value);
  return result.ec == std::errc() && result.ptr == end;
}

bool double_token_value(const std::string& token, double& value) {
  if (!is_double_token(token)) return false;
  const char* end = token.data() + token.size();
  // The token test above is needed because from_chars alone would also take inf, nan and a plain
  // 5. A magnitude too large for a double comes back as an error and is refused.
  const std::from_chars_result result = std::from_chars(token.data(), end, value);
  return result.ec == std::errc() && result.ptr == end;
}

std::string value_position(std::size_t index, int cols) {
  if (cols <= 0) return "row " + std::to_string(index);
  const std::size_t width = static_cast<std::size_t>(cols);
  // With 20 columns, index 45 is row 2 entry 5; both count from 0.
  return "row " + std::to_string(index / width) + " entry " + std::to_string(index % width);
}

std::string shape_text(const std::string& type, int rows, int cols) {
  std::string text = type;
  text.append(" ").append(std::to_string(rows));
  if (cols > 0) text.append(" ").append(std::to_string(cols));
  return text;
}

std::string shape_fault(const TextTable& table, const std::string& type, int rows, int cols) {
  if (table.type == type && table.rows == rows && table.cols == cols) return "";
  return "declared " + shape_text(table.type, table.rows, table.cols) + ", expected " + shape_text(type, rows, cols);
}

bool parse_table_text(std::string_view text, const std::string& path, TableFile& file, std::string& error,
                      DeclarationCheck check) {
  // Starts from an empty file, so nothing of an earlier parse remains; after a failure it holds
  // whatever was read before the fault.
  file = TableFile{path, {}, {}, {}};
  ParseState s{path, file, error};
  s.check = check;
  if (text.size() > table_text_limit) return fail(s, over_limit());
  const std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) {
    s.line = 1;
    for (std::size_t i = 0; i < nul; ++i) s.line += text[i] == '\n' ? 1 : 0;
    return fail(s, "a NUL byte; a table file is text");
  }
  // A leading UTF-8 byte order mark, which editors on Windows write, is not text.
  std::size_t start = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (start < text.size()) {
    std::size_t stop = text.find('\n', start);
    // The last line may lack its line break: stop is then the text's size, start becomes one more
    // and the loop ends. A text that does end in a break gives no extra empty line.
    if (stop == std::string_view::npos) stop = text.size();
    std::string_view line = text.substr(start, stop - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = stop + 1;
    ++s.line;
    if (!read_line(s, line)) return false;
  }
  if (s.open_table != nullptr) {
    const std::size_t count = s.open_table->values.size();
    std::string message =
        s.open_table->name + ": missing end; the file ends after " + value_count_text(count, s.expected);
    // count is also the index of the first missing value: with 1699 of 1700 values in rows of 20,
    // this names row 84 entry 19.
    if (count < s.expected) message += ", before " + value_position(count, s.row_width);
    return fail(s, message);
  }
  return true;
}

bool read_table_text(const std::string& path, std::string& text, std::string& error) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
  if (in == nullptr) {
    error = located_message(path, 0, errno == EISDIR ? "is a directory" : "cannot open");
    return false;
  }
  // Read in steps up to one byte past the limit: a file's stated size is not
  // trusted, since pipes, devices and pseudo-files have none.
  constexpr std::size_t step = std::size_t{1} << 16;
  text.clear();
  // The limit is exactly 16 steps, so after 16 full reads the loop runs once more; that 17th read
  // tells a file of just the limit from a longer one.
  while (text.size() <= table_text_limit) {
    const std::size_t have = text.size();
    text.resize(have + step);
    // Cleared so that the EISDIR test after the loop sees this read's error and not an older one.
    // On Linux a directory can be opened for reading and fails only at the read.
    errno = 0;
    const std::size_t got = std::fread(text.data() + have, 1, step, in.get());
    text.resize(have + got);
    if (got < step) break;
  }
  if (std::ferror(in.get())) {
    error = located_message(path, 0, errno == EISDIR ? "is a directory" : "cannot read");
    return false;
  }
  if (text.size() > table_text_limit) {
    error = located_message(path, 0, over_limit());
    return false;
  }
  return true;
}

bool read_table_file(const std::string& path, TableFile& file, std::string& error, DeclarationCheck check) {
  std::string text;
  return read_table_text(path, text, error) && parse_table_text(text, path, file, error, check);
}

const TextRecord* record_named(const TableFile& file, const std::string& name) {
  for (const TextRecord& record : file.records)
    if (record.name == name) return &record;
  return nullptr;
}

const TextTable* table_named(const TableFile& file, const std::string& name) {
  for (const TextTable& table : file.tables)
    if (table.name == name) return &table;
  return nullptr;
}

bool table_values(const TextTable& table, int rows, int cols, double* values, std::string& error) {
  return convert_values(table, rows, cols, values, error);
}

bool table_values(const TextTable& table, int rows, int cols, int* values, std::string& error) {
  return convert_values(table, rows, cols, values, error);
}

}  // namespace g7231
