/*
 * Hands the arguments to run_converter and exits with its status.
 */
#include "cli/converter.h"

int main(int argc, char** argv) { return g7231::run_converter(argc, argv); }
