#!/usr/bin/env bash
# tools/with_display.sh leaves nothing behind however it ends: after its command's own end (whose
# status it passes on) and after a SIGKILL, which no trap catches (a test's timeout ends it so), its
# display, its command and its folder are gone.
#   with_display_test.sh SOURCE_ROOT
set -u
root=$(cd "${1:?source folder}" && pwd)
top=$(mktemp -d)
wd=""
# A run left going by a failure ends as a signal ends it.
trap '[ -z "$wd" ] || { kill -TERM "$wd"; wait "$wd"; } 2>/dev/null; rm -rf "$top"' EXIT
source "$root/tests/tools/script_test_lib.sh"
# Nothing of the run is left: its folder, its display, its command and the guard that watches it.
all_gone() {
  [ ! -e "$folder" ] && ! alive "$xvfb" && ! alive "$command" && ! pgrep -f "with_display_guard $folder" >/dev/null
}

# start CASE SCRIPT: with_display.sh runs a shell that writes where it runs into $top/CASE/up and
# goes on with SCRIPT; leaves the script's pid in wd, its folder, its display's pid and the command's.
start() {
  case=$1
  mkdir -p "$top/$case/tmp"
  TMPDIR="$top/$case/tmp" bash "$root/tools/with_display.sh" bash -c 'echo "$DISPLAY $$" >"$0"; '"$2" "$top/$case/up" &
  wd=$!
  within 60 test -s "$top/$case/up" || { fail "the command did not start under a display"; return 1; }
  read -r display command <"$top/$case/up"
  folder=$(echo "$top/$case/tmp"/tmp.*)
  xvfb=$(cat "$folder/xvfb.pid")
  alive "$xvfb" && alive "$command" || fail "no display ($xvfb) or no command ($command) running"
}

# The command ends by itself: its status is the script's.
if start ended 'sleep 0.5; exit 3'; then
  wait "$wd"
  status=$?
  wd=""
  [ "$status" -eq 3 ] || fail "the script ended with $status, its command with 3"
  within 30 all_gone || fail "left behind: folder $(ls -d "$folder" 2>/dev/null), display $xvfb, command $command"
fi

# SIGKILL to the script alone, its command still running.
if start killed 'exec sleep 600'; then
  kill -KILL "$wd"
  wait "$wd" 2>/dev/null
  wd=""
  within 60 all_gone || fail "left behind after SIGKILL: folder $(ls -d "$folder" 2>/dev/null)," \
    "display $xvfb $(alive "$xvfb" && echo running), command $command $(alive "$command" && echo running)"
fi

[ "$failures" -eq 0 ] && echo "ok: with_display.sh leaves nothing behind" || exit 1
