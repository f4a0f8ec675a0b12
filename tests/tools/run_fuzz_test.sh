#!/usr/bin/env bash
# tools/run_fuzz.sh against stand-in targets in a temporary folder: small scripts that take
# libFuzzer's arguments and fail or pass when each case wants. Every failing target must reach the
# exit status and the closing list, however its end falls against the script's waits; logs, inputs
# and corpus copies stay in the temporary folder, and the repository's seeds are only read.
# Usage: tests/tools/run_fuzz_test.sh [source-root]
set -u
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cores=$(nproc)
top=$(mktemp -d)
failures=0 case="" dir="" pid=0 status=0
# A script held stopped goes on, and its targets end with the lock, should the test end early.
trap '[ "$pid" -eq 0 ] || kill -CONT "$pid" 2>/dev/null; rm -rf "$top"' EXIT
export TMPDIR=$top/tmp  # where the script copies the seeds
mkdir -p "$TMPDIR"
cd "$top" || exit 1
fail() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }

# new_case NAME: a folder of its own, and the lock that holds the targets that end together.
new_case() {
  case=$1 dir=$top/$1
  mkdir -p "$dir/fuzz" "$dir/started" "$dir/running"
  exec 9>"$dir/lock"
  flock -x 9
}

# stand_in NAME STATUS WHEN: fuzz_NAME ends with STATUS, at once (WHEN "now") or once the test
# releases the lock ("together": all that wait are let go at the same instant). A failing one
# writes an input where libFuzzer would.
stand_in() {
  cat >"$dir/fuzz/fuzz_$1" <<EOF
#!/bin/bash
for a; do case \$a in -artifact_prefix=*) prefix=\${a#*=} ;; -*) ;; *) corpus=\$a ;; esac; done
touch "$dir/started/$1" "$dir/running/$1"
running=("$dir"/running/*)
[ \${#running[@]} -le $cores ] || touch "$dir/too-many"
seeds=("\$corpus"/*)
[ -e "\${seeds[0]}" ] && echo \${#seeds[@]} >"$dir/seeds-$1"
echo found >"\$corpus/new-input"  # as libFuzzer keeps what it finds
if [ $3 = together ]; then flock -s "$dir/lock" true; fi
rm "$dir/running/$1"
if [ $2 -ne 0 ]; then echo crash >"\${prefix}crash"; echo "==1==ERROR: $1 failed"; exit $2; fi
echo "Done 7 runs in 1 second(s)"
EOF
  chmod +x "$dir/fuzz/fuzz_$1"
}

# The script starts without the lock's descriptor, which only the test holds.
run() { bash "$root/tools/run_fuzz.sh" "$dir/fuzz" 1 >"$dir/out" 2>"$dir/err" 9>&- & pid=$!; }

# eventually WHAT CONDITION...: polls the condition until it holds, a minute at most.
eventually() {
  local what=$1 limit=$((SECONDS + 60))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$limit" ] || { fail "$what"; return 1; }
    sleep 0.01
  done
}
started_at_least() { local s=("$dir"/started/*); [ -e "${s[0]}" ] && [ "${#s[@]}" -ge "$1" ]; }
wait_started() { eventually "fewer than $1 targets started" started_at_least "$1"; }
is_stopped() { [[ $(ps -o stat= -p "$pid") == T* ]]; }
ended_at_least() { [ "$(pgrep -c -r Z -P "$pid")" -ge "$1" ]; }

# finish FAILING...: the script ended non-zero exactly when a target failed, named each failing
# one and kept its input, and printed the line of each passing one.
finish() {
  exec 9>&-
  kill -CONT "$pid" 2>/dev/null
  wait "$pid"
  status=$? pid=0
  local n total passed
  total=$(find "$dir/fuzz" -name 'fuzz_*' | wc -l)
  if [ $# -gt 0 ]; then
    [ "$status" -ne 0 ] || fail "exit status 0 with $# failing targets"
    grep -qxF "fuzz targets failed: $*" "$dir/err" || fail "closing list is not [$*]: $(tail -n 1 "$dir/err")"
  else
    [ "$status" -eq 0 ] || fail "exit status $status with no failing target: $(<"$dir/err")"
  fi
  for n in "$@"; do
    grep -qxF "fuzz target $n failed; its input is in $dir/crashes" "$dir/err" || fail "$n is not named failing"
    [ -s "$dir/crashes/$n-crash" ] || fail "$n's input is not kept"
  done
  passed=$(grep -c '^fuzz .*: Done 7 runs in 1 second(s)$' "$dir/out")
  [ "$passed" -eq $((total - $#)) ] || fail "$passed lines of passing targets, expected $((total - $#))"
  [ "$(find "$dir/logs" -name '*.log' | wc -l)" -eq "$total" ] || fail "not every target left its log"
  [ ! -e "$dir/too-many" ] || fail "more targets ran at once than there are cores ($cores)"
  [ -z "$(find "$TMPDIR" -mindepth 1)" ] || fail "corpus copies left behind"
}

# One target fails at once while the others run on.
new_case at-once
stand_in a 1 now
stand_in b 0 together
stand_in c 0 together
run
wait_started $((cores < 3 ? cores : 3))
finish a

# As many as there are cores end together; the first to start passes, so that
# a wait for whichever ends first hears of a pass.
new_case together
count=$cores
names=() failing=()
for ((i = 1; i <= count; i++)); do names+=("$(printf 't%02d' "$i")"); done
for ((i = 0; i < count; i++)); do
  if [ "$i" -eq 1 ] || [ "$i" -eq $((count / 2)) ] || [ "$i" -eq $((count - 1)) ]; then
    stand_in "${names[i]}" 1 together
    failing+=("${names[i]}")
  else
    stand_in "${names[i]}" 0 together
  fi
done
run
wait_started "$cores"
finish "${failing[@]}"

# All of them end while the script is held, before it waits for any; all but the first fail.
new_case before-the-wait
count=$((cores < 4 ? cores : 4))
failing=()
for ((i = 1; i <= count; i++)); do
  if [ "$i" -gt 1 ] || [ "$count" -eq 1 ]; then stand_in "u$i" 3 together; failing+=("u$i"); else stand_in "u$i" 0 together; fi
done
run
if wait_started "$count"; then
  kill -STOP "$pid"
  # Only once it is stopped: the signal takes effect when the script next runs.
  eventually "the script did not stop" is_stopped &&
    exec 9>&- &&
    eventually "the targets did not end" ended_at_least "$count"
fi
finish "${failing[@]}"

# All pass, more than twice as many as there are cores, one of them with the seeds of a real target.
new_case passing
for ((i = 1; i <= 2 * cores + 1; i++)); do stand_in "p$i" 0 now; done
stand_in key_value_fuzz 0 now
run
finish
seeds=$(find "$root/fuzz/corpus/key_value" -type f | wc -l)
[ "$(<"$dir/seeds-key_value_fuzz")" = "$seeds" ] || fail "fuzz_key_value_fuzz was not given the $seeds seeds of fuzz/corpus/key_value"
[ ! -e "$root/fuzz/corpus/key_value/new-input" ] || fail "the repository's seeds were written to"
[ -f "$dir/logs/key_value.log" ] || fail "the log is not named after the target"

# No target at all is a failure, not a pass.
new_case empty
run
wait "$pid" && fail "a folder without targets passed"
pid=0

echo "$failures failures"
[ "$failures" -eq 0 ]
