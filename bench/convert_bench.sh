#!/usr/bin/env bash
# Throughput and CPU cost of `q91tool convert --kind p` on limited CPUs: a 1000-ping 0x55 file
# with the default settings on one usable core, four files with -j 4 on four usable cores, and
# one file on every core, with the CPU time per ping summed over all threads against the same
# conversion on one thread. Medians of RUNS runs. Works in its own temporary directory, whose
# Orvolt.INI points the head and the output at loopback addresses.
#   Usage: bench/convert_bench.sh [BUILD_DIR] [RUNS]     (defaults: build, 5)
# ONE_CORE and FOUR_CORES name the CPUs for taskset (defaults 2 and 2-5).
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
runs="${2:-5}"
one_core="${ONE_CORE:-2}"
four_cores="${FOUR_CORES:-2-5}"
tool="$build/tools/q91tool/q91tool"
pings=1000

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
printf '[Settings]\nIPAddress_Sonar1=127.0.0.2\nIPAddress_Output1=127.0.0.3\n' >Orvolt.INI
"$tool" gen -o a.Q91 --type 55 --pings "$pings" >/dev/null
for f in b c d; do cp a.Q91 "$f.Q91"; done

# An older q91tool without --threads measures everything but the one-thread case.
has_threads=0
if "$tool" convert --help 2>&1 | grep -q -- '--threads'; then has_threads=1; fi

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# measure NAME FILES CMD...: prints "NAME pings/s cpu-ms/ping" as medians over the runs.
measure() {
  local name="$1" files="$2"
  shift 2
  local rates=() cpus=()
  for ((r = 0; r < runs; ++r)); do
    /usr/bin/time -f '%e %U %S' -o times.txt "$@" >/dev/null
    read -r elapsed user sys <times.txt
    rates+=("$(awk -v n="$((files * pings))" -v e="$elapsed" 'BEGIN { print n / e }')")
    cpus+=("$(awk -v n="$((files * pings))" -v u="$user" -v s="$sys" 'BEGIN { print 1000 * (u + s) / n }')")
  done
  printf '%s %s %s\n' "$name" "$(printf '%s\n' "${rates[@]}" | median)" "$(printf '%s\n' "${cpus[@]}" | median)"
}

results="$work/results.txt"
{
  measure one-core 1 taskset -c "$one_core" "$tool" convert --kind p a.Q91
  measure four-cores-j4 4 taskset -c "$four_cores" "$tool" convert --kind p -j 4 a.Q91 b.Q91 c.Q91 d.Q91
  measure all-cores 1 "$tool" convert --kind p a.Q91
  if ((has_threads)); then measure one-thread 1 "$tool" convert --kind p --threads 1 a.Q91; fi
} >"$results"

awk -v runs="$runs" '
  { rate[$1] = $2; cpu[$1] = $3 }
  END {
    printf "medians of %d runs, %d-ping 0x55 file, --kind p, default settings\n", runs, 1000
    printf "%-16s %12s %16s\n", "case", "pings/s", "CPU ms/ping"
    split("one-core four-cores-j4 all-cores one-thread", order, " ")
    for (i = 1; i <= 4; ++i)
      if (order[i] in rate) printf "%-16s %12.1f %16.3f\n", order[i], rate[order[i]], cpu[order[i]]
    printf "four cores -j 4 / one core:            %.2f x\n", rate["four-cores-j4"] / rate["one-core"]
    if ("one-thread" in cpu)
      printf "all-cores CPU per ping / one thread:   %.2f x\n", cpu["all-cores"] / cpu["one-thread"]
  }' "$results"
