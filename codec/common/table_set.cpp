#include "codec/common/table_set.h"

#include "codec/common/rates.h"
#include "codec/tables/fixed_codebook_tables.h"
#include "codec/tables/lsp_tables.h"
#include "codec/tables/pitch_gain_tables.h"

namespace g7231 {

namespace {

template <typename T, int N>
constexpr void copy_table(T (&to)[N], const T (&from)[N]) {
  for (int i = 0; i < N; ++i) to[i] = from[i];
}

template <typename T, int Rows, int Cols>
constexpr void copy_table(T (&to)[Rows][Cols], const T (&from)[Rows][Cols]) {
  for (int r = 0; r < Rows; ++r) copy_table(to[r], from[r]);
}

constexpr TableSet make_compiled_table_set() {
  TableSet set{};
  copy_table(set.lsp_cb_band0, lsp_cb_band0);
  copy_table(set.lsp_cb_band1, lsp_cb_band1);
  copy_table(set.lsp_cb_band2, lsp_cb_band2);
  copy_table(set.pitch_gain_cb85, pitch_gain_cb85);
  copy_table(set.pitch_gain_cb170, pitch_gain_cb170);
  copy_table(set.taming_gain85, taming_gain85);
  copy_table(set.taming_gain170, taming_gain170);
  copy_table(set.sharpening_lag_offset, sharpening_lag_offset);
  copy_table(set.sharpening_gain, sharpening_gain);
  derive_table_layouts(set);
  return set;
}

constexpr TableSet compiled_tables = make_compiled_table_set();

}  // namespace

const TableSet& compiled_table_set() { return compiled_tables; }

int pitch_gain_rows(int base_lag, int rate) {
  return rate == rate_53 || base_lag >= pitch_cb85_lag_limit ? pitch_cb170_rows : pitch_cb85_rows;
}

PitchGainCodebook select_pitch_gain_codebook(const TableSet& tables, int base_lag, int rate) {
  if (pitch_gain_rows(base_lag, rate) == pitch_cb170_rows) {
    return {tables.pitch_gain_cb170, tables.taming_gain170, tables.pitch_gain_cb170_blocks, pitch_cb170_rows};
  }
  return {tables.pitch_gain_cb85, tables.taming_gain85, tables.pitch_gain_cb85_blocks, pitch_cb85_rows};
}

const double* lsp_band_row(const TableSet& tables, int band, int row) {
  if (band == 0) return tables.lsp_cb_band0[row];
  if (band == 1) return tables.lsp_cb_band1[row];
  return tables.lsp_cb_band2[row];
}

}  // namespace g7231
