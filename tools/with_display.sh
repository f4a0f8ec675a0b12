#!/usr/bin/env bash
# Runs a command under its own virtual X display with Mesa's software GL and no sound device, then
# stops the display. Xvfb picks a free display number itself, so parallel tests never collide. The
# screen is 1920x1080 unless --size says otherwise.
#   with_display.sh [--size WxH] COMMAND...
set -u
size=1920x1080
if [ "${1:-}" = --size ]; then
  size=$2
  shift 2
fi
dir=$(mktemp -d)
xpid=""
child=""
signalled=""
# Whatever ends this script (the command, a failure, a signal such as a test's timeout) stops the
# display and removes its folder.
stop_display() {
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
  rm -rf "$dir"
}
trap stop_display EXIT
# A signal goes on to the command, which is waited for before the display stops under it.
on_signal() {
  signalled=$1
  [ -n "$child" ] && kill -TERM "$child" 2>/dev/null
  [ -n "$child" ] || exit "$signalled"
}
trap 'on_signal 143' TERM
trap 'on_signal 130' INT
trap 'on_signal 129' HUP

# SIGKILL (a test's timeout ends it so) runs no trap: a guard outside this script's process tree
# waits for the lock this script holds until its end, whatever that end is, and then does what the
# trap would have done: the command, told to stop, is given a while to stop its own programs, then
# the display stops and the folder goes. Nothing but this script holds the lock: the display, the
# command and the guard itself start without it. On a normal end the folder has already gone.
exec {lock}>"$dir/lock"
flock -x "$lock"
guard='
  dir=$1
  exec {held}<"$dir/lock" 2>/dev/null && flock -x "$held"
  # Ends a process and waits for its end, up to SECONDS, then kills it: stop PID SECONDS
  stop() {
    local deadline=$((SECONDS + $2))
    kill -TERM "$1" 2>/dev/null || return 0
    while kill -0 "$1" 2>/dev/null; do
      [ "$SECONDS" -lt "$deadline" ] || { kill -KILL "$1" 2>/dev/null; return 0; }
      sleep 0.1
    done
  }
  [ -s "$dir/command.pid" ] && stop "$(cat "$dir/command.pid")" 20
  [ -s "$dir/xvfb.pid" ] && stop "$(cat "$dir/xvfb.pid")" 5
  rm -rf "$dir"
'
# Started from a subshell that ends at once: the guard's parent is then no longer this script, so a
# kill of this script's tree leaves it.
(setsid bash -c "$guard" with_display_guard "$dir" {lock}>&- </dev/null >/dev/null 2>&1 &)

Xvfb -displayfd 5 -screen 0 "${size}x24" -nolisten tcp -noreset 5>"$dir/display" 2>"$dir/xvfb.log" {lock}>&- &
xpid=$!
echo "$xpid" >"$dir/xvfb.pid"
# Until Xvfb names its display or ends: a loaded machine may take long to start it, so the ceiling
# is a watchdog only.
deadline=$((SECONDS + 300))
until [ -s "$dir/display" ] || ! kill -0 "$xpid" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; do
  sleep 0.05
done
if [ ! -s "$dir/display" ]; then
  echo "with_display: Xvfb did not start ($(kill -0 "$xpid" 2>/dev/null && echo "no display named within 300 s" || echo "it ended")):" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$dir/display")"
export LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
# SDL, the X libraries, D-Bus and Mesa keep allocations past exit in modules already unloaded, which
# the sanitizer build's leak checker cannot tell from ours; the windowless tests check our leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# In the background, so that a signal is handled at once (a foreground command would hold it back
# until it ended); the command keeps this script's input.
"$@" <&0 {lock}>&- &
child=$!
echo "$child" >"$dir/command.pid"
rc=0
wait "$child" || rc=$?
# A signal ends the wait early: the command, told too, is waited for until it has ended.
while kill -0 "$child" 2>/dev/null; do
  wait "$child" && rc=0 || rc=$?
done
[ -n "$signalled" ] && rc=$signalled
exit "$rc"
