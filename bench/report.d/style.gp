# Look shared by the report's pictures. in: out, the PNG file to write.
set terminal pngcairo size 1000,600 font "DejaVu Sans,13" linewidth 1.5
set output out
set datafile separator "\t"
set datafile missing "-"
set grid back lc rgb "#d0d0d0"
set key opaque box lc rgb "#a0a0a0"
set border lc rgb "#404040"
