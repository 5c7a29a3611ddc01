// Ethernet frames of IP/UDP datagrams as a capture holds them: valid lengths
// and checksums, IPv4 or IPv6.
#ifndef G7231_RTP_PACKET_BUILDING_H
#define G7231_RTP_PACKET_BUILDING_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rtp/link_layers.h"

namespace g7231rtp {

// Fills frame with an Ethernet frame carrying payload (payload_size bytes) from
// source to destination (the same family). identification: in, the IPv4
// header's identification field.
void build_udp_frame(const Endpoint& source, const Endpoint& destination, const uint8_t* payload, size_t payload_size,
                     uint16_t identification, std::vector<uint8_t>* frame);

}  // namespace g7231rtp

#endif
