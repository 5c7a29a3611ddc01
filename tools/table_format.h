// Reader of the table text format (codec/tables/README.md), shared by
// tables_to_headers and import_tables. Header-only, so that both build with
// nothing but a C++20 compiler.
#pragma once

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace g7231::table_format {

// A row type for tables. The number of fields is the number of values that each row of such a
// table takes.
struct Record {
    std::string name;
    std::vector<std::string> fields;
    std::vector<std::string> comment;
};

// The type is "int", "double" or the name of a record. Values stay as the text tokens of the file,
// in file order, so decimals pass through without rounding.
struct Table {
    std::string name;
    std::string type;
    std::vector<int> dims;             // one or two dimensions
    std::vector<std::string> values;
    std::vector<std::string> comment;
};

// Records and tables keep the order of the file. Pointers into either vector last only until that
// vector grows.
struct Source {
    std::string path;
    std::vector<Record> records;
    std::vector<Table> tables;
};

// Prints "path:line: message" on the standard error stream and ends the process with status 1.
[[noreturn]] inline void fail(const std::string& path, int line, const std::string& message)
{
    std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), line, message.c_str());
    std::exit(1);
}

inline std::vector<std::string> words_of(const std::string& text)
{
    // Extraction splits at any white space, so the carriage return of a CRLF line disappears
    // although the file is opened in binary mode.
    std::istringstream in(text);
    std::vector<std::string> words;
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

inline bool is_identifier(const std::string& word)
{
    // The cast matters because the character functions are undefined for negative char values
    // other than EOF.
    if (word.empty() || std::isdigit(static_cast<unsigned char>(word[0]))) return false;
    for (char c : word)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// Position just past the digits starting at pos.
inline std::size_t skip_digits(const std::string& s, std::size_t pos)
{
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) ++pos;
    return pos;
}

// [-]digits
inline bool is_int_token(const std::string& s)
{
    std::size_t start = (!s.empty() && s[0] == '-') ? 1 : 0;
    std::size_t end = skip_digits(s, start);
    // A lone "-" fails because no digit follows the sign, and "12x" fails because the digits stop
    // before the end.
    return end > start && end == s.size();
}

// [-]digits.digits[e[+-]digits] or [-]digits e[+-]digits: always a double literal.
inline bool is_double_token(const std::string& s)
{
    // For "-1.5e-3", pos moves from 1 past "1" to 2, past ".5" to 4 and past "e-3" to 7, the full
    // length. "12" also reaches its end but has neither point nor exponent, so it is refused; "1."
    // fails for lack of digits after the point.
    std::size_t pos = (!s.empty() && s[0] == '-') ? 1 : 0;
    std::size_t end = skip_digits(s, pos);
    if (end == pos) return false;
    pos = end;
    bool has_point = false;
    if (pos < s.size() && s[pos] == '.') {
        end = skip_digits(s, pos + 1);
        if (end == pos + 1) return false;
        pos = end;
        has_point = true;
    }
    bool has_exponent = false;
    if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
        ++pos;
        if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) ++pos;
        end = skip_digits(s, pos);
        if (end == pos) return false;
        pos = end;
        has_exponent = true;
    }
    return pos == s.size() && (has_point || has_exponent);
}

inline const Record* find_record(const Source& source, const std::string& name)
{
    for (const Record& record : source.records)
        if (record.name == name) return &record;
    return nullptr;
}

// Records and tables share one set of names, so a table can't reuse the name of a record.
inline bool name_taken(const Source& source, const std::string& name)
{
    if (find_record(source, name) != nullptr) return true;
    for (const Table& table : source.tables)
        if (table.name == name) return true;
    return false;
}

