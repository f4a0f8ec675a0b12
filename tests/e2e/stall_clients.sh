#!/usr/bin/env bash
# Stalls the clients of one build at random moments, as a loaded machine stalls them, to try the
# end-to-end runs against it: every GAP_MIN to GAP_MAX seconds, every running client started from
# BINARY (its exact path) is stopped (SIGSTOP) for STOP_MIN to STOP_MAX seconds, then let go on.
# Runs until it is ended; a client it holds stopped then goes on. Each stall is told on its output.
#   stall_clients.sh BINARY [GAP_MIN GAP_MAX STOP_MIN STOP_MAX]     (seconds; 2 5 0.4 1.6 by default)
# For example, beside a run in another shell:
#   bash tests/e2e/stall_clients.sh "$PWD/build/app/baizeron" & ctest --test-dir build -R '^e2e_client$'
set -u
binary=${1:?the client binary, by its full path}
gap_min=${2:-2} gap_max=${3:-5} stop_min=${4:-0.4} stop_max=${5:-1.6}
held=""
trap '[ -z "$held" ] || kill -CONT $held 2>/dev/null; exit 0' EXIT INT TERM
# A random number of seconds between two: between LOW HIGH
between() { awk -v lo="$1" -v hi="$2" -v r="$RANDOM" 'BEGIN { printf "%.2f\n", lo + (hi - lo) * r / 32767 }'; }
stalls=0
while :; do
  sleep "$(between "$gap_min" "$gap_max")"
  held=$(pgrep -x -f "$binary" | tr '\n' ' ')
  [ -n "$held" ] || continue
  pause=$(between "$stop_min" "$stop_max")
  kill -STOP $held 2>/dev/null
  sleep "$pause"
  kill -CONT $held 2>/dev/null
  stalls=$((stalls + 1))
  echo "$(date +%T) stall $stalls: clients $held stopped for $pause s"
  held=""
done
