// Pitch gain codebook training.
//
// Material: the correlation vectors that the adaptive-codebook search forms on
// the training speech at both rates (pitch_search_data.h). A row's value for a
// vector is the search's own criterion, corr . row = g.d - 0.5 g'Rg, so the
// taps that serve a set of vectors best are g = (sum R)^-1 (sum d).
//
// Training alternates an assignment and an update, starting from the codebooks
// the encoder coded with, until an iteration gains little:
// - assignment: every subframe goes to the (candidate, row) that the search
//   would choose, among the rows the trace says were searched for it, with
//   both codebooks at once (a subframe may score candidates in either);
// - update: every trainable row takes the optimal taps of its vectors, each
//   vector weighted with its recording's weight (voice_balance.h); a row
//   that received none is re-seeded from the row that gained most, at a
//   slightly higher gain;
// - fitting: the rows are put in the order of the written tables, ascending
//   taming gain (pitch_taming_rule.h), and made to keep every fixed
//   property. Fixed rows stay as listed. The trained rows, sorted by their peak
//   gain, fill the free slots in order; the one that lands on the anchor slot is
//   rescaled to the anchor's listed taming gain, and a row whose taming gain
//   would leave the interval between its fixed neighbours (or repeat its
//   predecessor's) is rescaled just inside it. Taps are rounded to the 1/16384
//   grid; a row whose largest tap would exceed the codebook's limit is scaled
//   down to reach it exactly.
// Taming restricts some searches to the first rows; since those are the
// lowest-gain rows after fitting, the restricted subframes train them.
//
// One call is one closed-loop pass: the material comes from the encoder
// coding with a given table set, its excitation history and targets shaped by
// those tables, and the training starts from that set's codebooks; the next
// pass codes with the trained tables (tools/train_tables runs passes until
// one gains little).

#include "tools/training/pitch_training.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>

#include "codec/table_files/table_rules.h"
#include "tools/tables/data_files.h"
#include "tools/tables/pitch_taming_rule.h"
#include "tools/training/parallel_parts.h"
#include "tools/training/pitch_search_data.h"
#include "tools/training/pitch_sharpening.h"

