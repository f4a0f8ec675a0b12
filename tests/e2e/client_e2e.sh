#!/usr/bin/env bash
# The whole client as a player uses it, under a virtual display (run through tools/with_display.sh):
# the local lobby and two real clients with their browsers and the built archive; alice logs in by
# X mouse clicks and typed keys on the Login page, sees the tables and takes a seat, bob watches;
# the lobby stops under both, who are back at the login form, starts again on its ports, and both
# log in again from the form and go back to the table, where all that follows is played;
# alice starts a practice frame by the page's button and its status reaches both bottom bars; a
# Space after a clicked page button sends nothing; Shift+wheel zooms from the view in place; she
# plays a shot by the mouse (the spin ball clear of the cue ball in the D), the balls move in both
# scenes, the foul reaches both bottom bars and the aim is gone at rest;
# she concedes and the frame ends in both clients, the notice naming her; the next frame starts at
# 0-0 with a line-up chosen in its window, two strokes are played in it by the mouse and Abort ends
# it; both leave and the table list is whole; alice leaves another practice while her stroke rolls,
# and at the next table her first stroke is played and rests at the same place in both clients;
# alice finds the conceded frame among the replays and watches it; both sit at a table for a match
# and start it after the coin toss, on a rack of three reds; the breaker's foul reaches both, the
# other answers it with "They play again" and the breaker plays again; the other concedes and the
# match goes to the breaker in both clients; the next match starts at 0-0;
# SIGTERM ends bob's client in the frame, which goes to alice; alone, alice practises a line-up that
# a rerack keeps, pots the cue ball in-off and places it in the D by the mouse; in the lobby she buys
# a cue and plays with it, plays a tutorial topic to its result and goes on from a replay of hers
# by "Practise this"; back in the tutorial the bar lists the topics by name, and the chosen topic's
# exercise runs as the bar says so, with a lesson that teaches the client's controls; alice logs out
# and closes the window; each client ends with status 0 and no process of theirs or of the lobby is
# left.
# With "no-lobby", only a client started while no lobby answers, which then logs in once one does:
# it needs a display and a lobby of its own, so it runs beside the rest.
# Screenshots, the clients' logs and their browsers' output go to BUILD_DIR/artefacts/e2e
# (e2e-no-lobby).
#   client_e2e.sh BUILD_DIR [no-lobby]
set -u
build=$(cd "${1:?build folder}" && pwd)
mode=${2:-}
here=$(dirname "$0")
. "$here/e2e_lib.sh"
. "$here/e2e_lobby_steps.sh"
. "$here/e2e_people_steps.sh"
. "$here/e2e_tutorial_steps.sh"
e2e_need xdotool import convert compare setsid ps pgrep awk

out="$build/artefacts/e2e${mode:+-$mode}"
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
groups=()

cleanup() {
  local status=$? g name
  kill -- $(pgrep -P "$watchdog") "$watchdog" 2>/dev/null
  for name in "${!win[@]}"; do
    [ "$status" -ne 0 ] && e2e_shot "${win[$name]}" "$out/failed-$name.png" 2>/dev/null &&
      cp -r "$(pages "$name")" "$out/failed-$name-pages"
  done
  # Every client's log and its browser's output, also of a client that has ended.
  for name in "${!pid[@]}"; do
    cp "$work/$name/Baizeron/Baizeron/bzlog.txt" "$out/$name-log.txt" 2>/dev/null
    cp "$work/$name/Baizeron/Baizeron/bzbrowser.txt" "$out/$name-browser.txt" 2>/dev/null
  done
  for g in "${groups[@]}"; do e2e_kill_group "$g"; done
  rm -rf "$work"
}
declare -A win pid
trap cleanup EXIT
# The whole run stops by itself, whatever hangs: a hang is told by the wait it stops, well before this.
limit=${BZ_E2E_LIMIT:-2400}
trap 'e2e_watchdog_fail "$limit"' TERM
(sleep "$limit" && kill -TERM $$ 2>/dev/null) &
watchdog=$!

# The pages of a client, as it last wrote them.
pages() { echo "$work/$1/pages"; }

