// From a captured frame to the UDP datagram it carries: Ethernet (802.1Q and
// 802.1ad tags), Linux cooked (SLL, SLL2), raw IP and BSD loopback; IPv4 and
// IPv6 (extension headers stepped over).
#ifndef G7231_RTP_LINK_LAYERS_H
#define G7231_RTP_LINK_LAYERS_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace g7231rtp {

// One end of a UDP flow: family 4 or 6, the address in network order (4 or 16
// bytes used) and the port.
struct Endpoint {
  uint8_t family = 0;
  uint8_t address[16] = {};
  uint16_t port = 0;
  bool operator==(const Endpoint& other) const;
  bool operator<(const Endpoint& other) const;
};

// "ADDR_PORT" for file names, "ADDR:PORT" ("[ADDR]:PORT" for IPv6) for people.
std::string endpoint_file_text(const Endpoint& endpoint);
std::string endpoint_text(const Endpoint& endpoint);

// Parses "ADDR:PORT" or "[ADDR]:PORT" (IPv4 or IPv6) into endpoint. false for anything else.
bool parse_endpoint(const std::string& text, Endpoint* endpoint);

enum class Datagram {
  udp,       // a whole UDP datagram (the payload may be cut by the snapshot length)
  other,     // not UDP over IP, or a link type we do not read
  fragment,  // an IP fragment
  damaged,   // lengths that do not fit
};

struct UdpDatagram {
  Endpoint source, destination;
  const uint8_t* payload = nullptr;  // points into the frame
  size_t payload_size = 0;           // bytes captured of it
  bool cut = false;                  // fewer bytes captured than the datagram holds
};

// link_type: in, libpcap's DLT_ value; frame: in, caplen bytes captured of a
// frame of len bytes. Fills out when the result is Datagram::udp.
Datagram read_datagram(int link_type, const uint8_t* frame, size_t caplen, size_t len, UdpDatagram* out);

}  // namespace g7231rtp

#endif
