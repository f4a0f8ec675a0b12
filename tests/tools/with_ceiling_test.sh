#!/usr/bin/env bash
# tools/with_ceiling.sh: a command that ends by itself passes its status on; one that runs into the
# ceiling fails, and the failure names what was still running with the last lines it wrote (a stopped
# process in a process group of its own included), and leaves none of it running. The ceiling is
# brought forward with SIGALRM once the stand-in has reached its hang, so nothing hangs on timing.
#   with_ceiling_test.sh SOURCE_ROOT
set -u
root=$(cd "${1:?source folder}" && pwd)
top=$(mktemp -d)
wc=""
trap '[ -z "$wc" ] || kill -TERM "$wc" 2>/dev/null; rm -rf "$top"' EXIT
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
  within 30 eval '! alive "$side" && ! alive "$step"' || fail "left running: $(ps -o pid,stat,args -p "$side,$step")"
else
  fail "the stand-in did not start"
fi

case=timer
bash "$root/tools/with_ceiling.sh" 1 sleep 600 >/dev/null 2>"$top/timer.err"
status=$?
[ "$status" -eq 124 ] || fail "exit status $status after a ceiling of 1 s, not 124"

[ "$failures" -eq 0 ] && echo "ok: with_ceiling.sh" || exit 1
