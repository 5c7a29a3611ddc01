#include "tools/training/lsp_training.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>

#include "codec/common/basic_ops.h"
#include "codec/common/codec_state.h"
#include "codec/common/lpc_to_lsp.h"
#include "codec/common/lsp_quantizer.h"
#include "codec/encoder/encoder_pipeline.h"
#include "codec/encoder/lpc_analysis.h"
#include "codec/tables/lsp_tables.h"
#include "tools/training/speech_activity.h"

namespace g7231::training {
namespace {

constexpr int significant_digits = 6;

// Quantiser constants: prediction from the previous decoded vector, and the
// decoder's stability correction of a frame that was not erased.
constexpr double prediction_factor = 0.375;
constexpr double min_gap = 2.0;
constexpr double gap_tolerance = 0.03125;
constexpr double lowest_lsp = 3.0;
constexpr double highest_lsp = 252.0;
constexpr int stability_passes = 10;
constexpr int band_index_bits = 8;

// A split cell's new row lies this many weighted standard deviations of the
// cell away from its centroid, in every coordinate.
constexpr double split_offset = 0.5;

double grid_double(long long grid) {
  return std::strtod(significant_text(grid, lsp_book_grid, significant_digits).c_str(), nullptr);
}

double band_value(const LspBookValues& values, int band, int row, int j) { return values.row[band][row][j]; }

// Row of one band that the quantiser's search picks: the largest
// 2 e.W.q - q.W.q, the lower row on ties. e, w: the band's residual and weights.
int search_band(const LspBookValues& values, int band, const double e[], const double w[], int size) {
  double weighted_residual[max_lsp_band_size];
  for (int j = 0; j < size; ++j) weighted_residual[j] = e[j] * w[j];
  double best = -1.0;
  int best_row = 0;
  for (int row = 0; row < lsp_book_rows; ++row) {
    const double* q = values.row[band][row];
    double weighted_row[max_lsp_band_size];
    for (int j = 0; j < size; ++j) weighted_row[j] = q[j] * w[j];
    const double value = 2.0 * dot_product(weighted_residual, q, size) - dot_product(weighted_row, q, size);
    if (value > best) {
      best = value;
      best_row = row;
    }
  }
  return best_row;
}

// The decoder's stability correction; false when the vector stays unstable.
bool stabilise(double lsp[lpc_order]) {
  for (int pass = 0; pass < stability_passes; ++pass) {
    if (lsp[0] < lowest_lsp) lsp[0] = lowest_lsp;
    if (lsp[lpc_order - 1] > highest_lsp) lsp[lpc_order - 1] = highest_lsp;
    for (int j = 1; j < lpc_order; ++j) {
      const double shortfall = lsp[j - 1] + min_gap - lsp[j];
      if (shortfall > 0.0) {
        lsp[j - 1] = lsp[j - 1] - shortfall / 2.0;
        lsp[j] = lsp[j] + shortfall / 2.0;
      }
    }
    bool stable = true;
    for (int j = 1; j < lpc_order; ++j) {
      if (lsp[j] - lsp[j - 1] < min_gap - gap_tolerance) stable = false;
    }
    if (stable) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Training

// The residuals and weights of one band, vector after vector.
struct BandSamples {
  int size = 0;
  std::vector<double> residual;
  std::vector<double> weight;
  std::size_t count() const { return residual.size() / static_cast<std::size_t>(size); }
};

// Per-row sums over the vectors assigned to the row.
struct CellSums {
  long long count = 0;
  double weight[max_lsp_band_size] = {};             // sum of w
  double weighted[max_lsp_band_size] = {};           // sum of w e
  double weighted_square[max_lsp_band_size] = {};    // sum of w e^2
};

// Quantises every track with the current books and collects the residuals and
// weights of the active frames per band. Returns the number of frames collected.
std::size_t collect_residuals(const std::vector<LspTrack>& tracks, const LspBookValues& values,
                              BandSamples samples[lsp_band_count]) {
  for (int b = 0; b < lsp_band_count; ++b) {
    samples[b].size = lsp_band_layout[b].count;
    samples[b].residual.clear();
    samples[b].weight.clear();
  }
  std::size_t frames = 0;
  for (const LspTrack& track : tracks) {
    double prev[lpc_order];
    std::copy(lsp_dc, lsp_dc + lpc_order, prev);
    for (std::size_t f = 0; f < track.lsp.size(); ++f) {
      const double* x = track.converted[f] ? track.lsp[f].data() : prev;
      double e[lpc_order];
      double w[lpc_order];
      double decoded[lpc_order];
      quantize_with_books(values, x, prev, e, w, decoded);
      if (track.active[f]) {
        ++frames;
        for (int b = 0; b < lsp_band_count; ++b) {
          const int first = lsp_band_layout[b].first;
          samples[b].residual.insert(samples[b].residual.end(), e + first, e + first + samples[b].size);
          samples[b].weight.insert(samples[b].weight.end(), w + first, w + first + samples[b].size);
        }
      }
      std::copy(decoded, decoded + lpc_order, prev);
    }
  }
  return frames;
}

// Assigns every vector of the band to its row and sums the cells. Returns the
// mean weighted squared error.
double assign(const LspBookValues& values, int band, const BandSamples& samples, std::vector<CellSums>& cells) {
  cells.assign(lsp_book_rows, CellSums{});
  const int n = samples.size;
  double error = 0.0;
  for (std::size_t v = 0; v < samples.count(); ++v) {
    const double* e = samples.residual.data() + v * static_cast<std::size_t>(n);
    const double* w = samples.weight.data() + v * static_cast<std::size_t>(n);
    const int row = search_band(values, band, e, w, n);
    CellSums& cell = cells[static_cast<std::size_t>(row)];
    ++cell.count;
    for (int j = 0; j < n; ++j) {
      const double d = e[j] - band_value(values, band, row, j);
      error += w[j] * d * d;
      cell.weight[j] += w[j];
      cell.weighted[j] += w[j] * e[j];
      cell.weighted_square[j] += w[j] * e[j] * e[j];
    }
  }
  return samples.count() > 0 ? error / static_cast<double>(samples.count()) : 0.0;
}

long long clamp_to_range(double value, const LspBookRules& rules) {
  const double scaled = std::round(value * lsp_book_grid);
  return static_cast<long long>(std::clamp(scaled, static_cast<double>(rules.low), static_cast<double>(rules.high)));
}

LspGridRow centroid(const CellSums& cell, const LspBookRules& rules, double offset) {
  LspGridRow row(static_cast<std::size_t>(rules.dimension));
  for (int j = 0; j < rules.dimension; ++j) {
    const double mean = cell.weighted[j] / cell.weight[j];
    const double variance = std::max(0.0, cell.weighted_square[j] / cell.weight[j] - mean * mean);
    row[static_cast<std::size_t>(j)] = clamp_to_range(mean + offset * std::sqrt(variance), rules);
  }
  return row;
}

// A row equal to none in taken: row itself, or row with one coordinate moved
// by a growing number of grid steps (towards the inside of the range), trying
// the coordinates in turn.
LspGridRow distinct_row(const LspGridRow& row, const std::set<LspGridRow>& taken, const LspBookRules& rules) {
  LspGridRow candidate = row;
  for (int step = 0; taken.count(candidate) != 0; ++step) {
    candidate = row;
    const std::size_t j = static_cast<std::size_t>(step % rules.dimension);
    const long long distance = step / rules.dimension + 1;
    candidate[j] = row[j] + distance <= rules.high ? row[j] + distance : row[j] - distance;
  }
  return candidate;
}

// One centroid update of a band. fixed: rows that never move. Returns the
// number of re-seeded cells.
int update_band(std::vector<LspGridRow>& rows, const std::vector<bool>& fixed, const std::vector<CellSums>& cells,
                const LspBookRules& rules) {
  std::set<LspGridRow> taken;
  for (int r = 0; r < lsp_book_rows; ++r)
    if (fixed[static_cast<std::size_t>(r)]) taken.insert(rows[static_cast<std::size_t>(r)]);
  std::vector<int> reseed;
  for (int r = 0; r < lsp_book_rows; ++r) {
    const CellSums& cell = cells[static_cast<std::size_t>(r)];
    if (fixed[static_cast<std::size_t>(r)]) continue;
    if (cell.count == 0) {
      reseed.push_back(r);
      continue;
    }
    const LspGridRow moved = centroid(cell, rules, 0.0);
    if (taken.count(moved) != 0) {
      reseed.push_back(r);
      continue;
    }
    rows[static_cast<std::size_t>(r)] = moved;
    taken.insert(moved);
  }
  // Each split halves the population credited to the split cell, so that
  // several empty cells share out the largest cells.
  std::vector<double> population(lsp_book_rows);
  for (int r = 0; r < lsp_book_rows; ++r) population[static_cast<std::size_t>(r)] = static_cast<double>(cells[static_cast<std::size_t>(r)].count);
  for (int r : reseed) {
    const auto largest = std::max_element(population.begin(), population.end());
    const CellSums& source = cells[static_cast<std::size_t>(largest - population.begin())];
    *largest /= 2.0;
    const LspGridRow seed = distinct_row(centroid(source, rules, split_offset), taken, rules);
    rows[static_cast<std::size_t>(r)] = seed;
    taken.insert(seed);
  }
  return static_cast<int>(reseed.size());
}

// Rows that never move: row 0, the listed rows, and for each range end not
// attained by those, the first row of the initial book that attains it.
std::vector<bool> fixed_rows(const std::vector<LspGridRow>& rows, const LspBookRules& rules) {
  std::vector<bool> fixed(lsp_book_rows, false);
  fixed[0] = true;
  for (const auto& listed : rules.listed_rows) fixed[static_cast<std::size_t>(listed.first)] = true;
  for (const long long end : {rules.low, rules.high}) {
    auto attains = [&](int r) {
      const LspGridRow& row = rows[static_cast<std::size_t>(r)];
      return std::find(row.begin(), row.end(), end) != row.end();
    };
    int owner = -1;
    for (int r = 0; r < lsp_book_rows && owner < 0; ++r)
      if (fixed[static_cast<std::size_t>(r)] && attains(r)) owner = r;
    for (int r = 0; r < lsp_book_rows && owner < 0; ++r)
      if (attains(r)) owner = r;
    if (owner < 0) table_failure(std::string(rules.name) + ": initial codebook does not attain its range ends");
    fixed[static_cast<std::size_t>(owner)] = true;
  }
  return fixed;
}

}  // namespace

LspCodebooks read_lsp_codebooks(const DataFile& file) {
  LspCodebooks books;
  for (int b = 0; b < lsp_band_count; ++b) {
    const LspBookRules& rules = lsp_book_rules(b);
    const Table& table = find_table(file, rules.name);
    if (table.rows != lsp_book_rows || table.cols != rules.dimension)
      table_failure(std::string(rules.name) + ": wrong shape");
    for (int r = 0; r < lsp_book_rows; ++r) {
      LspGridRow row;
      for (int j = 0; j < rules.dimension; ++j) {
        const std::string& token = table.values[static_cast<std::size_t>(r * rules.dimension + j)];
        const long long grid = std::llround(std::strtod(token.c_str(), nullptr) * lsp_book_grid);
        if (significant_text(grid, lsp_book_grid, significant_digits) != token)
          table_failure(std::string(rules.name) + ": row " + std::to_string(r) + ": " + token + " is off the grid");
        row.push_back(grid);
      }
      books.band[b].push_back(row);
    }
  }
  return books;
}

void write_lsp_codebooks(DataFile& file, const LspCodebooks& books) {
  for (int b = 0; b < lsp_band_count; ++b) {
    const LspBookRules& rules = lsp_book_rules(b);
    find_table(file, rules.name).values = lsp_codebook_values(rules, books.band[b]);
  }
}

LspBookValues book_values(const LspCodebooks& books) {
  LspBookValues values{};
  for (int b = 0; b < lsp_band_count; ++b)
    for (int r = 0; r < lsp_book_rows; ++r)
      for (std::size_t j = 0; j < books.band[b][static_cast<std::size_t>(r)].size(); ++j)
        values.row[b][r][j] = grid_double(books.band[b][static_cast<std::size_t>(r)][j]);
  return values;
}

int quantize_with_books(const LspBookValues& values, const double x[lpc_order], const double prev_lsp[lpc_order],
                        double residual[lpc_order], double weights[lpc_order], double decoded[lpc_order]) {
  double w[lpc_order];
  lsp_weights(x, w);
  double e[lpc_order];
  for (int i = 0; i < lpc_order; ++i) e[i] = (x[i] - lsp_dc[i]) - prediction_factor * (prev_lsp[i] - lsp_dc[i]);

  int index = 0;
  double lsp[lpc_order];
  for (int b = 0; b < lsp_band_count; ++b) {
    const int first = lsp_band_layout[b].first;
    const int size = lsp_band_layout[b].count;
    const int row = search_band(values, b, e + first, w + first, size);
    index = (index << band_index_bits) | row;
    for (int j = 0; j < size; ++j) lsp[first + j] = values.row[b][row][j];
  }
  for (int i = 0; i < lpc_order; ++i) {
    lsp[i] = (prediction_factor * (prev_lsp[i] - lsp_dc[i]) + lsp_dc[i]) + lsp[i];
  }
  if (!stabilise(lsp)) std::copy(prev_lsp, prev_lsp + lpc_order, lsp);

  if (residual != nullptr) std::copy(e, e + lpc_order, residual);
  if (weights != nullptr) std::copy(w, w + lpc_order, weights);
  std::copy(lsp, lsp + lpc_order, decoded);
  return index;
}

LspTrack analyse_lsp_track(const Recording& recording) {
  EncoderState st;
  init_encoder(st);
  LspTrack track;
  track.active = active_speech_frames(recording.samples);
  // A failed conversion copies prev_lsp; NaN marks it, since real LSPs are finite.
  double failure_mark[lpc_order];
  std::fill(failure_mark, failure_mark + lpc_order, std::numeric_limits<double>::quiet_NaN());
  for (std::size_t f = 0; f < track.active.size(); ++f) {
    double frame[frame_length];
    std::copy(recording.samples.begin() + static_cast<std::ptrdiff_t>(f * frame_length),
              recording.samples.begin() + static_cast<std::ptrdiff_t>((f + 1) * frame_length), frame);
    highpass_filter(st, frame);
    double lpc[subframe_count][lpc_order];
    double acf[subframe_count * acf_length];
    lpc_analysis(fastest_vector_path(), lpc, acf, st.lpc_history, frame, st.sine_detector);
    std::array<double, lpc_order> lsp;
    lpc_to_lsp(fastest_vector_path(), lsp.data(), lpc[subframe_count - 1], failure_mark);
    track.lsp.push_back(lsp);
    track.converted.push_back(!std::isnan(lsp[0]));
    shift_lookahead(st.lpc_history, frame);
  }
  return track;
}

DistortionStats lsp_distortion(const std::vector<LspTrack>& tracks, const LspBookValues& values) {
  DistortionStats stats;
  for (const LspTrack& track : tracks) {
    double prev[lpc_order];
    std::copy(lsp_dc, lsp_dc + lpc_order, prev);
    for (std::size_t f = 0; f < track.lsp.size(); ++f) {
      const double* x = track.converted[f] ? track.lsp[f].data() : prev;
      double decoded[lpc_order];
      quantize_with_books(values, x, prev, nullptr, nullptr, decoded);
      if (track.active[f]) add_distortion(stats, envelope_distortion(x, decoded));
      std::copy(decoded, decoded + lpc_order, prev);
    }
  }
  return stats;
}

LspCodebooks train_lsp_codebooks(const std::vector<LspTrack>& tracks, const LspCodebooks& initial,
                                 const LspTrainingPlan& plan) {
  LspCodebooks books = initial;
  std::vector<bool> fixed[lsp_band_count];
  for (int b = 0; b < lsp_band_count; ++b) fixed[b] = fixed_rows(books.band[b], lsp_book_rules(b));
  BandSamples samples[lsp_band_count];
  std::vector<CellSums> cells;
  for (int pass = 0; pass < plan.passes; ++pass) {
    LspBookValues values = book_values(books);
    const std::size_t frames = collect_residuals(tracks, values, samples);
    std::printf("lsp pass %d: %zu frames; weighted error per band, first -> last iteration:", pass + 1, frames);
    for (int b = 0; b < lsp_band_count; ++b) {
      const LspBookRules& rules = lsp_book_rules(b);
      double first_error = 0.0;
      double error = 0.0;
      int reseeded = 0;
      for (int it = 0; it < plan.iterations; ++it) {
        error = assign(values, b, samples[b], cells);
        if (it == 0) first_error = error;
        reseeded += update_band(books.band[b], fixed[b], cells, rules);
        values = book_values(books);
      }
      std::printf(" %.4f -> %.4f (%d re-seeded)", first_error, error, reseeded);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  return books;
}

}  // namespace g7231::training
