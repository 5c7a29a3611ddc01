# The input's waveform above the bit rate of each coded frame over time, at
# both rates with and without -vad. in: envelope, "time (s) TAB min TAB max"
# of the input's samples per 10 ms; frames, "time (s) TAB kbit/s" for
# 6.3 kbit/s, 6.3 kbit/s -vad, 5.3 kbit/s and 5.3 kbit/s -vad; input, the
# input's name for the title.
stats frames using 2 name "r63" nooutput
stats frames using 3 name "v63" nooutput
stats frames using 4 name "r53" nooutput
stats frames using 5 name "v53" nooutput
stats frames using 1 name "t" nooutput
stats envelope using (abs($2) > abs($3) ? abs($2) : abs($3)) name "peak" nooutput
curve(mode, mean) = sprintf("%s, mean %.2f", mode, mean)
frame_seconds = 0.03

set terminal pngcairo size 1000,680
set multiplot layout 2,1 title sprintf("Bit rate per 30 ms frame over %s", input)
set xrange [0:t_max + frame_seconds]
set lmargin 10
set rmargin 3

set size 1,0.34
set origin 0,0.6
set title "input waveform, minimum and maximum per 10 ms"
set ylabel "sample value"
set yrange [-1.1 * peak_max:1.1 * peak_max]
set ytics 5000
set format x ""
unset key
plot envelope using 1:2:3 with filledcurves lc rgb "#707070"

set size 1,0.6
set origin 0,0
set title "coded frames: 24 or 20 bytes (active), 4 (SID), 1 (untransmitted)"
set xlabel "time (s)"
set ylabel "bit rate (kbit/s)"
set yrange [0:7.5]
set ytics 1
set format x "%g"
set key at graph 0.69, graph 0.5 center center
# A frame's bit rate holds from its start to the next frame's start.
plot frames using 1:2 with steps lw 5 lc rgb "#9cb8e6" title curve("6.3 kbit/s", r63_mean), \
     frames using 1:3 with steps lw 2 lc rgb "#1f5fbf" title curve("6.3 kbit/s -vad", v63_mean), \
     frames using 1:4 with steps lw 5 lc rgb "#a6dba6" title curve("5.3 kbit/s", r53_mean), \
     frames using 1:5 with steps lw 2 lc rgb "#2a9d2a" title curve("5.3 kbit/s -vad", v53_mean)
unset multiplot
