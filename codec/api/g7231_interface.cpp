// The public C interface over the codec's channels. Every argument is checked
// before a channel is touched, so a refused call leaves the channel as it was.
#include "codec/api/g7231_interface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "codec/common/bitstream.h"
#include "codec/common/dimensions.h"
#include "codec/common/pcm_samples.h"
#include "codec/common/rates.h"
#include "codec/decoder/decoder_pipeline.h"
#include "codec/encoder/encoder_pipeline.h"
#include "codec/table_files/compiled_table_set.h"
#include "codec/table_files/table_set_file.h"

// Callers' rate values go to the codec unconverted, so the two sets of constants have to stay
// equal.
static_assert(G7231_RATE_63 == g7231::rate_63 && G7231_RATE_53 == g7231::rate_53);
static_assert(G7231_FRAME_SAMPLES == g7231::frame_length && G7231_MAX_FRAME_BYTES == g7231::coded_frame_bytes,
              "the interface's array sizes are those of the codec");

namespace {

bool valid_rate(int rate) { return rate == g7231::rate_63 || rate == g7231::rate_53; }

bool valid_flag(int flag) { return flag == 0 || flag == 1; }

// Returns a reference, not a copy: a null handle selects the compiled set, any other the set
// stored inside the handle itself.
const g7231::TableSet& set_of(const g7231_tables* tables) {
  return tables != nullptr ? tables->set : g7231::compiled_table_set();
}

// Copies text into message, cut to message_size bytes with its terminator.
void put_message(char* message, size_t message_size, const char* text) {
  if (message == nullptr || message_size == 0) return;
  // One byte is held back for the terminator: with message_size 8, "out of memory" becomes "out of
  // " and a zero byte. The size was checked above, so the subtraction cannot wrap.
  const size_t length = std::min(std::strlen(text), message_size - 1);
  std::memcpy(message, text, length);
  message[length] = '\0';
}

// A report for make_tables that puts the reason, or "" for none, into message.
auto into_buffer(char* message, size_t message_size) {
  // The pointer and size are captured by value, so the report stays usable after into_buffer
  // returns. The caller's buffer must still exist when it is called.
  return [message, message_size](const char* reason) {
    put_message(message, message_size, reason != nullptr ? reason : "");
  };
}

// Copies text into a new allocation; NULL when memory runs out.
char* copy_of(const char* text) {
  const size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(size));
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}

// Makes a table set with read, which fills it or gives the reason it cannot;
// returns it, or NULL after passing the reason to report (which is given NULL
// when the set is made).
template <typename Read, typename Report>
g7231_tables* make_tables(Read read, Report report) {
  // The callers have C linkage, so an exception has to end here and become a reported failure.
  try {
    // The unique_ptr owns the set until release, so a failed read or an exception frees whatever
    // was filled in so far.
    std::unique_ptr<g7231_tables> tables(new (std::nothrow) g7231_tables);
    if (tables == nullptr) {
      report("out of memory");
      return nullptr;
    }
    std::string reason;
    if (!read(tables->set, reason)) {
      // reason is local to this call, so a report has to copy the text if it is needed later.
      report(reason.c_str());
      return nullptr;
    }
    // Reporting success too lets each kind of report clear its output, so a caller never sees text
    // left from an earlier call.
    report(nullptr);
    return tables.release();
  } catch (...) {  // the only exception possible here is std::bad_alloc
    report("out of memory");
    return nullptr;
  }
}

// Loads the table file at path, as g7231_tables_load, passing the reason to report.
template <typename Report>
g7231_tables* load_tables(const char* path, Report report) {
  if (path == nullptr) {
    report(g7231_strerror(G7231_ERR_NULL));
    return nullptr;
  }
  return make_tables(
      [path](g7231::TableSet& set, std::string& reason) { return g7231::load_table_set(path, set, reason); }, report);
}

}  // namespace

