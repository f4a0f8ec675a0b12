# Helpers for driving the real client from outside under a virtual display: X input through XTEST
# (xdotool), what the pages show through the files the client writes with BZ_PAGE_TEXT_DIR, and
# screenshots of the client's window. Sourced by the end-to-end scripts; needs DISPLAY.
#
# Every wait ends on an event: a line in the client's log, a page's text, a screenshot. What a page
# shows is read only from a dump the client took after the last step and after the last event a wait
# saw, since the files stay as the client last wrote them and a page keeps the text of its last use:
# its <page>.time is the moment the client began taking the input events of the frame that asked for
# it (a dump at or after a step has seen every input of that step handled), and a dump is read once
# the page has drawn a frame, so a click's position comes after the page's last layout. A dump shows
# only what the player sees: nothing of a page the client does not draw (hidden, or a dialog before
# its opening time) or that pages drawn over it hide whole, and of a page partly hidden neither the
# controls nor the texts that those pages hide.
#
# The rule every script keeps, which the harness enforces: a step (a click, keys, a wheel, a move of
# the pointer the client reads, a resize, a signal) is not taken before a wait has seen the effect of
# the last one: a line of the client's log counted from before that step, or a dump after it that
# shows what only that step brings. A step leaves its name pending; a wait that succeeds takes it
# off; a step taken while one is pending fails the run, naming both. A wait that only finds where the
# next step goes (e2e_look) takes nothing off. A step that shows nothing else is seen in the client's
# own line of it (a press and release of the mouse, a key, the keyboard focus, the window's layout);
# one whose effect nothing at all can show is taken through e2e_unseen, with its reason, where it is
# taken. A pause before a screenshot that no check reads is for the picture alone.
#
# A slow machine is not a hung one: a wait runs out only once the clients it watches (e2e_watch)
# have had its whole time to bring the event, not counting the time that any of their processes (or
# the script's shell, or its display) spent waiting on a run queue. A client stopped or asleep while
# nothing comes fails the wait within its time, which names the step and the state each watched
# client is in.

# Where a failure is told, even from a wait that hides its command's complaints.
exec {e2e_err}>&2

# A failure ends the run, also from a subshell (a command substitution), which tells the script's
# own shell to end.
e2e_fail() {
  echo "FAIL: $*" >&"$e2e_err"
  [ "$BASHPID" = "$$" ] || kill -USR1 $$
  exit 1
}
trap 'exit 1' USR1

# The clients the waits watch, by session (the pid e2e_start left), with what each is:
# e2e_watch SESSION WHAT; e2e_unwatch SESSION once it has ended.
declare -A e2e_watched
e2e_watch() { e2e_watched[$1]=$2; }
e2e_unwatch() { unset "e2e_watched[$1]"; }

e2e_waiting=""    # what the run waits for, while it waits
e2e_last_step=""  # the last step taken

# What the waits also count on: this shell, and the virtual display (tools/with_display.sh) it runs under.
e2e_harness="$$ $(pgrep -x -P "$PPID" Xvfb 2>/dev/null | tr '\n' ' ')"

# The time that each process of the watched clients, this shell and its display have spent waiting
# on a run queue: "PID NANOSECONDS" a line.
e2e_queue_times() {
  local session pid queued
  for pid in $e2e_harness $(for session in "${!e2e_watched[@]}"; do ps -o pid= --sid "$session"; done 2>/dev/null); do
    read -r _ queued _ 2>/dev/null <"/proc/$pid/schedstat" && echo "$pid $queued"
  done
}

# The longest that one of those processes has waited on a run queue since the times TIMES
# (e2e_queue_times) were taken, in whole seconds.
e2e_starved_since() {
  awk 'NR == FNR { was[$1] = $2; next } ($1 in was) && $2 - was[$1] > most { most = $2 - was[$1] }
       END { printf "%d\n", most / 1e9 }' <(printf '%s\n' "$1") <(e2e_queue_times)
}

# What a process in the state S (as ps or /proc tells it) is doing: e2e_state_name S
e2e_state_name() {
  case $1 in
    R*) echo "running or waiting to run" ;;
    S*) echo "asleep" ;;
    D*) echo "waiting for a device" ;;
    T* | t*) echo "stopped" ;;
    *) echo "ended" ;;
  esac
}