# click NAME PAGE CONTROL [X0 Y0]: a click on a page's control (id or text), the page placed at X0,Y0
# in the window. The clicks here are taken by clicker (e2e_click unless told, e2e_click_taken on a
# text field: the click shows nothing but the client's own lines of it).
click() {
  local name=$1 page=$2 control=$3 x0=${4:-0} y0=${5:-0} xy
  e2e_look 10 "control $control on $page of $name" e2e_control_shown "$(pages "$name")" "$page" "$control"
  xy=$e2e_xy
  ${clicker:-e2e_click} "${win[$name]}" $((x0 + ${xy% *})) $((y0 + ${xy#* })) "$name's click on $control of $page"
}

# The bottom bar lies along the window's lower edge.
click_bottom() {
  local name=$1 control=$2 size height
  size=$(e2e_window_size "${win[$name]}")
  height=$(e2e_page_size "$(pages "$name")" bottom-box-all-in-one)
  click "$name" bottom-box-all-in-one "$control" 0 $((${size#* } - ${height#* }))
}

# The centre of the last visible control with the id PREFIX or whose text begins with PREFIX, in
# e2e_xy: a question's button comes after the bar's button of the same name.
#   has_control_last DIR PAGE PREFIX
has_control_last() {
  e2e_dumped "$1" "$2" || return
  e2e_xy=$(awk -v k="$3" '{ t = $0; sub(/^[^ ]+ [^ ]+ [^ ]+ ?/, "", t) } NR > 1 && ($3 == k || index(t, k) == 1) { xy = $1 " " $2 }
                        END { if (xy != "") print xy }' "$1/$2.controls" 2>/dev/null)
  [ -n "$e2e_xy" ] && e2e_seen
}

# A click on the bottom bar's last control that begins with PREFIX; the bar shows its top HEIGHT
# rows (all of it by default; 229 during a replay): click_bottom_last NAME PREFIX [HEIGHT]
click_bottom_last() {
  local name=$1 prefix=$2 size height xy
  e2e_look 10 "control $prefix in the bar of $name" has_control_last "$(pages "$name")" bottom-box-all-in-one "$prefix"
  size=$(e2e_window_size "${win[$name]}")
  height=$(e2e_page_size "$(pages "$name")" bottom-box-all-in-one)
  height=${3:-${height#* }}
  xy=$e2e_xy
  e2e_click "${win[$name]}" "${xy% *}" $((${xy#* } + ${size#* } - height)) "$name's click on $prefix in the bar"
}

# A click on a control (whose text begins with PREFIX) of a panel in the middle of the window:
# click_panel NAME PAGE PREFIX
click_panel() {
  local name=$1 page=$2 prefix=$3 size panel xy
  e2e_look 10 "control $prefix on $page of $name" has_control_last "$(pages "$name")" "$page" "$prefix"
  size=$(e2e_window_size "${win[$name]}")
  panel=$(e2e_page_size "$(pages "$name")" "$page")
  xy=$e2e_xy
  ${clicker:-e2e_click} "${win[$name]}" $(((${size% *} - ${panel% *}) / 2 + ${xy% *})) $(((${size#* } - ${panel#* }) / 2 + ${xy#* })) \
    "$name's click on $prefix of $page"
}

# NAME types TEXT into the field FIELD (by id) of PAGE, which has the keyboard: the field holds it.
#   type_into NAME PAGE FIELD TEXT
type_into() {
  e2e_type "${win[$1]}" "$4"
  e2e_wait 10 "\"$4\" in field $3 of $2 at $1's" e2e_field_holds "$(pages "$1")" "$2" "$3" "$4"
}

# NAME writes a line in a chat: a click on its field (the lobby's, or the bar's: PAGE
# bottom-box-all-in-one), the line typed, Return; the page sends it. say NAME PAGE FIELD TEXT
say() {
  local name=$1 page=$2 field=$3 sent
  if [ "$page" = bottom-box-all-in-one ]; then
    clicker=e2e_click_taken click_bottom "$name" "$field"
  else
    clicker=e2e_click_taken click "$name" "$page" "$field"
  fi
  type_into "$name" "$page" "$field" "$4"
  sent=$(logged_count "$name" 'SendChatText"')
  e2e_key "${win[$name]}" Return
  e2e_wait 10 "\"$4\" sent by $name" more_logged "$name" 'SendChatText"' "$sent"
}

# NAME presses KEY: the client logs it. press NAME KEY
press() { e2e_key_taken "${win[$1]}" "$2"; }

# A question of the bottom bar opened by a click on one of its controls at NAME's: the page tells
# the client. ask NAME CONTROL QUESTION (the question's name in the page)
ask() {
  local opened
  opened=$(logged_count "$1" "\"event\":\"opened\",\"what\":\"$3\"")
  click_bottom "$1" "$2"
  e2e_wait 10 "the $3 question at $1's" more_logged "$1" "\"event\":\"opened\",\"what\":\"$3\"" "$opened"
}

# NAME closes the line-up window, which is open, by its Close: it has gone once the client has the
# request.
close_lineup() {
  local closes
  closes=$(logged_count "$1" '"buttonInfo":"match-stats-close"')
  click_panel "$1" match-stats Close
  e2e_wait 10 "the line-up window closed at $1's" more_logged "$1" '"buttonInfo":"match-stats-close"' "$closes"
}

# Every table free in the list of DIR (alice's by default), so the Nth Play is table N's.
four_free() {
  local dir=${1:-$A}
  e2e_dumped "$dir" lobby &&
    [ "$(awk 'NR > 1 && ($3 == "Play" || $4 == "Play") { n++ } END { print n + 0 }' "$dir/lobby.controls" 2>/dev/null)" -ge 4 ] &&
    e2e_seen
}

# Two points "X Y" lie within D pixels of each other: near A B D
near() { awk -v a="$1" -v b="$2" -v d="$3" 'BEGIN { split(a, p, " "); split(b, q, " "); exit !((p[1] - q[1]) ^ 2 + (p[2] - q[2]) ^ 2 <= d * d) }'; }

# The last game status a client applied, as its log holds it, has a text: last_status NAME TEXT
last_status() {
  grep -a 'inbzUpdateGameStatus' "$work/$1/Baizeron/Baizeron/bzlog.txt" 2>/dev/null | tail -n 1 | grep -q -- "$2"
}
# How many game statuses a client has applied: those before a step, from which its waits count.
# What a step brought is a status after those with the play that only the step gives, not merely one
# more: a client that answered a heartbeat late (a frame of over 1.5 s) is sent its table's status
# again, the last one's play with the clocks of now.
statuses() { grep -ac 'inbzUpdateGameStatus' "$work/$1/Baizeron/Baizeron/bzlog.txt" 2>/dev/null; }
# A game status the client applied after its first N has a text (grep -E): status_since NAME N TEXT.
# With AFTER, only one applied after a line holding AFTER that came after those N (the status that a
# table event brings with it): status_since NAME N TEXT AFTER
status_since() {
  awk -v n="$2" -v after="${4:-}" '
    index($0, "inbzUpdateGameStatus") { if (++seen > n && (after == "" || met)) print; next }
    after != "" && seen >= n && index($0, after) { met = 1 }' "$work/$1/Baizeron/Baizeron/bzlog.txt" 2>/dev/null |
    grep -q -- "$3"
}
# A rerack's table event: the new rack's status comes with it, in the play of a fresh frame.
reracked='TableEvent: type=29 '
# A game status the client applied after its first N differs from the Nth in its play (all but the
# clocks and whether it came at a stroke's end): what a stroke brings, whatever it did. new_play NAME N
new_play() {
  awk -v n="$2" '
    !index($0, "inbzUpdateGameStatus") { next }
    { play = substr($0, index($0, "inbzUpdateGameStatus"))
      gsub(/(atEndOfShot|matchDuration|frameDuration|breakDuration|maxShotTimeNow): -?[0-9]+,/, "", play) }
    ++seen == n { last = play }
    seen > n && play != last { found = 1; exit }
    END { exit !found }' "$work/$1/Baizeron/Baizeron/bzlog.txt" 2>/dev/null
}
# The client's log holds a text: logged NAME TEXT
logged() { grep -aqF -- "$2" "$work/$1/Baizeron/Baizeron/bzlog.txt" 2>/dev/null; }
# How many lines of the client's log hold a text, and whether more than N do: logged_count NAME TEXT,
# more_logged NAME TEXT N
logged_count() { grep -acF -- "$2" "$work/$1/Baizeron/Baizeron/bzlog.txt" 2>/dev/null; }
more_logged() { [ "$(logged_count "$1" "$2")" -gt "$3" ]; }
# The client's last change of state went to STATE (4 the table, 6 a frame in play): in_state NAME STATE
in_state() { grep -a 'changeState' "$work/$1/Baizeron/Baizeron/bzlog.txt" 2>/dev/null | tail -n 1 | grep -q -- "->$2\$"; }

# No notice over the table: the top bar shows the ball on (and the break) alone.
notice_gone() {
  e2e_page_shown "$1" top-box && ! grep -qvE '^(BALL ON|Red|Yellow|Green|Brown|Blue|Pink|Black|Any colour|[0-9 ×:.]*)$' "$1/top-box.txt" &&
    e2e_seen
}

# A notice's pill lies over the top of the table in a screenshot (the window may show it a little
# after the page has let it go): notice_shown FILE
notice_shown() {
  convert "$1" -crop x40+0+0 +repage -fuzz 10% -fill black +opaque 'rgb(45,153,89)' -fill white -opaque 'rgb(45,153,89)' \
    -define connected-components:verbose=true -define connected-components:area-threshold=50 \
    -connected-components 8 null: 2>/dev/null |
    awk '$NF == "srgb(255,255,255)" { split($2, b, /[x+]/); if (b[1] >= 30 && b[2] >= 10) found = 1 } END { exit !found }'
}

# How many strokes the client has begun to play (its own, or another player's it was sent).
strokes() { logged_count "$1" 'applyStroke: applyStroke('; }
more_strokes() { [ "$(strokes "$1")" -gt "$2" ]; }

# The spin ball beside the table, shown once an aim is fixed, in a screenshot: its centre and size in
# sx sy sw sh. spin_shown FILE
spin_shown() {
  local spin
  spin=$(e2e_find_patch "$1" "$scene_h" white 50)
  read -r sx sy sw sh <<<"$spin"
  [ -n "$spin" ] && [ "$sw" -gt 100 ] && [ "$sh" -gt 100 ]
}

# NAME aims from the cue ball found in the screenshot BEFORE towards the point TX,TY: a click on the
# cue ball, the pointer pulled straight away from the point (see below), a click that fixes the aim,
# at a hand's pace. Each waits for the client to have taken the one before (its log says so: the aim
# begun, each move of it shared with the table and echoed by the lobby, the aim fixed): while aiming
# the client reads the pointer's moves relative to where it is, and moves taken in one go with the
# click that turns that on or off would be lost or land where the pointer was. Leaves the cue ball's
# centre in cx cy and the spin ball's centre and size in sx sy sw sh: aim_towards BEFORE TAG NAME TX TY
aim_towards() {
  local before=$1 tag=$2 name=$3 tx=$4 ty=$5 cue begun fixed moved move
  cue=$(e2e_find_ball "$before" "$scene_h" white 8)
  [ -n "$cue" ] || e2e_fail "no cue ball in $before"
  read -r cx cy <<<"$cue"
  begun=$(logged_count "$name" 'Aim begun: ball 0')
  fixed=$(logged_count "$name" 'Aim fixed: ball 0')
  e2e_debounce
  e2e_click "${win[$name]}" "$cx" "$cy" "$name's click on the cue ball at $cx,$cy"
  e2e_wait 20 "the aim begun by the click on the cue ball at $cx,$cy at $name's" more_logged "$name" 'Aim begun: ball 0' "$begun"
  for move in 1 2; do
    moved=$(logged_count "$name" 'TableEvent: type=4 ')
    e2e_input "${win[$name]}" "move $move of $name's aim" mousemove_relative -- $((cx - tx)) $((cy - ty))
    e2e_wait 20 "move $move of the aim at $name's" more_logged "$name" 'TableEvent: type=4 ' "$moved"
  done
  e2e_debounce
  e2e_input "${win[$name]}" "$name's click that fixes the aim" click 1
  e2e_wait 20 "the aim fixed at $name's" more_logged "$name" 'Aim fixed: ball 0' "$fixed"
  e2e_shot_until 20 "${win[$name]}" "$out/aim$tag.png" spin_shown || e2e_fail "no spin ball in aim$tag.png"
}

# A click on the spin ball, left by aim_towards, plays the aimed shot: spin_click NAME
spin_click() {
  e2e_debounce
  e2e_click "${win[$1]}" "$sx" "$sy" "$1's click on the spin ball at $sx,$sy"
}

# The same aim, played by a click on the spin ball: shoot_towards BEFORE TAG NAME TX TY
shoot_towards() {
  aim_towards "$@"
  echo "ok: $3 aimed by the mouse from the cue ball at $cx,$cy towards $4,$5"
  spin_click "$3"
}

# A shot by the mouse at the blue from the cue ball, both found in the screenshot BEFORE (see below).
shoot_at_blue() {  # BEFORE TAG [NAME]: NAME (alice by default) plays it
  local before=$1 tag=$2 name=${3:-alice} blue
  blue=$(e2e_find_ball "$before" "$scene_h" 'rgb(20,40,200)' 25)
  [ -n "$blue" ] || e2e_fail "no blue in $before"
  read -r bx by <<<"$blue"
  aim_towards "$before" "$tag" "$name" "$bx" "$by"
  # The cue ball stands in the D, where a press aims again and where the pointer comes back after
  # the drag: the spin ball (10 pixels around it still hit it) keeps clear of it.
  awk -v sx="$sx" -v sy="$sy" -v r=$((sw / 2 + 10)) -v cx="$cx" -v cy="$cy" \
    'BEGIN { exit !((cx - sx) ^ 2 + (cy - sy) ^ 2 > (r + 10) ^ 2) }' ||
    e2e_fail "the spin ball at $sx,$sy (${sw}x$sh) lies over the cue ball at $cx,$cy"
  echo "ok: $name aimed by the mouse from the cue ball at $cx,$cy to the blue at $bx,$by"
  spin_click "$name"
}

# NAME logs in on the Login page by the mouse and the keyboard, sees the tables and answers the
# questions of the first login.
fill_in_login() {
  local name=$1 P
  P=$(pages "$name")
  clicker=e2e_click_taken click "$name" main-login username
  type_into "$name" main-login username "$name"
  clicker=e2e_click_taken click "$name" main-login password
  type_into "$name" main-login password snooker
  click "$name" main-login login
  e2e_wait 30 "table list of $name" e2e_page_has "$P" lobby '^Table 1$'
  e2e_answer_first_questions "$P" "click $name lobby"
}

# NAME logs in again from the form as it stands, as a player would: "Log in" is pressed once the list
# shows the lounge. Each press is seen in the client's log, then its answer: the lobby (or the form
# back after a connect that failed), or a refusal that shows the login was not sent: the page's
# "try again" (its list had emptied) or the client's line that the lounge does not answer (its poll
# had not found it back yet). Only then is it pressed again: a press is never taken twice.
login_ready() {
  e2e_page_has "$1" main-login '^Players Lounge$' && e2e_page_has "$1" main-login '^Log in$' &&
    e2e_page_lacks "$1" main-login 'try again'
}
login_answered() {  # NAME SENT REFUSED ENDS: the counts of the client's lines from before the press
  if more_logged "$1" "loginEnterLobby: Players Lounge $1 " "$2"; then
    more_logged "$1" 'is not among the lobbies that answer' "$3" || more_logged "$1" 'changeState: 2->' "$4"
  else
    e2e_page_has "$(pages "$1")" main-login 'try again'
  fi
}
log_in_again() {
  local name=$1 P sent refused ends presses=0
  P=$(pages "$name")
  until in_state "$name" 3; do
    presses=$((presses + 1))
    [ "$presses" -le 5 ] || e2e_fail "$name's login was not sent in 5 presses of Log in"
    e2e_wait 30 "the lobby in the list of $name again" login_ready "$P"
    sent=$(logged_count "$name" "loginEnterLobby: Players Lounge $name ")
    refused=$(logged_count "$name" 'is not among the lobbies that answer')
    ends=$(logged_count "$name" 'changeState: 2->')
    clicker=e2e_click_taken click "$name" main-login login
    e2e_wait 30 "the answer to press $presses of Log in at $name's" login_answered "$name" "$sent" "$refused" "$ends"
  done
}

# A client with its own preferences, log and page texts under $work/NAME, logged in by the mouse
# and the keyboard on the Login page.
# Starts NAME's client against the lobby at $port, in a home of its own, and waits for its window.
start_client() {
  local name=$1 home="$work/$1" P
  P=$(pages "$name")
  mkdir -p "$P" "$home/Baizeron/Baizeron"
  # Everything logged, in whole lines (a game status is over a thousand characters), for as long
  # as the run lasts: a loaded machine can keep a client past any fixed duration.
  echo "1 255 0 4000 33554432 0" >"$home/Baizeron/Baizeron/bzlogconfig.txt"
  BZ_LOBBY_HOST=127.0.0.1 BZ_LOBBY_PORT=$port XDG_DATA_HOME=$home BZ_PAGE_TEXT_DIR=$P \
    e2e_start "$out/$name.out" "$build/app/baizeron"
  pid[$name]=$e2e_started
  groups+=("${pid[$name]}")
  e2e_watch "${pid[$name]}" "$name's client"
  e2e_wait 30 "window of $name" e2e_has_window "${pid[$name]}"
  win[$name]=$(e2e_window_of "${pid[$name]}")
  e2e_pages[${win[$name]}]=$P
  e2e_logs[${win[$name]}]=$home/Baizeron/Baizeron/bzlog.txt
  # Side by side on the wide screen (with_display.sh --size), bob's to the right: no window hides
  # another, so a screenshot never shows what a redraw had yet to replace.
  local x=0
  [ "$name" = bob ] && x=1040
  xdotool windowmove --sync "${win[$name]}" "$x" 0
}

log_in() {
  local name=$1 P
  P=$(pages "$name")
  start_client "$name"
  # The button says "Log in" once the pages have started.
  e2e_wait 60 "login page of $name" e2e_page_has "$P" main-login '^Log in$'
  sleep 0.5
  [ "$name" = alice ] && e2e_shot "${win[$name]}" "$out/login.png"
  fill_in_login "$name"
}

# Back to the Login page, then the window's close button: the client ends with status 0 and
# leaves no process behind.
log_out_and_close() {
  local name=$1 P status left
  P=$(pages "$name")
  # Called in the lobby, which has the input once the client is there (its log says so).
  in_state "$name" 3 || e2e_fail "$name is not in the lobby to log out"
  click "$name" lobby m_logout
  e2e_wait 20 "the login form of $name after logging out" in_state "$name" 1
  e2e_wait 20 "login page of $name after logging out" e2e_page_has "$P" main-login '^Log in$'
  click "$name" main-login tb_close
  e2e_wait_exit "${pid[$name]}" 20
  status=$?
  e2e_unwatch "${pid[$name]}"
  unset "e2e_logs[${win[$name]}]"
  [ "$status" -eq 0 ] || e2e_fail "$name ended with status $status"
  e2e_group_gone "${pid[$name]}" 10 || e2e_fail "left behind by $name: $(e2e_group_alive "${pid[$name]}" | tr '\n' ' ')"
  echo "ok: $name logged out and closed the client: status 0, no process left"
}

# A client started while no lobby answers: its login form names the addresses it tried and how to
# start the local lobby; once that lobby runs on them, the list comes back and a login goes through.
no_lobby_then_login() {
  local name=carol P late
  P=$(pages "$name")
  e2e_lobby_port 2
  start_client "$name"
  e2e_wait 60 "the no-lobby notice of $name" e2e_page_has "$P" main-login '^No lobby answers$'
  e2e_page_has "$P" main-login "127\.0\.0\.1:$port" || e2e_fail "the notice does not name 127.0.0.1:$port: $(tr '\n' ' ' <"$P/main-login.txt")"
  e2e_page_has "$P" main-login 'baizeron-lobby' || e2e_fail "the notice does not say how to start the local lobby"
  sleep 0.5
  e2e_shot "${win[$name]}" "$out/login-no-lobby.png"
  echo "ok: with no lobby the login form names 127.0.0.1:$port and the lobby's command"
  e2e_start "$out/lobby-late.log" "$build/tools/testserver/baizeron-lobby" --port "$port"
  late=$e2e_started
  groups+=("$late")
  e2e_lobby_listening "$out/lobby-late.log" "$late"
  e2e_wait 30 "the lobby list of $name" e2e_page_has "$P" main-login '^Players Lounge$'
  e2e_page_lacks "$P" main-login '^No lobby answers$' || e2e_fail "the notice stays beside the list"
  e2e_shot "${win[$name]}" "$out/login-lobby-back.png"
  e2e_wait 60 "login page of $name" e2e_page_has "$P" main-login '^Log in$'
  fill_in_login "$name"
  echo "ok: the list came back once the lobby answered, and $name logged in"
  log_out_and_close "$name"
  e2e_step "SIGTERM to the late lobby" kill -TERM "$late"
  e2e_wait_exit "$late" 10 || e2e_fail "the late lobby did not end by itself"
}

if [ "$mode" = no-lobby ]; then
  no_lobby_then_login
  exit 0
fi

e2e_start_lobby "$out/lobby.log" 1 --reds 3
lobby=$e2e_started
groups+=("$lobby")

log_in alice
A=$(pages alice)
e2e_wait 10 "own name in the user list" e2e_page_has "$A" lobby '^alice$'
sleep 0.5
e2e_shot "${win[alice]}" "$out/lobby.png"
echo "ok: alice logged in, the lobby lists the tables"

# Table 1: alice takes a seat; the bottom bar names the table. (In the lobby the bar keeps the name
# of the last table: the client's log tells that a click took the player to a table.)
click alice lobby Play
e2e_wait 20 "table of alice" in_state alice 4
e2e_wait 10 "table 1 in alice's bar" e2e_page_has "$A" bottom-box-all-in-one '^TABLE 1'
echo "ok: alice sits at table 1"

# bob watches table 1.
log_in bob
B=$(pages bob)
click bob lobby Watch
e2e_wait 20 "table of bob" in_state bob 4
e2e_wait 10 "table 1 in bob's bar" e2e_page_has "$B" bottom-box-all-in-one '^TABLE 1'
e2e_wait 10 "alice at bob's table" e2e_page_has "$B" bottom-box-all-in-one '^alice$'
echo "ok: bob watches table 1"

# The lobby stops under both at table 1: each client is back at the login form, its button usable.
# The lobby starts again on the same ports; both log in again from the form as it stands (name and
# password kept) and go back to table 1, where the frame below is played.
e2e_step "SIGTERM to the lobby" kill -TERM "$lobby"
e2e_wait_exit "$lobby" 10 || e2e_fail "the lobby did not end by itself"
for name in alice bob; do
  e2e_wait 10 "the login form of $name after the lobby stopped" in_state "$name" 1
  e2e_wait 10 "a usable login button at $name's" e2e_page_has "$(pages "$name")" main-login '^Log in$'
done
sleep 0.5
for name in alice bob; do e2e_shot "${win[$name]}" "$out/lobby-lost-$name.png"; done
echo "ok: the lobby stopped: both clients are back at the login form, ready"
e2e_start "$out/lobby-again.log" "$build/tools/testserver/baizeron-lobby" --port "$port" --reds 3
lobby=$e2e_started
groups+=("$lobby")
e2e_lobby_listening "$out/lobby-again.log" "$lobby"
for name in alice bob; do
  P=$(pages "$name")
  log_in_again "$name"
  # Each login suggests the tutorial; the aiming question was the run's first login's alone.
  e2e_wait 10 "the tutorial's suggestion to $name" e2e_page_has "$P" lobby 'New to Baizeron'
  click "$name" lobby 'Not now'
  e2e_wait 10 "the end of the tutorial's suggestion to $name" e2e_page_lacks "$P" lobby 'New to Baizeron'
done
# The end of the last session emptied the bar (no table, free seats): what it shows of table 1 comes
# with this visit.
click alice lobby Play
e2e_wait 20 "table of alice again" in_state alice 4
e2e_wait 10 "table 1 in alice's bar again" e2e_page_has "$A" bottom-box-all-in-one '^TABLE 1'
click bob lobby Watch
e2e_wait 20 "table of bob again" in_state bob 4
e2e_wait 10 "table 1 in bob's bar again" e2e_page_has "$B" bottom-box-all-in-one '^TABLE 1'
e2e_wait 10 "alice at bob's table again" e2e_page_has "$B" bottom-box-all-in-one '^alice$'
echo "ok: the lobby started again on its ports, both logged in again and are back at table 1"

# A practice frame, started by the StartMatch page's button: the lobby's game status reaches the
# bottom bars of both (alice in both seats, the shot clock of the table).
e2e_wait 10 "start of practice offered" e2e_page_has "$A" start-match 'Practise alone'
# The page lies in the middle of the scene, above the bottom bar.
size=$(e2e_window_size "${win[alice]}")
bar=$(e2e_page_size "$A" bottom-box-all-in-one)
scene_h=$((${size#* } - ${bar#* }))
panel=$(e2e_page_size "$A" start-match)
click alice start-match b_single $(((${size% *} - ${panel% *}) / 2)) $(((scene_h - ${panel#* }) / 2))
# alice in both seats.
practising() { e2e_dumped "$1" bottom-box-all-in-one && [ "$(grep -c '^alice$' "$1/bottom-box-all-in-one.txt")" -ge 2 ] && e2e_seen; }
for name in alice bob; do
  e2e_wait 20 "practice status at $name" practising "$(pages "$name")"
done
e2e_wait 10 "line-up choice" e2e_page_has "$A" match-stats 'Line-up practice'
close_lineup alice
# A page button clicked with the mouse keeps no keyboard focus: the game hands Space on to the page,
# which must not press the button again. The bar's views by their requests: Table's, From above's.
views() { logged_count alice "\"viewMode\":\"$1\""; }
more_views() { [ "$(views "$1")" -gt "$2" ]; }
n=$(views 22)
click_bottom alice Table
e2e_wait 10 "the view request of the Table button" more_views 22 "$n"
n=$(views 22)
press alice space
press alice space
# The page takes its input in order: once the press of From above that follows has reached the
# client, so would have any press of Table by the Space keys. Table again gives the view back.
above=$(views 2t)
click_bottom alice 'From above'
e2e_wait 10 "the view request of From above after the Space keys" more_views 2t "$above"
[ "$(views 22)" -eq "$n" ] || e2e_fail "Space pressed the Table button again ($(views 22) view requests, $n before)"
click_bottom alice Table
e2e_wait 10 "the view request of the Table button again" more_views 22 "$n"
echo "ok: Space after a click on a page button sends nothing"
# The balls of the rack in the overhead view, found in the screenshot: the cue ball is the one
# white ball (the top bar's white "Red", the ball on since the start of play, is no ball), its
# target the blue in the middle of the table (hidden while the line-up window lay over it). bob's
# view shows them at the same places.
rack_shown() {
  cue=$(e2e_find_ball "$1" "$scene_h" white 8)
  blue=$(e2e_find "$1" "$scene_h" 'rgb(20,40,200)' 25)
  [ -n "$cue" ] && [ -n "$blue" ]
}
e2e_shot_until 20 "${win[alice]}" "$out/table.png" rack_shown || e2e_fail "no cue ball ($cue) or blue ($blue) in table.png"
read -r cx cy <<<"$cue"
read -r bx by <<<"$blue"
rack_as_alice() { rack_shown "$1" && near "$cue" "$cx $cy" 2 && near "$blue" "$bx $by" 2; }
e2e_shot_until 20 "${win[bob]}" "$out/table-bob.png" rack_as_alice ||
  e2e_fail "bob's view does not show the cue ball ($cue) and the blue ($blue) at alice's places ($cx $cy, $bx $by)"
cue="$cx $cy"
echo "ok: a practice frame started by the page's button, its status is in the bottom bar of both"

# A zoom starts from the view in place: seen from straight above, the table grows about the centre
# of the view (the blue stays, the cue ball moves out along its line from the blue); then back.
# The zoom shows once the window does: screenshots are taken until it does, or fail.
# NOTCHES BUTTON WHAT [X Y]: Shift+wheel as a player turns it, Shift held, at a hand's pace, the
# pointer moved to X,Y first (its move shows in the zoom alone: the wheel turns where it is).
wheel() {
  local i turn=(keydown shift sleep 0.2)
  [ -n "${4:-}" ] && turn=(mousemove --window "${win[alice]}" "$4" "$5" sleep 0.2 "${turn[@]}")
  for ((i = 0; i < $1; i++)); do turn+=(click "$2" sleep 0.1); done
  turn+=(sleep 0.2 keyup shift)
  e2e_input "${win[alice]}" "$3" "${turn[@]}"
}
# The screenshot shows the table grown about the blue: d0, d1 are the cue ball's distance from the
# blue before and after; the cross product of the two offsets is small when they point the same way.
zoomed_in() {
  zcue=$(e2e_find_ball "$1" "$scene_h" white 8)
  zblue=$(e2e_find "$1" "$scene_h" 'rgb(20,40,200)' 25)
  [ -n "$zcue" ] && [ -n "$zblue" ] &&
    awk -v b="$bx $by" -v c="$cx $cy" -v zb="$zblue" -v zc="$zcue" 'BEGIN {
      split(b, b0, " "); split(c, c0, " "); split(zb, b1, " "); split(zc, c1, " ")
      d0 = sqrt((c0[1] - b0[1]) ^ 2 + (c0[2] - b0[2]) ^ 2); d1 = sqrt((c1[1] - b1[1]) ^ 2 + (c1[2] - b1[2]) ^ 2)
      cross = ((c0[1] - b0[1]) * (c1[2] - b1[2]) - (c0[2] - b0[2]) * (c1[1] - b1[1])) / (d0 * d1)
      exit !((b1[1] - b0[1]) ^ 2 + (b1[2] - b0[2]) ^ 2 <= 16 && d1 >= d0 + 4 && cross < 0.05 && cross > -0.05) }'
}
zoomed_back() { [ "$(e2e_find_ball "$1" "$scene_h" white 8)" = "$cue" ]; }
wheel 3 4 "Shift+wheel up" "$bx" $((by + 60))
e2e_shot_until 20 "${win[alice]}" "$out/zoom.png" zoomed_in ||
  e2e_fail "the zoom did not start from the view in place: blue $bx,$by -> $zblue, cue ball $cx,$cy -> $zcue"
wheel 3 5 "Shift+wheel down"
e2e_shot_until 20 "${win[alice]}" "$out/zoom-back.png" zoomed_back || e2e_fail "the zoom did not come back"
echo "ok: Shift+wheel zooms from the view in place and back"

# A shot by the mouse, as a player plays it, at the balls of the rack in the overhead view found in
# the screenshot: the cue ball is the one white ball, its target the blue in the middle of the table.
# A click on the cue ball starts aiming; the pointer pulled straight away from the blue turns the
# aim onto it and sets the power (every step is the whole way from the blue to the cue ball: however
# the client weighs a step by its speed, the drag keeps that direction); a click fixes the aim; a
# click on the spin ball beside the table plays the shot.
# The stroke begins in both clients (bob's once the lobby has sent it); mid-shot the cue ball has
# left its place and the blue, struck, its own, at the places where they lay in table.png, at alice's
# and at bob's: screenshots until they show it, which must come before the shot ends in that client
# (its status is applied once the balls are at rest).
declare -A seen_strokes seen_statuses
for name in alice bob; do
  seen_strokes[$name]=$(strokes "$name")
  seen_statuses[$name]=$(statuses "$name")
done
shoot_at_blue "$out/table.png" ""
for name in alice bob; do
  e2e_wait 20 "the stroke at $name's" more_strokes "$name" "${seen_strokes[$name]}"
done
declare -A moving_at
# Screenshots of both windows until each has shown the cue ball and the blue away from their
# places; a shot that ended in a client before that (its status applied, whatever the stroke did)
# fails the run.
shots_moving() {
  local name tag n m
  for name in alice bob; do
    [ -n "${moving_at[$name]:-}" ] && continue
    tag=${name/alice/}
    e2e_shot "${win[$name]}" "$out/shot-moving${tag:+-$tag}.png"
    n=$(e2e_changed "$out/table${tag:+-$tag}.png" "$out/shot-moving${tag:+-$tag}.png" "$cx" "$cy" 6)
    m=$(e2e_changed "$out/table${tag:+-$tag}.png" "$out/shot-moving${tag:+-$tag}.png" "$bx" "$by" 6)
    if [ "${n:-0}" -ge 20 ] && [ "${m:-0}" -ge 20 ]; then
      moving_at[$name]="cue ball $n, blue $m pixels changed"
    elif new_play "$name" "${seen_statuses[$name]}"; then
      e2e_fail "the shot ended at $name's before the balls were seen moving (cue ball: $n, blue: $m pixels changed)"
    fi
  done
  [ -n "${moving_at[alice]:-}" ] && [ -n "${moving_at[bob]:-}" ]
}
e2e_until $((10 * ${BZ_E2E_PATIENCE:-4})) shots_moving ||
  e2e_fail "the balls were not seen moving at alice's (${moving_at[alice]:-no}) and bob's (${moving_at[bob]:-no})"

# At rest the status of the shot reaches the bottom bars: the blue hit before a red is a foul worth
# 5 to the other seat (alice's too, in practice), whose turn it now is.
for name in alice bob; do
  e2e_wait 30 "foul after the shot at $name" e2e_page_has "$(pages "$name")" bottom-box-all-in-one '^5 points$'
done
# The bar reads: name, score, frames, (best of), name, [shot clock], score.
score=$(head -8 "$A/bottom-box-all-in-one.txt" | tr '\n' '|')
[[ "$score" =~ ^alice\|0\|0\ –\ 0\|\(1\)\|alice\|([0-9]+\ s\|)?5\| ]] || e2e_fail "the foul's 5 are not the second seat's score: $score"
for name in alice bob; do e2e_shot "${win[$name]}" "$out/rest-$name.png"; done
# The aim ends with the shot: no spin ball (nor cue) of the aim before it is left at rest, at alice's
# (whose own aim came back from the lobby) or at bob's.
for name in alice bob; do
  left=$(e2e_find_patch "$out/rest-$name.png" "$scene_h" white 50)
  read -r _ _ lw lh <<<"$left"
  [ -z "$left" ] || [ "$lw" -lt 100 ] || [ "$lh" -lt 100 ] || e2e_fail "the aim's spin ball is still on show at $name's ($left)"
done
echo "ok: the aim is gone after the shot at alice's and at bob's"
echo "ok: a shot by the mouse: the cue ball struck the blue at alice's and at bob's, the foul is in both bottom bars"

# The concede: alice concedes by the bar's button and answers its question; the frame ends in both
# clients, won by the other seat (alice's too, in practice).
ask alice b_concede concede
e2e_page_has "$A" bottom-box-all-in-one 'Concede this frame\?' || e2e_fail "the concede question asks nothing"
click_bottom_last alice Concede
for name in alice bob; do
  e2e_wait 20 "end of the conceded frame at $name" last_status "$name" 'gameState: 0,frameWonBy: 1,'
  e2e_wait 10 "the frame in the bar of $name" e2e_page_has "$(pages "$name")" bottom-box-all-in-one '^0 – 1$'
  # Practice over, the second seat is already free: the notice names the player all the same.
  e2e_wait 10 "the winner's name in the notice at $name" e2e_page_has "$(pages "$name")" top-box 'won by alice'
done
sleep 0.5
for name in alice bob; do e2e_shot "${win[$name]}" "$out/conceded-$name.png"; done
echo "ok: the concede ended the frame in both clients, won by the other seat"

# The next frame starts at 0-0, and a line-up is chosen in the window that practice opens: the reds
# in a line from the blue to the pink. Abort ends the frame. (No stroke is played in it: after the
# first stroke the spin ball stays over the cue ball, where the mouse would start the aim.)
e2e_wait 20 "the table view again at alice's" in_state alice 4
e2e_wait 20 "start of practice offered again" e2e_page_has "$A" start-match 'Practise alone'
panel=$(e2e_page_size "$A" start-match)
click alice start-match b_single $(((${size% *} - ${panel% *}) / 2)) $(((scene_h - ${panel#* }) / 2))
for name in alice bob; do
  e2e_wait 20 "the next frame at $name" last_status "$name" 'gameState: 1,.*frameScore:\[0,0\]'
done
# alice's line-up window lies over the middle of her bar until it is closed.
e2e_wait 10 "0-0 in the bar of bob" e2e_page_has "$B" bottom-box-all-in-one '^0 – 0$'
e2e_wait 10 "line-up choice again" e2e_page_has "$A" match-stats 'Line-up practice'
seen=$(statuses alice)
click_panel alice match-stats 'Reds in a line'
e2e_wait 20 "the line-up's rack at alice's" status_since alice "$seen" 'gameState: 1,' "$reracked"
close_lineup alice
e2e_wait 10 "0-0 in the bar of alice" e2e_page_has "$A" bottom-box-all-in-one '^0 – 0$'
# The cue ball is found as the one white patch on the table: the white text of a notice (the
# concede's) must have gone, from the page and from the window; the line-up window no longer hides
# the blue.
e2e_wait 15 "the end of the notice at alice's" notice_gone "$A"
table_at_rest() { ! notice_shown "$1" && rack_shown "$1"; }
e2e_shot_until 20 "${win[alice]}" "$out/lineup.png" table_at_rest || e2e_fail "no table at rest in lineup.png"
e2e_shot "${win[bob]}" "$out/lineup-bob.png"
echo "ok: the next frame starts at 0-0 in both clients and the line-up is laid out"
# Two strokes in the line-up frame, each aimed by the mouse from where the cue ball lies: after the
# first the spin ball keeps clear of the cue ball and a click on the cue ball aims again. Each is a
# foul (the blue struck with a red on) that gives 5 to the seat not on turn: the first to the second
# seat, the second to the first.
scores=('' '0,5' '5,5')
for stroke in 1 2; do
  [ "$stroke" = 1 ] && before="$out/lineup.png" || before="$out/lineup-rest1.png"
  seen=$(statuses alice)
  fouls=$(logged_count alice 'popUpInfo: Notice text: Foul, alice: 5')
  shoot_at_blue "$before" "-lineup$stroke"
  e2e_wait 30 "the status after line-up stroke $stroke at alice's" status_since alice "$seen" "frameScore:\[${scores[$stroke]}\],"
  # The stroke's notice (a foul, at the blue with a red on) comes with the status; then it goes.
  e2e_wait 10 "the foul's notice after line-up stroke $stroke at alice's" \
    more_logged alice 'popUpInfo: Notice text: Foul, alice: 5' "$fouls"
  e2e_wait 15 "the end of the notice at alice's" notice_gone "$A"
  e2e_shot_until 20 "${win[alice]}" "$out/lineup-rest$stroke.png" table_at_rest ||
    e2e_fail "no table at rest in lineup-rest$stroke.png"
done
echo "ok: two strokes played by the mouse in the line-up frame"
ask alice b_abort abort
e2e_page_has "$A" bottom-box-all-in-one 'Abort the frame\?' || e2e_fail "the abort question asks nothing"
click_bottom_last alice Abort
for name in alice bob; do
  e2e_wait 20 "end of the aborted frame at $name" last_status "$name" 'gameState: 0,frameWonBy: -1,'
done
e2e_shot "${win[alice]}" "$out/aborted.png"
echo "ok: Abort ended the line-up frame in both clients"

for name in bob alice; do
  click_bottom "$name" b_leave
  e2e_wait 20 "lobby of $name after leaving" in_state "$name" 3
done
# Every table stays in the list after the updates of single tables: read once they have come (all
# four free again).
e2e_wait 20 "every table free in bob's list" four_free "$B"
for t in 1 2 3 4; do e2e_page_has "$B" lobby "^Table $t\$" || e2e_fail "table $t missing from bob's list"; done
echo "ok: the table list is whole"

# A table left mid-stroke leaves nothing behind: alice practises at table 3 and leaves while her
# stroke rolls; at table 2, bob watching, her first stroke is played (not dropped behind the old
# balls) and comes to rest at the same place in both clients. (Table 1 is kept for the match.)
click_nth() {  # NAME PAGE TEXT N: a click on the Nth control of that text (the tables' cards in order)
  local xy
  e2e_dumped "$(pages "$1")" "$2"
  xy=$(awk -v k="$3" -v n="$4" '{ t = $0; sub(/^[^ ]+ [^ ]+ [^ ]+ ?/, "", t) } NR > 1 && ($3 == k || t == k) && ++i == n { print $1, $2; exit }' \
    "$(pages "$1")/$2.controls" 2>/dev/null)
  [ -n "$xy" ] || e2e_fail "no control $3 number $4 on $2 of $1"
  e2e_click "${win[$1]}" "${xy% *}" "${xy#* }" "$1's click on $3 number $4 of $2"
}
# practise TAG: alice starts practice at her table and closes the line-up window, in the view of the
# table as drawn, and a screenshot FILE of the table at rest: practise TAG FILE. The practice opens
# the line-up window (the client logs it); bob's statuses are counted from before, in seen_bob.
practise() {
  local panel n opened
  e2e_wait 10 "start of practice offered$1" e2e_page_has "$A" start-match 'Practise alone'
  panel=$(e2e_page_size "$A" start-match)
  opened=$(logged_count alice 'Opening LineUp')
  seen_bob=$(statuses bob)
  click alice start-match b_single $(((${size% *} - ${panel% *}) / 2)) $(((scene_h - ${panel#* }) / 2))
  e2e_wait 20 "the line-up window of the practice$1" more_logged alice 'Opening LineUp' "$opened"
  e2e_wait 20 "practice status$1" practising "$A"
  close_lineup alice
  n=$(views 22)
  click_bottom alice Table
  e2e_wait 10 "the view request of the Table button$1" more_views 22 "$n"
  e2e_wait 15 "the end of the notice$1" notice_gone "$A"
  e2e_shot_until 20 "${win[alice]}" "$2" table_at_rest || e2e_fail "no table at rest in $2"
}
# Whether the client had a stroke rolling (begun and not ended) when it sent its last request to leave
# the table.
rolling_at_leave() {
  awk '/applyStroke: applyStroke\(/ { rolling = 1 } /endShot: / { rolling = 0 }
       /"requestName":"bottomBoxLeaveTable"/ { at = rolling } END { exit !at }' "$work/$1/Baizeron/Baizeron/bzlog.txt"
}
lobby_steps_people
e2e_wait 20 "every table free in alice's list" four_free
click_nth alice lobby Play 3
e2e_wait 20 "table 3 of alice" in_state alice 4
e2e_wait 10 "table 3 in alice's bar" e2e_page_has "$A" bottom-box-all-in-one '^TABLE 3'
practise " at table 3" "$out/left-table.png"
seen=$(strokes alice)
shoot_at_blue "$out/left-table.png" "-left"
# Left as soon as the stroke has begun: its balls roll for some seconds (each frame steps them by at
# most a frame's time, however long the client stalls).
e2e_wait 20 "alice's stroke at table 3" more_strokes alice "$seen"
click_bottom alice b_leave
e2e_wait 20 "lobby of alice after leaving mid-stroke" in_state alice 3
rolling_at_leave alice || e2e_fail "alice's stroke at table 3 had ended before she left"
echo "ok: alice left table 3 while her stroke rolled"
e2e_wait 20 "every table free again in alice's list" four_free
click_nth alice lobby Play 2
e2e_wait 20 "table 2 of alice" in_state alice 4
e2e_wait 10 "table 2 in alice's bar" e2e_page_has "$A" bottom-box-all-in-one '^TABLE 2'
click_nth bob lobby Watch 2
e2e_wait 20 "table 2 of bob" in_state bob 4
e2e_wait 10 "table 2 in bob's bar" e2e_page_has "$B" bottom-box-all-in-one '^TABLE 2'
practise " at table 2" "$out/next-table.png"
e2e_wait 20 "practice status at bob's" status_since bob "$seen_bob" "players:\['alice','alice'\],.*gameState: 1,"
e2e_wait 20 "practice status in bob's bar" practising "$B"
for name in alice bob; do seen_statuses[$name]=$(statuses "$name"); done
shoot_at_blue "$out/next-table.png" "-next"
for name in alice bob; do
  e2e_wait 30 "the status of the first stroke at table 2 at $name" status_since "$name" "${seen_statuses[$name]}" 'frameScore:\[0,5\],'
  e2e_wait 10 "the foul of the first stroke at table 2 at $name" e2e_page_has "$(pages "$name")" bottom-box-all-in-one '^5 points$'
done
logged alice 'Stroke dropped' && e2e_fail "alice's first stroke at table 2 was dropped"
e2e_wait 15 "the end of the notice at alice's" notice_gone "$A"
for name in alice bob; do
  e2e_shot_until 20 "${win[$name]}" "$out/next-table-rest-$name.png" table_at_rest ||
    e2e_fail "no table at rest in next-table-rest-$name.png"
done
ra=$(e2e_find_ball "$out/next-table-rest-alice.png" "$scene_h" white 8)
rb=$(e2e_find_ball "$out/next-table-rest-bob.png" "$scene_h" white 8)
near "$ra" "$rb" 4 || e2e_fail "the cue ball rests at $ra at alice's but at $rb at bob's"
for name in bob alice; do
  click_bottom "$name" b_leave
  e2e_wait 20 "lobby of $name after table 2" in_state "$name" 3
done
echo "ok: at the next table alice's first stroke is played and rests at the same place in both clients"

# The conceded frame is found among the replays by alice's name and played.
seen=$(logged_count alice '"buttonInfo":"replays-open"')
click alice lobby Replays
e2e_wait 10 "the replays window" more_logged alice '"buttonInfo":"replays-open"' "$seen"
clicker=e2e_click_taken click_panel alice replays q
type_into alice replays q alice
seen=$(logged_count alice '"buttonInfo":"replay-start-search"')
click_panel alice replays Search
e2e_wait 10 "the search asked at alice's" more_logged alice '"buttonInfo":"replay-start-search"' "$seen"
e2e_wait 20 "the conceded frame among the replays" e2e_page_has "$A" replays 'alice vs alice'
e2e_shot "${win[alice]}" "$out/replays.png"
seen=$(logged_count alice 'lobbySendChatText')
click_panel alice replays Watch
# Before a replay the client asks whether to leave what the player is doing.
e2e_wait 10 "the replay asked for at alice's" more_logged alice 'lobbySendChatText' "$seen"
e2e_wait 10 "the replay question" e2e_control_shown "$A" alerts b_replay_warning_replay
seen=$(logged_count alice 'startReplay: shots=')
click_panel alice alerts b_replay_warning_replay
e2e_wait 20 "the replay at alice's" more_logged alice 'startReplay: shots=' "$seen"
e2e_wait 10 "the replay's bar at alice's" e2e_page_has "$A" bottom-box-all-in-one 'Leave replay'
# Some of the replay in play, for the picture.
sleep 3
e2e_shot "${win[alice]}" "$out/replay.png"
seen=$(logged_count alice 'EXIT_REPLAY_INFO(0)')
click_bottom_last alice 'Leave replay' 229
e2e_wait 20 "the end of the replay at alice's" more_logged alice 'EXIT_REPLAY_INFO(0)' "$seen"
e2e_wait 20 "lobby of alice after the replay" in_state alice 3
echo "ok: the conceded frame found among the replays and played"

# A match of the two: both sit at table 1 and start, the winner of the coin toss breaks. A short rack
# (the lobby racks three reds). The breaker strikes the blue with a red on: a foul, 5 to the other,
# who concedes; the frame and the match go to the breaker in both clients, the notice names the
# winner. The next match starts at 0-0. A stop from outside (SIGTERM) ends bob's
# client in that frame as a quit does, without asking: status 0 and no process left; his leaving gives
# the frame to alice.
for name in alice bob; do
  click "$name" lobby Play
  e2e_wait 20 "the table view of $name" in_state "$name" 4
done
# start_match TAG: both press start, the coin toss's winner breaks; sets winner and other.
start_match() {
  local tag=$1 name panel starts
  declare -A tosses
  for name in alice bob; do tosses[$name]=$(logged_count "$name" 'StartInfo::COIN_TOSS received'); done
  for name in alice bob; do
    e2e_wait 20 "the start of the match offered to $name" e2e_page_has "$(pages "$name")" start-match 'Start match'
    panel=$(e2e_page_size "$(pages "$name")" start-match)
    starts=$(logged_count "$name" 'sendStartReq')
    click "$name" start-match b_start $(((${size% *} - ${panel% *}) / 2)) $(((scene_h - ${panel#* }) / 2))
    e2e_wait 10 "the start asked by $name" more_logged "$name" 'sendStartReq' "$starts"
  done
  # The coin toss reaches both; its winner (the client whose seat is the striker) chooses the break.
  for name in alice bob; do
    e2e_wait 20 "the coin toss at $name's" more_logged "$name" 'StartInfo::COIN_TOSS received' "${tosses[$name]}"
  done
  winner=alice other=bob
  toss_won bob && winner=bob other=alice
  toss_won "$winner" && ! toss_won "$other" || e2e_fail "the coin toss is won by both or neither"
  e2e_wait 10 "the break's choice at $winner's" e2e_control_shown "$(pages "$winner")" coin-toss-all-in-one b_break
  sleep 0.5
  e2e_shot "${win[$winner]}" "$out/coin-toss$tag.png"
  panel=$(e2e_page_size "$(pages "$winner")" coin-toss-all-in-one)
  # The toss has already cleared the bar to 0 – 0: the frame's own status says it starts there.
  local -A had
  for name in alice bob; do had[$name]=$(statuses "$name"); done
  click "$winner" coin-toss-all-in-one b_break $(((${size% *} - ${panel% *}) / 2)) $(((scene_h - ${panel#* }) / 2))
  for name in alice bob; do
    e2e_wait 20 "the match's frame at $name" in_state "$name" 6
    e2e_wait 10 "the status of the match's frame at $name" \
      status_since "$name" "${had[$name]}" 'gameState: 1,.*framesWon:\[0,0\],frameScore:\[0,0\],'
    e2e_wait 10 "0-0 in the bar of $name" e2e_page_has "$(pages "$name")" bottom-box-all-in-one '^0 – 0$'
  done
  echo "ok: a match of alice and bob started after the coin toss, won by $winner"
}
# The client's last coin toss has its own seat as the striker: toss_won NAME
toss_won() {
  grep -a 'ownIndex=[0-9]*, te.striker=' "$work/$1/Baizeron/Baizeron/bzlog.txt" | tail -n 1 |
    grep -q 'ownIndex=\([0-9]*\), te.striker=\1,'
}
start_match ""
# Both look from straight above, where the balls are found.
for name in alice bob; do
  n=$(logged_count "$name" '"viewMode":"22"')
  click_bottom "$name" Table
  e2e_wait 10 "the view request of the Table button at $name's" more_logged "$name" '"viewMode":"22"' "$n"
done
e2e_wait 15 "the end of the notice at $winner's" notice_gone "$(pages "$winner")"
e2e_shot_until 20 "${win[$winner]}" "$out/match.png" table_at_rest || e2e_fail "no table at rest in match.png"
e2e_shot "${win[$other]}" "$out/match-$other.png"
# The breaker's seat (alice, who logged in first, holds the first); the foul gives the other seat 5.
seat=0
[ "$winner" = bob ] && seat=1
fouled='0,5'
[ "$seat" = 1 ] && fouled='5,0'
for name in alice bob; do seen_statuses[$name]=$(statuses "$name"); done
shoot_at_blue "$out/match.png" "-match" "$winner"
for name in alice bob; do
  e2e_wait 30 "the status of $winner's stroke at $name" status_since "$name" "${seen_statuses[$name]}" "frameScore:\[$fouled\],"
  e2e_wait 10 "the foul of $winner at $name" e2e_page_has "$(pages "$name")" bottom-box-all-in-one '^5 points$'
done
W=$(pages "$winner")
e2e_wait 10 "the foul's notice at $winner's" e2e_page_has "$W" top-box "Foul, $other: 5"
for name in alice bob; do e2e_shot "${win[$name]}" "$out/match-foul-$name.png"; done
echo "ok: $winner's foul in the match is in both clients, 5 to $other"
lobby_step_retake
# The other concedes from there: the frame and the match go to the breaker. (A stroke of the other
# would start from wherever the foul left the cue ball, often touching a ball that blocks the cue.)
ask "$other" b_concede concede
e2e_page_has "$(pages "$other")" bottom-box-all-in-one 'Concede this frame\?' || e2e_fail "the concede question at $other's asks nothing"
click_bottom_last "$other" Concede
frames='^1 – 0$'
[ "$seat" = 1 ] && frames='^0 – 1$'
for name in alice bob; do
  e2e_wait 20 "end of the conceded match at $name" last_status "$name" "gameState: 0,frameWonBy: $seat,"
  e2e_wait 10 "the frame in the bar of $name" e2e_page_has "$(pages "$name")" bottom-box-all-in-one "$frames"
  e2e_wait 10 "the winner in the notice at $name" e2e_page_has "$(pages "$name")" top-box "match won by $winner"
done
# The concede tells the end alone: no foul is called again.
e2e_page_lacks "$W" top-box 'Foul' || e2e_fail "the concede's notice calls the foul again: $(tr '\n' ' ' <"$W/top-box.txt")"
sleep 0.5
for name in alice bob; do e2e_shot "${win[$name]}" "$out/match-conceded-$name.png"; done
echo "ok: $other conceded, the frame and the match went to $winner in both clients"
# The next match, at 0-0.
for name in alice bob; do e2e_wait 20 "the table view again at $name's" in_state "$name" 4; done
start_match "-next"
sleep 1
e2e_shot "${win[bob]}" "$out/match-bob.png"
e2e_step "SIGTERM to bob's client" kill -TERM "${pid[bob]}"
e2e_wait_exit "${pid[bob]}" 20
status=$?
e2e_unwatch "${pid[bob]}"
unset "e2e_logs[${win[bob]}]"
[ "$status" -eq 0 ] || e2e_fail "bob's client ended with status $status on SIGTERM in a frame"
e2e_group_gone "${pid[bob]}" 10 || e2e_fail "left behind by bob: $(e2e_group_alive "${pid[bob]}" | tr '\n' ' ')"
unset 'win[bob]'
e2e_wait 20 "the frame given to alice" last_status alice 'gameState: 0,frameWonBy: 0,'
e2e_wait 20 "the free seat at alice's" e2e_page_has "$A" start-match 'Waiting for an opponent'
sleep 0.5
e2e_shot "${win[alice]}" "$out/match-left.png"
echo "ok: SIGTERM ended bob's client in the frame (status 0, nothing left); the frame went to alice"
lobby_steps_alone
click_bottom alice b_leave
e2e_wait 20 "lobby of alice after the match" in_state alice 3
lobby_steps_lobby
lobby_step_tutorial_lesson
log_out_and_close alice

e2e_step "SIGTERM to the lobby at the end" kill -TERM "$lobby"
e2e_wait_exit "$lobby" 10 || e2e_fail "the lobby did not end by itself"
e2e_group_gone "$lobby" 5 || e2e_fail "the lobby left processes behind"
echo "ok: all ended"
