// Work of the training split over a fixed number of threads, so that the
// results do not depend on the machine: part p of n items always covers the
// same items, and callers combine the parts' results in part order.
#pragma once

#include <cstddef>
#include <functional>

namespace g7231::tools {

// The training is sized for two cores.
inline constexpr int training_parts = 2;

// count: in, number of items; work: in, called once per part p with the items
// [begin, end) of that part, parts p = 0..training_parts-1 covering 0..count-1
// in order, each on a thread of its own. Returns when every part has finished.
void run_in_parts(std::size_t count, const std::function<void(int p, std::size_t begin, std::size_t end)>& work);

}  // namespace g7231::tools
