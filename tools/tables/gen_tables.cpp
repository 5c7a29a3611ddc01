// Computes the codec's constant tables and writes them as table text files
// (format: codec/tables/README.md), one file per table header.
//
// Usage: gen_tables <output directory>
//
// Every decimal is produced by exact rational arithmetic and rounded half away
// from zero; values that come from cos() are checked to lie far enough from a
// rounding boundary that the platform's cos cannot change the written digits.
// The output depends on nothing else, so two runs give identical files.
//
// Tables whose full contents are not known here (LSP band codebooks, pitch
// gain codebooks, taming gains, ACELP sharpening) are built as provisional
// tables: they keep every known row and property, and fill the other rows by
// the deterministic constructions described at each builder.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "codec/common/dimensions.h"
#include "codec/table_files/table_rules.h"
#include "tools/tables/data_files.h"
#include "tools/tables/lsp_codebook_rules.h"
#include "tools/tables/pitch_taming_rule.h"

namespace {

using namespace g7231;
using g7231::tools::designed_tables_conform;
using g7231::tools::grid_integer;
using g7231::tools::listed_grid_row;
using g7231::tools::lsp_codebook_values;
using g7231::tools::LspGridRow;
using g7231::tools::pitch_peak_gain;
using g7231::tools::taming_units;
using g7231::tools::write_data_file;

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "gen_tables: %s\n", message.c_str());
  std::exit(1);
}

void check(bool condition, const std::string& message) {
  if (!condition) fail(message);
}

// ---------------------------------------------------------------------------
// Rounding of computed values

// The integer nearest to x, which must not lie within 1e-9 of a half-integer.
long long nearest_integer(long double x, const std::string& what) {
  long double lower = std::floor(x);
  check(std::fabs(x - lower - 0.5L) > 1e-9L, what + " lies on a rounding boundary");
  return static_cast<long long>(x - lower < 0.5L ? lower : lower + 1.0L);
}

// ---------------------------------------------------------------------------
// Table assembly helpers

TextTable make_table(const std::string& name, const std::string& type, int rows, int cols,
                     std::vector<std::string> values, std::vector<std::string> comment, int fields = 1) {
  int count = rows * (cols == 0 ? 1 : cols) * fields;
  check(static_cast<int>(values.size()) == count, name + ": wrong number of values");
  return TextTable{name, type, rows, cols, std::move(values), std::move(comment)};
}

// ---------------------------------------------------------------------------
// Cosine table and LPC window

constexpr int cos_table_size = 512;
constexpr int cos_scale = 16384;
constexpr int lpc_window_size = 180;
constexpr int window_places = 6;

std::vector<std::string> cosine_table() {
  std::vector<std::string> values;
  for (int i = 0; i < cos_table_size; ++i) {
    long double angle = std::numbers::pi_v<long double> * i / 256.0L;
    long long n = nearest_integer(cos_scale * std::cos(angle), "cos_table entry");
    values.push_back(significant_text(n, cos_scale, 6));
  }
  return values;
}

// Hamming window to six decimals; four entries are stored one unit of the last
// place away from the correctly rounded value.
std::vector<std::string> lpc_window() {
  struct Exception {
    int index;
    long long stored;
  };
  const Exception exceptions[] = {{51, 640109}, {102, 956427}, {141, 432027}, {156, 221945}};
  std::vector<long long> micro;
  for (int n = 0; n < lpc_window_size; ++n) {
    long double angle = 2.0L * std::numbers::pi_v<long double> * n / 179.0L;
    long double value = 0.54L - 0.46L * std::cos(angle);
    micro.push_back(nearest_integer(value * 1e6L, "lpc_window entry"));
  }
  for (const Exception& e : exceptions) {
    check(std::llabs(micro[static_cast<std::size_t>(e.index)] - e.stored) == 1,
          "lpc_window exception is not one unit away from the rounded value");
    micro[static_cast<std::size_t>(e.index)] = e.stored;
  }
  std::vector<std::string> values;
  for (long long m : micro) values.push_back(scaled_text(m, window_places));
  return values;
}

// base_num/base_den raised to the powers 1..10, each written by `text`.
template <typename Text>
std::vector<std::string> power_table(ExactInteger base_num, ExactInteger base_den, Text text) {
  std::vector<std::string> values;
  for (int i = 1; i <= 10; ++i) values.push_back(text(power(base_num, i), power(base_den, i)));
  return values;
}

// ---------------------------------------------------------------------------
// MP-MLQ combinatorial tables

