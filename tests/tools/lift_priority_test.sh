#!/usr/bin/env bash
# tools/lift_priority.sh, as the test command lifts its side jobs once the end-to-end runs have
# ended: a side job at nice 19 has started a program with threads in the idle class, in a session of
# its own (as a browser is), and starts another program after the lift, as its next step. Afterwards
# every thread of each, the later one's included, has this script's own policy and nice value.
# Lowering a nice value and leaving the idle class need the privilege for it: without, skipped.
#   lift_priority_test.sh SOURCE_ROOT THREADS_STANDIN
set -u
root=$(cd "${1:?source folder}" && pwd)
standin=${2:?stand-in program}
top=$(mktemp -d)
side="" first=""
trap '[ -z "$side" ] || kill -KILL -- -"$side" 2>/dev/null; [ -z "$first" ] || kill -KILL "$first" 2>/dev/null
      rm -rf "$top"' EXIT
source "$root/tests/tools/script_test_lib.sh"
case=lift

own=$(ps -o cls=,ni= -p $$ | awk '{ print $1, $2 }')
if ! chrt --idle 0 nice -n 19 bash -c "chrt --other -p 0 \$\$ && renice -n ${own#* } -p \$\$" >/dev/null 2>&1; then
  echo "skipped: this user may not lower a nice value or leave the idle class"
  exit 77
fi

cat >"$top/side.sh" <<'SIDE'
standin=$1 top=$2
renice -n 19 -p $$ >/dev/null
chrt --idle 0 setsid "$standin" 2 >"$top/first.out" &
echo $! >"$top/first.pid"
until [ -e "$top/go" ]; do sleep 0.05; done
"$standin" 2 >"$top/second.out" &
echo $! >"$top/second.pid"
wait
SIDE
# Each thread of a process: "CLASS NICE" a line.
threads() { ps -L -o cls=,ni= -p "$1" | awk '{ print $1, $2 }'; }

set -m
bash "$top/side.sh" "$standin" "$top" &
side=$!
disown
set +m
within 60 grep -qx ready "$top/first.out" 2>/dev/null || fail "the first program did not start"
first=$(cat "$top/first.pid")
# The stand-ins are as low as the side jobs: a lift that did nothing would leave them so.
[ "$(threads "$first" | grep -c '^IDL ')" -eq 3 ] || fail "the first program's threads: $(threads "$first")"
[ "$(threads "$side")" = "TS 19" ] || fail "the side job: $(threads "$side")"

bash "$root/tools/lift_priority.sh" "$side" || fail "the lift failed (exit status $?)"
touch "$top/go"
within 60 grep -qx ready "$top/second.out" 2>/dev/null || fail "the second program did not start"
second=$(cat "$top/second.pid")
for pid in "$side" "$first" "$second"; do
  [ -z "$(threads "$pid" | grep -vxF "$own")" ] ||
    fail "pid $pid has threads below this script's $own: $(threads "$pid" | awk '{ printf "%s; ", $0 }')"
done
[ "$(threads "$second" | wc -l)" -eq 3 ] || fail "the second program's threads: $(threads "$second")"

[ "$failures" -eq 0 ] && echo "ok: lift_priority.sh" || exit 1
