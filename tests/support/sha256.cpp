#include "tests/support/sha256.h"

#include <cstdint>
#include <cstdio>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <nettle/sha2.h>
#endif

namespace g7231::testing {

#ifdef __EMSCRIPTEN__
// Built for WebAssembly, the tests run under Node, whose crypto module hashes.
// data: in, size bytes; hex: out, 65 bytes (64 digits and the terminator).
EM_JS(void, node_sha256_hex, (const uint8_t* data, size_t size, char* hex), {
  const digest = require('crypto').createHash('sha256').update(HEAPU8.subarray(data, data + size)).digest('hex');
  stringToUTF8(digest, hex, 65);
});

std::string sha256_hex(const std::string& bytes) {
  char hex[65];
  node_sha256_hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), hex);
  return hex;
}
#else
std::string sha256_hex(const std::string& bytes) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, sizeof digest, digest);
  std::string hex;
  char pair[3];
  for (const uint8_t byte : digest) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  return hex;
}
#endif

}  // namespace g7231::testing