long long binomial(int n, int k) {
  if (k < 0 || n < k) return 0;
  long long result = 1;
  for (int i = 1; i <= k; ++i) result = result * (n - k + i) / i;
  return result;
}

// ---------------------------------------------------------------------------
// LSP band codebooks (provisional)
//
// Row 0 is the zero vector and row 1 (band 2: also row 255) holds the known
// row. The other rows are the points of a lattice nearest the origin, taken in
// order of increasing norm: the body-centred cubic lattice for the 3-LSP bands
// and the D4* lattice for the 4-LSP band, both written in doubled coordinates
// (all coordinates even or all odd). Within a shell, points with a larger
// largest coordinate come first, then lexicographic order. A doubled
// coordinate c maps to (c/cmax)^2 times the band's range end of the sign of c,
// on the 1/128 grid, so the codebook is dense near zero, sparse towards the
// range ends, and attains both ends.

std::vector<std::vector<int>> lattice_points(int dimension, int limit) {
  std::vector<std::vector<int>> points;
  std::vector<int> p(static_cast<std::size_t>(dimension), -limit);
  while (true) {
    bool all_even = true;
    bool all_odd = true;
    for (int c : p) {
      if (c % 2 != 0)
        all_even = false;
      else
        all_odd = false;
    }
    if (all_even || all_odd) points.push_back(p);
    int k = dimension - 1;
    while (k >= 0 && p[static_cast<std::size_t>(k)] == limit) {
      p[static_cast<std::size_t>(k)] = -limit;
      --k;
    }
    if (k < 0) break;
    ++p[static_cast<std::size_t>(k)];
  }
  auto norm = [](const std::vector<int>& v) {
    int s = 0;
    for (int c : v) s += c * c;
    return s;
  };
  auto largest = [](const std::vector<int>& v) {
    int m = 0;
    for (int c : v) m = std::max(m, std::abs(c));
    return m;
  };
  std::sort(points.begin(), points.end(), [&](const std::vector<int>& a, const std::vector<int>& b) {
    if (norm(a) != norm(b)) return norm(a) < norm(b);
    if (largest(a) != largest(b)) return largest(a) > largest(b);
    return a < b;
  });
  return points;
}

std::vector<std::string> lsp_codebook(const LspBookRules& band) {
  const int lattice_rows = lsp_band_rows - static_cast<int>(band.listed_rows.size());
  std::vector<std::vector<int>> points = lattice_points(band.dimension, 8);
  points.resize(static_cast<std::size_t>(lattice_rows));
  check(points.front() == std::vector<int>(static_cast<std::size_t>(band.dimension), 0),
        "lattice does not start at the origin");
  int cmax = 0;
  for (const auto& p : points)
    for (int c : p) cmax = std::max(cmax, std::abs(c));
  check(cmax < 8, "lattice search window too small");

  std::vector<LspGridRow> grid;
  for (const auto& p : points) {
    LspGridRow row;
    for (int c : p) {
      long long end = c < 0 ? band.low : band.high;
      row.push_back(static_cast<long long>(round_scaled(end * c * c, cmax * cmax, 0)));
    }
    grid.push_back(row);
  }
  // Listed rows go to their row numbers; lattice points fill the rest in order.
  std::vector<LspGridRow> rows(static_cast<std::size_t>(lsp_band_rows));
  std::vector<bool> taken(static_cast<std::size_t>(lsp_band_rows), false);
  for (std::size_t k = 0; k < band.listed_rows.size(); ++k) {
    const std::size_t index = static_cast<std::size_t>(band.listed_rows[k].row);
    rows[index] = listed_grid_row(band, static_cast<int>(k));
    taken[index] = true;
  }
  std::size_t next = 0;
  for (int r = 0; r < lsp_band_rows; ++r)
    if (!taken[static_cast<std::size_t>(r)]) rows[static_cast<std::size_t>(r)] = grid[next++];
  return lsp_codebook_values(band, rows);
}

// ---------------------------------------------------------------------------
// Pitch gain codebooks, taming gains and sharpening (provisional)

constexpr long long zero_row_taming = 1024;  // 0.125

using Taps = std::vector<long long>;

long long largest_tap(const Taps& row) {
  long long m = 0;
  for (long long a : row) m = std::max(m, std::llabs(a));
  return m;
}

long long tap_sum(const Taps& row) {
  long long s = 0;
  for (long long a : row) s += a;
  return s;
}

