#!/usr/bin/env bash
# Throughput and CPU cost of `q91tool convert --kind p` on limited CPUs: a 1000-ping 0x55 file
# with the default settings on one usable CPU, four files with -j 4 on four usable CPUs, and one
# file on every CPU, with the CPU time per ping summed over all threads against the same
# conversion on one thread; then the signal chain's ProcessPing per ping (orvolt_bench) on one
# thread and on all. Medians of RUNS runs. Given several build directories it measures each in
# turn within every run, so that they share the machine's load alike. Works in its own temporary
# directory, whose Orvolt.INI points the head and the output at loopback addresses.
#   Usage: bench/convert_bench.sh [BUILD_DIR...]      (default: build)
# RUNS (default 5), ONE_CORE and FOUR_CORES (CPUs for taskset, defaults 2 and 2-5).
set -euo pipefail
runs="${RUNS:-5}"
one_core="${ONE_CORE:-2}"
four_cores="${FOUR_CORES:-2-5}"
pings=1000
builds=()
for dir in "${@:-build}"; do builds+=("$(cd "$dir" && pwd)"); done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
printf '[Settings]\nIPAddress_Sonar1=127.0.0.2\nIPAddress_Output1=127.0.0.3\n' >Orvolt.INI
"${builds[0]}/tools/q91tool/q91tool" gen -o a.Q91 --type 55 --pings "$pings" >/dev/null
for f in b c d; do cp a.Q91 "$f.Q91"; done

# timed LABEL FILES CMD...: appends "LABEL pings/s cpu-ms/ping" of one run to samples.txt.
timed() {
  local label="$1" files="$2"
  shift 2
  /usr/bin/time -f '%e %U %S' -o times.txt "$@" >/dev/null
  awk -v l="$label" -v n="$((files * pings))" '{ printf "%s %.6g %.6g\n", l, n / $1, 1000 * ($2 + $3) / n }' \
    times.txt >>samples.txt
}

: >samples.txt
: >bench.txt
for ((r = 0; r < runs; ++r)); do
  for b in "${!builds[@]}"; do
    tool="${builds[$b]}/tools/q91tool/q91tool"
    timed "$b one-core" 1 taskset -c "$one_core" "$tool" convert --kind p a.Q91
    timed "$b four-cores-j4" 4 taskset -c "$four_cores" "$tool" convert --kind p -j 4 a.Q91 b.Q91 c.Q91 d.Q91
    timed "$b all-cores" 1 "$tool" convert --kind p a.Q91
    # A q91tool without --threads has no one-thread case.
    if "$tool" convert --help 2>&1 | grep -q -- '--threads'; then
      timed "$b one-thread" 1 "$tool" convert --kind p --threads 1 a.Q91
    fi
    "${builds[$b]}/bench/orvolt_bench" --benchmark_filter='ProcessPingBench/type:85/.*/threads:(0|1)$' \
      --benchmark_format=csv 2>/dev/null |
      awk -F, -v b="$b" '/^"ProcessPingBench/ { gsub(/"/, "", $1); print b, $1, $3 }' >>bench.txt
  done
done

for b in "${!builds[@]}"; do
  echo "== ${builds[$b]}: medians of $runs runs, $pings-ping 0x55 file, --kind p, default settings"
  awk -v b="$b" '
    function median(list, n,   i, j, t, v) {
      n = split(list, v, " ")
      for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] > v[j]; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
      return (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    $1 == b { rate[$2] = rate[$2] " " $3; cpu[$2] = cpu[$2] " " $4 }
    END {
      printf "%-16s %12s %16s\n", "convert", "pings/s", "CPU ms/ping"
      split("one-core four-cores-j4 all-cores one-thread", order, " ")
      for (i = 1; i <= 4; ++i)
        if (order[i] in rate) {
          r[order[i]] = median(rate[order[i]]); c[order[i]] = median(cpu[order[i]])
          printf "%-16s %12.1f %16.3f\n", order[i], r[order[i]], c[order[i]]
        }
      printf "four cores -j 4 / one core:           %.2f x\n", r["four-cores-j4"] / r["one-core"]
      if ("one-thread" in c) printf "all-cores CPU per ping / one thread:  %.2f x\n", c["all-cores"] / c["one-thread"]
    }' samples.txt
  awk -v b="$b" '
    function median(list, n,   i, j, t, v) {
      n = split(list, v, " ")
      for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] > v[j]; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
      return (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    $1 == b { if (!($2 in t)) names[++n] = $2; t[$2] = t[$2] " " $3 }
    END {
      printf "%-58s %10s\n", "ProcessPing (0 = all threads)", "ms/ping"
      for (i = 1; i <= n; ++i) printf "%-58s %10.3f\n", names[i], median(t[names[i]])
    }' bench.txt
done
