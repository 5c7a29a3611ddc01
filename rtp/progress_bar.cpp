#include "rtp/progress_bar.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace g7231rtp {

void show_progress(const std::atomic<int64_t>* done, int64_t total, const std::atomic<bool>* finished) {
  constexpr int width = 40;
  // Short work finishes before the first redraw and never shows a bar.
  bool drawn = false;
  while (!finished->load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (finished->load() || total <= 0) break;
    const double part = std::min(1.0, static_cast<double>(done->load()) / static_cast<double>(total));
    const int filled = static_cast<int>(part * width);
    std::fprintf(stderr, "\rg7231rtp: [%.*s%*s] %3d%%", filled, "########################################",
                 width - filled, "", static_cast<int>(part * 100));
    std::fflush(stderr);
    drawn = true;
  }
  if (drawn) std::fprintf(stderr, "\r%*s\r", width + 20, "");
}

}  // namespace g7231rtp
