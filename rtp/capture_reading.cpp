#include "rtp/capture_reading.h"

namespace g7231rtp {

pcap_t* open_capture(const std::string& path, std::string* error) {
  char message[PCAP_ERRBUF_SIZE] = "";
  pcap_t* capture = pcap_open_offline_with_tstamp_precision(path.c_str(), PCAP_TSTAMP_PRECISION_NANO, message);
  if (capture == nullptr) *error = message;
  return capture;
}

std::string read_capture(pcap_t* capture, int64_t limit, DatagramVisitor visit, void* context, CaptureCounts* counts) {
  const int link_type = pcap_datalink(capture);
  pcap_pkthdr* header = nullptr;
  const u_char* data = nullptr;
  for (int64_t n = 0; limit < 0 || n < limit; ++n) {
    const int result = pcap_next_ex(capture, &header, &data);
    if (result == PCAP_ERROR_BREAK) return "";
    if (result != 1) return pcap_geterr(capture);
    ++counts->records;
    UdpDatagram datagram;
    switch (read_datagram(link_type, data, header->caplen, header->len, &datagram)) {
      case Datagram::udp:
        visit(context, datagram, static_cast<double>(header->ts.tv_sec) + header->ts.tv_usec * 1e-9);
        break;
      case Datagram::fragment:
        ++counts->fragments;
        break;
      case Datagram::damaged:
        ++counts->damaged;
        break;
      case Datagram::other:
        break;
    }
  }
  return "";
}

}  // namespace g7231rtp
