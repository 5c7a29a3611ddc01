// g7231rtp: calls out of packet captures (extract), and captures to test with (make).
#include <cstdio>
#include <cstring>

#include "rtp/extract_command.h"
#include "rtp/make_command.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "extract") == 0) return g7231rtp::run_extract(argc - 1, argv + 1);
  if (argc >= 2 && std::strcmp(argv[1], "make") == 0) return g7231rtp::run_make(argc - 1, argv + 1);
  const bool help = argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
  std::fputs(
      "usage: g7231rtp extract [options] CAPTURE... -o OUTDIR\n"
      "       g7231rtp make [options] INPUT OUTPUT.pcap\n"
      "See g7231rtp(1).\n",
      help ? stdout : stderr);
  return help ? 0 : 1;
}
