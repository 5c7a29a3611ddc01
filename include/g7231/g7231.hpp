// C++ wrapper of the g7231 interface: move-only owners of an encoder or a
// decoder channel, and of a loaded table set. Errors become exceptions carrying g7231_strerror's text:
// std::invalid_argument for bad arguments and short frames, std::bad_alloc when
// a channel cannot be created.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "g7231/g7231.h"

namespace g7231 {

inline constexpr std::size_t sample_rate = G7231_SAMPLE_RATE;
inline constexpr std::size_t samples_per_frame = G7231_FRAME_SAMPLES;
inline constexpr std::size_t delay_samples = G7231_DELAY_SAMPLES;
inline constexpr std::size_t max_coded_bytes = G7231_MAX_FRAME_BYTES;
inline constexpr uint8_t untransmitted_frame = G7231_UNTRANSMITTED_FRAME;

// The library's version, "MAJOR.MINOR.PATCH".
inline const char* version() noexcept { return g7231_version(); }

namespace detail {

inline std::size_t checked(int result) {
  if (result < 0) throw std::invalid_argument(g7231_strerror(result));
  return static_cast<std::size_t>(result);
}

// Sole owner of a handle, freed with destroy; move-only.
template <typename Handle, auto destroy>
class Owner {
 public:
  explicit Owner(Handle* handle) : handle_(handle) {
    if (handle_ == nullptr) throw std::bad_alloc();
  }
  Owner(Owner&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Owner& operator=(Owner&& other) noexcept {
    if (this != &other) {
      destroy(handle_);
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  ~Owner() { destroy(handle_); }
  Handle* get() const noexcept { return handle_; }

 private:
  Handle* handle_;
};

inline int valid_rate(int rate) {
  if (rate != G7231_RATE_63 && rate != G7231_RATE_53) throw std::invalid_argument(g7231_strerror(G7231_ERR_ARG));
  return rate;
}

}  // namespace detail

// A table set loaded from a table text file or parsed from its text; it must
// outlive the channels made with it.
class Tables {
 public:
  // Throws std::runtime_error with the reason when the file is refused.
  explicit Tables(const char* path)
      : owner_(made([path](char* message, std::size_t size) { return g7231_tables_load(path, message, size); })) {}

  // The same for the contents of a table text file.
  static Tables parse(std::string_view text) { return Tables(FromText{}, text); }

  const g7231_tables* native_handle() const noexcept { return owner_.get(); }

 private:
  struct FromText {};
  Tables(FromText, std::string_view text)
      : owner_(made([text](char* message, std::size_t size) {
          return g7231_tables_parse(text.data(), text.size(), message, size);
        })) {}

  template <typename Make>
  static g7231_tables* made(Make make) {
    char message[512];
    g7231_tables* tables = make(message, sizeof message);
    if (tables == nullptr) throw std::runtime_error(message);
    return tables;
  }
  detail::Owner<g7231_tables, g7231_tables_free> owner_;
};

class Encoder {
 public:
  // rate: G7231_RATE_63 or G7231_RATE_53; vad: silence compression; tables: the
  // table set to code with (nullptr: the built-in one).
  Encoder(int rate, bool vad, const Tables* tables = nullptr)
      : owner_(g7231_encoder_create_with_tables(detail::valid_rate(rate), vad ? 1 : 0,
                                                tables != nullptr ? tables->native_handle() : nullptr)) {}

  // Applies from the next frame on.
  void set_rate(int rate) { detail::checked(g7231_encoder_set_rate(owner_.get(), rate)); }
  void set_highpass(bool on) { detail::checked(g7231_encoder_set_highpass(owner_.get(), on ? 1 : 0)); }

  // As newly made, with the same rate, switches and tables.
  void reset() { detail::checked(g7231_encoder_reset(owner_.get())); }

  // Codes 240 samples; returns the coded frame's length (24, 20, 4 or 1 bytes of out).
  std::size_t encode(std::span<const int16_t, samples_per_frame> pcm, std::span<uint8_t, max_coded_bytes> out) {
    return detail::checked(g7231_encode(owner_.get(), pcm.data(), out.data()));
  }

  g7231_encoder* native_handle() const noexcept { return owner_.get(); }

 private:
  detail::Owner<g7231_encoder, g7231_encoder_destroy> owner_;
};

class Decoder {
 public:
  // tables: the table set to decode with (nullptr: the built-in one).
  explicit Decoder(const Tables* tables = nullptr)
      : owner_(g7231_decoder_create_with_tables(tables != nullptr ? tables->native_handle() : nullptr)) {}

  // Decodes the coded frame at the start of frame (later bytes are ignored);
  // returns its length.
  std::size_t decode(std::span<const uint8_t> frame, std::span<int16_t, samples_per_frame> pcm) {
    if (frame.empty()) throw std::invalid_argument(g7231_strerror(G7231_ERR_SHORT));
    return detail::checked(g7231_decode(owner_.get(), frame.data(), frame.size(), 0, pcm.data()));
  }

  // Conceals a frame that never arrived.
  void decode_lost(std::span<int16_t, samples_per_frame> pcm) {
    detail::checked(g7231_decode(owner_.get(), nullptr, 0, 1, pcm.data()));
  }

  // Applies from the next frame on.
  void set_postfilter(bool on) { detail::checked(g7231_decoder_set_postfilter(owner_.get(), on ? 1 : 0)); }

  // As newly made, with the same switch and tables.
  void reset() { detail::checked(g7231_decoder_reset(owner_.get())); }

  // Length of the coded frame that starts with first_byte: 24, 20, 4 or 1.
  static std::size_t frame_bytes(uint8_t first_byte) noexcept {
    return static_cast<std::size_t>(g7231_frame_bytes(first_byte));
  }

  g7231_decoder* native_handle() const noexcept { return owner_.get(); }

 private:
  detail::Owner<g7231_decoder, g7231_decoder_destroy> owner_;
};

}  // namespace g7231