namespace g7231::tools {
namespace {

// Iterations end when one raises the weighted criterion by less than this fraction, or after the largest number.
constexpr double min_iteration_gain = 2e-5;
constexpr int max_iterations = 40;
constexpr int report_interval = 5;  // iterations between progress lines
// Subframes whose best unquantised criterion stays below this (about 0.01 of
// squared error on the 16-bit scale per sample) carry no weight and are not kept.
constexpr double min_optimum = 100.0;
// Gain of a re-seeded row relative to the row it copies.
constexpr double reseed_gain = 1.03;
// Rescaling of a row towards a taming target: relative step and number of steps each way.
constexpr double rescale_step = 1e-5;
constexpr int rescale_steps = 4000;
// Relative step of the other taps' scale when a row is made to hold the largest tap.
constexpr double pinned_rescale_step = 1e-4;
// Largest move of a single tap (grid steps) tried when rescaling alone misses.
constexpr long long max_tap_move = 8;
// Below this peak gain a trained row has no shape; a centred unit tap stands in.
constexpr double shapeless_peak = 1e-6;

using Taps = std::array<double, pitch_taps>;          // taps as real numbers
using PitchTaps = std::array<long long, pitch_taps>;  // taps in units of 1/16384

// The fixed rows of a codebook and the taming gains that bound its free rows,
// from the stated rules.
struct BookLayout {
  const PitchBookRules* rules;
  const TamingRules* taming;
  std::vector<bool> fixed;         // row 0 and the listed rows
  std::vector<PitchTaps> listed;   // taps of the fixed rows (zero elsewhere)
  std::vector<long long> bound;    // units: fixed rows by rule (row 0 as listed), the anchor as listed; else -1
  std::vector<long long> written;  // units of the listed taming gains; else -1
  int anchor;                      // the free row with a listed taming gain
};

struct Book {
  BookLayout layout;
  std::vector<PitchTaps> rows;  // current rows, table order
  std::vector<double> values;   // rows as the table holds them, 20 per row
};

struct RowStats {
  std::vector<std::array<double, pitch_gain_row_length>> sums;  // summed correlation vectors
  std::vector<long> count;
  std::vector<double> gained;  // summed criterion
};

BookLayout book_layout(int index) {
  BookLayout layout;
  layout.rules = &pitch_book_rules(index);
  layout.taming = &taming_rules(index);
  const auto rows = static_cast<std::size_t>(layout.rules->rows);
  layout.fixed.assign(rows, false);
  layout.listed.assign(rows, PitchTaps{});
  layout.bound.assign(rows, -1);
  layout.written.assign(rows, -1);
  layout.fixed[0] = true;
  for (const ListedRow& listed : layout.rules->listed_rows) {
    const std::vector<std::string> words = words_of(listed.values);
    PitchTaps taps{};
    for (int k = 0; k < pitch_taps; ++k)
      taps[k] = grid_integer(words.at(static_cast<std::size_t>(k)), tap_grid, "listed pitch row");
    layout.fixed[static_cast<std::size_t>(listed.row)] = true;
    layout.listed[static_cast<std::size_t>(listed.row)] = taps;
    layout.bound[static_cast<std::size_t>(listed.row)] = taming_units(taps.data());
  }
  layout.anchor = -1;
  for (const ListedRow& listed : layout.taming->listed) {
    const auto row = static_cast<std::size_t>(listed.row);
    layout.written[row] = grid_integer(listed.values, taming_grid, "listed taming gain");
    if (!layout.fixed[row]) layout.anchor = listed.row;
  }
  layout.bound[0] = layout.written[0];
  layout.bound[static_cast<std::size_t>(layout.anchor)] = layout.written[static_cast<std::size_t>(layout.anchor)];
  return layout;
}

double peak_units(const Taps& g) { return static_cast<double>(taming_scale) * pitch_peak_gain(g.data()); }

long long largest_tap(const PitchTaps& taps) {
  long long m = 0;
  for (long long a : taps) m = std::max(m, std::llabs(a));
  return m;
}

PitchTaps rounded(const Taps& g, double scale) {
  PitchTaps q{};
  for (int k = 0; k < pitch_taps; ++k) q[k] = std::llround(g[k] * scale * static_cast<double>(pitch_tap_scale));
  return q;
}

Taps real_taps(const PitchTaps& q) {
  Taps g{};
  for (int k = 0; k < pitch_taps; ++k) g[k] = static_cast<double>(q[k]) / static_cast<double>(pitch_tap_scale);
  return g;
}

// The values of the rows as the written table holds them.
void refresh_values(Book& book) {
  book.values.clear();
  for (const PitchTaps& row : book.rows)
    for (const std::string& text : pitch_gain_row_text(row.data()))
      book.values.push_back(std::strtod(text.c_str(), nullptr));
}

// Book index (0: 85 rows, 1: 170 rows) of tables, its fixed rows as listed.
Book coding_book(const TableSet& tables, int index) {
  Book book;
  book.layout = book_layout(index);
  const double(*table)[pitch_gain_row_length] = index == 0 ? tables.pitch_gain_cb85 : tables.pitch_gain_cb170;
  for (int r = 0; r < book.layout.rules->rows; ++r) {
    PitchTaps q = book.layout.listed[static_cast<std::size_t>(r)];
    if (!book.layout.fixed[static_cast<std::size_t>(r)])
      for (int k = 0; k < pitch_taps; ++k) q[k] = grid_integer(table[r][k], tap_grid, "coded pitch row");
    book.rows.push_back(q);
  }
  refresh_values(book);
  return book;
}

// The assignment scores rows in whole blocks.
constexpr int row_block = 8;

constexpr int padded_rows(int rows) { return (rows + row_block - 1) / row_block * row_block; }
constexpr int padded_cb170_rows = padded_rows(pitch_cb170_rows);

void clear_stats(const Book books[pitch_book_count], RowStats stats[pitch_book_count]) {
  for (int b = 0; b < pitch_book_count; ++b) {
    const auto rows = static_cast<std::size_t>(books[b].layout.rules->rows);
    stats[b].sums.assign(rows, {});
    stats[b].count.assign(rows, 0);
    stats[b].gained.assign(rows, 0.0);
  }
}

// Assigns every subframe to the search's choice and sums the weighted vectors
// per row. Returns the weighted sum of the criterion of the choices.
double assign(const PitchSearchData& data, const Book books[pitch_book_count], RowStats stats[pitch_book_count]) {
  // Entry-major copies of the rows, padded with zero rows to whole blocks.
  std::vector<float> entry_major[pitch_book_count];
  for (int b = 0; b < pitch_book_count; ++b) {
    const int rows = books[b].layout.rules->rows;
    const int padded = padded_rows(rows);
    entry_major[b].assign(static_cast<std::size_t>(padded * pitch_gain_row_length), 0.0f);
    for (int j = 0; j < rows; ++j)
      for (int e = 0; e < pitch_gain_row_length; ++e)
        entry_major[b][static_cast<std::size_t>(e * padded + j)] =
            static_cast<float>(books[b].values[static_cast<std::size_t>(j * pitch_gain_row_length + e)]);
  }
  RowStats part_stats[training_parts][pitch_book_count];
  double part_total[training_parts] = {};
  run_in_parts(data.subframe_start.size() - 1, [&](int p, std::size_t begin, std::size_t end) {
    RowStats* own = part_stats[p];
    clear_stats(books, own);
    for (std::size_t s = begin; s < end; ++s) {
      float best = 0.0f;
      int best_candidate = -1;
      int best_row = 0;
      for (int c = data.subframe_start[s]; c < data.subframe_start[s + 1]; ++c) {
        const PitchCandidate& candidate = data.candidates[static_cast<std::size_t>(c)];
        const int padded = padded_rows(books[candidate.book].layout.rules->rows);
        const int searched = candidate.rows;
        const float* weights = entry_major[candidate.book].data();
        // Scores of whole blocks of rows, so that the loop over rows vectorises.
        const int span = padded_rows(searched);
        float v[padded_cb170_rows] = {};
        for (int e = 0; e < pitch_gain_row_length; ++e) {
          const float x = candidate.corr[e];
          const float* w = weights + e * padded;
          for (int j = 0; j < span; ++j) v[j] += x * w[j];
        }
        for (int j = 0; j < searched; ++j) {
          if (v[j] > best) {
            best = v[j];
            best_candidate = c;
            best_row = j;
          }
        }
      }
      if (best_candidate < 0) continue;
      const PitchCandidate& chosen = data.candidates[static_cast<std::size_t>(best_candidate)];
      const double weight = data.weight[s];
      RowStats& st = own[chosen.book];
      const auto row = static_cast<std::size_t>(best_row);
      for (int e = 0; e < pitch_gain_row_length; ++e)
        st.sums[row][static_cast<std::size_t>(e)] += weight * chosen.corr[e];
      ++st.count[row];
      st.gained[row] += weight * best;
      part_total[p] += weight * best;
    }
  });
  clear_stats(books, stats);
  double total = 0.0;
  for (int p = 0; p < training_parts; ++p) {
    for (int b = 0; b < pitch_book_count; ++b) {
      for (std::size_t r = 0; r < stats[b].sums.size(); ++r) {
        for (int e = 0; e < pitch_gain_row_length; ++e)
          stats[b].sums[r][static_cast<std::size_t>(e)] += part_stats[p][b].sums[r][static_cast<std::size_t>(e)];
        stats[b].count[r] += part_stats[p][b].count[r];
        stats[b].gained[r] += part_stats[p][b].gained[r];
      }
    }
    total += part_total[p];
  }
  return total;
}

// The trainable rows' new taps: the optimum of their vectors, re-seeded where empty.
std::vector<Taps> updated_taps(const Book& book, const RowStats& stats) {
  std::vector<Taps> taps;
  std::vector<int> empty;
  std::vector<int> donors;
  for (int r = 0; r < book.layout.rules->rows; ++r) {
    if (book.layout.fixed[static_cast<std::size_t>(r)]) continue;
    Taps g = real_taps(book.rows[static_cast<std::size_t>(r)]);
    if (stats.count[static_cast<std::size_t>(r)] > 0 &&
        optimal_taps(stats.sums[static_cast<std::size_t>(r)].data(), g.data()) > 0.0) {
      donors.push_back(static_cast<int>(taps.size()));
    } else {
      empty.push_back(static_cast<int>(taps.size()));
    }
    taps.push_back(g);
  }
  // Donors by decreasing gained criterion (ties: lower row), each used once.
  std::vector<double> gained;
  for (int r = 0; r < book.layout.rules->rows; ++r)
    if (!book.layout.fixed[static_cast<std::size_t>(r)]) gained.push_back(stats.gained[static_cast<std::size_t>(r)]);
  std::stable_sort(donors.begin(), donors.end(), [&](int a, int b) {
    return gained[static_cast<std::size_t>(a)] > gained[static_cast<std::size_t>(b)];
  });
  for (std::size_t i = 0; i < empty.size() && i < donors.size(); ++i) {
    Taps g = taps[static_cast<std::size_t>(donors[i])];
    for (double& t : g) t *= reseed_gain;
    taps[static_cast<std::size_t>(empty[i])] = g;
  }
  return taps;
}

// g with a shape and no tap above limit (units of 1/16384): scaled down to
// reach the limit exactly where it would exceed it.
Taps limited_taps(Taps g, long long limit) {
  if (peak_units(g) < shapeless_peak * static_cast<double>(taming_scale)) g = {0.0, 0.0, 1.0, 0.0, 0.0};
  double largest = 0.0;
  for (double t : g) largest = std::max(largest, std::fabs(t) * static_cast<double>(pitch_tap_scale));
  if (largest > static_cast<double>(limit)) {
    for (double& t : g) t *= static_cast<double>(limit) / largest;
  }
  return g;
}

// A row's taming gain by rule lies in [lo, hi].
bool within(const PitchTaps& q, long long lo, long long hi) {
  const long long units = taming_units(q.data());
  return units >= lo && units <= hi;
}

// g on the tap grid with its taming gain by rule in [lo, hi] and no tap above
// limit: g itself when it fits, else g rescaled towards the nearest end (taps
// that the scale would take beyond the limit stay at the limit). Where the
// steps of the rounded taps jump over a narrow interval, the row at the
// nearest scale has its taps moved by a few grid steps instead, one tap and
// the smallest move first.
PitchTaps placed_row(const Taps& g, long long lo, long long hi, long long limit, const std::string& what) {
  const double peak = peak_units(g);
  const double target = std::clamp(peak, static_cast<double>(lo), static_cast<double>(hi) + 0.5);
  const double start = target == peak ? 1.0 : (std::floor(target) + 0.5) / peak;
  auto at_scale = [&](double scale) {
    PitchTaps q = rounded(g, scale);
    for (long long& t : q) t = std::clamp(t, -limit, limit);
    return q;
  };
  for (int step = 0; step <= 2 * rescale_steps; ++step) {
    const int offset = (step % 2 == 0) ? step / 2 : -(step + 1) / 2;
    const PitchTaps q = at_scale(start * (1.0 + rescale_step * offset));
    if (within(q, lo, hi)) return q;
  }
  const PitchTaps nearest = at_scale(start);
  for (long long move = 1; move <= max_tap_move; ++move) {
    for (int k = 0; k < pitch_taps; ++k) {
      for (long long sign : {1LL, -1LL}) {
        PitchTaps q = nearest;
        q[k] = std::clamp(q[k] + sign * move, -limit, limit);
        if (within(q, lo, hi)) return q;
      }
    }
  }
  table_failure(what + ": no scale of a trained row fits its taming interval");
}

// Puts the trained taps into the free rows of book (see the file comment).
void fit_book(Book& book, const std::vector<Taps>& taps) {
  const BookLayout& layout = book.layout;
  const int top = layout.rules->rows - 1;
  std::vector<Taps> limited;
  std::vector<double> peak;
  for (const Taps& g : taps) {
    limited.push_back(limited_taps(g, layout.rules->largest_tap));
    peak.push_back(peak_units(limited.back()));
  }
  std::vector<int> order(taps.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return peak[static_cast<std::size_t>(a)] < peak[static_cast<std::size_t>(b)]; });
  long long previous = layout.bound[0];
  std::size_t next = 0;
  for (int r = 1; r < top; ++r) {
    if (layout.fixed[static_cast<std::size_t>(r)]) {
      previous = layout.bound[static_cast<std::size_t>(r)];
      continue;
    }
    int upper = r + 1;
    while (layout.bound[static_cast<std::size_t>(upper)] < 0) ++upper;
    long long lo = previous + 1;
    long long hi = layout.bound[static_cast<std::size_t>(upper)] - (upper - r);
    if (r == layout.anchor) lo = hi = layout.bound[static_cast<std::size_t>(r)];
    const PitchTaps q = placed_row(limited[static_cast<std::size_t>(order[next++])], lo, hi, layout.rules->largest_tap,
                                   std::string(layout.rules->name) + " row " + std::to_string(r));
    book.rows[static_cast<std::size_t>(r)] = q;
    previous = taming_units(q.data());
  }
  refresh_values(book);
}

// The taming gains of the rows: the rule, except where a value is listed.
std::vector<long long> taming_of(const Book& book) {
  std::vector<long long> units;
  for (int r = 0; r < book.layout.rules->rows; ++r) {
    const long long written = book.layout.written[static_cast<std::size_t>(r)];
    units.push_back(written >= 0 ? written : taming_units(book.rows[static_cast<std::size_t>(r)].data()));
  }
  return units;
}

// Makes some row attain the largest tap exactly when none does: the trained
// row with the largest tap has that tap set to the limit, and its other taps
// are rescaled as little as needed to keep its taming gain by rule between its
// neighbours' (or at the anchor's); rows follow by decreasing largest tap
// until one fits.
void attain_largest_tap(Book& book) {
  const BookLayout& layout = book.layout;
  const long long limit = layout.rules->largest_tap;
  long long largest = 0;
  for (const PitchTaps& row : book.rows) largest = std::max(largest, largest_tap(row));
  if (largest == limit) return;
  std::vector<int> rows;
  for (int r = 1; r < layout.rules->rows; ++r)
    if (!layout.fixed[static_cast<std::size_t>(r)]) rows.push_back(r);
  std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
    return largest_tap(book.rows[static_cast<std::size_t>(a)]) > largest_tap(book.rows[static_cast<std::size_t>(b)]);
  });
  const std::vector<long long> units = taming_of(book);
  for (int r : rows) {
    const auto u = static_cast<std::size_t>(r);
    const long long lo = r == layout.anchor ? units[u] : units[u - 1] + 1;
    const long long hi = r == layout.anchor ? units[u] : units[u + 1] - 1;
    const Taps g = real_taps(book.rows[u]);
    const auto at = static_cast<std::size_t>(
        std::max_element(g.begin(), g.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); }) -
        g.begin());
    for (int step = 0; step <= 2 * rescale_steps; ++step) {
      const int offset = (step % 2 == 0) ? step / 2 : -(step + 1) / 2;
      PitchTaps q = rounded(g, 1.0 + pinned_rescale_step * offset);
      q[at] = g[at] < 0.0 ? -limit : limit;
      if (largest_tap(q) == limit && within(q, lo, hi)) {
        book.rows[u] = q;
        refresh_values(book);
        return;
      }
    }
  }
  table_failure(std::string(layout.rules->name) + ": no row can take the largest tap");
}

