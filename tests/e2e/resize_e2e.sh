#!/usr/bin/env bash
# The window resized as a player resizes it, under a virtual display (run through
# tools/with_display.sh): the local lobby and one real client with its browser. A free table's view
# is the same after the window's first resize and back. After each resize (1600x900, then the
# whole screen as a maximised window has it) the pages are laid out over the whole window, and a
# click on a page control at its new place sends its request: Play in the lobby seats the player,
# "Leave table" on the start panel and Leave in the bottom bar take them back to the lobby. Right
# after a shrink from the whole screen, the click on the cue ball that gives the window the focus
# back begins the aim; F9 plays its stroke, after which a click beside the window is not the
# client's and the next click in it goes where it is.
# Screenshots, the client's log and its browser's output go to BUILD_DIR/artefacts/resize.
#   resize_e2e.sh BUILD_DIR
set -u
build=$(cd "${1:?build folder}" && pwd)
here=$(dirname "$0")
. "$here/e2e_lib.sh"
e2e_need xdotool import convert setsid ps pgrep awk

out="$build/artefacts/resize"
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
groups=()
win=""
P="$work/pages"

cleanup() {
  local status=$? g
  kill -- $(pgrep -P "$watchdog") "$watchdog" 2>/dev/null
  [ "$status" -ne 0 ] && [ -n "$win" ] && e2e_shot "$win" "$out/failed.png" 2>/dev/null
  cp "$work/alice/Baizeron/Baizeron/bzlog.txt" "$out/alice-log.txt" 2>/dev/null
  cp "$work/alice/Baizeron/Baizeron/bzbrowser.txt" "$out/alice-browser.txt" 2>/dev/null
  for g in "${groups[@]}"; do e2e_kill_group "$g"; done
  rm -rf "$work"
}
trap cleanup EXIT
# The whole run stops by itself, whatever hangs: a hang is told by the wait it stops, well before this.
limit=${BZ_E2E_LIMIT:-2400}
trap 'e2e_watchdog_fail "$limit"' TERM
(sleep "$limit" && kill -TERM $$ 2>/dev/null) &
watchdog=$!

e2e_start_lobby "$out/lobby.log" 0
lobby=$e2e_started
groups+=("$lobby")

