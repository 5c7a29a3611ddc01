// The command line: options, files, start-up and the frame loop.
#pragma once

namespace g7231 {

// Runs the whole program on the given arguments and returns the exit status.
// Messages go to the standard output and standard error streams.
int run_converter(int argc, char** argv);

}  // namespace g7231
