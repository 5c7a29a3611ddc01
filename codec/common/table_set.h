// The nine designed tables as one value: the LSP band codebooks, the pitch gain
// codebooks with their taming gains, and the ACELP sharpening tables. Encoder and
// decoder channels refer to a set; the compiled-in trained set is the default,
// and a set loaded at run time is used the same way. A set is never changed once
// made, so any number of channels on any threads may share one.
#pragma once

#include <limits>

#include "codec/common/dimensions.h"
#include "codec/tables/lsp_tables.h"

namespace g7231 {

inline constexpr int lsp_band_rows = 256;
inline constexpr int lsp_band_count = 3;
inline constexpr int lsp_band_width[lsp_band_count] = {lsp_band_layout[0].count, lsp_band_layout[1].count,
                                                       lsp_band_layout[2].count};
// An LSP index holds one 8-bit row number per band, band 0 in the highest bits
// (16..23) and band 2 in the lowest (0..7).
inline constexpr int lsp_band_index_bits = 8;
inline constexpr int lsp_index_bits = lsp_band_count * lsp_band_index_bits;
static_assert(lsp_band_rows == 1 << lsp_band_index_bits, "a band's row number fills its bits");
// index: in, an LSP index (bits above the 24 are ignored); band: in, 0..2. Returns the band's row.
constexpr int lsp_index_row(unsigned index, int band) {
  return static_cast<int>((index >> ((lsp_band_count - 1 - band) * lsp_band_index_bits)) & (lsp_band_rows - 1));
}

// The gain search scores the rows of a pitch gain codebook sixteen at a time: the
// derived layout holds each codebook in blocks of that many rows.
inline constexpr int gain_block_rows = 16;
inline constexpr int cb85_gain_blocks = (pitch_cb85_rows + gain_block_rows - 1) / gain_block_rows;
inline constexpr int cb170_gain_blocks = (pitch_cb170_rows + gain_block_rows - 1) / gain_block_rows;

// The six designed tables that follow from the taps of the pitch gain codebook
// rows: the two codebooks, their taming gains and the ACELP sharpening tables
// (the table training makes them together).
struct PitchTables {
  double pitch_gain_cb85[pitch_cb85_rows][pitch_gain_row_length];
  double pitch_gain_cb170[pitch_cb170_rows][pitch_gain_row_length];
  double taming_gain85[pitch_cb85_rows];
  double taming_gain170[pitch_cb170_rows];
  int sharpening_lag_offset[pitch_cb170_rows];
  double sharpening_gain[pitch_cb170_rows];
};

// The pitch tables, then the LSP band codebooks and the derived layouts.
struct TableSet : PitchTables {
  double lsp_cb_band0[lsp_band_rows][lsp_band_width[0]];  // LSPs 0..2
  double lsp_cb_band1[lsp_band_rows][lsp_band_width[1]];  // LSPs 3..5
  double lsp_cb_band2[lsp_band_rows][lsp_band_width[2]];  // LSPs 6..9