# click PAGE CONTROL [X0 Y0]: a click on a page's control, the page placed at X0,Y0 in the window.
click() {
  local page=$1 control=$2 x0=${3:-0} y0=${4:-0} xy
  e2e_look 10 "control $control on $page" e2e_control_shown "$P" "$page" "$control"
  xy=$e2e_xy
  ${clicker:-e2e_click} "$win" $((x0 + ${xy% *})) $((y0 + ${xy#* })) "the click on $control of $page"
}

# The page's view has the size "W H".
page_sized() { [ "$(e2e_page_size "$P" "$1")" = "$2" ]; }
# The page's view is W wide.
page_wide() { local size; size=$(e2e_page_size "$P" "$1"); [ "${size% *}" = "$2" ]; }

# resize W H NAME: the window takes the size, every page follows it; a screenshot.
resize() {
  local w=$1 h=$2 bar
  e2e_resize "$win" "$w" "$h"
  e2e_wait 10 "lobby page of $w x $h" page_sized lobby "$w $h"
  e2e_wait 10 "bottom bar $w wide" page_sized bottom-box-all-in-one "$w 280"
  e2e_until $((10 * ${BZ_E2E_PATIENCE:-4})) page_wide top-box "$w" ||
    { bar=$(e2e_page_size "$P" top-box); e2e_fail "the top bar is ${bar% *} wide in a window $w wide"; }
  sleep 0.5
  e2e_shot "$win" "$out/$3.png"
  echo "ok: resized to $w x $h, the pages follow"
}

# The client went from a table back to the lobby, or came to a table, N times (its log of state
# changes): the bottom bar keeps the name of the last table in the lobby, so only the client tells
# that a click took the player to the table.
back_in_lobby() { [ "$(grep -c 'changeState: 4->3$' "$work/alice/Baizeron/Baizeron/bzlog.txt")" -ge "$1" ]; }
at_table() { [ "$(grep -c 'changeState: [0-9]->4$' "$work/alice/Baizeron/Baizeron/bzlog.txt")" -ge "$1" ]; }

# The centre of the Nth control of the lobby whose text is Play, in e2e_xy: nth_play N. All four
# tables stay free, so the Nth Play is table N's.
nth_play() {
  e2e_dumped "$P" lobby || return
  e2e_xy=$(awk -v n="$1" '{ t = $0; sub(/^[^ ]+ [^ ]+ [^ ]+ ?/, "", t) } NR > 1 && t == "Play" && ++i == n { print $1, $2; exit }' \
    "$P/lobby.controls" 2>/dev/null)
  [ -n "$e2e_xy" ] && e2e_seen
}

# Play in the lobby takes the player to table N, the Nth visit: play_table N WHERE. Each visit is to
# another table, whose name in the bar only that visit brings.
play_table() {
  e2e_look 10 "Play of table $1" nth_play "$1"
  e2e_click "$win" $e2e_xy "the click on Play of table $1"
  e2e_wait 20 "table after Play$2" at_table "$1"
  e2e_wait 10 "table $1 in the bottom bar$2" e2e_page_has "$P" bottom-box-all-in-one "^TABLE $1( |\$)"
}

# Two points "X Y" lie within D pixels of each other: near A B D
near() { awk -v a="$1" -v b="$2" -v d="$3" 'BEGIN { split(a, p, " "); split(b, q, " "); exit !((p[1] - q[1]) ^ 2 + (p[2] - q[2]) ^ 2 <= d * d) }'; }
# How many lines of the client's log hold a text, and whether more than N do: more_logged TEXT N
logged_count() { grep -acF -- "$1" "$work/alice/Baizeron/Baizeron/bzlog.txt" 2>/dev/null; }
more_logged() { [ "$(logged_count "$1")" -gt "$2" ]; }

# The start panel lies in the middle of the scene, above the bottom bar.
start_panel_origin() {
  local size panel scene_h
  size=$(e2e_window_size "$win")
  panel=$(e2e_page_size "$P" start-match)
  scene_h=$((${size#* } - 280))
  echo $(((${size% *} - ${panel% *}) / 2)) $(((scene_h - ${panel#* }) / 2))
}

mkdir -p "$P" "$work/alice/Baizeron/Baizeron"
echo "1 255 0 300 4194304 0" >"$work/alice/Baizeron/Baizeron/bzlogconfig.txt"
BZ_LOBBY_HOST=127.0.0.1 BZ_LOBBY_PORT=$port XDG_DATA_HOME=$work/alice BZ_PAGE_TEXT_DIR=$P \
  e2e_start "$out/alice.out" "$build/app/baizeron"
client=$e2e_started
groups+=("$client")
e2e_watch "$client" "the client"
e2e_wait 30 "window" e2e_has_window "$e2e_started"
win=$(e2e_window_of "$e2e_started")
e2e_pages[$win]=$P
e2e_logs[$win]=$work/alice/Baizeron/Baizeron/bzlog.txt
e2e_wait 60 "login page" e2e_page_has "$P" main-login '^Log in$'
# A click on a field shows nothing but the client's own lines of it; what is typed next shows in it.
clicker=e2e_click_taken click main-login username
e2e_type "$win" alice
e2e_wait 10 "the name typed" e2e_field_holds "$P" main-login username alice
clicker=e2e_click_taken click main-login password
e2e_type "$win" snooker
e2e_wait 10 "the password typed" e2e_field_holds "$P" main-login password snooker
click main-login login
e2e_wait 30 "table list" e2e_page_has "$P" lobby '^Table 1$'
e2e_answer_first_questions "$P" "click lobby"

# A free table's view (the raised one along the table) is the one it was after the window's first
# resize and back: the cue ball in the D at its far end, above the start panel, is drawn where it
# was (at 1024 x 647 just left of the middle, near the top).
play_table 1 " at 1024 x 647"
e2e_wait 10 "start panel" e2e_control_shown "$P" start-match b_leave
cue_at() { cue=$(e2e_find_ball "$3" 95 white 8); [ -n "$cue" ] && near "$cue" "$1" "$2"; }
e2e_shot_until 20 "$win" "$out/free-table.png" cue_at "492 36" 8 ||
  e2e_fail "the free table's view has the cue ball at ${cue:-no place}, not near 492,36 (free-table.png)"
before=$cue
resize 1600 900 free-table-1600x900
resize 1024 647 free-table-again
e2e_shot_until 20 "$win" "$out/free-table-again.png" cue_at "$before" 3 ||
  e2e_fail "the free table's view changed over a resize and back: the cue ball at ${cue:-no place}, before at $before"
echo "ok: a free table's view is the same after a resize and back"
read -r x0 y0 <<<"$(start_panel_origin)"
click start-match b_leave "$x0" "$y0"
e2e_wait 20 "lobby after Leave table" back_in_lobby 1

resize 1600 900 lobby-1600x900
play_table 2 " at 1600 x 900"
echo "ok: Play at its place in a 1600 x 900 window seats the player"

# Without a window manager nothing maximises: the window takes the whole screen as it would.
screen=$(xdotool getdisplaygeometry)
resize ${screen% *} ${screen#* } table-maximised
e2e_look 10 "start panel" e2e_control_shown "$P" start-match b_leave
read -r x0 y0 <<<"$(start_panel_origin)"
click start-match b_leave "$x0" "$y0"
e2e_wait 20 "lobby after Leave table" back_in_lobby 2
echo "ok: Leave table on the start panel at its place in the maximised window"

# Back to 1024 x 647, the bottom bar's Leave at its place along the lower edge.
play_table 3 " in the maximised window"
resize 1024 647 table-1024x647
size=$(e2e_window_size "$win")
click bottom-box-all-in-one b_leave 0 $((${size#* } - 280))
e2e_wait 20 "lobby after Leave" back_in_lobby 3
echo "ok: Leave in the bottom bar at its place after the window shrank back"

# A practice's first stroke right after a shrink from the whole screen. A click beside the smaller
# window took its focus; the click on the cue ball gives it back, taken in one pass of the client's
# events with the focus (the client held still meanwhile, as a busy one would be): it begins the aim.
play_table 4 " for a practice"
read -r x0 y0 <<<"$(start_panel_origin)"
click start-match b_single "$x0" "$y0"
e2e_wait 10 "the line-up window" e2e_page_has "$P" match-stats 'Line-up practice'
closes=$(logged_count '"buttonInfo":"match-stats-close"')
size=$(e2e_window_size "$win")
panel=$(e2e_page_size "$P" match-stats)
click match-stats Close $(((${size% *} - ${panel% *}) / 2)) $(((${size#* } - ${panel#* }) / 2))
e2e_wait 10 "the line-up window closed" more_logged '"buttonInfo":"match-stats-close"' "$closes"
resize ${screen% *} ${screen#* } practice-maximised
resize 1024 647 practice-shrunk
# The table laid out for the small window: the blue in the middle of the scene (beside the HUD's
# column), the cue ball in the D to its right.
cue_shown() {
  local blue
  blue=$(e2e_find_ball "$1" 367 'rgb(20,40,200)' 25)
  cue=$(e2e_find_ball "$1" 367 white 8)
  [ -n "$blue" ] && [ -n "$cue" ] && near "$blue" "496 183" 12 && [ "${cue% *}" -gt 600 ]
}
e2e_shot_until 20 "$win" "$out/practice-cue-ball.png" cue_shown || e2e_fail "no cue ball in the D in practice-cue-ball.png"
read -r cx cy <<<"$cue"
root=$(xdotool search --maxdepth 0 "" | head -n 1)
lost=$(logged_count 'Keyboard focus lost')
e2e_step "the focus given to the screen beside the window" e2e_xdo windowfocus --sync "$root"
e2e_wait 10 "the focus away from the window in the client's log" more_logged 'Keyboard focus lost' "$lost"
begun=$(logged_count 'Aim begun: ball 0')
# The client held still from before the focus comes back until the click has reached it.
focus_back_with_click() {
  local status=0
  kill -STOP "$client" || return
  xdotool windowfocus --sync "$win" mousemove --window "$win" "$cx" "$cy" click 1 getmouselocation >/dev/null || status=$?
  kill -CONT "$client"
  return "$status"
}
e2e_step "the click on the cue ball that gives the window the focus back" focus_back_with_click
e2e_wait 20 "the aim begun by the click on the cue ball at $cx,$cy" more_logged 'Aim begun: ball 0' "$begun"
echo "ok: right after a shrink, the click on the cue ball that gives the window the focus begins the aim"

# F9 plays the stroke of that aim and lets the mouse go: a click beside the window is the screen's,
# and the next click in the window is the one the client takes, where it is.
strokes=$(logged_count 'applyStroke: applyStroke(')
e2e_key "$win" F9
e2e_wait 20 "the stroke played by F9" more_logged 'applyStroke: applyStroke(' "$strokes"
presses=$(logged_count 'routeToPage: Press')
e2e_unseen "the client takes nothing of it: the press the next click logs is the only one" \
  e2e_step "a click beside the window" e2e_xdo mousemove 1500 900 sleep 0.1 click 1 getmouselocation
e2e_click "$win" 300 560 "a click on the bottom bar"
e2e_wait 10 "the press of the click on the bottom bar" more_logged 'routeToPage: Press' "$presses"
taken=$(grep -a 'routeToPage: Press' "$work/alice/Baizeron/Baizeron/bzlog.txt" | tail -n +$((presses + 1)))
[ "$(wc -l <<<"$taken")" = 1 ] && grep -q ' at 300,560 -> page BottomBox' <<<"$taken" ||
  e2e_fail "after F9 and a click beside the window the client took: $taken"
echo "ok: after a stroke played by F9, a click beside the window is not the client's and the next one goes where it is"