// The taps of a listed row: its first five values.
Taps parse_taps(const std::string& text) {
  const std::vector<std::string> words = words_of(text);
  check(static_cast<int>(words.size()) >= pitch_taps, "listed pitch row is too short");
  Taps row;
  for (int k = 0; k < pitch_taps; ++k)
    row.push_back(grid_integer(words[static_cast<std::size_t>(k)], tap_grid, "listed pitch row"));
  return row;
}

// Tap shapes, each normalised to unit DC gain and written to four decimals:
// Hann-windowed sinc fractional-delay kernels (bandwidth 0.7, delays 0,
// +-0.25, +-0.5, +-1; bandwidth 0.5, delays 0, +-0.5), and a sharper centred
// kernel (bandwidth 0.9) used for the row that carries the largest tap.
constexpr double shape_kernels[][pitch_taps] = {
    {-0.0588, 0.2090, 0.6997, 0.2090, -0.0588},  {-0.0387, 0.0695, 0.6532, 0.3748, -0.0587},
    {-0.0587, 0.3748, 0.6532, 0.0695, -0.0387},  {0.0000, 0.2541, 0.4918, 0.2541, 0.0000},
    {-0.0166, -0.0199, 0.5282, 0.5282, -0.0199}, {-0.0199, 0.5282, 0.5282, -0.0199, -0.0166},
    {0.0015, -0.0555, 0.1970, 0.6598, 0.1970},   {0.1970, 0.6598, 0.1970, -0.0555, 0.0015},
    {-0.0166, 0.0897, 0.4186, 0.4186, 0.0897},   {0.0897, 0.4186, 0.4186, 0.0897, -0.0166},
};
constexpr int shape_count = static_cast<int>(sizeof shape_kernels / sizeof shape_kernels[0]);
constexpr double centred_kernel[pitch_taps] = {-0.0368, 0.0809, 0.9119, 0.0809, -0.0368};
// Zero-DC band-pass shape, peak at a quarter of the sampling rate.
constexpr double bandpass_kernel[pitch_taps] = {-0.5, 0.125, 1.0, -0.125, -0.5};

// Rows cycle through the shapes in this order, centred shapes more often. A
// shape whose taps would reach the largest tap gives way to the next one, so
// sharp and broad shapes alternate to keep high-gain rows varied.
constexpr int shape_cycle[] = {0, 3, 1, 8, 2, 9, 4, 3, 5, 0, 6, 8, 7, 9};
constexpr int shape_cycle_length = static_cast<int>(sizeof shape_cycle / sizeof shape_cycle[0]);

// A row of the given shape whose taming gain by rule is within `tolerance`
// units of `target`, with every tap magnitude below `tap_limit`. Returns an
// empty row if the shape cannot reach the target within the limit. With
// `zero_dc` the centre tap is set so that the taps sum to zero; such rows
// move in steps of about two units, so they need a tolerance of one.
Taps shaped_row(const double shape[pitch_taps], long long target, long long tolerance, long long tap_limit,
                bool zero_dc) {
  double start = (static_cast<double>(target) + 0.5) / static_cast<double>(taming_scale) / pitch_peak_gain(shape);
  for (int step = 0; step < 4000; ++step) {
    int offset = (step % 2 == 0) ? step / 2 : -(step + 1) / 2;
    double gain = start * (1.0 + 1e-5 * offset);
    Taps row;
    for (int k = 0; k < pitch_taps; ++k)
      row.push_back(std::llround(gain * shape[k] * static_cast<double>(pitch_tap_scale)));
    if (zero_dc) row[2] = -(row[0] + row[1] + row[3] + row[4]);
    if (largest_tap(row) >= tap_limit) return {};
    long long units = taming_units(row.data());
    if (units >= 0 && std::llabs(units - target) <= tolerance) return row;
  }
  return {};
}

// The rows of a pitch gain codebook. Row 0 is zero and the known rows keep
// their taps. The row at `anchor` is built so that its taming gain by rule is
// the listed `anchor_taming`. The free rows take taming targets spaced
// geometrically between their fixed neighbours (the rule value of the top row
// bounds the upper run) and are shaped rows reaching those targets: a gain
// grid times a cycle of fractional-delay shapes, skipping shapes whose taps
// would reach the codebook's largest tap. One free row is a centred kernel
// whose centre tap is exactly the largest tap; rows listed in `bandpass_rows`
// take the zero-DC band-pass shape. Every row's taming gain ascends with its
// row number.
struct PitchBookPlan {
  const char* name;
  int rows;
  std::span<const ListedRow> known_rows;  // besides row 0
  int anchor;
  long long anchor_taming;
  long long top_taming;  // listed taming of the last row
  long long largest_tap;
  std::span<const int> bandpass_rows;
};

