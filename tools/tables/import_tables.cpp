// Imports values of the designed tables from table text files written by
// hand (format: codec/tables/README.md) into the table data files.
//
// Usage: import_tables <data dir> <table file>...
//        import_tables --check <table file>...
//
// A table file may hold any of lsp_cb_band0..2, pitch_gain_cb85,
// pitch_gain_cb170, taming_gain85, taming_gain170, sharpening_lag_offset and
// sharpening_gain. Each table is checked against its stated rules (type and
// shape, grid, listed rows and properties; table_description.h) and nothing
// more; every departure is reported with the table, row and entry at fault.
// A departure from a training rule only (a repeated codebook row) is noted.
// Only when every table passes are they written, in canonical form, over the
// same tables in the data files of <data dir> (which keep their other
// tables); with --check nothing is written. The next build makes the headers
// from the data files.

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "codec/table_files/table_rules.h"
#include "codec/tables/table_text.h"
#include "tools/tables/data_files.h"

namespace {

using namespace g7231;
using namespace g7231::tools;

const std::string imported_preamble =
    "Tables marked imported were read from a table file by tools/tables/import_tables; regenerating the tables "
    "replaces them.";
const char* const replaced_marks[] = {"(provisional)", "(trained)"};
const std::string imported_mark = "(imported)";

struct Imported {
  std::string source;  // path of the table file
  TextTable table;
};

void report(const std::string& message) { std::fprintf(stderr, "import_tables: %s\n", message.c_str()); }

// Reads and checks the tables of one file, appending them to imported.
// Returns false when a problem was reported.
bool read_tables(const std::string& path, std::vector<Imported>& imported) {
  TableFile file;
  std::string error;
  if (!read_table_file(path, file, error, designed_declaration_fault)) {
    report(error);
    return false;
  }
  std::vector<std::string> problems = designed_table_file_problems(file);
  if (file.tables.empty()) problems.push_back(located_message(path, 0, "holds no table"));
  for (const TextTable& table : file.tables) {
    for (const Imported& earlier : imported)
      if (earlier.table.name == table.name)
        problems.push_back(located_message(path, table.line, table.name + ": also given in " + earlier.source));
    imported.push_back(Imported{path, table});
  }
  for (const std::string& problem : problems) report(problem);
  if (!problems.empty()) return false;
  for (const TextTable& table : file.tables)
    for (const std::string& note : training_rule_problems(table))
      std::printf("import_tables: %s: %s (breaks only a training rule of the generator and the training)\n",
                  path.c_str(), note.c_str());
  return true;
}

// comment: in/out. Marks a table comment as imported in place of provisional or trained.
void mark_imported(std::vector<std::string>& comment) {
  bool marked = false;
  for (std::string& line : comment) {
    for (const char* mark : replaced_marks) {
      const std::size_t at = line.find(mark);
      if (at != std::string::npos) line.replace(at, std::strlen(mark), imported_mark);
    }
    marked = marked || line.find(imported_mark) != std::string::npos;
  }
  if (marked) return;
  if (comment.empty())
    comment.push_back(imported_mark);
  else
    comment.front() += " " + imported_mark;
}

// Writes the imported tables over their namesakes in the data files of directory.
void merge(const std::string& directory, const std::vector<Imported>& imported) {
  std::set<std::string> files;
  for (const Imported& i : imported) files.insert(designed_table(i.table.name)->data_file);
  for (const std::string& name : files) {
    TableFile file = read_data_file(directory + "/" + name);
    for (const Imported& i : imported) {
      if (name != designed_table(i.table.name)->data_file) continue;
      TextTable& target = find_table(file, i.table.name);
      if (target.type != i.table.type || target.rows != i.table.rows || target.cols != i.table.cols)
        table_failure(name + ": " + target.name + " has another shape than the imported table");
      target.values = canonical_designed_table(i.table).values;
      mark_imported(target.comment);
      std::printf("import_tables: %s from %s into %s/%s\n", target.name.c_str(), i.source.c_str(), directory.c_str(),
                  name.c_str());
    }
    bool noted = false;
    for (const std::string& line : file.preamble) noted = noted || line == imported_preamble;
    if (!noted) file.preamble.push_back(imported_preamble);
    write_data_file(directory, file);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool check_only = argc >= 2 && std::strcmp(argv[1], "--check") == 0;
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: import_tables <data dir> <table file>...\n"
                 "       import_tables --check <table file>...\n");
    return 1;
  }
  std::vector<Imported> imported;
  bool good = true;
  for (int a = 2; a < argc; ++a) good = read_tables(argv[a], imported) && good;
  if (!good) {
    std::fprintf(stderr, "import_tables: nothing imported\n");
    return 1;
  }
  if (check_only) {
    for (const Imported& i : imported)
      std::printf("import_tables: %s in %s conforms\n", i.table.name.c_str(), i.source.c_str());
    return 0;
  }
  merge(argv[1], imported);
  return 0;
}
