// Whole table data files (format: codec/tables/README.md) for the table
// tools: read with the codec's reader, written in the generator's layout; a
// fault ends the process. The exact decimals and the rules of the designed
// tables come from codec/table_files/table_rules.h.
#pragma once

#include <string>
#include <vector>

#include "codec/table_files/table_rules.h"
#include "codec/tables/table_text.h"

namespace g7231::tools {

// Prints "tables: <message>" on the standard error stream and ends the process with status 1.
[[noreturn]] void table_failure(const std::string& message);

// token (value): in, a grid value as written (as held); grid: in; what: in,
// names the value in the message. Its integer on the grid (on_grid of
// table_rules.h); a value off the grid ends the process.
long long grid_integer(const std::string& token, const Grid& grid, const std::string& what);
long long grid_integer(double value, const Grid& grid, const std::string& what);

// The file name of file.path, without its directory.
std::string data_file_name(const TableFile& file);

// directory: in, existing directory; file: in. Writes directory/<file name>:
// the preamble, then each record and each table after a blank line, its
// comment lines first, one row per line (eight values per line for
// one-dimensional tables, one element per line for record tables).
void write_data_file(const std::string& directory, const TableFile& file);

// Reads the data file at path, ending the process with the reader's message
// at a fault. For a file that write_data_file wrote, write_data_file of the
// result reproduces it.
TableFile read_data_file(const std::string& path);

// file: in; name: in. The table called name; ends the process if there is none.
TextTable& find_table(TableFile& file, const std::string& name);
const TextTable& find_table(const TableFile& file, const std::string& name);

// table: in, one of the nine designed tables. Its departures from the stated
// rules or, when it keeps those, from the training rules: what the generator
// and the training refuse to write.
std::vector<std::string> written_table_problems(const TextTable& table);

// file: in; tool: in, the name that starts each message. Prints each departure
// of the designed tables in file from their stated rules and, for tables that
// keep those, from the training rules (table_description.h); true when there
// is none. The check of what the generator and the training write.
bool designed_tables_conform(const TableFile& file, const char* tool);

}  // namespace g7231::tools
