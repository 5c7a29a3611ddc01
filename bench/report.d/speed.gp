# Bar chart of one speed figure of bench/compare, encoding and decoding side
# by side for each coder and mode. in: data, "coder and mode TAB encoding TAB
# decoding" lines; figure, the y axis label; heading, the title.
bar = 0.38
stats data using 2 name "rows" nooutput
# "coder rest" as two lines: the coder above its mode.
two_lines(label) = label[1:strstrt(label, " ") - 1] . "\n" . label[strstrt(label, " ") + 1:]
set title heading
set ylabel figure
set xlabel "coder and mode (kbit/s)" offset 0, -1
set yrange [0:*]
set xrange [-0.6:rows_records - 0.4]
set offsets 0, 0, graph 0.12, 0
set xtics scale 0
set style fill solid 0.7 border
set boxwidth bar
set key top left
set bmargin 5
plot data using 0:(0):xtic(two_lines(strcol(1))) with points ps 0 notitle, \
     data using ($0 - bar / 2):2 with boxes lc rgb "#1f5fbf" title "encoding", \
     data using ($0 + bar / 2):3 with boxes lc rgb "#2a9d2a" title "decoding", \
     data using ($0 - bar / 2):2:2 with labels offset 0, 0.7 notitle, \
     data using ($0 + bar / 2):3:3 with labels offset 0, 0.7 notitle
