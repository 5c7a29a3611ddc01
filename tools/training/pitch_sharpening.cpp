// ACELP sharpening per row of the 170-row pitch gain codebook.
//
// The rule follows the row's taps g0..g4 (g0 at delay lag + 2, g4 at lag - 2),
// with S = g0 + ... + g4 their sum, the predictor's gain at low frequencies:
// - offset: the shift of the predictor's effective delay from the lag,
//   2 - (sum k gk) / S (the delay of the taps' centre of gravity, exact for a
//   fractional-delay kernel), rounded; 0 where S is not positive (no delay
//   stands out);
// - gain: min(S, 1/S), so a row that predicts a steady periodic excitation
//   (S near 1) sharpens most, and rows of weak prediction or of a growing
//   excitation (an onset, S well above 1) sharpen less; at least 0.000001, so
//   that a zero gain stays the mark of the listed rows.
// The tables then keep every stated row and property: the listed offsets and
// gains, 60 with gain 0 in the disabled rows, gain 0 in the rows listed with
// it, the largest gain in its row alone (other rows stay one micro-unit
// below it), and the stated number of rows per offset: the rows not fixed are
// ranked by their shift (ties: lower row first) and given -2, -1, 0, 1, 2 in
// rank order in the numbers that complete the counts, which keeps the order
// of the shifts and moves the rounded values least in total.

#include "tools/training/pitch_sharpening.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "codec/table_files/table_rules.h"
#include "tools/tables/data_files.h"

namespace g7231::tools {
namespace {

constexpr double centre_tap = 2.0;  // index of the tap at the lag itself

double tap_sum(const std::array<long long, pitch_taps>& taps) {
  long long s = 0;
  for (long long t : taps) s += t;
  return static_cast<double>(s) / static_cast<double>(pitch_tap_scale);
}

// The shift of the row's effective delay from the lag, in samples.
double delay_shift(const std::array<long long, pitch_taps>& taps) {
  long long sum = 0;
  long long moment = 0;
  for (int k = 0; k < pitch_taps; ++k) {
    sum += taps[k];
    moment += k * taps[k];
  }
  if (sum <= 0) return 0.0;
  return centre_tap - static_cast<double>(moment) / static_cast<double>(sum);
}

long long micro_units(const std::string& text) {
  return grid_integer(text, sharpening_gain_grid, "listed sharpening gain");
}

}  // namespace

SharpeningTables sharpening_tables(const std::vector<std::array<long long, pitch_taps>>& rows) {
  const SharpeningRules& rules = sharpening_rules();
  const auto count = static_cast<std::size_t>(rules.rows);
  if (rows.size() != count) table_failure(std::string(rules.offset_name) + ": wrong number of codebook rows");
  std::vector<long long> offset(count, 0);
  std::vector<long long> gain(count, 0);
  std::vector<bool> fixed(count, false);
  const long long peak_gain = micro_units(rules.peak_gain);

  for (std::size_t r = 0; r < count; ++r) {
    const double s = tap_sum(rows[r]);
    const double g = s > 0.0 ? std::min(s, 1.0 / s) : 0.0;
    // At least one micro-unit: only the listed rows may carry a zero gain.
    gain[r] = std::clamp(std::llround(g * static_cast<double>(sharpening_gain_grid.scale)), 1LL, peak_gain - 1);
  }
  for (int r : rules.zero_gain_rows) gain[static_cast<std::size_t>(r)] = 0;
  for (int r : rules.disabled_rows) {
    offset[static_cast<std::size_t>(r)] = no_sharpening;
    gain[static_cast<std::size_t>(r)] = 0;
    fixed[static_cast<std::size_t>(r)] = true;
  }
  for (const SharpeningRow& listed : rules.listed) {
    offset[static_cast<std::size_t>(listed.row)] = listed.offset;
    gain[static_cast<std::size_t>(listed.row)] = micro_units(listed.gain);
    fixed[static_cast<std::size_t>(listed.row)] = true;
  }
  gain[static_cast<std::size_t>(rules.peak_row)] = peak_gain;

  std::vector<int> free_rows;
  for (int r = 0; r < rules.rows; ++r)
    if (!fixed[static_cast<std::size_t>(r)]) free_rows.push_back(r);
  std::vector<double> shift(count);
  for (std::size_t r = 0; r < count; ++r) shift[r] = delay_shift(rows[r]);
  std::stable_sort(free_rows.begin(), free_rows.end(), [&](int a, int b) {
    return shift[static_cast<std::size_t>(a)] < shift[static_cast<std::size_t>(b)];
  });
  std::size_t next = 0;
  for (const OffsetCount& c : rules.offset_counts) {
    int have = 0;
    for (std::size_t r = 0; r < count; ++r)
      if (fixed[r] && offset[r] == c.offset) ++have;
    for (int i = have; i < c.rows; ++i) {
      if (next == free_rows.size()) table_failure(std::string(rules.offset_name) + ": offset counts exceed the rows");
      offset[static_cast<std::size_t>(free_rows[next++])] = c.offset;
    }
  }
  if (next != free_rows.size())
    table_failure(std::string(rules.offset_name) + ": offset counts do not cover every row");

  TextTable offsets{rules.offset_name, "int", rules.rows, 0, {}, {}};
  TextTable gains{rules.gain_name, "double", rules.rows, 0, {}, {}};
  SharpeningTables tables;
  for (std::size_t r = 0; r < count; ++r) {
    offsets.values.push_back(std::to_string(offset[r]));
    gains.values.push_back(fixed_text(gain[r], sharpening_gain_grid.scale, pitch_places));
    tables.offset.push_back(static_cast<int>(offset[r]));
  }
  std::vector<std::string> problems = stated_rule_problems(offsets);
  for (const std::string& problem : stated_rule_problems(gains)) problems.push_back(problem);
  for (std::size_t r = 0; r < count; ++r) {
    if (gain[r] == peak_gain && static_cast<int>(r) != rules.peak_row)
      problems.push_back(gains.name + ": row " + std::to_string(r) + " holds the largest gain too");
    if (gain[r] == 0 && offset[r] != no_sharpening &&
        std::find(rules.zero_gain_rows.begin(), rules.zero_gain_rows.end(), static_cast<int>(r)) ==
            rules.zero_gain_rows.end())
      problems.push_back(gains.name + ": row " + std::to_string(r) + " has a gain of 0 without being listed with it");
  }
  if (!problems.empty()) table_failure(problems.front());
  tables.gain_text = gains.values;
  return tables;
}

}  // namespace g7231::tools
