/*
 * Runs the programs under test and turns their files back into values that a test can compare.
 * Speech goes through the command line's encoder into a coded file, which is split into frames and
 * decoded with the library to give reference samples. Captures are read through the program's own
 * capture and RTP code, so a parsing error there would affect both sides. Problems are mostly
 * reported as non-fatal test failures, after which the helpers return what they have.
 */
#include "tests/rtp/rtp_test_support.h"

#include <g7231/g7231.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>

#include "rtp/capture_reading.h"

namespace rtptest {

g7231::testing::ProgramResult run_rtp(const std::vector<std::string>& args) {
  return g7231::testing::run_executable(G7231_RTP_BINARY, args);
}

std::string speech_path() { return std::string(G7231_SOURCE_DIR) + "/samples/speech.pcm"; }

std::vector<int16_t> read_samples(const std::string& path) {
  const std::string bytes = g7231::testing::read_file(path);
  std::vector<int16_t> samples(bytes.size() / 2);
  // Low byte first: 0x34 0x12 becomes 0x1234. The casts to uint8_t stop a byte of 0x80 or more
  // from being sign-extended into the other half. An odd last byte is ignored.
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  return samples;
}

std::vector<std::vector<uint8_t>> read_coded(const std::string& path) {
  const std::string bytes = g7231::testing::read_file(path);
  std::vector<std::vector<uint8_t>> frames;
  for (size_t at = 0; at < bytes.size();) {
    // Frames have no separators. The first byte of each one tells its length, which also gives the
    // start of the next.
    const size_t length = static_cast<size_t>(g7231_frame_bytes(static_cast<uint8_t>(bytes[at])));
    frames.emplace_back(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + length));
    at += length;
  }
  return frames;
}

std::vector<int16_t> decode_frames(const std::vector<std::vector<uint8_t>>& frames, const std::vector<bool>& lost) {
  // One decoder serves the whole list, because each frame's output depends on the state left by
  // those before it, concealed ones included.
  g7231_decoder* decoder = g7231_decoder_create();
  std::vector<int16_t> out;
  int16_t pcm[G7231_FRAME_SAMPLES];
  for (size_t i = 0; i < frames.size(); ++i) {
    g7231_decode(decoder, frames[i].data(), frames[i].size(), !lost.empty() && lost[i], pcm);
    out.insert(out.end(), pcm, pcm + G7231_FRAME_SAMPLES);
  }
  g7231_decoder_destroy(decoder);
  return out;
}

namespace {

void keep_rtp(void* context, const g7231rtp::UdpDatagram& datagram, double time) {
  CapturedPacket p;
  if (!g7231rtp::parse_rtp(datagram.payload, datagram.payload_size, &p.header)) return;
  // The parsed header points into the capture's buffer, which does not outlive the callback, so
  // the bytes are copied here.
  p.payload.assign(p.header.payload, p.header.payload + p.header.payload_size);
  p.time = time;
  static_cast<std::vector<CapturedPacket>*>(context)->push_back(std::move(p));
}

}  // namespace

std::vector<CapturedPacket> read_rtp_packets(const std::string& path) {
  std::vector<CapturedPacket> packets;
  std::string error;
  pcap_t* capture = g7231rtp::open_capture(path, &error);
  EXPECT_NE(capture, nullptr) << error;
  if (capture == nullptr) return packets;
  g7231rtp::CaptureCounts counts;
  EXPECT_EQ(g7231rtp::read_capture(capture, -1, keep_rtp, &packets, &counts), "");
  pcap_close(capture);
  // Points each header at its packet's own copy, done last, when the vector no longer grows.
  for (CapturedPacket& p : packets) p.header.payload = p.payload.data();
  return packets;
}

std::vector<std::vector<uint8_t>> command_line_frames(const g7231::testing::ScratchDir& scratch,
                                                      const std::string& rate, bool vad) {
  const std::string coded = scratch.path("cli-" + rate + (vad ? "-vad" : "") + ".bit");
  std::vector<std::string> args = {"-e", "-rate" + rate};
  if (vad) args.push_back("-vad");
  args.push_back(speech_path());
  args.push_back(coded);
  EXPECT_EQ(g7231::testing::run_program(args).status, 0);
  return read_coded(coded);
}

std::string only_file(const std::string& folder, const std::string& suffix) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      found.push_back(entry.path().string());
  }
  EXPECT_EQ(found.size(), 1u) << folder;
  return found.empty() ? "" : found[0];
}

std::vector<std::vector<std::string>> read_csv(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream text(g7231::testing::read_file(path));
  for (std::string line; std::getline(text, line);) {
    rows.emplace_back();
    // Splits at every comma without regard to quotes, and an empty cell at the end of a line is
    // dropped: "a,b," gives two cells.
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) rows.back().push_back(cell);
  }
  return rows;
}

std::string csv_cell(const std::vector<std::vector<std::string>>& rows, size_t row, const std::string& column) {
  // Using at() makes a missing row or a short one throw instead of reading past the end.
  for (size_t i = 0; i < rows.at(0).size(); ++i)
    if (rows[0][i] == column) return rows.at(row).at(i);
  ADD_FAILURE() << "no column " << column;
  return "";
}

}  // namespace rtptest