extern "C" {

const char* g7231_version(void) { return G7231_VERSION_STRING; }

g7231_encoder* g7231_encoder_create(int rate, int vad) { return g7231_encoder_create_with_tables(rate, vad, nullptr); }

g7231_encoder* g7231_encoder_create_with_tables(int rate, int vad, const g7231_tables* tables) {
  // A bad argument and a failed allocation both give NULL; the caller cannot tell them apart from
  // the result.
  if (!valid_rate(rate) || !valid_flag(vad)) return nullptr;
  g7231_encoder* enc = new (std::nothrow) g7231_encoder;
  if (enc != nullptr) {
    g7231::init_encoder_channel(enc->channel, rate, static_cast<int16_t>(vad));
    // The channel holds a pointer to the tables, so a caller's g7231_tables must stay alive as
    // long as the encoder uses it. One loaded set can serve several encoders and decoders.
    enc->channel.tables = &set_of(tables);
  }
  return enc;
}

int g7231_encoder_set_rate(g7231_encoder* enc, int rate) {
  if (enc == nullptr) return G7231_ERR_NULL;
  if (!valid_rate(rate)) return G7231_ERR_ARG;
  // Only the setting changes here; the rest of the channel is kept. Each active frame carries its
  // rate in its first two bits, so the rate may differ from frame to frame.
  enc->channel.rate = rate;
  return 0;
}

int g7231_encoder_set_highpass(g7231_encoder* enc, int on) {
  if (enc == nullptr) return G7231_ERR_NULL;
  if (!valid_flag(on)) return G7231_ERR_ARG;
  enc->channel.highpass_enabled = static_cast<int16_t>(on);
  return 0;
}

int g7231_encoder_reset(g7231_encoder* enc) {
  if (enc == nullptr) return G7231_ERR_NULL;
  g7231::reset_encoder_channel(enc->channel);
  return 0;
}

int g7231_encode(g7231_encoder* enc, const int16_t pcm[G7231_FRAME_SAMPLES], uint8_t out[G7231_MAX_FRAME_BYTES]) {
  if (enc == nullptr || pcm == nullptr || out == nullptr) return G7231_ERR_NULL;
  double frame[g7231::frame_length];
  // Every int16_t value is exact in a double, so this widening loses nothing and needs no scaling.
  for (int i = 0; i < g7231::frame_length; ++i) frame[i] = pcm[i];
  g7231::encode_frame(enc->channel, frame, out);
  // The length comes from the two low bits of the byte just written: 24 or 20 for an active frame,
  // 4 for a SID frame, 1 for an untransmitted one. The caller should send only that many bytes.
  return g7231::coded_frame_length(out[0]);
}

void g7231_encoder_destroy(g7231_encoder* enc) { delete enc; }

g7231_decoder* g7231_decoder_create(void) { return g7231_decoder_create_with_tables(nullptr); }

g7231_decoder* g7231_decoder_create_with_tables(const g7231_tables* tables) {
  g7231_decoder* dec = new (std::nothrow) g7231_decoder;
  if (dec != nullptr) {
    g7231::init_decoder_channel(dec->channel);
    // As with the encoder, only the address is kept, so the tables must outlive the decoder.
    dec->channel.tables = &set_of(tables);
  }
  return dec;
}

g7231_tables* g7231_tables_load(const char* path, char* message, size_t message_size) {
  return load_tables(path, into_buffer(message, message_size));
}

g7231_tables* g7231_tables_load_reason(const char* path, char** reason) {
  return load_tables(path, [reason](const char* text) {
    // The text is copied because it dies with the load; the caller then owns the copy. *reason is
    // NULL after success but also when the copy cannot be allocated, so the returned handle is
    // what tells success from failure.
    if (reason != nullptr) *reason = text != nullptr ? copy_of(text) : nullptr;
  });
}

// Pairs with the malloc in copy_of, so the text must be released here and not with delete. NULL is
// accepted.
void g7231_reason_free(char* reason) { std::free(reason); }

g7231_tables* g7231_tables_parse(const char* text, size_t length, char* message, size_t message_size) {
  if (text == nullptr) {
    put_message(message, message_size, g7231_strerror(G7231_ERR_NULL));
    return nullptr;
  }
  return make_tables(
      [text, length](g7231::TableSet& set, std::string& reason) {
        // The view carries its own length, so text needs no terminating zero.
        return g7231::parse_table_set(std::string_view(text, length), "<memory>", set, reason);
      },
      into_buffer(message, message_size));
}

// Call this only once no encoder or decoder created with these tables will be used again, since
// their channels still point into the set.
void g7231_tables_free(g7231_tables* tables) { delete tables; }

int g7231_decoder_set_postfilter(g7231_decoder* dec, int on) {
  if (dec == nullptr) return G7231_ERR_NULL;
  if (!valid_flag(on)) return G7231_ERR_ARG;
  dec->channel.postfilter_enabled = static_cast<int16_t>(on);
  return 0;
}

int g7231_decoder_reset(g7231_decoder* dec) {
  if (dec == nullptr) return G7231_ERR_NULL;
  g7231::reset_decoder_channel(dec->channel);
  return 0;
}

int g7231_decode(g7231_decoder* dec, const uint8_t* frame, size_t len, int lost, int16_t pcm[G7231_FRAME_SAMPLES]) {
  // frame may be NULL only for a lost frame. Any nonzero lost counts as lost, and len is then
  // ignored.
  if (dec == nullptr || pcm == nullptr || (lost == 0 && frame == nullptr)) return G7231_ERR_NULL;
  // A lost frame is never read; the buffer only gives decode_frame its bytes.
  uint8_t bytes[g7231::coded_frame_bytes] = {};
  int length = 0;
  if (lost == 0) {
    if (len == 0) return G7231_ERR_SHORT;
    length = g7231::coded_frame_length(frame[0]);
    // Only a shortage is refused; bytes past the frame's own length are ignored. A caller can pass
    // all the rest of a buffer and step forward by the returned length.
    if (len < static_cast<size_t>(length)) return G7231_ERR_SHORT;
    // The codec takes 24 readable bytes whatever the kind of frame, so a 4-byte frame is copied
    // into the zeroed buffer rather than passed on directly.
    std::memcpy(bytes, frame, static_cast<size_t>(length));
  }
  double out[g7231::frame_length];
  g7231::decode_frame(dec->channel, out, bytes, lost != 0 ? 1 : 0);
  g7231::round_samples_to_pcm(pcm, out, g7231::frame_length);
  // A lost frame returns 0, as it uses up no input, though pcm is still filled with 240 samples.
  return length;
}

void g7231_decoder_destroy(g7231_decoder* dec) { delete dec; }

int g7231_frame_bytes(uint8_t first_byte) { return g7231::coded_frame_length(first_byte); }

// The strings are literals: they stay valid for the whole run and must not be freed. The table
// loading functions use the same texts for their messages.
const char* g7231_strerror(int error) {
  switch (error) {
    case 0:
      return "success";
    case G7231_ERR_NULL:
      return "a required pointer is NULL";
    case G7231_ERR_ARG:
      return "invalid argument: the rate must be G7231_RATE_63 or G7231_RATE_53, a flag 0 or 1";
    case G7231_ERR_SHORT:
      return "frame too short: fewer bytes than its kind needs";
    default:
      return "unknown error";
  }
}

}  // extern "C"
