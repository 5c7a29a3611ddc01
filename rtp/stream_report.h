// The report of an extraction: one row per stream, as a table for people and
// as CSV.
#ifndef G7231_RTP_STREAM_REPORT_H
#define G7231_RTP_STREAM_REPORT_H

#include <cstdio>
#include <string>
#include <vector>

#include "rtp/stream_finder.h"
#include "rtp/stream_timeline.h"

namespace g7231rtp {

struct StreamRow {
  std::string file;  // name within the output folder
  FoundStream stream;
  TimelineStats stats;
};

// Writes the table to out.
void print_report(const std::vector<StreamRow>& rows, std::FILE* out);

// Writes the CSV to out (header line first).
void write_report_csv(const std::vector<StreamRow>& rows, std::FILE* out);

}  // namespace g7231rtp

#endif