struct PitchBook {
  std::vector<Taps> rows;
  std::vector<long long> taming;  // units of 1/8192
};

PitchBook pitch_book(const PitchBookPlan& plan) {
  const int last = plan.rows - 1;
  PitchBook book;
  book.rows.assign(static_cast<std::size_t>(plan.rows), Taps());
  book.taming.assign(static_cast<std::size_t>(plan.rows), -1);
  book.rows[0] = Taps(pitch_taps, 0);
  book.taming[0] = zero_row_taming;
  for (const auto& [index, text] : plan.known_rows) {
    book.rows[static_cast<std::size_t>(index)] = parse_taps(text);
    book.taming[static_cast<std::size_t>(index)] = taming_units(book.rows[static_cast<std::size_t>(index)].data());
    check(book.taming[static_cast<std::size_t>(index)] > 0, "known pitch row on a taming boundary");
  }
  const long long top_rule = book.taming[static_cast<std::size_t>(last)];
  book.taming[static_cast<std::size_t>(last)] = plan.top_taming;
  book.taming[static_cast<std::size_t>(plan.anchor)] = plan.anchor_taming;

  // Taming targets of the free rows: geometric between fixed neighbours.
  std::vector<long long> target = book.taming;
  target[static_cast<std::size_t>(last)] = top_rule;
  int lower = 0;
  for (int r = 1; r <= last; ++r) {
    if (target[static_cast<std::size_t>(r)] < 0) continue;
    double a = static_cast<double>(target[static_cast<std::size_t>(lower)]);
    double b = static_cast<double>(target[static_cast<std::size_t>(r)]);
    for (int i = lower + 1; i < r; ++i)
      target[static_cast<std::size_t>(i)] =
          std::llround(a * std::pow(b / a, static_cast<double>(i - lower) / (r - lower)));
    lower = r;
  }

  // The row that carries the largest tap replaces the free row whose target is nearest its taming.
  Taps peak_row;
  for (int k = 0; k < pitch_taps; ++k)
    peak_row.push_back(std::llround(centred_kernel[k] * static_cast<double>(plan.largest_tap) / centred_kernel[2]));
  peak_row[2] = plan.largest_tap;
  const long long peak_taming = taming_units(peak_row.data());
  int peak_index = -1;
  for (int r = 1; r < last; ++r) {
    if (book.taming[static_cast<std::size_t>(r)] >= 0 ||
        std::find(plan.bandpass_rows.begin(), plan.bandpass_rows.end(), r) != plan.bandpass_rows.end())
      continue;
    if (peak_index < 0 || std::llabs(target[static_cast<std::size_t>(r)] - peak_taming) <
                              std::llabs(target[static_cast<std::size_t>(peak_index)] - peak_taming))
      peak_index = r;
  }
  check(peak_index > 0 && peak_taming > target[static_cast<std::size_t>(peak_index - 1)] &&
            peak_taming < target[static_cast<std::size_t>(peak_index + 1)],
        std::string(plan.name) + ": largest-tap row does not fit the taming order");
  book.rows[static_cast<std::size_t>(peak_index)] = peak_row;
  book.taming[static_cast<std::size_t>(peak_index)] = peak_taming;

  int cycle = 0;
  for (int r = 1; r < last; ++r) {
    if (r == peak_index || (book.taming[static_cast<std::size_t>(r)] >= 0 && r != plan.anchor)) continue;
    const long long want = target[static_cast<std::size_t>(r)];
    Taps row;
    if (std::find(plan.bandpass_rows.begin(), plan.bandpass_rows.end(), r) != plan.bandpass_rows.end()) {
      row = shaped_row(bandpass_kernel, want, 1, plan.largest_tap, true);
    } else {
      for (int attempt = 0; attempt < shape_count && row.empty(); ++attempt)
        row = shaped_row(shape_kernels[shape_cycle[(cycle + attempt) % shape_cycle_length]], want, 0, plan.largest_tap,
                         false);
      ++cycle;
    }
    check(!row.empty(), std::string(plan.name) + ": no shape reaches row " + std::to_string(r));
    book.rows[static_cast<std::size_t>(r)] = row;
    book.taming[static_cast<std::size_t>(r)] = taming_units(row.data());
  }

  for (int r = 1; r < plan.rows; ++r)
    check(book.taming[static_cast<std::size_t>(r)] > book.taming[static_cast<std::size_t>(r - 1)],
          std::string(plan.name) + ": taming gains do not ascend");
  return book;
}

