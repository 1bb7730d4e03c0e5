# Sourced by the scripts: one line naming each step as it starts, and commands whose output is
# kept in a log and shown only when they fail (ninja's progress lines left out).

step() {
  printf '== %s\n' "$*"
}

# quietly COMMAND...: runs it with its output in a log; on failure shows the log and fails.
quietly() {
  local log status=0
  log=$(mktemp "${TMPDIR:-/tmp}/orvolt-step-XXXXXX")
  "$@" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    grep -v -E '^\[[0-9]+/[0-9]+\] ' "$log" >&2 || true
    echo "failed (exit $status): $*" >&2
  fi
  rm -f "$log"
  return "$status"
}

# configure_build DIR [CMAKE OPTIONS...]: the scripts' build, warnings as errors.
configure_build() {
  local dir=$1
  shift
  quietly cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVOLT_WERROR=ON "$@"
}
