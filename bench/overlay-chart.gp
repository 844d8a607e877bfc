# The Done decision's cost per file by the file's depth below its sync folder
# root, ours against the true minimum of system calls, from the CSV that
# overlay-bench writes with --csv. Called by `make overlay-chart`:
#   gnuplot -e "csv='in.csv'; png='out.png'" bench/overlay-chart.gp
set terminal pngcairo size 960,560 font "Sans,11"
set output png
set datafile separator ","
set title "Done overlay: cost per file by depth below the sync folder root (x86 build under Wine)"
set xlabel "depth of the file below the sync folder root (or below the same folder without one)"
set ylabel "microseconds per IsMemberOf"
set xtics 1
set yrange [0:*]
set grid
set key bottom right box opaque
plot csv skip 1 using 1:2 with linespoints lw 2 pt 7 lc rgb "#1f77b4" title "ours, file in a sync folder", \
     csv skip 1 using 1:3 with linespoints lw 2 pt 6 dt 2 lc rgb "#1f77b4" title "true minimum, file in a sync folder", \
     csv skip 1 using 1:4 with linespoints lw 2 pt 5 lc rgb "#d62728" title "ours, no sync folder above (searched to the drive)", \
     csv skip 1 using 1:5 with linespoints lw 2 pt 4 dt 2 lc rgb "#d62728" title "true minimum, no sync folder above"
