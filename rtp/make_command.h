// g7231rtp make: a capture of one RTP stream of this codec, coded from speech.
#ifndef G7231_RTP_MAKE_COMMAND_H
#define G7231_RTP_MAKE_COMMAND_H

namespace g7231rtp {

// argv: in, argc arguments after "make". Returns the exit status.
int run_make(int argc, char** argv);

}  // namespace g7231rtp

#endif
