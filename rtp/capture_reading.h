// Reading a capture through libpcap, record by record, down to the UDP
// datagrams it holds.
#ifndef G7231_RTP_CAPTURE_READING_H
#define G7231_RTP_CAPTURE_READING_H

#include <pcap/pcap.h>

#include <cstdint>
#include <string>

#include "rtp/link_layers.h"

namespace g7231rtp {

struct CaptureCounts {
  int64_t records = 0;    // records read
  int64_t fragments = 0;  // IP fragments, skipped
  int64_t damaged = 0;    // frames whose lengths do not fit, skipped
};

// Called for each UDP datagram. time: in, the record's capture time in seconds.
typedef void (*DatagramVisitor)(void* context, const UdpDatagram& datagram, double time);

// Opens path (a pcap or pcapng file). Returns the handle, or nullptr with
// libpcap's message in error.
pcap_t* open_capture(const std::string& path, std::string* error);

// Reads records of capture, at most limit of them (negative: all), passing each
// UDP datagram to visit, and adds to counts. Returns "" at the end of the
// capture or the limit, or the reason reading stopped (libpcap's message).
std::string read_capture(pcap_t* capture, int64_t limit, DatagramVisitor visit, void* context, CaptureCounts* counts);

}  // namespace g7231rtp

#endif
