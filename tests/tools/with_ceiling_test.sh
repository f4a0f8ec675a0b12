#!/usr/bin/env bash
# tools/with_ceiling.sh: a command that ends by itself passes its status on; one that runs into the
# ceiling fails, and the failure names what was still running with the last lines it wrote (a stopped
# process in a process group of its own included), says whether the command was hung or starved of
# a processor, and leaves none of it running. The ceiling is brought forward with SIGALRM once the
# stand-in has reached its hang, so nothing hangs on timing.
#   with_ceiling_test.sh SOURCE_ROOT
set -u
root=$(cd "${1:?source folder}" && pwd)
top=$(mktemp -d)
wc=""
hogs=()
trap '[ -z "$wc" ] || kill -TERM "$wc" 2>/dev/null; [ ${#hogs[@]} -eq 0 ] || kill -KILL "${hogs[@]}" 2>/dev/null
      rm -rf "$top"' EXIT
source "$root/tests/tools/script_test_lib.sh"

case=ends
bash "$root/tools/with_ceiling.sh" 600 bash -c 'echo fine; exit 3' >"$top/ends.out" 2>"$top/ends.err"
status=$?
[ "$status" -eq 3 ] || fail "exit status $status, the command's 3"
[ ! -s "$top/ends.err" ] || fail "said something of a command that ended by itself: $(cat "$top/ends.err")"

# A step that hangs: a side job in a process group of its own, writing to its log and then stopped,
# and the step itself asleep.
case=hung
cat >"$top/step.sh" <<'EOF'
top=$1
set -m
(
  exec >>"$top/side.log" 2>&1
  echo "the side job got this far"
  echo "$BASHPID" >"$top/side.pid"
  kill -STOP "$BASHPID"
) &
set +m
echo "$$" >"$top/step.pid"
until [ -s "$top/side.pid" ]; do sleep 0.05; done
exec sleep 3600
EOF
bash "$root/tools/with_ceiling.sh" 3600 bash "$top/step.sh" "$top" >"$top/hung.out" 2>"$top/hung.err" &
wc=$!
if within 60 test -s "$top/step.pid" -a -s "$top/side.pid"; then
  side=$(cat "$top/side.pid") step=$(cat "$top/step.pid")
  # The state's first letter: a niced run shows a stopped process as TN.
  within 60 eval '[[ $(ps -o stat= -p "$side") == T* ]] && [ "$(ps -o comm= -p "$step")" = sleep ]' ||
    fail "the stand-in did not reach its hang"
  kill -ALRM "$wc"
  wait "$wc"
  status=$?
  wc=""
  [ "$status" -eq 124 ] || fail "exit status $status at the ceiling, not 124"
  grep -q "ran into its ceiling of 3600 s" "$top/hung.err" || fail "the ceiling is not named: $(cat "$top/hung.err")"
  grep -Eq "^ *$step .* sleep 3600" "$top/hung.err" || fail "the hung step is not named: $(cat "$top/hung.err")"
  grep -Eq "^ *$side .* T.* bash " "$top/hung.err" || fail "the stopped side job is not named: $(cat "$top/hung.err")"
  grep -A3 "the last lines of $top/side.log" "$top/hung.err" | grep -q "the side job got this far" ||
    fail "the side job's last lines are not shown: $(cat "$top/hung.err")"
  grep -Eq "^ *PID +ELAPSED +STAT +RAN +WAITED +COMMAND" "$top/hung.err" ||
    fail "the processor time and the time waiting for one are not shown: $(cat "$top/hung.err")"
  grep -q "^with_ceiling: bash $top/step.sh $top was hung: over its last [0-9.]* s its processes waited" "$top/hung.err" ||
    fail "the asleep and stopped stand-in is not said to be hung: $(cat "$top/hung.err")"
  within 30 eval '! alive "$side" && ! alive "$step"' || fail "left running: $(ps -o pid,stat,args -p "$side,$step")"
else
  fail "the stand-in did not start"
fi

# The command in the idle scheduling class, pinned to one processor beside busy loops there (of the
# same session: the scheduler shares a processor among sessions first): it waits to run.
case=starved
cpu=$(taskset -pc $$ | awk -F'[:,-]' '{ gsub(/ /, "", $2); print $2 }')
for _ in 1 2; do
  taskset -c "$cpu" bash -c 'while :; do :; done' &
  hogs+=($!)
  disown $!
done
bash "$root/tools/with_ceiling.sh" --verdict "$top/verdict" 3600 \
  chrt --idle 0 taskset -c "$cpu" bash -c 'echo $$ >"$1"; while :; do :; done' starved "$top/starved.pid" \
  >"$top/starved.out" 2>"$top/starved.err" &
wc=$!
if within 60 test -s "$top/starved.pid"; then
  kill -ALRM "$wc"
  wait "$wc"
  status=$?
  wc=""
  [ "$status" -eq 124 ] || fail "exit status $status at the ceiling, not 124"
  grep -q "^with_ceiling: chrt .* was starved: over its last [0-9.]* s its processes waited [0-9.]* s for a processor" \
    "$top/starved.err" || fail "the command kept from a processor is not said to be starved: $(cat "$top/starved.err")"
  grep -q "^was starved: " "$top/verdict" || fail "the verdict is not in the file asked for: $(cat "$top/verdict")"
else
  fail "the stand-in did not start"
fi
kill -KILL "${hogs[@]}"
hogs=()

case=timer
bash "$root/tools/with_ceiling.sh" 1 sleep 600 >/dev/null 2>"$top/timer.err"
status=$?
[ "$status" -eq 124 ] || fail "exit status $status after a ceiling of 1 s, not 124"

[ "$failures" -eq 0 ] && echo "ok: with_ceiling.sh" || exit 1
