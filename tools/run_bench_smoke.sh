#!/usr/bin/env bash
# Smoke-runs every benchmark program of a folder (the executables named bench_*): each runs its
# benchmarks briefly (--benchmark_min_time=0.01, then the ARGUMENTs), at the lowest priority, as many
# at once as there are cores. Their figures are not judged: a program fails when a benchmark could
# not run or reported an error, and says which and why on standard error. Exits non-zero when any
# program failed, or when there is none.
# Usage: tools/run_bench_smoke.sh BENCH_DIR [ARGUMENT...]
set -euo pipefail
if [ $# -lt 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 BENCH_DIR [ARGUMENT...]" >&2
  exit 2
fi
dir=${1%/}
shift
jobs=$(nproc)

run_one() {  # run_one PROGRAM NAME ARGUMENT...: 0 when every benchmark ran
  local program=$1 name=$2 started=$SECONDS status=0
  shift 2
  nice -n 19 "$program" --benchmark_min_time=0.01 "$@" >/dev/null || status=$?
  if [ "$status" -eq 0 ]; then
    echo "benchmark $name: $((SECONDS - started)) s"
  else
    echo "benchmark $name failed (exit status $status) after $((SECONDS - started)) s" >&2
  fi
  return "$status"
}

# Each program is waited for by its own process id, the oldest first: the status of one that ended
# while the script waited for another is kept by the shell until its own wait reads it.
pids=() names=() failed=()
reap_oldest() {
  local status=0
  wait "${pids[0]}" || status=$?
  [ "$status" -eq 0 ] || failed+=("${names[0]}")
  pids=("${pids[@]:1}")
  names=("${names[@]:1}")
}
started=0
for program in "$dir"/bench_*; do
  if [ ! -f "$program" ] || [ ! -x "$program" ]; then continue; fi
  name=${program##*/}
  [ "${#pids[@]}" -lt "$jobs" ] || reap_oldest
  run_one "$program" "$name" "$@" &
  pids+=("$!")
  names+=("$name")
  started=$((started + 1))
done
while [ "${#pids[@]}" -gt 0 ]; do reap_oldest; done

if [ "$started" -eq 0 ]; then
  echo "no benchmark programs in $dir" >&2
  exit 1
fi
if [ "${#failed[@]}" -gt 0 ]; then
  echo "benchmark programs failed: ${failed[*]}" >&2
  exit 1
fi
