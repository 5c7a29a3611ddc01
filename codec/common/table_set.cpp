/*
 * Chooses the pitch gain codebook for a half frame and finds LSP codebook rows, returning pointers
 * into the caller's table set, which must outlive them.
 */
#include "codec/common/table_set.h"

#include "codec/common/rates.h"

namespace g7231 {

int pitch_gain_rows(int base_lag, int rate) {
  return rate == rate_53 || base_lag >= pitch_cb85_lag_limit ? pitch_cb170_rows : pitch_cb85_rows;
}

PitchGainCodebook select_pitch_gain_codebook(const TableSet& tables, int base_lag, int rate) {
  // The row count identifies the book, so the two sizes must differ.
  if (pitch_gain_rows(base_lag, rate) == pitch_cb170_rows) {
    return {tables.pitch_gain_cb170, tables.taming_gain170, tables.pitch_gain_cb170_blocks,
            tables.pitch_gain_cb170_screen, pitch_cb170_rows};
  }
  return {tables.pitch_gain_cb85, tables.taming_gain85, tables.pitch_gain_cb85_blocks, tables.pitch_gain_cb85_screen,
          pitch_cb85_rows};
}

const double* lsp_band_row(const TableSet& tables, int band, int row) {
  if (band == 0) return tables.lsp_cb_band0[row];
  if (band == 1) return tables.lsp_cb_band1[row];
  // Any band but 0 and 1 lands here; row is not range-checked, and lsp_index_row's mask keeps it
  // in 0..255.
  return tables.lsp_cb_band2[row];
}

}  // namespace g7231
