// The table set: channels code with whatever set they refer to.
#include "codec/common/table_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "codec/common/rates.h"
#include "codec/decoder/decoder_channel.h"
#include "codec/decoder/decoder_pipeline.h"
#include "codec/encoder/encoder_channel.h"
#include "codec/encoder/encoder_pipeline.h"
#include "codec/table_files/compiled_table_set.h"
#include "pcm/speech_sample.h"

namespace g7231 {
namespace {

// Codes the speech sample at rate with tables and decodes it with the same set;
// returns the coded bytes followed by the decoded samples.
std::vector<uint8_t> code_with(const TableSet& tables, int rate) {
  EncoderChannel enc;
  init_encoder_channel(enc, rate, 1);
  enc.tables = &tables;
  DecoderChannel dec;
  init_decoder_channel(dec);
  dec.tables = &tables;
  const std::vector<double> speech = speech_sample();
  std::vector<uint8_t> result;
  for (size_t start = 0; start + frame_length <= speech.size(); start += frame_length) {
    double frame[frame_length];
    std::copy(speech.begin() + start, speech.begin() + start + frame_length, frame);
    uint8_t coded[coded_frame_bytes];
    encode_frame(enc, frame, coded);
    result.insert(result.end(), coded, coded + 4);
    double out[frame_length];
    decode_frame(dec, out, coded, 0);
    for (double x : out) result.push_back(static_cast<uint8_t>(static_cast<int>(x) & 0xff));
  }
  return result;
}

struct TableChange {
  const char* table;
  int rate;
  void (*change)(TableSet&);
};

// One change per designed table, at a rate where the table is read.
const TableChange table_changes[] = {
    {"lsp_cb_band0", rate_63,
     [](TableSet& t) {
       for (double& x : t.lsp_cb_band0[1]) x = -x;
     }},
    {"lsp_cb_band1", rate_63,
     [](TableSet& t) {
       for (double& x : t.lsp_cb_band1[1]) x = -x;
     }},
    {"lsp_cb_band2", rate_63,
     [](TableSet& t) {
       for (double& x : t.lsp_cb_band2[1]) x = -x;
     }},
    {"pitch_gain_cb85", rate_63, [](TableSet& t) { std::swap(t.pitch_gain_cb85[1], t.pitch_gain_cb85[2]); }},
    {"pitch_gain_cb170", rate_53, [](TableSet& t) { std::swap(t.pitch_gain_cb170[1], t.pitch_gain_cb170[2]); }},
    {"taming_gain85", rate_63,
     [](TableSet& t) {
       for (double& g : t.taming_gain85) g = 2.0;
     }},
    {"taming_gain170", rate_53,
     [](TableSet& t) {
       for (double& g : t.taming_gain170) g = 2.0;
     }},
    {"sharpening_lag_offset", rate_53,
     [](TableSet& t) {
       for (int& o : t.sharpening_lag_offset) o = 0;
     }},
    {"sharpening_gain", rate_53,
     [](TableSet& t) {
       for (double& g : t.sharpening_gain) g = 0.0;
     }},
};

// A copy of the compiled set codes identically, and a change to any one designed
// table changes the result: every reader of the books goes through the set.
TEST(TableSet, ChannelsCodeWithTheirSet) {
  const TableSet& compiled = compiled_table_set();
  const auto copy = std::make_unique<TableSet>(compiled);
  for (int rate : {rate_63, rate_53}) EXPECT_EQ(code_with(*copy, rate), code_with(compiled, rate)) << rate;
  for (const TableChange& c : table_changes) {
    auto changed = std::make_unique<TableSet>(compiled);
    c.change(*changed);
    derive_table_layouts(*changed);
    EXPECT_NE(code_with(*changed, c.rate), code_with(compiled, c.rate)) << c.table;
  }
}

}  // namespace
}  // namespace g7231