// The rows' table values and taming gains, checked against every stated rule
// and against the taming rule (strictly ascending, the rule's value wherever
// none is listed, the listed value from the rule in the anchor row).
void written_book(const Book& book, double (*values)[pitch_gain_row_length], double* taming) {
  const BookLayout& layout = book.layout;
  const int rows = layout.rules->rows;
  TextTable codebook{layout.rules->name, "double", rows, pitch_gain_row_length, {}, {}};
  for (const PitchTaps& row : book.rows) {
    const std::vector<std::string> text = pitch_gain_row_text(row.data());
    codebook.values.insert(codebook.values.end(), text.begin(), text.end());
  }
  const std::vector<long long> units = taming_of(book);
  TextTable gains{layout.taming->name, "double", rows, 0, {}, {}};
  for (long long u : units) gains.values.push_back(fixed_text(u, taming_scale, pitch_places));
  std::vector<std::string> problems = stated_rule_problems(codebook);
  for (const std::string& problem : stated_rule_problems(gains)) problems.push_back(problem);
  for (int r = 1; r < rows; ++r)
    if (units[static_cast<std::size_t>(r)] <= units[static_cast<std::size_t>(r - 1)])
      problems.push_back(gains.name + ": row " + std::to_string(r) + " does not ascend");
  if (taming_units(book.rows[static_cast<std::size_t>(layout.anchor)].data()) !=
      units[static_cast<std::size_t>(layout.anchor)])
    problems.push_back(gains.name + ": the rule misses the listed value of row " + std::to_string(layout.anchor));
  if (!problems.empty()) table_failure(problems.front());
  for (int r = 0; r < rows; ++r) {
    for (int e = 0; e < pitch_gain_row_length; ++e)
      values[r][e] =
          std::strtod(codebook.values[static_cast<std::size_t>(r * pitch_gain_row_length + e)].c_str(), nullptr);
    taming[r] = std::strtod(gains.values[static_cast<std::size_t>(r)].c_str(), nullptr);
  }
}

