// g7231rtp extract: the streams of this codec in captures, as sound files and a report.
#ifndef G7231_RTP_EXTRACT_COMMAND_H
#define G7231_RTP_EXTRACT_COMMAND_H

namespace g7231rtp {

// argv: in, argc arguments after "extract". Returns the exit status.
int run_extract(int argc, char** argv);

}  // namespace g7231rtp

#endif