std::vector<std::string> pitch_values(const PitchBook& book) {
  std::vector<std::string> values;
  for (const Taps& row : book.rows) {
    const std::vector<std::string> text = pitch_gain_row_text(row.data());
    values.insert(values.end(), text.begin(), text.end());
  }
  return values;
}

std::vector<std::string> taming_values(const PitchBook& book) {
  std::vector<std::string> values;
  for (long long t : book.taming) values.push_back(fixed_text(t, taming_scale, pitch_places));
  return values;
}

// The construction data of pitch gain codebook `book` from its stated rows: the
// listed rows, the anchor (the row with a listed taming gain whose taps are
// free), the listed taming gain of the top row and the largest tap. The
// band-pass rows of the 170-row codebook are the rows whose sharpening gain is
// listed as zero, since a zero-DC row gets no sharpening.
PitchBookPlan pitch_book_plan(int book) {
  const auto& rules = pitch_book_rules(book);
  PitchBookPlan plan{rules.name, rules.rows, rules.listed_rows, -1, 0, 0, rules.largest_tap, {}};
  for (const ListedRow& listed : taming_rules(book).listed) {
    const long long units = grid_integer(listed.values, taming_grid, std::string(plan.name) + " listed taming gain");
    bool taps_listed = listed.row == 0;
    for (const ListedRow& row : rules.listed_rows) taps_listed = taps_listed || row.row == listed.row;
    if (!taps_listed) {
      plan.anchor = listed.row;
      plan.anchor_taming = units;
    }
    if (listed.row == rules.rows - 1) plan.top_taming = units;
  }
  check(plan.anchor > 0 && plan.top_taming > 0, std::string(rules.name) + ": no anchor or top taming gain listed");
  if (rules.rows == sharpening_rules().rows) plan.bandpass_rows = sharpening_rules().zero_gain_rows;
  return plan;
}

// ACELP sharpening per row of the 170-row codebook.
//
// Offsets: rows listed with 60 (no sharpening) and the known rows keep their
// values. Every other row gets its displacement 2 - centroid, where the
// centroid is the |tap|-weighted mean tap index (tap 0 is the longest delay),
// so the displacement is the offset of the row's effective delay from the
// lag. The rows are ranked by displacement (ties by row number) and the
// offsets -2, -1, 0, 1, 2 are dealt out in rank order in the numbers that
// complete the table's counts.
//
// Gains (micro-units): 0 for rows whose taps sum to zero or less and for
// 60-rows; otherwise piecewise linear in the tap sum S: 986389 * S / S97 up
// to the tap sum of row 97, then falling linearly to 549255 at the tap sum of
// row 169. Known rows keep their listed gains.
struct Sharpening {
  std::vector<long long> offset;
  std::vector<long long> gain;  // micro-units
};