double criterion_of(const PitchSearchData& data, const Book books[pitch_book_count]) {
  return score_pitch_search(data, {books[0].values.data(), books[1].values.data()}).criterion;
}

void print_score(const char* label, const PitchSearchData& data, const Book books[pitch_book_count]) {
  const PitchSearchScore score = score_pitch_search(data, {books[0].values.data(), books[1].values.data()});
  std::printf("pitch: %s: mean criterion %.6g per subframe, %.4f of the unquantised optimum\n", label, score.criterion,
              score.criterion / score.optimum);
}

}  // namespace

double train_pitch_tables(const std::vector<Recording>& recordings, const TableSet& coding, PitchTables& tables) {
  const PitchSearchData data = collect_pitch_search_data(recordings, coding, min_optimum);
  std::printf("pitch: %zu of %d subframes kept, %zu candidates\n", data.subframe_start.size() - 1, data.subframes_seen,
              data.candidates.size());
  Book books[pitch_book_count] = {coding_book(coding, 0), coding_book(coding, 1)};
  print_score("books coded with", data, books);
  const double coded_with = criterion_of(data, books);
  const double weight = std::accumulate(data.weight.begin(), data.weight.end(), 0.0);
  double previous = 0.0;
  for (int it = 0; it < max_iterations; ++it) {
    RowStats stats[pitch_book_count];
    const double total = assign(data, books, stats);
    if (it % report_interval == 0) std::printf("pitch: iteration %d: mean criterion %.6g\n", it, total / weight);
    std::fflush(stdout);
    if (it > 0 && total - previous < min_iteration_gain * previous) break;
    previous = total;
    for (int b = 0; b < pitch_book_count; ++b) fit_book(books[b], updated_taps(books[b], stats[b]));
  }
  for (Book& book : books) attain_largest_tap(book);
  print_score("trained books", data, books);

  written_book(books[0], tables.pitch_gain_cb85, tables.taming_gain85);
  written_book(books[1], tables.pitch_gain_cb170, tables.taming_gain170);
  const SharpeningTables sharpening = sharpening_tables(books[1].rows);
  for (int r = 0; r < pitch_cb170_rows; ++r) {
    tables.sharpening_lag_offset[r] = sharpening.offset[static_cast<std::size_t>(r)];
    tables.sharpening_gain[r] = std::strtod(sharpening.gain_text[static_cast<std::size_t>(r)].c_str(), nullptr);
  }
  return coded_with > 0.0 ? (criterion_of(data, books) - coded_with) / coded_with : 0.0;
}

void set_pitch_tables(TableSet& tables, const PitchTables& pitch) {
  static_cast<PitchTables&>(tables) = pitch;
  derive_table_layouts(tables);
}

}  // namespace g7231::tools
