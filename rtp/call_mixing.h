// Calls: each pair of streams that are each other's reverse as one stereo file,
// the stream seen first on the left, aligned by the capture times of their
// first decoded packets.
#ifndef G7231_RTP_CALL_MIXING_H
#define G7231_RTP_CALL_MIXING_H

#include <string>
#include <vector>

#include "rtp/stream_report.h"

namespace g7231rtp {

// The pairs of rows (indices, the first seen first) that make calls: each
// stream pairs with the first unpaired stream that runs the other way.
std::vector<std::pair<size_t, size_t>> find_calls(const std::vector<StreamRow>& rows);

// Writes folder/call-LEFT-RIGHTSSRC.wav (or .pcm) for each call of rows, from
// the streams' files in folder. false with the reason in error.
bool write_calls(const std::string& folder, const std::vector<StreamRow>& rows, bool raw, std::string* error);

}  // namespace g7231rtp

#endif