Sharpening sharpening(const PitchBook& book) {
  const SharpeningRules& rules = sharpening_rules();
  const int rows = static_cast<int>(book.rows.size());
  const int sharpening_peak_row = rules.peak_row;
  const long long sharpening_peak_gain = grid_integer(rules.peak_gain, sharpening_gain_grid, "peak sharpening gain");
  const std::span<const int> disabled = rules.disabled_rows;
  const auto& counts = rules.offset_counts;
  long long top_gain = -1;

  Sharpening s;
  s.offset.assign(static_cast<std::size_t>(rows), 0);
  s.gain.assign(static_cast<std::size_t>(rows), 0);
  std::vector<bool> fixed(static_cast<std::size_t>(rows), false);
  for (int r : disabled) {
    s.offset[static_cast<std::size_t>(r)] = no_sharpening;
    fixed[static_cast<std::size_t>(r)] = true;
  }
  for (const SharpeningRow& k : rules.listed) {
    s.offset[static_cast<std::size_t>(k.row)] = k.offset;
    fixed[static_cast<std::size_t>(k.row)] = true;
    if (k.row == rows - 1) top_gain = grid_integer(k.gain, sharpening_gain_grid, "listed sharpening gain");
  }
  check(top_gain >= 0, "sharpening gain of the top row not listed");

  std::vector<int> free_rows;
  for (int r = 0; r < rows; ++r)
    if (!fixed[static_cast<std::size_t>(r)]) free_rows.push_back(r);
  // displacement(a) < displacement(b)  <=>  centroid(a) > centroid(b)
  auto moment = [&](int r, bool weighted) {
    long long m = 0;
    for (int k = 0; k < pitch_taps; ++k)
      m += (weighted ? k : 1) * std::llabs(book.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)]);
    return static_cast<ExactInteger>(m);
  };
  std::stable_sort(free_rows.begin(), free_rows.end(), [&](int a, int b) {
    return moment(a, true) * moment(b, false) > moment(b, true) * moment(a, false);
  });
  std::size_t next = 0;
  for (const auto& c : counts) {
    int have = 0;
    for (int r = 0; r < rows; ++r)
      if (fixed[static_cast<std::size_t>(r)] && s.offset[static_cast<std::size_t>(r)] == c.offset) ++have;
    for (int i = have; i < c.rows; ++i) s.offset[static_cast<std::size_t>(free_rows.at(next++))] = c.offset;
  }
  check(next == free_rows.size(), "sharpening offset counts do not cover every row");

  const long long peak_sum = tap_sum(book.rows[static_cast<std::size_t>(sharpening_peak_row)]);
  const long long top_sum = tap_sum(book.rows[static_cast<std::size_t>(rows - 1)]);
  for (int r = 0; r < rows; ++r) {
    long long sum = tap_sum(book.rows[static_cast<std::size_t>(r)]);
    if (s.offset[static_cast<std::size_t>(r)] == no_sharpening || sum <= 0) continue;
    if (sum <= peak_sum) {
      s.gain[static_cast<std::size_t>(r)] =
          static_cast<long long>(round_scaled(sharpening_peak_gain * sum, peak_sum, 0));
    } else {
      ExactInteger drop = static_cast<ExactInteger>(sharpening_peak_gain - top_gain) * (sum - peak_sum);
      s.gain[static_cast<std::size_t>(r)] =
          sharpening_peak_gain - static_cast<long long>(round_scaled(drop, top_sum - peak_sum, 0));
    }
  }
  for (const SharpeningRow& k : rules.listed)
    s.gain[static_cast<std::size_t>(k.row)] = grid_integer(k.gain, sharpening_gain_grid, "listed sharpening gain");

  return s;
}

// ---------------------------------------------------------------------------
// Data files

std::vector<std::string> literal_values(const std::string& text) { return words_of(text); }

std::vector<std::string> int_values(const std::vector<long long>& numbers) {
  std::vector<std::string> values;
  for (long long n : numbers) values.push_back(std::to_string(n));
  return values;
}

const std::vector<std::string> generated_preamble = {
    "Generated by tools/tables/gen_tables; the build makes the header of the same name from it.",
};
const std::vector<std::string> provisional_preamble = {
    "Generated by tools/tables/gen_tables; the build makes the header of the same name from it.",
    "Tables marked provisional keep their known rows and properties; their other rows",
    "are built by gen_tables. To use the reference tables instead, write them into a",
    "table file and run tools/tables/import_tables <data dir> <file>.",
};

TableFile lsp_file() {
  const char* band_comments[] = {"LSP prediction residual codebook of LSPs 0..2 (provisional).",
                                 "LSP prediction residual codebook of LSPs 3..5 (provisional).",
                                 "LSP prediction residual codebook of LSPs 6..9 (provisional)."};
  TableFile file{"lsp_tables.tbl", provisional_preamble, {}, {}};
  file.records.push_back(TextRecord{
      "LspBand", {"first", "count"}, {"One band of the split LSP vector: its first LSP and its number of LSPs."}});
  file.tables.push_back(make_table(
      "cos_table", "double", cos_table_size, 0, cosine_table(),
      {"One period of the cosine on the LSP grid:", "round(16384 cos(pi i / 256)) / 16384 to 6 significant digits."}));
  file.tables.push_back(
      make_table("lsp_dc", "double", 10, 0,
                 literal_values("24.4609 36.8828 60.0781 84.4219 108.375 128.867 154.312 173.906 199.094 216.547"),
                 {"Mean LSP vector."}));
  file.tables.push_back(make_table("lsp_band_layout", "LspBand", 3, 0, literal_values("0 3 3 3 6 4"),
                                   {"Split of the LSP vector into the three codebook bands."}, 2));
  for (int b = 0; b < 3; ++b)
    file.tables.push_back(make_table(lsp_book_rules(b).name, "double", lsp_band_rows, lsp_book_rules(b).dimension,
                                     lsp_codebook(lsp_book_rules(b)),
                                     {band_comments[b], "Values on the 1/128 grid to 6 significant digits."}));
  return file;
}

