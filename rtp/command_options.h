// Option values of the command line, checked with a message that names the option.
#ifndef G7231_RTP_COMMAND_OPTIONS_H
#define G7231_RTP_COMMAND_OPTIONS_H

#include <cstdint>

namespace g7231rtp {

// text: in, a decimal integer from low to high; on success stored in value.
// Prints "g7231rtp: NAME ..." and returns false otherwise.
bool parse_integer(const char* text, int64_t low, int64_t high, const char* name, int64_t* value);
bool parse_integer(const char* text, int low, int high, const char* name, int* value);

// text: in, a decimal number from low to high; as parse_integer.
bool parse_number(const char* text, double low, double high, const char* name, double* value);

}  // namespace g7231rtp

#endif
