#include "rtp/sdp_bindings.h"

#include <arpa/inet.h>
#include <strings.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace g7231rtp {

namespace {

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

bool is_sip(std::string_view text) {
  const std::string_view first = text.substr(0, text.find('\n'));
  return starts_with_nocase(first, "SIP/2.0 ") || first.find(" SIP/2.0") != std::string_view::npos;
}

// "IN IP4 ADDR" or "IN IP6 ADDR" into endpoint's address.
bool parse_connection(std::string_view value, Endpoint* endpoint) {
  const bool v6 = starts_with_nocase(value, "IN IP6 ");
  if (!v6 && !starts_with_nocase(value, "IN IP4 ")) return false;
  std::string address(value.substr(7));
  address = address.substr(0, address.find_first_of("/ \r"));
  Endpoint e;
  if (inet_pton(v6 ? AF_INET6 : AF_INET, address.c_str(), e.address) != 1) return false;
  e.family = v6 ? 6 : 4;
  *endpoint = e;
  return true;
}

struct AudioMedia {
  bool has_connection = false;
  Endpoint connection;
  uint16_t port = 0;
  std::vector<uint8_t> g723_types;
};

}  // namespace

void scan_sdp(const uint8_t* payload, size_t size, SdpBindings* bindings) {
  const std::string_view text(reinterpret_cast<const char*>(payload), size);
  if (!is_sip(text)) return;
  Endpoint session;
  bool session_connection = false;
  std::vector<AudioMedia> media;
  bool in_audio = false;
  bool in_media = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() < 2 || line[1] != '=') continue;
    const std::string_view value = line.substr(2);
    if (line[0] == 'm') {
      in_media = true;
      in_audio = starts_with_nocase(value, "audio ");
      if (in_audio) {
        media.emplace_back();
        media.back().port = static_cast<uint16_t>(std::strtoul(std::string(value.substr(6)).c_str(), nullptr, 10));
      }
    } else if (line[0] == 'c') {
      Endpoint e;
      if (!parse_connection(value, &e)) continue;
      if (!in_media) {
        session = e;
        session_connection = true;
      } else if (in_audio) {
        media.back().connection = e;
        media.back().has_connection = true;
      }
    } else if (line[0] == 'a' && in_audio && starts_with_nocase(value, "rtpmap:")) {
      char* rest = nullptr;
      const std::string entry(value.substr(7));
      const unsigned long type = std::strtoul(entry.c_str(), &rest, 10);
      while (*rest == ' ') ++rest;
      if (type < 128 && starts_with_nocase(rest, "G723/8000"))
        media.back().g723_types.push_back(static_cast<uint8_t>(type));
    }
  }
  for (const AudioMedia& m : media) {
    if (!m.has_connection && !session_connection) continue;
    Endpoint e = m.has_connection ? m.connection : session;
    e.port = m.port;
    for (uint8_t type : m.g723_types) bindings->insert({e, type});
  }
}

}  // namespace g7231rtp
