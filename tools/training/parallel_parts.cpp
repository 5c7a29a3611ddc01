/*
 * Splits an index range into contiguous parts, one thread each, and joins them all.
 */
#include "tools/training/parallel_parts.h"

#include <thread>
#include <vector>

namespace g7231::tools {

void run_in_parts(std::size_t count, const std::function<void(int p, std::size_t begin, std::size_t end)>& work) {
  std::vector<std::thread> threads;
  const auto parts = static_cast<std::size_t>(training_parts);
  for (std::size_t p = 0; p < parts; ++p) {
    // Five items in two parts give [0, 2) and [2, 5): no gap or overlap.
    const std::size_t begin = count * p / parts;
    const std::size_t end = count * (p + 1) / parts;
    threads.emplace_back(work, static_cast<int>(p), begin, end);
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace g7231::tools