TableFile pitch_and_fixed_files(TableFile* fixed_file) {
  PitchBook book85 = pitch_book(pitch_book_plan(0));
  PitchBook book170 = pitch_book(pitch_book_plan(1));
  std::vector<std::string> values85 = pitch_values(book85);
  std::vector<std::string> values170 = pitch_values(book170);
  std::vector<std::string> taming85 = taming_values(book85);
  std::vector<std::string> taming170 = taming_values(book170);

  TableFile file{"pitch_gain_tables.tbl", provisional_preamble, {}, {}};
  const std::vector<std::string> layout = {
      "Row layout: taps g0..g4 (g0 at the longest delay), -gi^2 for i = 0..4, then -gi*gj",
      "for (0,1) (0,2) (1,2) (0,3) (1,3) (2,3) (0,4) (1,4) (2,4) (3,4)."};
  std::vector<std::string> comment85 = {"Five-tap pitch gain codebook for lags up to 57 at 6.3 kbit/s (provisional)."};
  comment85.insert(comment85.end(), layout.begin(), layout.end());
  file.tables.push_back(make_table("pitch_gain_cb85", "double", 85, pitch_gain_row_length, values85, comment85));
  std::vector<std::string> comment170 = {
      "Five-tap pitch gain codebook for lags from 58 and for 5.3 kbit/s (provisional)."};
  comment170.insert(comment170.end(), layout.begin(), layout.end());
  file.tables.push_back(make_table("pitch_gain_cb170", "double", 170, pitch_gain_row_length, values170, comment170));
  file.tables.push_back(make_table("taming_gain85", "double", 85, 0, taming85,
                                   {"Taming gain of each pitch_gain_cb85 row, ascending (provisional)."}));
  file.tables.push_back(make_table("taming_gain170", "double", 170, 0, taming170,
                                   {"Taming gain of each pitch_gain_cb170 row, ascending (provisional)."}));

  Sharpening sharp = sharpening(book170);
  std::vector<std::string> gains;
  for (long long g : sharp.gain) gains.push_back(scaled_text(g, pitch_places));

  std::vector<long long> limits;
  std::vector<long long> comb;
  const long long pulses[] = {6, 5, 6, 5};
  for (long long n : pulses) limits.push_back(binomial(30, static_cast<int>(n)));
  for (int r = 0; r < 6; ++r)
    for (int j = 0; j < 30; ++j) comb.push_back(binomial(29 - j, 5 - r));

  *fixed_file = TableFile{"fixed_codebook_tables.tbl", provisional_preamble, {}, {}};
  fixed_file->tables.push_back(
      make_table("fcb_gain_table", "double", 24, 0,
                 literal_values("2.0 4.0 6.0 8.0 12.0 18.0 26.0 36.0 52.0 76.0 110.0 160.0 230.0 332.0 480.0 696.0 "
                                "1004.0 1452.0 2100.0 3034.0 4386.0 6340.0 9164.0 13246.0"),
                 {"Pulse amplitude by fixed-codebook gain index."}));
  fixed_file->tables.push_back(
      make_table("pulses_per_subframe", "int", 4, 0, int_values({6, 5, 6, 5}), {"MP-MLQ pulses per subframe."}));
  fixed_file->tables.push_back(make_table("mpmlq_code_limit", "int", 4, 0, int_values(limits),
                                          {"Exclusive bound of the MP-MLQ position code: (30 choose pulses)."}));
  fixed_file->tables.push_back(make_table("mpmlq_comb_table", "int", 6, 30, int_values(comb),
                                          {"Entry [r][j] = (29 - j choose 5 - r), 0 where 29 - j < 5 - r."}));
  fixed_file->tables.push_back(make_table(
      "sharpening_lag_offset", "int", 170, 0, int_values(sharp.offset),
      {"ACELP pitch sharpening lag offset per pitch_gain_cb170 row; 60 disables sharpening (provisional)."}));
  fixed_file->tables.push_back(make_table("sharpening_gain", "double", 170, 0, gains,
                                          {"ACELP pitch sharpening gain per pitch_gain_cb170 row (provisional)."}));
  return file;
}

