// A new channel takes the path G7231_VECTOR_PATH names when the processor has
// it, and the fastest path for no name, an unknown one or one it cannot run.
#include "codec/common/vector_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "codec/common/rates.h"
#include "codec/decoder/decoder_channel.h"
#include "codec/encoder/encoder_channel.h"

namespace g7231 {
namespace {

TEST(VectorPath, ChannelsTakeTheNamedPath) {
  const VectorPath fastest = fastest_vector_path();
  const VectorPath avx2 = vector_path_supported(VectorPath::avx2) ? VectorPath::avx2 : fastest;
  const struct {
    const char* name;  // nullptr: unset
    VectorPath expected;
  } cases[] = {
      {nullptr, fastest}, {"baseline", VectorPath::baseline}, {"avx2", avx2}, {"AVX2", fastest}, {"", fastest},
      {"neon", fastest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? std::string("\"") + c.name + "\"" : "unset");
    if (c.name) {
      setenv("G7231_VECTOR_PATH", c.name, 1);
    } else {
      unsetenv("G7231_VECTOR_PATH");
    }
    EncoderChannel encoder;
    init_encoder_channel(encoder, rate_63, 0);
    DecoderChannel decoder;
    init_decoder_channel(decoder);
    EXPECT_EQ(encoder.vector_path, c.expected);
    EXPECT_EQ(decoder.vector_path, c.expected);
  }
  unsetenv("G7231_VECTOR_PATH");
}

}  // namespace
}  // namespace g7231