  // Derived by derive_table_layouts: the pitch gain codebooks in blocks of 16 rows,
  // each block entry-major (entry i of row 16 b + q at [b][i][q], zero past the last
  // row), the layout in which the gain search scores rows.
  alignas(32) double pitch_gain_cb85_blocks[cb85_gain_blocks][pitch_gain_row_length][gain_block_rows];
  alignas(32) double pitch_gain_cb170_blocks[cb170_gain_blocks][pitch_gain_row_length][gain_block_rows];
  // The same blocks rounded to float, and the largest magnitude of each entry over the
  // rows of both books (NaN where the entries are unfit for float): the gain search's
  // cheap first pass scores in them.
  alignas(32) float pitch_gain_cb85_screen[cb85_gain_blocks][pitch_gain_row_length][gain_block_rows];
  alignas(32) float pitch_gain_cb170_screen[cb170_gain_blocks][pitch_gain_row_length][gain_block_rows];
  double pitch_gain_bound[pitch_gain_row_length];
  // And the LSP band codebooks by line: line i of row r of its band at [i][r], the layout
  // in which the LSP search scans four rows at a time.
  alignas(32) double lsp_band_columns[lpc_order][lsp_band_rows];
};

// blocks: out, the rows of book in blocks of 16, each block entry-major; book: in.
template <int Blocks, int Rows>
constexpr void block_gain_rows(double (&blocks)[Blocks][pitch_gain_row_length][gain_block_rows],
                               const double (&book)[Rows][pitch_gain_row_length]) {
  for (int b = 0; b < Blocks; ++b) {
    for (int i = 0; i < pitch_gain_row_length; ++i) {
      for (int q = 0; q < gain_block_rows; ++q) {
        const int j = b * gain_block_rows + q;
        blocks[b][i][q] = j < Rows ? book[j][i] : 0.0;
      }
    }
  }
}

// Entries larger than this turn the gain search's float first pass off.
inline constexpr double gain_screen_entry_limit = 0x1p32;

// screen: out, blocks rounded to float; bound: in/out, raised to entry i's largest
// magnitude over the rows of blocks (its zero padding included); blocks: in.
template <int Blocks>
constexpr void screen_gain_rows(float (&screen)[Blocks][pitch_gain_row_length][gain_block_rows],
                                double (&bound)[pitch_gain_row_length],
                                const double (&blocks)[Blocks][pitch_gain_row_length][gain_block_rows]) {
  for (int i = 0; i < pitch_gain_row_length; ++i) {
    for (int b = 0; b < Blocks; ++b) {
      for (int q = 0; q < gain_block_rows; ++q) {
        const double e = blocks[b][i][q];
        screen[b][i][q] = static_cast<float>(e);
        const double magnitude = e < 0.0 ? -e : e;
        if (!(magnitude <= bound[i])) bound[i] = magnitude;
      }
    }
  }
}

// columns: out, lines first.. of columns, each over the rows of book; book: in.
template <int Width>
constexpr void band_columns(double (&columns)[lpc_order][lsp_band_rows], int first,
                            const double (&book)[lsp_band_rows][Width]) {
  for (int j = 0; j < Width; ++j) {
    for (int r = 0; r < lsp_band_rows; ++r) columns[first + j][r] = book[r][j];
  }
}

// set: in/out. Fills the derived layouts from the tables; run once when a set is made.
constexpr void derive_table_layouts(TableSet& set) {
  block_gain_rows(set.pitch_gain_cb85_blocks, set.pitch_gain_cb85);
  block_gain_rows(set.pitch_gain_cb170_blocks, set.pitch_gain_cb170);
  for (double& bound : set.pitch_gain_bound) bound = 0.0;
  screen_gain_rows(set.pitch_gain_cb85_screen, set.pitch_gain_bound, set.pitch_gain_cb85_blocks);
  screen_gain_rows(set.pitch_gain_cb170_screen, set.pitch_gain_bound, set.pitch_gain_cb170_blocks);
  // NaN marks NaN or too large entries, which the gain search scores exactly only.
  for (double& bound : set.pitch_gain_bound) {
    if (!(bound <= gain_screen_entry_limit)) bound = std::numeric_limits<double>::quiet_NaN();
  }
  band_columns(set.lsp_band_columns, lsp_band_layout[0].first, set.lsp_cb_band0);
  band_columns(set.lsp_band_columns, lsp_band_layout[1].first, set.lsp_cb_band1);
  band_columns(set.lsp_band_columns, lsp_band_layout[2].first, set.lsp_cb_band2);
}

// A pitch gain codebook of a set together with its taming gains.
struct PitchGainCodebook {
  const double (*rows)[pitch_gain_row_length];
  const double* taming_gain;
  const double (*blocks)[pitch_gain_row_length][gain_block_rows];  // the rows as derive_table_layouts lays them out
  const float (*screen)[pitch_gain_row_length][gain_block_rows];   // blocks rounded to float
  int size;
};

// Rows of the pitch gain codebook of a half frame: 170 at 5.3 kbit/s or when
// base_lag >= 58, else 85. base_lag: in, olp_lag of the half; rate: in.
int pitch_gain_rows(int base_lag, int rate);

// The codebook of a half frame in tables, chosen as pitch_gain_rows says.
PitchGainCodebook select_pitch_gain_codebook(const TableSet& tables, int base_lag, int rate);

// Row row of LSP band band (0..2) of tables: lsp_band_width[band] values.
const double* lsp_band_row(const TableSet& tables, int band, int row);

}  // namespace g7231
