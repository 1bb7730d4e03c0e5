#!/usr/bin/env bash
# What georeferencing and gridding cost beside the conversion, on one CPU: a 1000-ping 0x55
# survey line with positions, played by `q91tool convert --kind p`, by `export` to CSV and to a
# GeoPackage and by `grid --cell 1`, each on one signal-chain thread. Prints pings per second,
# points exported and gridded per second, cells per second and the time each takes over the
# conversion. Medians of RUNS runs. Works in its own temporary directory, whose Orvolt.INI points
# the head and the output at loopback addresses.
#   Usage: bench/gis_bench.sh [BUILD_DIR]      (default: build)
# RUNS (default 5), ONE_CORE (the CPU for taskset, default 2).
set -euo pipefail
runs="${RUNS:-5}"
one_core="${ONE_CORE:-2}"
pings=1000
tool="$(cd "${1:-build}" && pwd)/tools/q91tool/q91tool"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
printf '[Settings]\nIPAddress_Sonar1=127.0.0.2\nIPAddress_Output1=127.0.0.3\n' >Orvolt.INI
"$tool" gen -o line.Q91 --type 55 --pings "$pings" --seabed 20 --start-lat 50.5 --start-lon 1.3 --speed 5 \
  --course 45 >/dev/null
"$tool" export line.Q91 --format csv >/dev/null
points=$(($(wc -l <line.csv) - 1))
"$tool" grid line.Q91 --cell 1 -o line.tif >grid.txt
cells=$(sed -n 's/.* in \([0-9]*\) cells.*/\1/p' grid.txt)

# timed LABEL CMD...: appends "LABEL seconds" of one run to samples.txt.
timed() {
  local label="$1"
  shift
  /usr/bin/time -f '%e' -o time.txt taskset -c "$one_core" "$@" >/dev/null
  echo "$label $(cat time.txt)" >>samples.txt
}

: >samples.txt
for ((r = 0; r < runs; ++r)); do
  timed convert "$tool" convert --kind p --threads 1 line.Q91
  timed export-csv "$tool" export line.Q91 --format csv
  timed export-gpkg "$tool" export line.Q91 --format gpkg
  timed grid "$tool" grid line.Q91 --cell 1 --threads 1 -o line.tif
done

echo "== medians of $runs runs on CPU $one_core: $pings pings, $points points, $cells cells of 1 m"
awk -v pings="$pings" -v points="$points" -v cells="$cells" '
  function median(list, n,   i, j, t, v) {
    n = split(list, v, " ")
    for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] > v[j]; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  { s[$1] = s[$1] " " $2 }
  END {
    c = median(s["convert"])
    printf "%-12s %9s %10s %12s %12s %14s\n", "", "seconds", "pings/s", "points/s", "cells/s", "over convert"
    split("convert export-csv export-gpkg grid", order, " ")
    for (i = 1; i <= 4; ++i) {
      t = median(s[order[i]])
      printf "%-12s %9.3f %10.1f %12s %12s %13.1f%%\n", order[i], t, pings / t,
             order[i] == "convert" ? "-" : sprintf("%.0f", points / t),
             order[i] == "grid" ? sprintf("%.0f", cells / t) : "-", 100 * (t - c) / c
    }
  }' samples.txt
