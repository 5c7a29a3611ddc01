# Histogram of the per-frame LSP spectral distortion of the two held-out
# splits in 0.25 dB bins, as % of each split's frames on a log scale (the few
# frames past the 2 dB and 4 dB marks stay visible). in: data, the
# lsp_sd_frames.tsv of quality_report --details.
binwidth = 0.25
bar = 0.45 * binwidth
bin(x) = binwidth * (floor(x / binwidth) + 0.5)
of(group, x) = strcol(1) eq group ? x : NaN
split1 = "held-out voice"
split2 = "held-out files"
stats data using (of(split1, $4)) name "s1" nooutput
stats data using (of(split2, $4)) name "s2" nooutput
stats data using (of(split1, $4 > 2 && $4 <= 4)) name "o1" nooutput
stats data using (of(split2, $4 > 2 && $4 <= 4)) name "o2" nooutput
stats data using (of(split1, $4 > 4)) name "x1" nooutput
stats data using (of(split2, $4 > 4)) name "x2" nooutput
percent(count, records) = 100.0 * count / records

set title "LSP spectral distortion per active frame, held-out recordings"
set xlabel "spectral distortion (dB), bins of 0.25 dB"
set ylabel "frames in the bin (% of the split's frames)"
largest = s1_max > s2_max ? s1_max : s2_max
set xrange [0:(largest > 5.5 ? ceil(largest) + 0.5 : 6)]
set xtics 0.5
set logscale y
set yrange [0.001:100]
set format y "%g"
set style fill solid 0.6 border
set boxwidth bar
set arrow from 2, graph 0 to 2, graph 1 nohead lw 2 dt 2 lc rgb "#c07000" back
set arrow from 4, graph 0 to 4, graph 1 nohead lw 2 dt 2 lc rgb "#c00000" back
set label sprintf("2-4 dB (voice | files)\n%.2f %% | %.2f %%", percent(o1_sum, s1_records), percent(o2_sum, s2_records)) \
  at 2.1, graph 0.75 left tc rgb "#c07000" front
set label sprintf("> 4 dB (voice | files)\n%.3f %% | %.3f %%", percent(x1_sum, s1_records), percent(x2_sum, s2_records)) \
  at 4.1, graph 0.75 left tc rgb "#c00000" front
set key top right
plot data using (bin(of(split1, $4)) - bar / 2):(100.0 / s1_records) smooth frequency with boxes lc rgb "#1f5fbf" \
       title sprintf("%s: %d frames, mean %.3f dB", split1, s1_records, s1_mean), \
     data using (bin(of(split2, $4)) + bar / 2):(100.0 / s2_records) smooth frequency with boxes lc rgb "#2a9d2a" \
       title sprintf("%s: %d frames, mean %.3f dB", split2, s2_records, s2_mean)
