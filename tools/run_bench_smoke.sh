#!/usr/bin/env bash
# Smoke-runs every benchmark program of a folder (the executables named bench_*): each runs its
# benchmarks briefly (--benchmark_min_time=0.01, then the ARGUMENTs), at the script's own priority
# (the test command gives it the lowest), as many at once as there are cores. Their figures are not
# judged: a program fails when a benchmark could not run or reported an error, and says which and
# why on standard error. Each program's start and end are said as they come; its figures go to
# smoke-output/NAME.txt in the folder. Each program has a ceiling of its own, BZ_BENCH_CEILING
# seconds (1800 unless set): one that runs into it is named, with what of it was still running and
# whether it was starved of a processor or hung, and fails. Exits non-zero when any program failed,
# or when there is none.
# Usage: tools/run_bench_smoke.sh BENCH_DIR [ARGUMENT...]
set -euo pipefail
if [ $# -lt 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 BENCH_DIR [ARGUMENT...]" >&2
  exit 2
fi
dir=${1%/}
shift
jobs=$(nproc)
# A wait that hangs fails its program within minutes; this ends whatever hangs outside the waits
# (a start, an end, the library's own loop) in time to name the program before the test command's
# own ceiling.
ceiling=${BZ_BENCH_CEILING:-1800}
here=$(dirname "$0")
output=$dir/smoke-output
mkdir -p "$output"

run_one() {  # run_one PROGRAM NAME ARGUMENT...: 0 when every benchmark ran
  local program=$1 name=$2 started=$SECONDS status=0 verdict
  shift 2
  verdict=$(mktemp)
  bash "$here/with_ceiling.sh" --verdict "$verdict" "$ceiling" "$program" --benchmark_min_time=0.01 "$@" \
    >"$output/$name.txt" || status=$?
  if [ "$status" -eq 0 ]; then
    echo "benchmark $name: $((SECONDS - started)) s"
  elif [ "$status" -eq 124 ]; then
    echo "benchmark $name ran into its ceiling of $ceiling s and was ended; it $(cat "$verdict");" \
      "its figures: $output/$name.txt" >&2
  else
    echo "benchmark $name failed (exit status $status) after $((SECONDS - started)) s;" \
      "its figures: $output/$name.txt" >&2
  fi
  rm -f "$verdict"
  return "$status"
}

# A program's job writes its process id to a pipe as it ends; the script reads it there and takes
# that job's status by its id, which the shell keeps until it is asked for. A slot is taken again as
# soon as any program ends, not only when the oldest does.
pipe_dir=$(mktemp -d)
mkfifo "$pipe_dir/ended"
exec 3<>"$pipe_dir/ended"
rm -rf "$pipe_dir"
declare -A running=()
failed=()
reap_one() {
  local id status=0
  read -r id <&3
  wait "$id" || status=$?
  [ "$status" -eq 0 ] || failed+=("${running[$id]}")
  unset "running[$id]"
}
started=0
for program in "$dir"/bench_*; do
  if [ ! -f "$program" ] || [ ! -x "$program" ]; then continue; fi
  name=${program##*/}
  [ "${#running[@]}" -lt "$jobs" ] || reap_one
  echo "started $name"
  {
    status=0
    run_one "$program" "$name" "$@" 3>&- || status=$?
    echo "$BASHPID" >&3
    exit "$status"
  } &
  running[$!]=$name
  started=$((started + 1))
done
while [ "${#running[@]}" -gt 0 ]; do reap_one; done
exec 3>&-

if [ "$started" -eq 0 ]; then
  echo "no benchmark programs in $dir" >&2
  exit 1
fi
if [ "${#failed[@]}" -gt 0 ]; then
  echo "benchmark programs failed: ${failed[*]}" >&2
  exit 1
fi
