// Parses arbitrary bytes as a table text file into a table set. Checks that a
// refused file comes with a message naming the file, and that an accepted one
// holds only finite values with the derived layouts filled in, so that any
// channel may code with it.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "codec/table_files/table_set_file.h"
#include "fuzz/fuzz_support.h"

using namespace g7231;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto set = std::make_unique<TableSet>();
  std::string message;
  if (!parse_table_set(text, "fuzz.tbl", *set, message)) {
    fuzz::require(message.rfind("fuzz.tbl", 0) == 0, "a refusal that does not name the file");
    return 0;
  }
  const double* first = &set->lsp_cb_band0[0][0];
  const double* last = &set->lsp_cb_band2[0][0] + sizeof set->lsp_cb_band2 / sizeof(double);
  for (const double* x = first; x < last; ++x) fuzz::require(std::isfinite(*x), "a non-finite LSP value");
  auto derived = std::make_unique<TableSet>(*set);
  derive_table_layouts(*derived);
  fuzz::require(std::memcmp(derived.get(), set.get(), sizeof(TableSet)) == 0, "layouts not derived");
  return 0;
}