TableFile analysis_file() {
  TableFile file{"analysis_tables.tbl", generated_preamble, {}, {}};
  file.tables.push_back(make_table("lpc_window", "double", lpc_window_size, 0, lpc_window(),
                                   {"Hamming window 0.54 - 0.46 cos(2 pi n / 179) to six decimals;",
                                    "entries 51, 102, 141 and 156 are one unit of the last place off."}));
  file.tables.push_back(make_table(
      "lag_window", "double", 10, 0,
      literal_values("0.999443 0.997775 0.995002 0.991132 0.986178 0.980157 0.973088 0.964995 0.955905 0.945847"),
      {"Autocorrelation lag window for lags 1..10."}));
  file.tables.push_back(
      make_table("bw_expand", "double", 10, 0,
                 power_table(994, 1000, [](ExactInteger n, ExactInteger d) { return significant_text(n, d, 7); }),
                 {"Bandwidth expansion factors 0.994^1..0.994^10 to 7 significant digits."}));
  file.tables.push_back(
      make_table("weight_zero_factors", "double", 10, 0,
                 power_table(9, 10, [](ExactInteger n, ExactInteger d) { return fixed_text(n, d, 8); }),
                 {"Perceptual weighting numerator factors 0.9^1..0.9^10 to eight decimals."}));
  file.tables.push_back(
      make_table("weight_pole_factors", "double", 10, 0,
                 power_table(1, 2, [](ExactInteger n, ExactInteger d) { return fixed_text(n, d, 10); }),
                 {"Perceptual weighting denominator factors 0.5^1..0.5^10."}));
  return file;
}

TableFile postfilter_file() {
  auto eight_digits = [](ExactInteger n, ExactInteger d) { return significant_text(n, d, 8); };
  std::vector<std::string> zero = power_table(13, 20, eight_digits);
  // 0.65^8 is stored two units of the last place above its rounded value.
  check(zero[7] == "0.031864481", "pf_zero_factors exception moved");
  zero[7] = "0.031864483";
  TableFile file{"postfilter_tables.tbl", generated_preamble, {}, {}};
  file.tables.push_back(make_table("pf_zero_factors", "double", 10, 0, zero,
                                   {"Formant postfilter numerator factors 0.65^1..0.65^10 to 8 significant",
                                    "digits; 0.65^8 is stored as 0.031864483."}));
  file.tables.push_back(
      make_table("pf_pole_factors", "double", 10, 0, power_table(3, 4, eight_digits),
                 {"Formant postfilter denominator factors 0.75^1..0.75^10 to 8 significant digits."}));
  file.tables.push_back(make_table("pitch_pf_weight", "double", 2, 0, literal_values("0.1875 0.25"),
                                   {"Pitch postfilter weight by coder rate (6.3, 5.3 kbit/s)."}));
  return file;
}

TableFile sid_file() {
  TableFile file{"sid_gain_tables.tbl", generated_preamble, {}, {}};
  file.tables.push_back(make_table("sid_gain_norm", "double", 4, 0, literal_values("0.008333 61.6815 30.84075 20.6145"),
                                   {"SID gain normalisation by the number of summed energies."}));
  file.tables.push_back(make_table("sid_gain_thresholds", "double", 3, 0, literal_values("1024.0 9216.0 115617.0"),
                                   {"SID gain segment limits on the squared scale."}));
  file.tables.push_back(make_table("sid_gain_base", "double", 3, 0, literal_values("0.0 32.0 96.0"),
                                   {"Lowest amplitude of each SID gain segment."}));
  return file;
}

TableFile vad_file() {
  TableFile file{"vad_tables.tbl", generated_preamble, {}, {}};
  file.tables.push_back(
      make_table("vad_thresholds", "double", 11, 0,
                 literal_values("9170.0 9170.0 9170.0 9170.0 10289.0 11544.0 12953.0 14533.0 16306.0 18296.0 20529.0"),
                 {"Voice activity threshold factors in units of 1/4096."}));
  return file;
}

// Ends the process unless each designed table of file keeps its stated and
// training rules; every departure is printed.
void check_designed_tables(const TableFile& file) {
  check(designed_tables_conform(file, "gen_tables"),
        file.path + ": a provisional table breaks a stated or training rule");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen_tables <output directory>\n");
    return 1;
  }
  const std::string directory = argv[1];
  TableFile fixed_file;
  TableFile pitch_file = pitch_and_fixed_files(&fixed_file);
  const TableFile lsp = lsp_file();
  check_designed_tables(lsp);
  check_designed_tables(pitch_file);
  check_designed_tables(fixed_file);
  write_data_file(directory, lsp);
  write_data_file(directory, pitch_file);
  write_data_file(directory, fixed_file);
  write_data_file(directory, analysis_file());
  write_data_file(directory, postfilter_file());
  write_data_file(directory, sid_file());
  write_data_file(directory, vad_file());
  return 0;
}
