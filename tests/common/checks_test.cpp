// The codec's debug checks: on in the sanitizer and fuzz builds, a failed one names
// its condition and place and stops the process.
#include "codec/common/checks.h"

#include <gtest/gtest.h>

#include "codec/silence/sid_gain.h"

namespace g7231 {
namespace {

TEST(CodecChecksDeathTest, AFailedCheckNamesItsConditionAndAborts) {
#if G7231_ASSERTIONS
  EXPECT_DEATH(sid_gain_dequantize(sid_gain_max_index + 1),
               "sid_gain.cpp:[0-9]+: codec check failed: index >= 0 && index <= sid_gain_max_index");
  EXPECT_DEATH(sid_gain_dequantize(-1), "codec check failed");
#else
  GTEST_SKIP() << "the checks are compiled out of this build";
#endif
}

}  // namespace
}  // namespace g7231
