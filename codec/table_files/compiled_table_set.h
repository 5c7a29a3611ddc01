// The table set the library is built with: the nine designed tables of the
// data files in codec/tables/data/, as their generated headers hold them.
#pragma once

#include "codec/common/table_set.h"

namespace g7231 {

const TableSet& compiled_table_set();

}  // namespace g7231
