#include "rtp/stream_report.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <ctime>

namespace g7231rtp {

namespace {

const char* const columns[] = {"file",
                               "source",
                               "destination",
                               "ssrc",
                               "payload_type",
                               "first_packet",
                               "seconds",
                               "packets",
                               "lost",
                               "duplicated",
                               "late",
                               "truncated",
                               "frames_6.3",
                               "frames_5.3",
                               "frames_sid",
                               "frames_untransmitted",
                               "jitter_mean_ms",
                               "jitter_max_ms",
                               "frames_concealed",
                               "timestamp_faults"};
constexpr size_t column_count = sizeof columns / sizeof columns[0];

// Capture time as UTC, to the microsecond: 2024-05-01T12:00:00.000000Z.
std::string utc_text(double seconds) {
  int64_t whole = static_cast<int64_t>(seconds);
  if (static_cast<double>(whole) > seconds) --whole;
  int64_t micro = std::llround((seconds - static_cast<double>(whole)) * 1e6);
  if (micro == 1000000) {
    ++whole;
    micro = 0;
  }
  const std::time_t t = static_cast<std::time_t>(whole);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  char full[80];
  std::snprintf(full, sizeof full, "%s.%06" PRId64 "Z", text, micro);
  return full;
}

std::string number(int64_t n) { return std::to_string(n); }

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::vector<std::string> cells(const StreamRow& row) {
  const TimelineStats& s = row.stats;
  char ssrc[16];
  std::snprintf(ssrc, sizeof ssrc, "0x%08" PRIx32, row.stream.key.ssrc);
  const double to_ms = 1000.0 / G7231_SAMPLE_RATE;
  const double mean = s.jitter_count > 0 ? s.jitter_sum / static_cast<double>(s.jitter_count) : 0.0;
  return {row.file,
          endpoint_text(row.stream.key.source),
          endpoint_text(row.stream.key.destination),
          ssrc,
          number(row.stream.payload_type),
          utc_text(s.first_arrival),
          fixed(static_cast<double>(s.samples) / G7231_SAMPLE_RATE, 2),
          number(s.packets),
          number(s.lost),
          number(s.duplicated),
          number(s.late),
          number(s.truncated),
          number(s.frames[kind_63]),
          number(s.frames[kind_53]),
          number(s.frames[kind_sid]),
          number(s.frames[kind_untransmitted]),
          fixed(mean * to_ms, 3),
          fixed(s.jitter_max * to_ms, 3),
          number(s.concealed),
          number(s.timestamp_faults)};
}

}  // namespace

void print_report(const std::vector<StreamRow>& rows, std::FILE* out) {
  std::vector<std::vector<std::string>> table;
  table.emplace_back(columns, columns + column_count);
  for (const StreamRow& row : rows) table.push_back(cells(row));
  size_t width[column_count] = {};
  for (const auto& line : table)
    for (size_t i = 0; i < column_count; ++i) width[i] = std::max(width[i], line[i].size());
  for (const auto& line : table) {
    for (size_t i = 0; i < column_count; ++i) {
      // Names and addresses to the left, numbers to the right.
      const int w = static_cast<int>(width[i]);
      std::fprintf(out, i < 6 ? "%-*s" : "%*s", w, line[i].c_str());
      std::fputs(i + 1 < column_count ? "  " : "\n", out);
    }
  }
}

void write_report_csv(const std::vector<StreamRow>& rows, std::FILE* out) {
  for (size_t i = 0; i < column_count; ++i) std::fprintf(out, "%s%s", columns[i], i + 1 < column_count ? "," : "\n");
  for (const StreamRow& row : rows) {
    const std::vector<std::string> line = cells(row);
    // No cell holds a comma or a quote: file names and addresses are made of
    // digits, letters, dots, colons, brackets, dashes and underscores.
    for (size_t i = 0; i < column_count; ++i)
      std::fprintf(out, "%s%s", line[i].c_str(), i + 1 < column_count ? "," : "\n");
  }
}

}  // namespace g7231rtp
