// The ACELP sharpening tables derived from the rows of the 170-row pitch gain codebook.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tools/tables/data_files.h"

namespace g7231::tools {

struct SharpeningTables {
  std::vector<int> offset;             // lag offset per row
  std::vector<std::string> gain_text;  // gain per row as table values
};

// rows: in, the 170 rows of the codebook, taps in units of 1/16384. The offsets
// and gains by the rule in pitch_sharpening.cpp, adjusted to keep every stated
// row and property of the tables.
SharpeningTables sharpening_tables(const std::vector<std::array<long long, pitch_taps>>& rows);

}  // namespace g7231::tools