// Reads the table text file at path. Ends the process with "path:line: message"
// on the standard error stream at the first syntax error, wrong value count or
// missing end.
inline Source parse(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(path, 0, "cannot open");
    Source source{path, {}, {}};
    std::vector<std::string> comment;   // comment block right above the next statement
    // Null means that a statement is expected; otherwise value lines are being read into this
    // table. The pointer stays valid because source.tables grows only while no table is open.
    Table* open_table = nullptr;
    int open_line = 0;
    std::size_t expected = 0;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::size_t hash = line.find('#');
        // Everything from '#' on is cut, also after values or a statement; without a '#' the whole
        // line is kept.
        std::string text = line.substr(0, hash);
        std::vector<std::string> words = words_of(text);
        if (words.empty()) {
            if (hash == std::string::npos) comment.clear();   // a blank line ends a comment block
            else if (open_table == nullptr) {
                std::string note = line.substr(hash + 1);
                // Only one space is removed, so "#   text" keeps two spaces of indentation.
                if (!note.empty() && note[0] == ' ') note.erase(0, 1);
                comment.push_back(note);
            }
            continue;
        }
        if (open_table != nullptr) {
            for (const std::string& word : words) {
                if (word == "end") {
                    // The count is compared only at end, so a row may be split over lines in any
                    // way.
                    if (open_table->values.size() != expected)
                        fail(path, number, open_table->name + ": " + std::to_string(open_table->values.size()) +
                                               " values, expected " + std::to_string(expected));
                    // Addresses are compared, not text, so this tells whether this very word is
                    // the last one; "end end" fails at its first word.
                    if (&word != &words.back()) fail(path, number, "text after end");
                    open_table = nullptr;
                    break;
                }
                // Tables of records take the integer rule too, so their fields can't hold
                // decimals.
                bool valid = open_table->type == "double" ? is_double_token(word) : is_int_token(word);
                if (!valid) fail(path, number, open_table->name + ": bad " + open_table->type + " value '" + word + "'");
                open_table->values.push_back(word);
            }
            continue;
        }
        if (words[0] == "record") {
            if (words.size() < 3) fail(path, number, "record needs a name and at least one field");
            if (!is_identifier(words[1]) || name_taken(source, words[1])) fail(path, number, "bad record name");
            Record record{words[1], {}, comment};
            for (std::size_t i = 2; i < words.size(); ++i) {
                if (!is_identifier(words[i])) fail(path, number, "bad field name '" + words[i] + "'");
                record.fields.push_back(words[i]);
            }
            source.records.push_back(record);
        } else if (words[0] == "table") {
            if (words.size() != 4 && words.size() != 5) fail(path, number, "table needs a name, a type and 1 or 2 sizes");
            if (!is_identifier(words[1]) || name_taken(source, words[1])) fail(path, number, "bad table name");
            // Only records read so far are found, so a record must stand above the tables that use
            // it. The pointer is used just within this statement, before source.records can grow.
            const Record* record = find_record(source, words[2]);
            if (words[2] != "int" && words[2] != "double" && record == nullptr)
                fail(path, number, "unknown type '" + words[2] + "'");
            Table table{words[1], words[2], {}, {}, comment};
            // Starts at the values per element and is multiplied by each size: a record with 2
            // fields and a size of 3 expects 6 values.
            expected = record != nullptr ? record->fields.size() : 1;
            for (std::size_t i = 3; i < words.size(); ++i) {
                // The token test comes first because atoi would accept trailing text, reading "3x"
                // as 3.
                if (!is_int_token(words[i]) || words[i][0] == '-' || std::atoi(words[i].c_str()) <= 0)
                    fail(path, number, "bad size '" + words[i] + "'");
                table.dims.push_back(std::atoi(words[i].c_str()));
                expected *= static_cast<std::size_t>(table.dims.back());
            }
            if (record != nullptr && table.dims.size() != 1) fail(path, number, "record tables have one dimension");
            source.tables.push_back(table);
            // The address is taken after push_back, since the values must go into the stored copy
            // and not into the local table.
            open_table = &source.tables.back();
            open_line = number;
        } else {
            fail(path, number, "expected 'record' or 'table', found '" + words[0] + "'");
        }
        // A comment block belongs to one statement, so it must not carry over to the next.
        comment.clear();
    }
    // Reports the line of the table statement, which is more useful than the end of the file.
    if (open_table != nullptr) fail(path, open_line, open_table->name + ": missing end");
    return source;
}

}  // namespace g7231::table_format
