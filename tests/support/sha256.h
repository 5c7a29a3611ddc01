// SHA-256 digest of a byte string, as lower-case hexadecimal (nettle's sha256;
// Node's crypto module in the WebAssembly build).
#pragma once

#include <string>

namespace g7231::testing {

std::string sha256_hex(const std::string& bytes);

}  // namespace g7231::testing
