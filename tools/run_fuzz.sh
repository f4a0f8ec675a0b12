#!/usr/bin/env bash
# Runs every fuzz target of a folder (the executables named fuzz_*) for SECONDS each, from its seeds
# in fuzz/corpus/<name> (copied: the repository stays as it is), as many at once as there are cores.
# A crash, a leak, an allocation over 512 MB or an input slower than 10 s fails the target; its log
# goes to logs/ and its input to crashes/, both beside TARGET_DIR. Exits non-zero when any target
# failed, or when there is none.
# Usage: tools/run_fuzz.sh TARGET_DIR SECONDS
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 2 ] || [[ ! $2 =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 TARGET_DIR SECONDS" >&2
  exit 2
fi
targets=${1%/}
seconds=$2
out=$(dirname "$targets")
logs=$out/logs
crashes=$out/crashes
jobs=$(nproc)
mkdir -p "$logs" "$crashes"

fuzz_one() {  # fuzz_one TARGET NAME: 0 when it ran clean
  local f=$1 name=$2 corpus
  corpus=$(mktemp -d)
  if [ -d "$root/fuzz/corpus/$name" ]; then cp -r "$root/fuzz/corpus/$name/." "$corpus/"; fi
  if "$f" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=512 \
      -artifact_prefix="$crashes/$name-" "$corpus" >"$logs/$name.log" 2>&1; then
    echo "fuzz $name: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$logs/$name.log")"
    rm -rf "$corpus"
  else
    tail -n 40 "$logs/$name.log"
    echo "fuzz target $name failed; its input is in $crashes" >&2
    rm -rf "$corpus"
    return 1
  fi
}

# Each target is waited for by its own process id, the oldest first: the status of one that ended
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
for f in "$targets"/fuzz_*; do
  if [ ! -f "$f" ] || [ ! -x "$f" ]; then continue; fi
  name=${f##*/}; name=${name#fuzz_}; name=${name%_fuzz}
  [ "${#pids[@]}" -lt "$jobs" ] || reap_oldest
  fuzz_one "$f" "$name" &
  pids+=("$!")
  names+=("$name")
  started=$((started + 1))
done
while [ "${#pids[@]}" -gt 0 ]; do reap_oldest; done

if [ "$started" -eq 0 ]; then
  echo "no fuzz targets in $targets" >&2
  exit 1
fi
if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzz targets failed: ${failed[*]}" >&2
  exit 1
fi
