// Mel-cepstral distortion (MCD) between a recording and its decoded speech.
#pragma once

#include <vector>

namespace g7231::tools {

inline constexpr int mcd_frame_length = 256;                        // 32 ms analysis frames...
inline constexpr int mcd_frame_step = 80;                           // ...every 10 ms
inline constexpr int mcd_spectrum_bins = mcd_frame_length / 2 + 1;  // 0 to 4 kHz
inline constexpr int mel_bands = 20;                                // triangular bands over 0 to 4 kHz
inline constexpr int mel_cepstrum_order = 12;                       // c1..c12 are compared; c0 (the level) is left out
inline constexpr double mel_band_power_floor = 1.0;  // band powers below it are raised to it (16-bit scale)

struct MelDistortionStats {
  long long frames = 0;
  double sum_db = 0.0;
};

// stats: in/out; reference: in, a recording on the 16-bit scale; decoded: in,
// the same recording after coding, decoded sample n + delay belonging to
// reference sample n; delay: in, >= 0. Adds the MCD of every speech frame whose
// decoded frame is complete. A speech frame is a reference frame whose mean
// square (256 samples, relative to 32768^2) is above -70 dB and within 40 dB
// of the recording's loudest frame, as speech_activity.h selects.
void add_mel_cepstral_distortion(MelDistortionStats& stats, const std::vector<double>& reference,
                                 const std::vector<double>& decoded, int delay);

double mean_mcd_db(const MelDistortionStats& stats);

}  // namespace g7231::tools
