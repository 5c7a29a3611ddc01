// What the g7231rtp tests share: running the programs, reading captures back
// and the command line's own decoding to compare with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtp/rtp_header.h"
#include "tests/support/run_program.h"

namespace rtptest {

// Runs g7231rtp with args.
g7231::testing::ProgramResult run_rtp(const std::vector<std::string>& args);

// The samples of a headerless 16-bit file.
std::vector<int16_t> read_samples(const std::string& path);

// The coded frames of a file the command line wrote with -e.
std::vector<std::vector<uint8_t>> read_coded(const std::string& path);

// The frames decoded in order; lost[i] (when given) conceals frame i.
std::vector<int16_t> decode_frames(const std::vector<std::vector<uint8_t>>& frames, const std::vector<bool>& lost = {});

// One RTP packet read back from a capture.
struct CapturedPacket {
  g7231rtp::RtpPacket header;  // payload points into payload below
  std::vector<uint8_t> payload;
  double time = 0;
};

// The RTP packets of the UDP datagrams of a capture, in capture order.
std::vector<CapturedPacket> read_rtp_packets(const std::string& path);

// The command line's coding of speech.pcm: -e with rate ("63" or "53") and vad,
// into scratch/name.
std::vector<std::vector<uint8_t>> command_line_frames(const g7231::testing::ScratchDir& scratch,
                                                      const std::string& rate, bool vad);

// The one file named *suffix in folder (a test failure when not exactly one).
std::string only_file(const std::string& folder, const std::string& suffix);

std::string speech_path();

// The CSV report as rows of cells, the header first.
std::vector<std::vector<std::string>> read_csv(const std::string& path);

// The cell of rows (read_csv's) in row under the header's column.
std::string csv_cell(const std::vector<std::vector<std::string>>& rows, size_t row, const std::string& column);

}  // namespace rtptest