# The state of each watched client's own process and of the other processes of its session (those
# of its browser), these by state, as told after a wait that ran out: a stopped browser leaves its
# client asleep.
e2e_states() {
  local session text="" browser
  for session in "${!e2e_watched[@]}"; do
    browser=$(ps -o pid=,stat= --sid "$session" 2>/dev/null | while read -r pid stat; do
      [ "$pid" = "$session" ] || echo "$pid $(e2e_state_name "$stat")"
    done | awk '$2 != "ended" { s = $0; sub(/^[0-9]+ /, "", s); pids[s] = pids[s] " " $1 }
                END { for (s in pids) { printf "%s%s %s", sep, substr(pids[s], 2), s; sep = "; " } }')
    text+="${text:+, }${e2e_watched[$session]} (pid $session) $(e2e_state_name "$(sed 's/^.*) \(.\).*/\1/' "/proc/$session/stat" 2>/dev/null)")"
    text+=" (its browser's processes: ${browser:-none})"
  done
  echo "${text:-no client watched}"
}

# Whether a command succeeds within SECONDS, not counting the time a watched client waited to run:
# e2e_within SECONDS COMMAND... Leaves the seconds not counted in e2e_starved.
e2e_within() {
  local limit=$1 start=$SECONDS deadline queued
  shift
  e2e_starved=0
  "$@" 2>/dev/null && return
  deadline=$((start + limit))
  queued=$(e2e_queue_times)
  until "$@" 2>/dev/null; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      e2e_starved=$(e2e_starved_since "$queued")
      [ $((SECONDS - start - e2e_starved)) -ge "$limit" ] && return 1
      deadline=$((start + limit + e2e_starved))
    fi
    sleep 0.2
  done
}

# How a wait of SECONDS ran out: e2e_ran_out SECONDS
e2e_ran_out() {
  echo "within $1 s (not counting $e2e_starved s spent waiting to run) after the step \"${e2e_last_step:-none}\"; $(e2e_states)"
}

# What the run was doing when its watchdog stopped it: e2e_watchdog_fail LIMIT
e2e_watchdog_fail() {
  e2e_fail "stopped by the watchdog after $1 s, waiting for ${e2e_waiting:-nothing} after the step \"${e2e_last_step:-none}\"; $(e2e_states)"
}

# Now, in microseconds since the epoch, as the client stamps its page dumps.
e2e_now() { echo "${EPOCHREALTIME/[.,]/}"; }

e2e_since=0      # what the pages show is read from dumps stamped at or after this
e2e_pending=""   # the last step, while no wait has seen its effect
e2e_unseen_why=""

# e2e_step WHAT COMMAND...: the command (input, a signal) is a step, taken once the last step's effect
# has been seen; what the pages show is then read from dumps taken after it.
e2e_step() {
  local what=${1:?e2e_step WHAT COMMAND...: a step is taken by its command}
  shift
  e2e_may_step "$what"
  "$@" || e2e_fail "$what: the step could not be taken ($*)"
  e2e_last_step=$what
  if [ -n "$e2e_unseen_why" ]; then e2e_unseen_why=""; else e2e_pending=$what; fi
  e2e_since=$(e2e_now)
}

e2e_may_step() {  # WHAT: fails the run while the last step's effect is unseen
  [ -z "$e2e_pending" ] || e2e_fail "$1, before any wait saw the effect of the step before it: $e2e_pending"
}

# e2e_unseen REASON COMMAND...: the step the command takes has an effect nothing can show, for that
# reason; the step after it may follow at once.
e2e_unseen() {
  local why=$1
  shift
  [ -n "$why" ] || e2e_fail "a step taken unseen without a reason: $*"
  e2e_unseen_why=$why
  "$@"
  [ -z "$e2e_unseen_why" ] || e2e_fail "no step taken by \"$*\" (taken unseen: $why)"
}

# A dump of the page DIR/PAGE taken after the last step or event (its time in e2e_dump_at): e2e_dumped
# DIR PAGE. Within a wait there is none until one comes; elsewhere a client that writes none fails the run.
e2e_dumped() {
  local limit=$((10 * ${BZ_E2E_PATIENCE:-4}))
  e2e_fresh_dump "$1" "$2" && return
  [ -z "$e2e_waiting" ] || return 1
  e2e_waiting="a dump of page $2"
  e2e_within "$limit" e2e_fresh_dump "$1" "$2" ||
    e2e_fail "no dump of page $2 taken after the last step $(e2e_ran_out "$limit")"
  e2e_waiting=""
}
e2e_fresh_dump() {
  local t
  t=$(<"$1/$2.time") && [ "${t:-0}" -ge "$e2e_since" ] && e2e_dump_at=$t
} 2>/dev/null

# What a wait saw in a page happened by the dump it read: later reads take no older one.
e2e_seen() { [ "$e2e_dump_at" -gt "${e2e_event_at:-0}" ] && e2e_event_at=$e2e_dump_at; return 0; }

# Fails unless every program named is installed, naming the Debian package that brings each
# (tools/programs.list); a run without one would prove nothing.
e2e_need() {
  local list program package
  list=$(dirname "${BASH_SOURCE[0]}")/../../tools/programs.list
  for program in "$@"; do
    command -v "$program" >/dev/null && continue
    package=$(awk -v p="$program" '$1 == p { print $2; exit }' "$list")
    e2e_fail "$program is not installed: Debian package ${package:-?} brings it (bash tools/setup.sh installs it)"
  done
}

# Waits until a command succeeds: e2e_wait SECONDS WHAT COMMAND... SECONDS is what a quiet machine
# needs at most; the wait ends on the event, so its ceiling is BZ_E2E_PATIENCE (4) times that, for
# a slow, shared machine. Its success is the effect of the last step.
e2e_wait() {
  local seconds=$(($1 * ${BZ_E2E_PATIENCE:-4})) what=$2
  shift 2
  e2e_waiting=$what
  e2e_until "$seconds" "$@" || e2e_fail "no $what $(e2e_ran_out "$seconds")"
  e2e_waiting=""
}

# A wait for what only finds where the next step goes: it sees no step's effect. e2e_look SECONDS WHAT COMMAND...
e2e_look() {
  local pending=$e2e_pending
  e2e_wait "$@"
  e2e_pending=$pending
}

# Whether a command succeeds within SECONDS (e2e_within): e2e_until SECONDS COMMAND... Once it does,
# that is the last event (the dump of a page it read, or now for anything else: a log line, a
# window), and the effect of the last step has been seen.
e2e_until() {
  local seconds=$1 outer=$e2e_waiting
  shift
  e2e_waiting=${outer:-"$*"}
  e2e_within "$seconds" e2e_event "$@" || { e2e_waiting=$outer; return 1; }
  e2e_waiting=$outer
  e2e_since=${e2e_event_at:-$(e2e_now)}
  e2e_pending=""
}
e2e_event() { e2e_event_at=; "$@"; }

# Starts a program in a session of its own, so that it and everything it starts can be found and
# stopped together, as a child of this shell (its exit status can be waited for); the session's id
# (= the program's pid) is left in e2e_started.
e2e_start() {
  local log=$1
  shift
  setsid "$@" >"$log" 2>&1 </dev/null &
  e2e_started=$!
}

# e2e_lobby_port SLOT: a first port for a lobby (it listens on three), in a span of its own for
# each SLOT (0 to 3), below the kernel's ephemeral range: a port in that range can be taken at any
# moment by another test's connection or port-0 listener, and a lobby started late or again on
# ports a client already knows cannot move elsewhere.
e2e_lobby_port() {
  local low
  read -r low _ </proc/sys/net/ipv4/ip_local_port_range
  port=$((low - 2000 * ($1 + 1) + RANDOM % 1990))
  [ "$port" -gt 1024 ] || e2e_fail "the ephemeral ports start at $low: no room below them for a lobby"
}

# e2e_lobby_listening LOG SESSION: waits until the lobby started with that log listens on its three
# ports; one that ends before that fails the run with what it said.
e2e_lobby_listening() {
  local log=$1 lobby=$2
  e2e_until $((10 * ${BZ_E2E_PATIENCE:-4})) e2e_lobby_up "$log" "$lobby"
  grep -q "New Lobby on" "$log" || e2e_fail "the lobby does not listen: $(tr '\n' ' ' <"$log")"
}
e2e_lobby_up() { grep -q "New Lobby on" "$1" 2>/dev/null || ! kill -0 "$2" 2>/dev/null; }

# Starts the local lobby on three free ports in a row in SLOT's span, logging to LOG:
# e2e_start_lobby LOG SLOT [OPTION...]. Another test may hold a port, so a lobby that cannot listen
# tries others. Leaves the lobby's session in e2e_started and its first port in port.
e2e_start_lobby() {
  local log=$1 slot=$2 lobby
  shift 2
  for _ in 1 2 3 4 5; do
    e2e_lobby_port "$slot"
    e2e_start "$log" "$build/tools/testserver/baizeron-lobby" --port "$port" "$@"
    lobby=$e2e_started
    until e2e_lobby_up "$log" "$lobby"; do sleep 0.1; done
    grep -q "New Lobby on" "$log" && return 0
    wait "$lobby"
  done
  e2e_fail "no lobby started (log: $log)"
}

# The live processes of a session started by e2e_start (an ended one that nobody has reaped yet
# does not count).
e2e_group_alive() { ps -o pid=,stat=,comm= --sid "$1" 2>/dev/null | awk '$2 !~ /^Z/'; }

# Every process of a group is gone, within SECONDS.
e2e_group_gone() {
  local group=$1 seconds=${2:-5} deadline
  deadline=$((SECONDS + seconds))
  while [ -n "$(e2e_group_alive "$group")" ]; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

e2e_kill_group() {
  local group=$1
  kill -TERM -- "-$group" 2>/dev/null || return 0
  e2e_group_gone "$group" 3 || kill -KILL -- "-$group" 2>/dev/null
}

# Waits up to SECONDS (e2e_within) for a child started by e2e_start to end; its exit status, 124
# (and why) when it did not. Its end is the effect of the last step.
e2e_wait_exit() {
  e2e_within "$2" e2e_exited "$1" || {
    echo "no end of process $1 $(e2e_ran_out "$2")" >&"$e2e_err"
    return 124
  }
  e2e_pending=""
  wait "$1"
}
e2e_exited() { ! kill -0 "$1" 2>/dev/null || [ "$(ps -o stat= -p "$1" | cut -c1)" = Z ]; }

# The client's window: a top-level window named like the program, once it is mapped.
e2e_window_of() {
  local pid=$1
  xdotool search --all --onlyvisible --pid "$pid" --name '^Baizeron$' 2>/dev/null | head -n 1
}

# The page is shown, or hidden (its dump then lists neither text nor controls): e2e_page_shown DIR PAGE
e2e_page_shown() { e2e_dumped "$1" "$2" && ! e2e_hidden_dump "$1/$2.controls" && e2e_seen; }
e2e_page_hidden() { e2e_dumped "$1" "$2" && e2e_hidden_dump "$1/$2.controls" && e2e_seen; }
e2e_hidden_dump() { awk 'NR == 1 { hidden = $3 == "#viewport" && $4 == "hidden" } END { exit !hidden }' "$1" 2>/dev/null; }

# The page's text holds a pattern (grep -E): e2e_page_has DIR PAGE PATTERN. It lacks it: e2e_page_lacks,
# which only a page on show can (a hidden page shows nothing at all).
e2e_page_has() { e2e_dumped "$1" "$2" && grep -Eq -- "$3" "$1/$2.txt" && e2e_seen; }
e2e_page_lacks() { e2e_page_shown "$1" "$2" && ! grep -Eq -- "$3" "$1/$2.txt" && e2e_seen; }

# The centre of a page's visible control in page pixels, by id or by its text: "X Y", in e2e_xy too
# (a wait for the control leaves there where the dump it saw had it).
e2e_control() { e2e_control_shown "$@" && echo "$e2e_xy"; }
e2e_control_shown() {
  local dir=$1 page=$2 key=$3
  e2e_dumped "$dir" "$page" || return
  e2e_xy=$(awk -v k="$key" '{ t = $0; sub(/^[^ ]+ [^ ]+ [^ ]+ ?/, "", t) } NR > 1 && ($3 == k || t == k) { print $1, $2; exit }' \
    "$dir/$page.controls" 2>/dev/null)
  [ -n "$e2e_xy" ] && e2e_seen
}

# A field of the page (by id) holds TEXT, as typed into it: e2e_field_holds DIR PAGE ID TEXT
e2e_field_holds() {
  e2e_dumped "$1" "$2" &&
    awk -v k="$3" -v v="$4" '{ t = $0; sub(/^[^ ]+ [^ ]+ [^ ]+ ?/, "", t) } NR > 1 && $3 == k && t == v { found = 1 } END { exit !found }' \
      "$1/$2.controls" 2>/dev/null && e2e_seen
}

# The first login's two questions in the Lobby page DIR, how the player aims and whether to take the
# tutorial, answered "Mouse" and "Not now" by CLICK (a command, given the answer's text). The one that
# came later lies over the other and comes later among the page's controls: it is answered first.
#   e2e_answer_first_questions DIR CLICK
e2e_answer_first_questions() {
  local dir=$1 click=$2 top
  e2e_wait 10 "the aiming question" e2e_page_has "$dir" lobby 'Mouse or touchpad'
  e2e_wait 10 "the tutorial's suggestion" e2e_page_has "$dir" lobby 'New to Baizeron'
  for _ in 1 2; do
    e2e_dumped "$dir" lobby
    top=$(awk '{ t = $0; sub(/^[^ ]+ [^ ]+ [^ ]+ ?/, "", t) } NR > 1 && (t == "Mouse" || t == "Not now") { top = t }
               END { print top }' "$dir/lobby.controls" 2>/dev/null)
    case $top in
      Mouse)
        $click Mouse
        e2e_wait 10 "the end of the aiming question" e2e_page_lacks "$dir" lobby 'Mouse or touchpad' ;;
      'Not now')
        $click 'Not now'
        e2e_wait 10 "the end of the tutorial's suggestion" e2e_page_lacks "$dir" lobby 'New to Baizeron' ;;
    esac
  done
}

# The client that shows a window: the folder of its page texts, e2e_pages[WINDOW]=DIR, where they
# are read, and its log, e2e_logs[WINDOW]=FILE, while it runs.
declare -A e2e_pages e2e_logs

# How many lines of the log of the client of WINDOW hold TEXT: e2e_lines WINDOW TEXT
e2e_lines() {
  [ -n "${e2e_logs[$1]:-}" ] || e2e_fail "window $1 belongs to no client whose log is read"
  grep -acF -- "$2" "${e2e_logs[$1]}" 2>/dev/null
}
# More lines of FILE than N hold TEXT: e2e_more_lines FILE TEXT N
e2e_more_lines() { [ "$(grep -acF -- "$2" "$1" 2>/dev/null)" -gt "$3" ]; }
# e2e_logged WINDOW SECONDS WHAT TEXT N: a wait until more lines of the client's log than N hold TEXT.
e2e_logged() { e2e_wait "$2" "$3" e2e_more_lines "${e2e_logs[$1]}" "$4" "$5"; }

# The window gets the keyboard (and the pointer while aiming), as a click would give it under a
# window manager: a step the harness waits on itself, until the client has taken the change of focus
# (its log says so: SDL tells it a moment after the X server has made it), and every other client
# that had the keyboard has taken its loss (SDL tells nothing of a loss and a gain that it takes
# together, which a client held still in between would). (The clients' windows never overlap,
# nothing is raised: a screenshot of one that another hid would show what no redraw had replaced.)
e2e_front() {
  local window=$1 gained other
  local -A lost
  # The X server's focus alone is not the client's, which may not have taken it yet; giving it again
  # would bring the client nothing.
  if [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]; then
    [ "$(e2e_focus_taken "$window")" = gained ] && return
    e2e_may_step "the keyboard given to window $window"
    e2e_wait 10 "the keyboard's focus that window $window has in the log of its client" e2e_focus_is "$window" gained
    return
  fi
  e2e_may_step "the keyboard given to window $window"
  gained=$(e2e_lines "$window" 'Keyboard focus gained')
  for other in "${!e2e_logs[@]}"; do
    [ "$other" != "$window" ] && [ "$(e2e_focus_taken "$other")" = gained ] &&
      lost[$other]=$(e2e_lines "$other" 'Keyboard focus lost')
  done
  e2e_step "the keyboard given to window $window" e2e_xdo windowfocus --sync "$window"
  e2e_logged "$window" 10 "the keyboard's focus in the log of window $window" 'Keyboard focus gained' "$gained"
  for other in "${!lost[@]}"; do
    e2e_logged "$other" 10 "the loss of the keyboard in the log of window $other" 'Keyboard focus lost' "${lost[$other]}"
  done
}
# The last change of the keyboard's focus the client of WINDOW has taken: gained, lost, or none.
e2e_focus_taken() { grep -aoE 'Keyboard focus (gained|lost)' "${e2e_logs[$1]}" 2>/dev/null | tail -n 1 | awk '{ print $3 }'; }
e2e_focus_is() { [ "$(e2e_focus_taken "$1")" = "$2" ]; }

# e2e_input WINDOW WHAT XDOTOOL-COMMAND...: X input to the window, which gets the keyboard first: a
# step. A query of the pointer after the input returns once the X server has taken it and sent the
# client its events, so that the step's moment comes after them.
e2e_input() {
  local window=$1 what=$2
  shift 2
  e2e_may_step "$what"
  e2e_front "$window"
  e2e_step "$what" e2e_xdo "$@" getmouselocation
}
e2e_xdo() { xdotool "$@" >/dev/null; }

e2e_click() {  # WINDOW X Y [WHAT]: a left click at window pixels
  e2e_input "$1" "${4:-a click at $2,$3}" mousemove --window "$1" "$2" "$3" sleep 0.1 click 1
}

e2e_type() {  # WINDOW TEXT: typed as a hand types it
  e2e_input "$1" "typing \"$2\"" type --delay 20 --args 1 "$2"
}

e2e_key() {  # WINDOW KEY...: keys pressed
  local window=$1
  shift
  e2e_input "$window" "the keys $*" key "$@"
}

# The line the client logs as it takes each key let go, with the key's code.
e2e_key_up="KEYEVENT_KEYUP: key_code="

# The key code the client logs for a key as xdotool names it (a letter, a digit, or one of those below).
e2e_key_code() {
  case $1 in
    [a-zA-Z]) printf '%d\n' "'${1^^}" ;;
    [0-9]) printf '%d\n' "'$1" ;;
    space) echo 32 ;; Return) echo 13 ;; BackSpace) echo 8 ;; Tab) echo 9 ;; Escape) echo 27 ;;
    Delete) echo 46 ;; ctrl | Control_L) echo 17 ;; shift | Shift_L) echo 16 ;; alt | Alt_L) echo 18 ;;
    F[1-9] | F1[0-2]) echo $((111 + ${1#F})) ;;
    *) e2e_fail "no key code known for the key $1" ;;
  esac
}

# How many times the client of WINDOW has logged the release of the key with CODE: e2e_key_ups WINDOW CODE
e2e_key_ups() { grep -ac -- "$e2e_key_up$2\$" "${e2e_logs[$1]}" 2>/dev/null; }

# A click, or keys, whose one effect is that the client takes them (it logs every press and release
# of the mouse, and every key let go): e2e_click_taken WINDOW X Y [WHAT]; e2e_key_taken WINDOW KEY...
# Each key counts by its own releases, so that one let go late from earlier typing does not.
e2e_click_taken() {
  local what=${4:-a click at $2,$3} seen
  seen=$(e2e_lines "$1" "Release of button 1 at $2,$3 ")
  e2e_click "$@"
  e2e_logged "$1" 10 "the client's release of $what" "Release of button 1 at $2,$3 " "$seen"
}
e2e_key_taken() {
  local window=$1 key code
  local -A ups=() seen=()
  shift
  for key in $(printf '%s\n' "$@" | tr '+' '\n'); do
    code=$(e2e_key_code "$key")
    ups[$code]=$((${ups[$code]:-0} + 1))
  done
  for code in "${!ups[@]}"; do seen[$code]=$(e2e_key_ups "$window" "$code"); done
  e2e_key "$window" "$@"
  e2e_wait 10 "the client's keys $*" e2e_keys_up "$window" ups seen
}
# Each key of UPS (code: times) let go that many times more than SEEN (code: count) in the log of
# the client of WINDOW: e2e_keys_up WINDOW UPS SEEN (the arrays' names).
e2e_keys_up() {
  local -n up=$2 was=$3
  local code
  for code in "${!up[@]}"; do
    [ "$(e2e_key_ups "$1" "$code")" -ge $((was[$code] + up[$code])) ] || return 1
  done
}

# The client reads two presses of the mouse on the table closer together than its debounce (0.147 s,
# by when it handles them) as one: the next press on the table follows the effect of the last one by
# more than that. A press is handled after it is sent and the last one before its effect was seen.
e2e_debounce() { sleep 0.2; }

e2e_shot() {  # WINDOW FILE
  import -window "$1" "$2" 2>/dev/null || e2e_fail "no screenshot $2"
}

# Screenshots of WINDOW into FILE until a check of it holds: e2e_shot_until SECONDS WINDOW FILE CHECK...
# (CHECK gets FILE as its last argument).
e2e_shot_until() {
  local seconds=$1 window=$2 file=$3
  shift 3
  e2e_until "$seconds" e2e_shot_holds "$window" "$file" "$@"
}
e2e_shot_holds() { local window=$1 file=$2; shift 2; e2e_shot "$window" "$file" && "$@" "$file"; }

e2e_has_window() { [ -n "$(e2e_window_of "$1")" ]; }

# A page's size in pixels: "W H".
e2e_page_size() { e2e_dumped "$1" "$2" && awk '$3 == "#viewport" { print $1, $2; exit }' "$1/$2.controls" 2>/dev/null; }

# The window's size: "W H".
e2e_window_size() { xdotool getwindowgeometry --shell "$1" | awk -F= '$1 == "WIDTH" { w = $2 } $1 == "HEIGHT" { h = $2 } END { print w, h }'; }
# The window takes the size W H (placed at the screen's corner, so that all of it is on the screen),
# which its client lays out: e2e_resize WINDOW W H
e2e_resize() {
  local seen
  seen=$(e2e_lines "$1" "Window laid out at $2 x $3")
  e2e_step "the resize to $2 x $3" e2e_xdo windowmove "$1" 0 0 windowsize "$1" "$2" "$3" getmouselocation
  e2e_logged "$1" 10 "the layout of window $1 at $2 x $3" "Window laid out at $2 x $3" "$seen"
}

# Finding things in a screenshot (ImageMagick). The centre "X Y" of the pixels within FUZZ percent
# of a colour, inside the top HEIGHT rows: e2e_find FILE HEIGHT COLOUR FUZZ
e2e_find() {
  convert "$1" -crop "x$2+0+0" +repage -fuzz "$4%" -fill black +opaque "$3" -format '%@' info: 2>/dev/null |
    awk -F'[x+]' '$1 > 0 && $1 < 40 && $2 < 40 { printf "%d %d\n", $3 + $1 / 2, $4 + $2 / 2 }'
}

# The centre "X Y" of a ball of COLOUR inside the top HEIGHT rows: the largest ball-sized patch
# within FUZZ percent of the colour, so that the small letters of a label of that colour over the
# table do not count (a notice's bold text would: wait until it has gone): e2e_find_ball FILE HEIGHT
# COLOUR FUZZ
e2e_find_ball() {
  convert "$1" -crop "x$2+0+0" +repage -fuzz "$4%" -fill black +opaque "$3" -fill white -opaque "$3" \
    -define connected-components:verbose=true -connected-components 8 null: 2>/dev/null |
    awk '$NF == "srgb(255,255,255)" { split($2, b, /[x+]/); if (b[1] < 24 && b[2] < 24 && $4 > best) { best = $4; c = $3 } }
         END { if (c != "") { split(c, xy, ","); printf "%d %d\n", xy[1] + 0.5, xy[2] + 0.5 } }'
}

# The centre "X Y" of the largest patch near COLOUR inside the top HEIGHT rows, and its size "W H":
# e2e_find_patch FILE HEIGHT COLOUR FUZZ
e2e_find_patch() {
  convert "$1" -crop "x$2+0+0" +repage -fuzz "$4%" -fill black +opaque "$3" -fill white -opaque "$3" \
    -define connected-components:verbose=true -define connected-components:area-threshold=50 \
    -connected-components 8 null: 2>/dev/null |
    awk '$NF == "srgb(255,255,255)" && $4 > best { best = $4; box = $2 }
         END { if (box != "") { split(box, b, /[x+]/); printf "%d %d %d %d\n", b[3] + b[1] / 2, b[4] + b[2] / 2, b[1], b[2] } }'
}

# How many pixels differ (by more than 10 %) between two screenshots in the square of half side R
# around X,Y: e2e_changed A B X Y R
e2e_changed() {
  local box="$(($5 * 2))x$(($5 * 2))+$(($3 - $5))+$(($4 - $5))" dir
  dir=$(mktemp -d)
  convert "$1" -crop "$box" +repage "$dir/a.png" && convert "$2" -crop "$box" +repage "$dir/b.png" &&
    compare -metric AE -fuzz 10% "$dir/a.png" "$dir/b.png" null: 2>&1 | awk '{ print int($1) }'
  rm -rf "$dir"
}
