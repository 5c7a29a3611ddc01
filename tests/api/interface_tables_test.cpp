// Table sets through the public interface: a loaded set codes as the tables it
// holds, channels of different sets run side by side, and a faulty file is
// refused with the reason.
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "codec/table_files/table_rules.h"
#include "g7231/g7231.h"
#include "g7231/g7231.hpp"
#include "tests/api/interface_support.h"
#include "tests/support/run_program.h"
#include "tools/tables/data_files.h"

namespace g7231 {
namespace {

using testing::decode_all;
using testing::encode_all;
using testing::ScratchDir;
using testing::speech_pcm;

const std::string source_dir = G7231_SOURCE_DIR;

// Writes the nine designed tables of the committed data files into dir/nine.tbl.
std::string write_committed_tables(const ScratchDir& dir) {
  TableFile nine;
  nine.path = "nine.tbl";
  for (const DesignedTable& t : designed_tables) {
    const TableFile file = tools::read_data_file(source_dir + "/codec/tables/data/" + t.data_file);
    nine.tables.push_back(tools::find_table(file, t.name));
  }
  tools::write_data_file(dir.path(""), nine);
  return dir.path("nine.tbl");
}

struct Coded {
  std::string stream;
  std::vector<int16_t> decoded;
};

Coded code_speech(int rate, const g7231_tables* tables) {
  g7231_encoder* enc = g7231_encoder_create_with_tables(rate, 1, tables);
  g7231_decoder* dec = g7231_decoder_create_with_tables(tables);
  Coded coded{encode_all(enc, speech_pcm()), {}};
  coded.decoded = decode_all(dec, coded.stream);
  g7231_encoder_destroy(enc);
  g7231_decoder_destroy(dec);
  return coded;
}

// The committed tables loaded at run time code exactly as the built-in set, and
// a set with other sharpening tables, shared by its channels, codes otherwise
// while a built-in channel beside it is unaffected.
TEST(InterfaceTables, LoadedSetsCodeWithTheirTables) {
  ScratchDir dir;
  char message[256];
  g7231_tables* committed = g7231_tables_load(write_committed_tables(dir).c_str(), message, sizeof message);
  ASSERT_NE(committed, nullptr) << message;
  g7231_tables* other = g7231_tables_load((source_dir + "/tests/tables/import/taming_and_sharpening.tbl").c_str(),
                                          message, sizeof message);
  ASSERT_NE(other, nullptr) << message;

  for (int rate : {G7231_RATE_63, G7231_RATE_53}) {
    const Coded built_in = code_speech(rate, nullptr);
    const Coded loaded = code_speech(rate, committed);
    EXPECT_EQ(loaded.stream, built_in.stream);
    EXPECT_EQ(loaded.decoded, built_in.decoded);
    const Coded changed = code_speech(rate, other);
    EXPECT_NE(changed.stream, built_in.stream);
    g7231_encoder* plain = g7231_encoder_create(rate, 1);
    EXPECT_EQ(encode_all(plain, speech_pcm()), built_in.stream);
    g7231_encoder_destroy(plain);
  }
  g7231_tables_free(committed);
  g7231_tables_free(other);
  g7231_tables_free(nullptr);
}

TEST(InterfaceTables, FaultyFilesAreRefusedWithTheReason) {
  ScratchDir dir;
  testing::write_file(dir.path("truncated.tbl"), "table sharpening_gain double 170\n0.0 0.1\n");
  const struct {
    std::string path;
    const char* expected;
  } cases[] = {
      {dir.path("missing.tbl"), "missing.tbl: cannot open"},
      {dir.path("truncated.tbl"), "truncated.tbl:2: sharpening_gain: missing end"},
  };
  for (const auto& c : cases) {
    char message[256] = "unchanged";
    EXPECT_EQ(g7231_tables_load(c.path.c_str(), message, sizeof message), nullptr);
    EXPECT_NE(std::string(message).find(c.expected), std::string::npos) << message;
  }
  // The message is cut to the buffer, terminated; no buffer at all is fine too.
  char small[8];
  EXPECT_EQ(g7231_tables_load(cases[0].path.c_str(), small, sizeof small), nullptr);
  EXPECT_EQ(std::string(small), cases[0].path.substr(0, 7));
  EXPECT_EQ(g7231_tables_load(cases[0].path.c_str(), nullptr, 0), nullptr);
  char message[64];
  EXPECT_EQ(g7231_tables_load(nullptr, message, sizeof message), nullptr);
  EXPECT_EQ(std::string(message), g7231_strerror(G7231_ERR_NULL));
}

// The reason comes whole, however long: here it quotes a 5000-byte word of the
// file, where g7231_tables_load cuts it to its buffer.
TEST(InterfaceTables, LoadReasonIsWhole) {
  ScratchDir dir;
  const std::string word(5000, 'x');
  const std::string path = dir.path("long.tbl");
  testing::write_file(path, "table sharpening_gain double 170\n" + word + "\n");
  char* reason = nullptr;
  EXPECT_EQ(g7231_tables_load_reason(path.c_str(), &reason), nullptr);
  ASSERT_NE(reason, nullptr);
  EXPECT_EQ(std::string(reason), path + ":2: sharpening_gain row 0: bad double value '" + word + "'");
  char cut[256];
  EXPECT_EQ(g7231_tables_load(path.c_str(), cut, sizeof cut), nullptr);
  EXPECT_EQ(std::string(reason).substr(0, sizeof cut - 1), cut);
  g7231_reason_free(reason);

  reason = cut;  // set to NULL when the set loads
  g7231_tables* loaded =
      g7231_tables_load_reason((source_dir + "/tests/tables/import/taming_and_sharpening.tbl").c_str(), &reason);
  EXPECT_NE(loaded, nullptr);
  EXPECT_EQ(reason, nullptr);
  g7231_tables_free(loaded);

  EXPECT_EQ(g7231_tables_load_reason(path.c_str(), nullptr), nullptr);
  EXPECT_EQ(g7231_tables_load_reason(nullptr, &reason), nullptr);
  ASSERT_NE(reason, nullptr);
  EXPECT_STREQ(reason, g7231_strerror(G7231_ERR_NULL));
  g7231_reason_free(reason);
  g7231_reason_free(nullptr);
}

// Tables parsed from memory are the tables loaded from the same file; the text
// needs no terminator, and its faults are named as the file's are.
TEST(InterfaceTables, ParsedTextEqualsTheLoadedFile) {
  const std::string path = source_dir + "/tests/tables/import/taming_and_sharpening.tbl";
  std::string text = testing::read_file(path);
  const size_t length = text.size();
  text += "table sharpening_gain double 170\n";  // past length: never read
  char message[256] = "unchanged";
  g7231_tables* parsed = g7231_tables_parse(text.data(), length, message, sizeof message);
  ASSERT_NE(parsed, nullptr) << message;
  EXPECT_STREQ(message, "");
  g7231_tables* loaded = g7231_tables_load(path.c_str(), nullptr, 0);
  for (int rate : {G7231_RATE_63, G7231_RATE_53}) {
    const Coded from_text = code_speech(rate, parsed);
    const Coded from_file = code_speech(rate, loaded);
    EXPECT_EQ(from_text.stream, from_file.stream);
    EXPECT_EQ(from_text.decoded, from_file.decoded);
  }
  g7231_tables_free(parsed);
  g7231_tables_free(loaded);
  EXPECT_NO_THROW(Tables::parse(std::string_view(text.data(), length)));

  const std::string truncated = "table sharpening_gain double 170\n0.0 0.1\n";
  EXPECT_EQ(g7231_tables_parse(truncated.data(), truncated.size(), message, sizeof message), nullptr);
  EXPECT_EQ(std::string(message).rfind("<memory>:2: sharpening_gain: missing end", 0), 0u) << message;
  EXPECT_THROW(Tables::parse(truncated), std::runtime_error);
  EXPECT_EQ(g7231_tables_parse(nullptr, 0, message, sizeof message), nullptr);
  EXPECT_EQ(std::string(message), g7231_strerror(G7231_ERR_NULL));
}

// The command line's -tables codes (encoding and decoding) as channels made with
// the same file do.
TEST(InterfaceTables, CommandLineCodesWithTheTableFile) {
  const std::string path = source_dir + "/tests/tables/import/taming_and_sharpening.tbl";
  g7231_tables* tables = g7231_tables_load(path.c_str(), nullptr, 0);
  ASSERT_NE(tables, nullptr);
  for (int rate : {G7231_RATE_63, G7231_RATE_53}) {
    const Coded coded = code_speech(rate, tables);
    const std::string rate_option = rate == G7231_RATE_63 ? "-rate63" : "-rate53";
    EXPECT_EQ(
        testing::program_output({"-e", rate_option, "-vad", "-tables", path}, testing::pcm_file_bytes(speech_pcm())),
        coded.stream);
    EXPECT_EQ(testing::program_output({"-tables", path, "-d"}, coded.stream), testing::pcm_file_bytes(coded.decoded));
  }
  g7231_tables_free(tables);
}

// The C++ wrapper: a refused file throws with the reason; a loaded set codes
// through Encoder and Decoder as through the C calls.
TEST(InterfaceTables, WrapperOwnsTheSet) {
  EXPECT_THROW(Tables("/nonexistent/tables.tbl"), std::runtime_error);
  const Tables tables((source_dir + "/tests/tables/import/taming_and_sharpening.tbl").c_str());
  Encoder encoder(G7231_RATE_53, false, &tables);
  Decoder decoder(&tables);
  const std::vector<int16_t> speech = speech_pcm();
  std::string stream;
  std::vector<int16_t> decoded;
  for (size_t f = 0; f + testing::pcm_frame <= speech.size(); f += testing::pcm_frame) {
    std::array<uint8_t, max_coded_bytes> coded;
    std::array<int16_t, samples_per_frame> out;
    const size_t length =
        encoder.encode(std::span<const int16_t, samples_per_frame>(&speech[f], samples_per_frame), coded);
    decoder.decode(std::span<const uint8_t>(coded.data(), length), out);
    stream.append(coded.begin(), coded.begin() + static_cast<long>(length));
    decoded.insert(decoded.end(), out.begin(), out.end());
  }
  g7231_tables* same =
      g7231_tables_load((source_dir + "/tests/tables/import/taming_and_sharpening.tbl").c_str(), nullptr, 0);
  g7231_encoder* enc = g7231_encoder_create_with_tables(G7231_RATE_53, 0, same);
  g7231_decoder* dec = g7231_decoder_create_with_tables(same);
  EXPECT_EQ(encode_all(enc, speech), stream);
  EXPECT_EQ(decode_all(dec, stream), decoded);
  g7231_encoder_destroy(enc);
  g7231_decoder_destroy(dec);
  g7231_tables_free(same);
}

}  // namespace
}  // namespace g7231
