#include "tools/training/parallel_parts.h"

#include <gtest/gtest.h>

#include <vector>

namespace g7231::tools {
namespace {

// Every item falls in exactly one part, the parts follow each other in
// order, and the split depends on the count alone.
TEST(ParallelParts, CoverEveryItemOnceInOrder) {
  for (std::size_t count : {0, 1, 2, 7, 1000}) {
    std::vector<std::size_t> begins(training_parts);
    std::vector<std::size_t> ends(training_parts);
    std::vector<int> seen(count, 0);
    run_in_parts(count, [&](int p, std::size_t begin, std::size_t end) {
      begins[static_cast<std::size_t>(p)] = begin;
      ends[static_cast<std::size_t>(p)] = end;
      for (std::size_t i = begin; i < end; ++i) ++seen[i];
    });
    EXPECT_EQ(begins.front(), 0u);
    EXPECT_EQ(ends.back(), count);
    for (std::size_t p = 1; p < begins.size(); ++p) EXPECT_EQ(begins[p], ends[p - 1]);
    EXPECT_EQ(seen, std::vector<int>(count, 1)) << count << " items";
  }
}

}  // namespace
}  // namespace g7231::tools
