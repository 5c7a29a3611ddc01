// A progress bar on standard error, for long work on a terminal.
#ifndef G7231_RTP_PROGRESS_BAR_H
#define G7231_RTP_PROGRESS_BAR_H

#include <atomic>
#include <cstdint>

namespace g7231rtp {

// Redraws the bar five times a second from done (in) out of total until
// finished (in) turns true, then clears its line.
void show_progress(const std::atomic<int64_t>* done, int64_t total, const std::atomic<bool>* finished);

}  // namespace g7231rtp

#endif
