#include "tools/training/lsp_training.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>

#include "codec/common/basic_ops.h"
#include "codec/common/lsp_quantizer.h"
#include "codec/common/vector_path.h"
#include "codec/table_files/compiled_table_set.h"
#include "codec/tables/lsp_tables.h"
#include "tools/training/parallel_parts.h"
#include "tools/training/symmetric_solve.h"

namespace g7231::tools {
namespace {


// A split cell's new row lies this many weighted standard deviations of the
// cell away from its point, in every coordinate.
constexpr double split_offset = 0.5;
// Frames whose estimated distortion is below this (dB) weigh as if they had
// it, so that the power of the objective leaves no frame without weight.
constexpr double distortion_floor_db = 0.1;
// Iterations after each splitting step of the grown initialisation.
constexpr int growth_iterations = 3;
// A cell's system is solved only while every pivot exceeds this fraction of its trace.
constexpr double pivot_tolerance = 1e-12;

double grid_double(long long grid) {
  return std::strtod(significant_text(grid, lsp_grid.scale, lsp_grid.digits).c_str(), nullptr);
}

double* band_row(TableSet& tables, int band, int row) {
  return band == 0 ? tables.lsp_cb_band0[row] : band == 1 ? tables.lsp_cb_band1[row] : tables.lsp_cb_band2[row];
}

// ---------------------------------------------------------------------------
// Training

// A frame's distortion sensitivity within each band (the cross terms between
// bands are left out: they move the trained rows too little to pay).
struct BandSensitivity {
  double m[lsp_band_count][max_lsp_band_size][max_lsp_band_size];
};

// One active frame as a pass sees it.
struct TrainingFrame {
  double residual[lpc_order];
  double weights[lpc_order];  // the search's weights
  double weight;              // the track's weight
  const BandSensitivity* sensitivity;
};

// Sums over the vectors assigned to a row, each with its factor f (the
// track's weight times the distortion weight of the plan's power).
struct CellSums {
  long long count = 0;
  double mass = 0.0;                                         // sum of f
  double first[max_lsp_band_size] = {};                      // sum of f e
  double second[max_lsp_band_size] = {};                     // sum of f e^2
  double system[max_lsp_band_size][max_lsp_band_size] = {};  // sum of f S
  double target[max_lsp_band_size] = {};                     // sum of f S e
};

struct BandCells {
  std::vector<CellSums> cell[lsp_band_count];
};

// The rows of one band in table order: those that never move, and those in
// use (all of them, except while the grown initialisation adds rows).
struct BandBook {
  std::vector<LspGridRow> rows;
  std::vector<bool> fixed;
  std::vector<bool> in_use;
};

struct Books {
  BandBook band[lsp_band_count];
};

LspCodebooks codebooks(const Books& books) {
  LspCodebooks out;
  for (int b = 0; b < lsp_band_count; ++b) out.band[b] = books.band[b].rows;
  return out;
}

// The books as a table set for the encoder's search. A row not in use holds
// row 0's zeros: on ties the search keeps the lower row, so it is never picked.
TableSet search_tables(const Books& books) {
  TableSet tables = compiled_table_set();
  LspCodebooks rows = codebooks(books);
  for (int b = 0; b < lsp_band_count; ++b)
    for (std::size_t r = 0; r < rows.band[b].size(); ++r)
      if (!books.band[b].in_use[r]) rows.band[b][r] = rows.band[b][0];
  set_lsp_books(tables, rows);
  return tables;
}

// Quantises every track with the current books and collects its active frames.
std::vector<TrainingFrame> collect_frames(const std::vector<LspTrack>& tracks, const TableSet& tables,
                                          const std::vector<std::vector<BandSensitivity>>& sensitivities) {
  std::vector<std::vector<TrainingFrame>> parts(training_parts);
  run_in_parts(tracks.size(), [&](int p, std::size_t begin, std::size_t end) {
    for (std::size_t t = begin; t < end; ++t) {
      const LspTrack& track = tracks[t];
      double prev[lpc_order];
      std::copy(lsp_dc, lsp_dc + lpc_order, prev);
      std::size_t active = 0;
      for (std::size_t f = 0; f < track.lsp.size(); ++f) {
        const double* x = track.converted[f] ? track.lsp[f].data() : prev;
        TrainingFrame frame;
        double decoded[lpc_order];
        quantize_lsp(tables, x, prev, frame.residual, frame.weights, decoded);
        if (track.active[f]) {
          frame.weight = track.weight;
          frame.sensitivity = &sensitivities[t][active++];
          parts[static_cast<std::size_t>(p)].push_back(frame);
        }
        std::copy(decoded, decoded + lpc_order, prev);
      }
    }
  });
  std::vector<TrainingFrame> frames;
  for (const std::vector<TrainingFrame>& part : parts) frames.insert(frames.end(), part.begin(), part.end());
  return frames;
}

// The sensitivities of each track's active frames at the vector lpc_to_lsp
// delivered. (Where the conversion failed the quantiser is given prev_lsp,
// which depends on the books; the sensitivity of lsp_dc stands in for it.)
std::vector<std::vector<BandSensitivity>> band_sensitivities(const std::vector<LspTrack>& tracks) {
  std::vector<std::vector<BandSensitivity>> sensitivities(tracks.size());
  run_in_parts(tracks.size(), [&](int, std::size_t begin, std::size_t end) {
    for (std::size_t t = begin; t < end; ++t) {
      const LspTrack& track = tracks[t];
      for (std::size_t f = 0; f < track.lsp.size(); ++f) {
        if (!track.active[f]) continue;
        const DistortionSensitivity full = distortion_sensitivity(track.converted[f] ? track.lsp[f].data() : lsp_dc);
        BandSensitivity s{};
        for (int b = 0; b < lsp_band_count; ++b) {
          const int first = lsp_band_layout[b].first;
          for (int i = 0; i < lsp_band_layout[b].count; ++i)
            for (int j = 0; j < lsp_band_layout[b].count; ++j) s.m[b][i][j] = full.m[first + i][first + j];
        }
        sensitivities[t].push_back(s);
      }
    }
  });
  return sensitivities;
}

void add_cell(CellSums& to, const CellSums& from) {
  to.count += from.count;
  to.mass += from.mass;
  for (int i = 0; i < max_lsp_band_size; ++i) {
    to.first[i] += from.first[i];
    to.second[i] += from.second[i];
    to.target[i] += from.target[i];
    for (int j = 0; j < max_lsp_band_size; ++j) to.system[i][j] += from.system[i][j];
  }
}

// Assigns every frame to the rows the encoder's search picks with tables and
// sums the cells. Returns the objective: the weighted mean of the estimated
// SD^(2 + power).
double assign(const std::vector<TrainingFrame>& frames, const TableSet& tables, double power, BandCells& cells) {
  std::vector<BandCells> part_cells(training_parts);
  std::vector<double> part_objective(training_parts, 0.0);
  std::vector<double> part_weight(training_parts, 0.0);
  run_in_parts(frames.size(), [&](int p, std::size_t begin, std::size_t end) {
    BandCells& own = part_cells[static_cast<std::size_t>(p)];
    for (std::vector<CellSums>& band : own.cell) band.assign(lsp_band_rows, CellSums{});
    for (std::size_t v = begin; v < end; ++v) {
      const TrainingFrame& frame = frames[v];
      const int index = lsp_vq_search(fastest_vector_path(), tables, frame.residual, frame.weights);
      int chosen[lsp_band_count];
      double error[lsp_band_count][max_lsp_band_size];
      double squared = 0.0;
      for (int b = 0; b < lsp_band_count; ++b) {
        const int first = lsp_band_layout[b].first;
        const int size = lsp_band_layout[b].count;
        chosen[b] = lsp_index_row(static_cast<unsigned>(index), b);
        const double* q = lsp_band_row(tables, b, chosen[b]);
        for (int j = 0; j < size; ++j) error[b][j] = frame.residual[first + j] - q[j];
        for (int i = 0; i < size; ++i) squared += error[b][i] * dot_product(frame.sensitivity->m[b][i], error[b], size);
      }
      squared = std::max(squared, 0.0);
      const double factor = frame.weight * std::pow(std::max(std::sqrt(squared), distortion_floor_db), power);
      part_objective[static_cast<std::size_t>(p)] += factor * squared;
      part_weight[static_cast<std::size_t>(p)] += frame.weight;
      for (int b = 0; b < lsp_band_count; ++b) {
        const int size = lsp_band_layout[b].count;
        const double* e = frame.residual + lsp_band_layout[b].first;
        CellSums& cell = own.cell[b][static_cast<std::size_t>(chosen[b])];
        ++cell.count;
        cell.mass += factor;
        for (int i = 0; i < size; ++i) {
          cell.first[i] += factor * e[i];
          cell.second[i] += factor * e[i] * e[i];
          cell.target[i] += factor * dot_product(frame.sensitivity->m[b][i], e, size);
          for (int j = 0; j < size; ++j) cell.system[i][j] += factor * frame.sensitivity->m[b][i][j];
        }
      }
    }
  });
  for (std::vector<CellSums>& band : cells.cell) band.assign(lsp_band_rows, CellSums{});
  double objective = 0.0;
  double weight = 0.0;
  for (std::size_t p = 0; p < part_cells.size(); ++p) {
    for (int b = 0; b < lsp_band_count; ++b)
      for (std::size_t r = 0; r < cells.cell[b].size(); ++r) add_cell(cells.cell[b][r], part_cells[p].cell[b][r]);
    objective += part_objective[p];
    weight += part_weight[p];
  }
  return weight > 0.0 ? objective / weight : 0.0;
}

long long clamp_to_range(double value, const LspBookRules& rules) {
  const double scaled = std::round(value * lsp_book_grid);
  return static_cast<long long>(std::clamp(scaled, static_cast<double>(rules.low), static_cast<double>(rules.high)));
}

// The point minimising the cell's weighted distortion, sum f (e - q)' S (e - q),
// that is the solution of (sum f S) q = sum f S e; the cell's weighted mean
// where that system is singular.
void cell_point(const CellSums& cell, int size, double point[max_lsp_band_size]) {
  for (int j = 0; j < size; ++j) point[j] = cell.first[j] / cell.mass;
  double system[max_system_size][max_system_size];
  double trace = 0.0;
  for (int i = 0; i < size; ++i) {
    for (int j = 0; j < size; ++j) system[i][j] = cell.system[i][j];
    trace += cell.system[i][i];
  }
  solve_symmetric(system, cell.target, size, 0.0, pivot_tolerance * trace, point);
}

// The cell's point on the grid, moved by offset weighted standard deviations
// of the cell in every coordinate.
LspGridRow cell_row(const CellSums& cell, const LspBookRules& rules, double offset) {
  double point[max_lsp_band_size];
  cell_point(cell, rules.dimension, point);
  LspGridRow row(static_cast<std::size_t>(rules.dimension));
  for (int j = 0; j < rules.dimension; ++j) {
    const double mean = cell.first[j] / cell.mass;
    const double variance = std::max(0.0, cell.second[j] / cell.mass - mean * mean);
    row[static_cast<std::size_t>(j)] = clamp_to_range(point[j] + offset * std::sqrt(variance), rules);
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

// A new row split off the cell, different from every row in taken (which gains it).
LspGridRow split_row(const CellSums& cell, const LspBookRules& rules, std::set<LspGridRow>& taken) {
  const LspGridRow row = distinct_row(cell_row(cell, rules, split_offset), taken, rules);
  taken.insert(row);
  return row;
}

// The rows of book that are in use and never move.
std::set<LspGridRow> fixed_set(const BandBook& book) {
  std::set<LspGridRow> taken;
  for (std::size_t r = 0; r < book.rows.size(); ++r)
    if (book.fixed[r]) taken.insert(book.rows[r]);
  return taken;
}

// Index of the largest value (ties: the lower index).
std::size_t largest_of(const std::vector<double>& values) {
  return static_cast<std::size_t>(std::max_element(values.begin(), values.end()) - values.begin());
}

// One update of the rows in use of a band. Returns the number of re-seeded cells.
int update_band(BandBook& book, const std::vector<CellSums>& cells, const LspBookRules& rules) {
  std::set<LspGridRow> taken = fixed_set(book);
  std::vector<std::size_t> reseed;
  for (std::size_t r = 0; r < book.rows.size(); ++r) {
    if (book.fixed[r] || !book.in_use[r]) continue;
    if (!(cells[r].mass > 0.0)) {
      reseed.push_back(r);
      continue;
    }
    const LspGridRow moved = cell_row(cells[r], rules, 0.0);
    if (taken.count(moved) != 0) {
      reseed.push_back(r);
      continue;
    }
    book.rows[r] = moved;
    taken.insert(moved);
  }
  // Each split halves the population credited to the split cell, so that
  // several empty cells share out the largest cells.
  std::vector<double> population(book.rows.size());
  for (std::size_t r = 0; r < book.rows.size(); ++r) population[r] = cells[r].mass;
  for (std::size_t r : reseed) {
    const std::size_t largest = largest_of(population);
    population[largest] /= 2.0;
    book.rows[r] = split_row(cells[largest], rules, taken);
  }
  return static_cast<int>(reseed.size());
}

// Rows that never move: row 0, the listed rows, and for each range end not
// attained by those, the first row of the initial book that attains it.
std::vector<bool> fixed_rows(const std::vector<LspGridRow>& rows, const LspBookRules& rules) {
  std::vector<bool> fixed(lsp_band_rows, false);
  fixed[0] = true;
  for (const auto& listed : rules.listed_rows) fixed[static_cast<std::size_t>(listed.row)] = true;
  for (const long long end : {rules.low, rules.high}) {
    auto attains = [&](int r) {
      const LspGridRow& row = rows[static_cast<std::size_t>(r)];
      return std::find(row.begin(), row.end(), end) != row.end();
    };
    int owner = -1;
    for (int r = 0; r < lsp_band_rows && owner < 0; ++r)
      if (fixed[static_cast<std::size_t>(r)] && attains(r)) owner = r;
    for (int r = 0; r < lsp_band_rows && owner < 0; ++r)
      if (attains(r)) owner = r;
    if (owner < 0) table_failure(std::string(rules.name) + ": initial codebook does not attain its range ends");
    fixed[static_cast<std::size_t>(owner)] = true;
  }
  return fixed;
}

// Iterations of updates of every band, the first from cells (the assignment of
// the frames to the current books), the others from assignments of their own;
// last: out, the objective at the last assignment. Returns the number of
// re-seeded cells.
int iterate(Books& books, const std::vector<TrainingFrame>& frames, int iterations, double power, BandCells cells,
            double& last) {
  int reseeded = 0;
  for (int it = 0; it < iterations; ++it) {
    if (it > 0) last = assign(frames, search_tables(books), power, cells);
    for (int b = 0; b < lsp_band_count; ++b) reseeded += update_band(books.band[b], cells.cell[b], lsp_book_rules(b));
  }
  return reseeded;
}

// Grows books from one free row per band, at the weighted mean of the frames'
// residuals, by splitting: after growth_iterations iterations the most
// populated free cells of each band are split, as many as the band has rows in
// use or as it still lacks, until every row is in use. The fixed rows stay
// where they are and take part throughout.
void grow_books(Books& books, const std::vector<TrainingFrame>& frames, double power) {
  for (int b = 0; b < lsp_band_count; ++b) {
    BandBook& book = books.band[b];
    const LspBookRules& rules = lsp_book_rules(b);
    book.in_use = book.fixed;
    CellSums all;
    for (const TrainingFrame& frame : frames) {
      all.mass += frame.weight;
      for (int j = 0; j < rules.dimension; ++j)
        all.first[j] += frame.weight * frame.residual[lsp_band_layout[b].first + j];
    }
    const std::size_t slot =
        static_cast<std::size_t>(std::find(book.fixed.begin(), book.fixed.end(), false) - book.fixed.begin());
    book.rows[slot] = distinct_row(cell_row(all, rules, 0.0), fixed_set(book), rules);
    book.in_use[slot] = true;
  }
  BandCells cells;
  while (true) {
    double objective = assign(frames, search_tables(books), power, cells);
    iterate(books, frames, growth_iterations, power, cells, objective);
    assign(frames, search_tables(books), power, cells);
    bool complete = true;
    for (int b = 0; b < lsp_band_count; ++b) {
      BandBook& book = books.band[b];
      std::vector<std::size_t> free_slots;
      std::vector<double> population;
      for (std::size_t r = 0; r < book.rows.size(); ++r) {
        if (!book.in_use[r]) free_slots.push_back(r);
        population.push_back(book.in_use[r] && !book.fixed[r] ? cells.cell[b][r].mass : -1.0);
      }
      const auto grown = static_cast<std::size_t>(
          std::count_if(population.begin(), population.end(), [](double m) { return m >= 0.0; }));
      const std::size_t splits = std::min(grown, free_slots.size());
      std::set<LspGridRow> taken;
      for (std::size_t r = 0; r < book.rows.size(); ++r)
        if (book.in_use[r]) taken.insert(book.rows[r]);
      for (std::size_t s = 0; s < splits; ++s) {
        const std::size_t largest = largest_of(population);
        population[largest] = -1.0;
        book.rows[free_slots[s]] = split_row(cells.cell[b][largest], lsp_book_rules(b), taken);
        book.in_use[free_slots[s]] = true;
      }
      complete = complete && splits == free_slots.size();
    }
    if (complete) break;
  }
}

// Books with the closed-loop material they were last measured on.
struct Trial {
  Books books;
  std::vector<TrainingFrame> frames;  // the tracks quantised with the books
  BandCells cells;                    // the frames assigned to the books
  double objective = 0.0;             // at that assignment
};

void measure(Trial& trial, const std::vector<LspTrack>& tracks,
             const std::vector<std::vector<BandSensitivity>>& sensitivities, double power) {
  const TableSet tables = search_tables(trial.books);
  trial.frames = collect_frames(tracks, tables, sensitivities);
  trial.objective = assign(trial.frames, tables, power, trial.cells);
}

// Closed-loop passes on trial, at most max_passes: each runs the iterations on
// the material of the books, then quantises the tracks with the new books and
// measures them; the passes end with the first whose new books lower the
// objective by less than min_gain. The trial keeps the best books measured.
// label: in, the initialisation's name for the report; pass: in/out, the
// number of the last pass run.
void run_passes(Trial& trial, const std::vector<LspTrack>& tracks,
                const std::vector<std::vector<BandSensitivity>>& sensitivities, const LspTrainingPlan& plan,
                int max_passes, double min_gain, const char* label, int& pass) {
  if (trial.frames.empty()) measure(trial, tracks, sensitivities, plan.distortion_power);
  Books best = trial.books;
  double best_objective = trial.objective;
  for (int run = 0; run < max_passes; ++run) {
    const double before = trial.objective;
    double fitted = before;
    const int reseeded =
        iterate(trial.books, trial.frames, plan.iterations, plan.distortion_power, trial.cells, fitted);
    measure(trial, tracks, sensitivities, plan.distortion_power);
    const double gain = (before - trial.objective) / before;
    std::printf(
        "lsp pass %d (%s): objective %.5f, %.5f after its iterations (%d re-seeded), %.5f in closed loop "
        "(gain %.3f %%)\n",
        ++pass, label, before, fitted, reseeded, trial.objective, 100.0 * gain);
    std::fflush(stdout);
    if (trial.objective < best_objective) {
      best = trial.books;
      best_objective = trial.objective;
    }
    if (gain < min_gain) break;
  }
  if (trial.objective > best_objective) {
    trial.books = best;
    measure(trial, tracks, sensitivities, plan.distortion_power);
    std::printf("lsp: back to the best books of %s, objective %.5f\n", label, trial.objective);
  }
}

}  // namespace

LspCodebooks read_lsp_codebooks(const TableFile& file) {
  LspCodebooks books;
  for (int b = 0; b < lsp_band_count; ++b) {
    const LspBookRules& rules = lsp_book_rules(b);
    const TextTable& table = find_table(file, rules.name);
    if (table.rows != lsp_band_rows || table.cols != rules.dimension)
      table_failure(std::string(rules.name) + ": wrong shape");
    for (int r = 0; r < lsp_band_rows; ++r) {
      LspGridRow row;
      for (int j = 0; j < rules.dimension; ++j) {
        const std::string& token = table.values[static_cast<std::size_t>(r * rules.dimension + j)];
        row.push_back(grid_integer(token, lsp_grid, std::string(rules.name) + " row " + std::to_string(r)));
      }
      books.band[b].push_back(row);
    }
  }
  return books;
}

void write_lsp_codebooks(TableFile& file, const LspCodebooks& books) {
  for (int b = 0; b < lsp_band_count; ++b) {
    const LspBookRules& rules = lsp_book_rules(b);
    find_table(file, rules.name).values = lsp_codebook_values(rules, books.band[b]);
  }
}

void set_lsp_books(TableSet& tables, const LspCodebooks& books) {
  for (int b = 0; b < lsp_band_count; ++b)
    for (int r = 0; r < lsp_band_rows; ++r)
      for (std::size_t j = 0; j < books.band[b][static_cast<std::size_t>(r)].size(); ++j)
        band_row(tables, b, r)[j] = grid_double(books.band[b][static_cast<std::size_t>(r)][j]);
  derive_table_layouts(tables);
}

LspCodebooks train_lsp_codebooks(const std::vector<LspTrack>& tracks, const LspCodebooks& initial,
                                 const LspTrainingPlan& plan) {
  const std::vector<std::vector<BandSensitivity>> sensitivities = band_sensitivities(tracks);
  constexpr int initialisations = 2;  // the given books, then books grown by splitting
  const char* const names[initialisations] = {"given", "grown"};
  Trial trials[initialisations];
  for (int b = 0; b < lsp_band_count; ++b) {
    const std::vector<bool> fixed = fixed_rows(initial.band[b], lsp_book_rules(b));
    trials[0].books.band[b] = BandBook{initial.band[b], fixed, std::vector<bool>(lsp_band_rows, true)};
    trials[1].books.band[b] = trials[0].books.band[b];
  }
  measure(trials[0], tracks, sensitivities, plan.distortion_power);
  std::printf("lsp: %zu frames\n", trials[0].frames.size());
  grow_books(trials[1].books, trials[0].frames, plan.distortion_power);

  int pass = 0;
  std::size_t best = 0;
  for (std::size_t t = 0; t < initialisations; ++t) {
    run_passes(trials[t], tracks, sensitivities, plan, plan.trial_passes, -std::numeric_limits<double>::infinity(),
               names[t], pass);
    if (trials[t].objective < trials[best].objective) best = t;
  }
  run_passes(trials[best], tracks, sensitivities, plan, plan.max_passes - initialisations * plan.trial_passes,
             plan.min_pass_gain, names[best], pass);
  return codebooks(trials[best].books);
}

}  // namespace g7231::tools
