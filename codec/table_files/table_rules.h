// The checks of the nine designed tables against their description
// (table_description.h): the stated rules, which the loader and the importer
// apply and nothing more, and the training rules, which the generator and the
// training add on top. Also the exact text of a pitch gain row. Nothing here
// prints or ends the process.
#pragma once

#include <string>
#include <vector>

#include "codec/table_files/exact_decimal.h"
#include "codec/table_files/table_description.h"
#include "codec/tables/table_text.h"

namespace g7231 {

// value: in; grid: in; n: out. True when value is a value of the grid (its
// grid integer written as the grid writes it reads back as value); n is then
// that integer.
bool on_grid(double value, const Grid& grid, long long& n);

// token: in, a number as written (an int or a double token). As on_grid for
// the token's value; false for a token that is no number.
bool token_on_grid(const std::string& token, const Grid& grid, long long& n);

// taps: in, five taps in units of 1/16384. The 20 values of a pitch gain
// codebook row written to six decimals in the row layout of dimensions.h (the
// taps, -gi^2, then -gi*gj for pitch_tap_pairs), the products formed exactly
// and rounded half away from zero.
std::vector<std::string> pitch_gain_row_text(const long long taps[pitch_taps]);

// table: in, one of the nine tables with its values as written. Returns one
// message per departure from its stated rules (type and shape, grid, listed
// rows and properties), each naming the table and, where one value is at
// fault, its row (and entry, for two-dimensional tables); empty when the table
// conforms. A wrong shape or an unknown name is reported alone.
std::vector<std::string> stated_rule_problems(const TextTable& table);

// table: in, one of the nine tables that keeps its stated rules. One message
// per departure from the training rules (a repeated codebook row, a tie for
// the largest sharpening gain); empty when there is none.
std::vector<std::string> training_rule_problems(const TextTable& table);

// declared: in, a table as declared. The fault of a declaration outside the
// nine tables or with another type or shape than its table's; empty otherwise.
// The loader and the importer read with this check, so that no more values are
// kept than the nine tables hold.
std::string designed_declaration_fault(const TextTable& declared);

// file: in, a parsed table file. The stated-rule faults of a file that is to
// hold only some of the nine tables: every record and every other table, and
// the stated_rule_problems of each table, as "path:line: message" with the
// line of the value at fault (or of the declaration); empty when the file
// conforms.
std::vector<std::string> designed_table_file_problems(const TableFile& file);

// declared: in, a table as declared. As designed_declaration_fault for the nine
// designed tables; any other table must be one of the computed tables of the
// data files, with their type and shape. The loader reads with this check.
std::string table_set_declaration_fault(const TextTable& declared);

// file: in, a parsed table file, which may be a whole data file or several.
// The faults the loader refuses: the stated-rule faults of the designed
// tables (as designed_table_file_problems); a record other than those of the
// data files; and every value of a computed table (cos_table, lpc_window and
// the rest, whose values come from their computation and are built in) that
// differs from the built-in value. Empty when the file conforms.
std::vector<std::string> table_set_file_problems(const TableFile& file);

// table: in, a table for which stated_rule_problems is empty. The same table
// with every grid value written as the generator writes it (so "0.1250" becomes
// "0.125"), every pitch gain product rewritten from its taps and every int in
// its shortest form.
TextTable canonical_designed_table(const TextTable& table);

}  // namespace g7231
