#!/usr/bin/env bash
# tools/run_bench_smoke.sh, as the test command runs it, on one GL benchmark program with one of its
# benchmarks: it passes where GL 3.3 starts, and fails, saying why, where it cannot (Mesa finding
# no driver). Also: a folder without benchmark programs is a failure, not a pass.
# Usage: tests/tools/run_bench_smoke_test.sh SOURCE_ROOT GL_BENCHMARK_PROGRAM
set -u
root=$1 program=$2
filter='--benchmark_filter=^BM_AimLinesAndHudPerFrame/0$'
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# The program's own virtual display with Mesa's software GL, whatever display this test has.
unset DISPLAY
mkdir -p "$top/bench" "$top/empty"
ln -s "$program" "$top/bench/${program##*/}"

smoke() {  # smoke NAME [VAR=VALUE...]: runs the script on the one program; its status
  local name=$1
  shift
  env "$@" bash "$root/tools/run_bench_smoke.sh" "$top/bench" "$filter" >"$top/$name.out" 2>"$top/$name.err"
}

smoke with-gl
status=$?
[ "$status" -eq 0 ] || fail "exit status $status where GL starts: $(cat "$top/with-gl.err")"
grep -q "^benchmark ${program##*/}: [0-9]* s$" "$top/with-gl.out" || fail "no line for the passing program: $(cat "$top/with-gl.out")"

smoke without-gl LIBGL_DRIVERS_PATH=/nonexistent
status=$?
[ "$status" -ne 0 ] || fail "exit status 0 where GL cannot start"
grep -q "^benchmark failed: BM_AimLinesAndHudPerFrame/0: cannot run here: no GL 3.3 context$" "$top/without-gl.err" ||
  fail "the failure does not say that GL did not start: $(cat "$top/without-gl.err")"
grep -qxF "benchmark programs failed: ${program##*/}" "$top/without-gl.err" || fail "the failing program is not named"

bash "$root/tools/run_bench_smoke.sh" "$top/empty" 2>/dev/null && fail "a folder without benchmark programs passed"

echo "$failures failures"
[ "$failures" -eq 0 ]
