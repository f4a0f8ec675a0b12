#!/usr/bin/env bash
# tools/run_bench_smoke.sh, as the test command runs it, on one GL benchmark program with one of its
# benchmarks: it passes where GL 3.3 starts, keeping its figures, and fails, saying why, where it
# cannot (Mesa finding no driver). Then stand-in programs: each is said as it starts, every failing
# one is named whenever it ends, one that hangs is named at its own ceiling, and said to be hung,
# while the others pass, and a folder without benchmark programs is a failure, not a pass.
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
grep -q "^BM_AimLinesAndHudPerFrame/0 " "$top/bench/smoke-output/${program##*/}.txt" || fail "the figures were not kept"

smoke without-gl LIBGL_DRIVERS_PATH=/nonexistent
status=$?
[ "$status" -ne 0 ] || fail "exit status 0 where GL cannot start"
grep -q "^benchmark failed: BM_AimLinesAndHudPerFrame/0: cannot run here: no GL 3.3 context$" "$top/without-gl.err" ||
  fail "the failure does not say that GL did not start: $(cat "$top/without-gl.err")"
grep -qxF "benchmark programs failed: ${program##*/}" "$top/without-gl.err" || fail "the failing program is not named"

# Stand-ins, more than there are cores: the first to start ends only after all the others have
# ended, which they can only when a slot is taken again as soon as any program ends; every third
# fails. No more run at once than there are cores.
cores=$(nproc)
stand=$top/stand-ins
mkdir -p "$stand/bench" "$stand/done" "$stand/running"
expected=()
for ((i = 1; i <= cores + 2; i++)); do
  name=$(printf 'bench_s%02d' "$i") code=0
  if [ $((i % 3)) -eq 0 ]; then code=1 expected+=("$name"); fi
  {
    echo '#!/bin/bash'
    echo "touch '$stand/running/$name'"
    echo "running=('$stand'/running/*)"
    echo "[ \${#running[@]} -le $cores ] || touch '$stand/too-many'"
    if [ "$i" -eq 1 ]; then
      echo 'limit=$((SECONDS + 300))'
      echo "until [ \"\$(find '$stand/done' -type f | wc -l)\" -eq $((cores + 1)) ]; do"
      echo "  [ \$SECONDS -lt \$limit ] || { rm '$stand/running/$name'; exit 3; }"
      echo '  sleep 0.01'
      echo 'done'
    fi
    echo "rm '$stand/running/$name'"
    echo "touch '$stand/done/$name'"
    echo "exit $code"
  } >"$stand/bench/$name"
  chmod +x "$stand/bench/$name"
done
bash "$root/tools/run_bench_smoke.sh" "$stand/bench" >"$stand/out" 2>"$stand/err"
status=$?
[ "$status" -ne 0 ] || fail "exit status 0 with ${#expected[@]} failing stand-ins"
line=$(grep '^benchmark programs failed: ' "$stand/err")
read -ra named <<<"${line#benchmark programs failed: }"
# In the order they ended.
for n in "${expected[@]}"; do [[ " ${named[*]} " == *" $n "* ]] || fail "$n is not named failing: $(cat "$stand/err")"; done
[ "${#named[@]}" -eq "${#expected[@]}" ] || fail "named failing: ${named[*]}; failing: ${expected[*]}"
[ ! -e "$stand/too-many" ] || fail "more ran at once than there are cores ($cores)"
# Said as it starts: the first, which ends last, before any other has ended.
for ((i = 1; i <= cores + 2; i++)); do
  name=$(printf 'bench_s%02d' "$i")
  grep -qx "started $name" "$stand/out" || fail "$name is not said to start: $(cat "$stand/out")"
done
first_started=$(grep -nx 'started bench_s01' "$stand/out" | cut -d: -f1)
first_ended=$(grep -n '^benchmark bench_s' "$stand/out" | head -n 1 | cut -d: -f1)
[ -n "$first_started" ] && [ -n "$first_ended" ] && [ "$first_started" -lt "$first_ended" ] ||
  fail "the first program was not said to start before another ended: $(cat "$stand/out")"

# A program that hangs, beside one that passes, ends at a ceiling of its own, named.
hang=$top/hang
mkdir -p "$hang/bench"
printf '#!/bin/bash\nsleep 600\n' >"$hang/bench/bench_hangs"
printf '#!/bin/bash\nexit 0\n' >"$hang/bench/bench_passes"
chmod +x "$hang/bench/"*
started=$SECONDS
BZ_BENCH_CEILING=3 bash "$root/tools/run_bench_smoke.sh" "$hang/bench" >"$hang/out" 2>"$hang/err"
status=$?
[ "$status" -ne 0 ] || fail "exit status 0 with a program that hangs"
[ $((SECONDS - started)) -lt 120 ] || fail "the run waited $((SECONDS - started)) s for a program that hangs"
grep -q '^benchmark bench_hangs ran into its ceiling of 3 s and was ended; it was hung: over its last ' "$hang/err" ||
  fail "the program that hangs is not named at its ceiling, hung: $(cat "$hang/err")"
grep -qxF 'benchmark programs failed: bench_hangs' "$hang/err" || fail "not only the program that hangs failed: $(cat "$hang/err")"
grep -q '^benchmark bench_passes: ' "$hang/out" || fail "the program beside it did not pass: $(cat "$hang/out")"

bash "$root/tools/run_bench_smoke.sh" "$top/empty" 2>/dev/null && fail "a folder without benchmark programs passed"

echo "$failures failures"
[ "$failures" -eq 0 ]
