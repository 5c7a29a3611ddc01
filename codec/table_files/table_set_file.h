// Loading a table set from a table text file at run time.
#pragma once

#include <string>
#include <string_view>

#include "codec/common/table_set.h"

namespace g7231 {

// path: in, a table text file holding any of the nine designed tables, at most
// table_text_limit bytes; set: out, those tables, the others from the
// compiled-in set, layouts derived; message: out, on failure the first fault
// as "path:line: table row r entry e: ..." (or "path: ..." for the file as a
// whole). Returns true when the file reads, holds at least one table, and
// every designed table in it passes the stated rules (type and shape, checked
// as each table is declared, then grid, listed rows and properties). The file
// may also be a whole data file, or several: their records and computed
// tables are accepted when they equal the codec's (table_set_file_problems).
bool load_table_set(const std::string& path, TableSet& set, std::string& message);

// The same for text, the contents of a table text file, named path in messages.
bool parse_table_set(std::string_view text, const std::string& path, TableSet& set, std::string& message);

}  // namespace g7231
