#!/usr/bin/env bash
# The end-to-end harness's own rules (tests/e2e/e2e_lib.sh), each case a script of its own that
# sources it: a step taken before the last one's effect was seen fails the run, naming both; a wait
# does not count the time its client spent waiting on a run queue, and one that runs out names the
# state of each client's browser; the keyboard's focus counts once the client has taken it, and keys
# by their own releases. X input goes to a stand-in xdotool that writes the client's log lines. Each
# case is named by the rule it holds, and runs under a bound of its own: a rule broken so that a wait
# never ends fails its case at the bound, naming the rule, and the cases after it still run.
#   e2e_lib_test.sh SOURCE_ROOT
set -u
root=$(cd "${1:?source folder}" && pwd)
top=$(mktemp -d)
held=()
trap 'for p in "${held[@]}"; do kill -KILL -- "-$p" 2>/dev/null; done; rm -rf "$top"' EXIT
source "$root/tests/tools/script_test_lib.sh"

# run NAME SECONDS SCRIPT: the script, after the harness, under a patience of 1, in a process group of
# its own that is ended once it has run SECONDS (a quiet machine needs a fraction of them); its
# status in status (124 at the bound), its complaints in $top/NAME.err.
run() {
  local pid
  printf '. %q\n%s\n' "$root/tests/e2e/e2e_lib.sh" "$3" >"$top/$1.sh"
  BZ_E2E_PATIENCE=1 top=$top setsid bash "$top/$1.sh" >"$top/$1.out" 2>"$top/$1.err" &
  pid=$!
  if within "$2" ended "$pid"; then
    wait "$pid"
    status=$?
  else
    kill -KILL -- "-$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    status=124
    fail "$1 ran past its bound of $2 s"
  fi
}
ended() { ! alive "$1"; }
# A stand-in for X: the window 42 has the X server's focus; keys write the key-up line of the code
# in $top/up, and a focus the line in $top/focus, to the client's log, as the client would.
fake_x='
declare -A e2e_logs=([42]=$top/client.log)
xdotool() {
  case $1 in
    getwindowfocus) echo 42 ;;
    key) echo "@@@ KEYEVENT_KEYUP: key_code=$(cat "$top/up")" >>"$top/client.log" ;;
    windowfocus) cat "$top/focus" >>"$top/client.log" 2>/dev/null ;;
  esac
}'

case="no step before the last one's effect is seen"
run order 20 'e2e_step first true; e2e_look 1 "where it goes" true; e2e_step second true; echo taken'
[ "$status" -eq 1 ] && ! grep -q taken "$top/order.out" || fail "a step was taken while the last one's effect was unseen"
grep -q "FAIL: second, before any wait saw the effect of the step before it: first" "$top/order.err" ||
  fail "the failure does not name both steps: $(cat "$top/order.err")"
run order-seen 20 'e2e_step first true; e2e_wait 1 "its effect" true; e2e_step second true; echo taken'
[ "$status" -eq 0 ] || fail "a step after the last one's effect failed: $(cat "$top/order-seen.err")"

# The watched client shares one processor with five busy loops: it waits on the run queue about
# five sixths of the time, which a wait of 5 s does not count; the command succeeds after 8 s.
case="a wait does not count the time its client waited to run"
cpu=$(taskset -pc $$ | awk -F'[:,-]' '{ gsub(/ /, "", $2); print $2 }')
for _ in 1 2 3 4 5; do
  setsid taskset -c "$cpu" bash -c 'while :; do :; done' &
  held+=($!)
  disown $!
done
run queue 60 "
setsid taskset -c $cpu bash -c 'while :; do :; done' &
echo \$! >\$top/queue.pid
e2e_watch \$! 'the busy client'
start=\$SECONDS
e2e_within 5 eval '[ \$((SECONDS - start)) -ge 8 ]' || e2e_fail \"ran out, \$e2e_starved s not counted\"
echo \"\$e2e_starved s not counted\""
[ -s "$top/queue.pid" ] && held+=("$(cat "$top/queue.pid")")
[ "$status" -eq 0 ] || fail "the time spent waiting to run was counted: $(cat "$top/queue.err")"
for p in "${held[@]}"; do kill -KILL -- "-$p" 2>/dev/null; done
held=()
case="an idle wait still runs out"
run queue-idle 20 'start=$SECONDS; e2e_within 2 false; echo "$? after $((SECONDS - start)) s"'
grep -Eq '^1 after [2-9] s$' "$top/queue-idle.out" || fail "an idle wait of 2 s did not run out: $(cat "$top/queue-idle.out")"

# The client asleep, its browser's processes one stopped and one asleep: the wait that runs out
# names each by its state.
case="a wait that runs out names the state of each client's browser process"
run browser 20 '
setsid bash -c "sleep 600 & sleep 600 & wait" &
client=$!
echo "$client" >"$top/browser.pid"
e2e_watch "$client" "the client"
until [ "$(pgrep -c -P "$client")" = 2 ]; do sleep 0.1; done
kids=($(pgrep -P "$client"))
kill -STOP "${kids[0]}"
echo "${kids[*]}" >"$top/kids"
e2e_wait 1 "nothing" false'
[ -s "$top/browser.pid" ] && held+=("$(cat "$top/browser.pid")")
read -r stopped asleep <"$top/kids"
grep -q "the client (pid [0-9]*) asleep (its browser's processes: " "$top/browser.err" &&
  grep -Eq "[ :]$stopped stopped[;)]" "$top/browser.err" && grep -Eq "[ :]$asleep asleep[;)]" "$top/browser.err" ||
  fail "the failure does not name the stopped browser process $stopped and the sleeping $asleep: $(cat "$top/browser.err")"

# The X server gives the window the focus, but the client's last line says it lost it: it has not
# taken the focus, which it never does here; once it says so, the focus is its own.
case="the keyboard's focus counts once the client has taken it"
echo "Keyboard focus gained" >"$top/client.log"
echo "Keyboard focus lost" >>"$top/client.log"
run focus 30 "$fake_x"'
e2e_front 42; echo front'
[ "$status" -eq 1 ] && ! grep -q front "$top/focus.out" || fail "the X server's focus was taken for the client's"
echo "Keyboard focus gained" >>"$top/client.log"
run focus-taken 20 "$fake_x"'
e2e_front 42; echo "${e2e_last_step:-no step}"'
grep -q "no step" "$top/focus-taken.out" || fail "a focus the client had taken was given again: $(cat "$top/focus-taken.err")"

# Space pressed, and only a key let go from earlier typing comes; then Space's own.
case="a key counts by its own release"
echo 65 >"$top/up"
run keys 30 "$fake_x"'
e2e_key_taken 42 space; echo taken'
[ "$status" -eq 1 ] && ! grep -q taken "$top/keys.out" || fail "another key's release was taken for Space's"
echo 32 >"$top/up"
run keys-own 20 "$fake_x"'
e2e_key_taken 42 space; echo taken'
grep -q taken "$top/keys-own.out" || fail "Space's own release was not taken: $(cat "$top/keys-own.err")"

[ "$failures" -eq 0 ] && echo "ok: e2e_lib.sh" || exit 1
