// Loading a table set from a table text file at run time.
#pragma once

#include <string>

#include "codec/common/table_set.h"

namespace g7231 {

// path: in, a table text file holding any of the nine designed tables; set: out,
// those tables, the others from the compiled-in set, layouts derived; message:
// out, on failure the first fault as "path:line: table row r entry e: ...".
// Returns true when the file reads and every table in it passes the checks of
// the importer (type, shape, grid, listed rows and properties).
bool load_table_set(const std::string& path, TableSet& set, std::string& message);

// The same for text, the contents of a table text file, named path in messages.
bool parse_table_set(const std::string& text, const std::string& path, TableSet& set, std::string& message);

}  // namespace g7231
