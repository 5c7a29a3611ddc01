#include "codec/encoder/pitch_taming.h"

#include "codec/common/table_set.h"

namespace g7231 {

namespace {

constexpr int zone_width = 30;          // lag samples per error zone
constexpr int zone_reach = 2;           // a lag's taps reach up to two samples beyond it
constexpr int lower_zone_margin = 61;   // lags this far below a zone cannot reach it
constexpr double taming_limit = 128.0;  // errors above this close the upper rows
constexpr double error_cap = 256.0;
// floor(L * 1092 / 32768): L / 30 rounded down, one less at multiples of 30.
constexpr int zone_scale = 1092;
constexpr int zone_scale_shift = 15;

double larger(double a, double b) { return b > a ? b : a; }

}  // namespace

int taming_check(const double error[taming_zones], int16_t sine_detector, int lo, int hi) {
  const int upper = (hi + zone_reach) / zone_width;
  const int lower = lo - lower_zone_margin > 0 ? (lo - lower_zone_margin) / zone_width : 0;
  double m = -1.0;
  for (int i = upper; i >= lower; --i) m = larger(m, error[i]);
  if (m > taming_limit) return 0;
  if (sine_detector < 0) return 0;
  return static_cast<int>(taming_limit - m);
}

void taming_update(const TableSet& tables, double error[taming_zones], int base_lag, int lag_offset, int gain_index,
                   int rate) {
  const int lag = base_lag + lag_offset - 1;
  const double beta = select_pitch_gain_codebook(tables, base_lag, rate).taming_gain[gain_index];
  double grown[taming_zones];
  for (int k = 0; k < taming_zones; ++k) grown[k] = beta * error[k] + taming_error_floor;

  const int iz = (lag * zone_scale) >> zone_scale_shift;
  double w0;
  double w1;
  if (lag <= zone_width) {
    w0 = w1 = grown[0];
  } else if (lag == zone_width * (iz + 1)) {
    w0 = grown[iz - 1];
    w1 = grown[iz];
  } else if (iz == 1) {
    w0 = w1 = larger(grown[0], grown[1]);
  } else {
    w0 = larger(grown[iz - 2], grown[iz - 1]);
    w1 = larger(grown[iz], grown[iz - 1]);
  }
  if (w0 > error_cap) w0 = error_cap;
  if (w1 > error_cap) w1 = error_cap;

  error[4] = error[2];
  error[3] = error[1];
  error[2] = error[0];
  error[0] = w0;
  error[1] = w1;
}

}  // namespace g7231
