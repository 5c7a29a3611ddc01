# Segmental SNR of each held-out recording at both rates without -vad, as the
# share of a split's recordings at or below a given segSNR (a recording's
# figure is the mean over its segments). in: data, the recordings.tsv of
# quality_report --details (column 7: 6.3 kbit/s, column 9: 5.3 kbit/s).
of(group, x) = strcol(1) eq group ? x : NaN
split1 = "held-out voice"
split2 = "held-out files"
stats data using (of(split1, $7)) name "s1" nooutput
stats data using (of(split2, $7)) name "s2" nooutput
stats data using (of(split1, $9)) name "t1" nooutput
stats data using (of(split2, $9)) name "t2" nooutput
curve(split, rate, median) = sprintf("%s, %s kbit/s: median %.1f dB", split, rate, median)

set title sprintf("Segmental SNR per held-out recording, without -vad\n(%d recordings of the held-out voice, %d held-out files)", s1_records, s2_records)
set xlabel "segmental SNR of the recording (dB)"
set ylabel "recordings at or below it (% of the split)"
set yrange [0:130]
set ytics 0, 10, 100
# The key sits above the 100 % line, where no curve runs.
set key top left
plot data using (of(split1, $7)):(100.0 / s1_records) smooth cumulative with lines lw 2 lc rgb "#1f5fbf" \
       title curve(split1, "6.3", s1_median), \
     data using (of(split1, $9)):(100.0 / t1_records) smooth cumulative with lines lw 2 dt 2 lc rgb "#1f5fbf" \
       title curve(split1, "5.3", t1_median), \
     data using (of(split2, $7)):(100.0 / s2_records) smooth cumulative with lines lw 2 lc rgb "#2a9d2a" \
       title curve(split2, "6.3", s2_median), \
     data using (of(split2, $9)):(100.0 / t2_records) smooth cumulative with lines lw 2 dt 2 lc rgb "#2a9d2a" \
       title curve(split2, "5.3", t2_median)
