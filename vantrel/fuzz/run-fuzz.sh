#!/usr/bin/env bash
# Runs every fuzz target for a bounded time from its seed corpus; exits non-zero when any target
# finds a crash, a leak, a sanitizer report, a slow input or an input that needs too much memory.
#   vantrel/fuzz/run-fuzz.sh <build dir> [seconds per target]
set -uo pipefail

build=${1:?usage: run-fuzz.sh <build dir> [seconds per target]}
seconds=${2:-60}
seeds=$(cd "$(dirname "$0")" && pwd)/corpus
targets=(named_list csv csv_reader fuzzy_system params_search model_file)

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
mkdir -p "$build/artifacts"
status=0
for target in "${targets[@]}"; do
  work=$build/corpus/$target
  log=$build/fuzz_$target.log
  mkdir -p "$work"
  # New inputs go to the first directory, so the committed seeds stay as they are.
  if "$build/fuzz_$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
      -malloc_limit_mb=1024 -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
      "$work" "$seeds/$target" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz $target: ok, ${runs:-?} runs in ${seconds}s"
  else
    echo "fuzz $target: FAILED (log: $log)"
    grep -E -A40 '==ERROR|runtime error|property violated|deadly signal|timeout|out-of-memory|malloc\(' "$log" | head -60
    status=1
  fi
done
exit $status
