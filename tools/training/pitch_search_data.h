// The correlation vectors that the adaptive-codebook search forms on speech:
// the training and validation material of the pitch gain codebooks, and the
// search's criterion with any pair of codebooks.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/common/dimensions.h"
#include "codec/common/table_set.h"
#include "tools/corpus/speech_corpus.h"
#include "tools/tables/data_files.h"

namespace g7231::tools {

// One candidate lag of a subframe: its correlation vector (row layout: the
// target correlations d_i, 0.5 <Fi, Fi>, then <Fi, Fj> in row pair order) and
// the codebook and number of rows the search scored it in.
struct PitchCandidate {
  float corr[pitch_gain_row_length];
  int16_t book;  // 0: 85 rows, 1: 170 rows
  int16_t rows;  // rows searched (fewer than the book's size when taming restricts it)
};

struct PitchSearchData {
  std::vector<PitchCandidate> candidates;
  std::vector<int> subframe_start;  // first candidate of each subframe; a last entry ends the final one
  std::vector<float> weight;        // each subframe's weight, its recording's
  int subframes_seen;               // subframes searched, kept or not
};

// recordings: in; tables: in, the table set to code with; min_optimum: in.
// Encodes every recording at 6.3 and at 5.3 kbit/s from a freshly initialised
// encoder, recording the search of each subframe, and keeps the subframes in
// which some candidate's unquantised optimum (see optimal_taps) reaches
// min_optimum: the 6.3 kbit/s subframes first, each rate's in the order of the
// recordings.
PitchSearchData collect_pitch_search_data(const std::vector<Recording>& recordings, const TableSet& tables,
                                          double min_optimum);

// sums: in, 20 values, one correlation vector or a sum of them; taps: out, 5
// values. The taps g maximising g.d - 0.5 g'Rg (d = entries 0..4, R_ii = 2 *
// entry 5+i, R_ij = entry of the pair), found with a small diagonal load when
// R is singular. Returns that maximum.
double optimal_taps(const double sums[pitch_gain_row_length], double taps[pitch_taps]);

// The two codebooks' rows, 20 values each, row after row.
struct PitchBookView {
  const double* cb85;   // 85 rows
  const double* cb170;  // 170 rows
};

struct PitchSearchScore {
  double criterion;  // weighted mean over subframes of the search's best value
  double optimum;    // weighted mean over subframes of the best unquantised optimum of a candidate
  long subframes;
};

// data: in; books: in. Runs the search's selection (rows in the order and number
// the trace recorded, strictly larger values win, row 0 at 0.0 otherwise) with
// the given codebooks.
PitchSearchScore score_pitch_search(const PitchSearchData& data, const PitchBookView& books);

}  // namespace g7231::tools
