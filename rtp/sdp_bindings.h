// Dynamic payload types bound to this codec by SDP (a=rtpmap:N G723/8000) in
// SIP messages: each binding names the media address and port of the SDP.
#ifndef G7231_RTP_SDP_BINDINGS_H
#define G7231_RTP_SDP_BINDINGS_H

#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>

#include "rtp/link_layers.h"

namespace g7231rtp {

typedef std::set<std::pair<Endpoint, uint8_t>> SdpBindings;  // media endpoint, payload type

// payload: in, size bytes of one UDP payload. When it is a SIP message with
// SDP, adds the bindings of its audio media to bindings.
void scan_sdp(const uint8_t* payload, size_t size, SdpBindings* bindings);

}  // namespace g7231rtp

#endif
