#!/usr/bin/env bash
# Figures of the real client against the local lobby on a virtual display, driven by X input:
# start to the Login page, login to the lobby page, idle CPU in the lobby and at a table, memory of
# the client with its browser processes, frames per second at the table, CPU and frames drawn at a
# table at rest with its shot clock stopped and running (at 1024x647 and 1600x900), a page
# statement to pixels (the overlay benchmark), and the machine they came from.
#   bash tools/with_display.sh bash bench/measure_client.sh [BUILD_DIR] [SECONDS_PER_SAMPLE] [IDLE_SECONDS] [FPS_TARGETS]
# FPS_TARGETS (say "30 240"): after the lobby's idle figure, each target in turn is set with the
# chat's /fps command and the lobby's idle CPU and logged frame rates are taken again at it.
# Each idle figure is taken after IDLE_SECONDS (default 60) without input, and comes with the
# machine's load average at its end: on a shared machine the figures are only as quiet as it is.
# Two runs: the first with the page texts (BZ_PAGE_TEXT_DIR) times the pages and learns where the
# controls are; the second, without that reading, measures CPU, memory and frames, clicking where
# the first run found the controls (the layout at 1024x647 is the same in both).
# The frames drawn a second come from the client's log (those that drew the scene, too) and from
# Mesa's count of the frames shown (GALLIUM_HUD's, not drawn on the window), which a client that
# does not log them has too.
set -u
build=$(cd "${1:-build}" && pwd)
sample=${2:-10}
idle=${3:-60}
fps_targets=${4:-}
. "$(dirname "$0")/../tests/e2e/e2e_lib.sh"
out="$build/artefacts/measure"
mkdir -p "$out"
work=$(mktemp -d)
group=""
lobby=""
cleanup() {
  [ -n "$group" ] && e2e_kill_group "$group"
  [ -n "$lobby" ] && e2e_kill_group "$lobby"
  rm -rf "$work"
}
trap cleanup EXIT

# BZ_MEASURE_PORT: the lobby's first port, where the caller has one of its own.
if [ -n "${BZ_MEASURE_PORT:-}" ]; then port=$BZ_MEASURE_PORT; else e2e_lobby_port 3; fi
e2e_start "$out/lobby.log" "$build/tools/testserver/baizeron-lobby" --port "$port"
lobby=$e2e_started
e2e_lobby_listening "$out/lobby.log" "$lobby"

now() { echo "${EPOCHREALTIME/,/.}"; }
since() { awk -v from="$1" -v to="$(now)" 'BEGIN { printf "%.3f\n", to - from }'; }

# start RUN [page text folder]: a client under $work/RUN, logging at the informational level (the
# frame rate lines), in the session $group.
start() {
  local home="$work/$1"
  mkdir -p "$home/Baizeron/Baizeron"
  echo "1 10 3600 300 4194304 0" >"$home/Baizeron/Baizeron/bzlogconfig.txt"
  mkdir -p "$home/hud"
  BZ_LOBBY_HOST=127.0.0.1 BZ_LOBBY_PORT=$port XDG_DATA_HOME=$home BZ_PAGE_TEXT_DIR=${2:-} \
    GALLIUM_HUD=fps GALLIUM_HUD_VISIBLE=false GALLIUM_HUD_PERIOD=1 GALLIUM_HUD_DUMP_DIR=$home/hud \
    e2e_start "$out/$1.out" "$build/app/baizeron"
  group=$e2e_started
  e2e_watch "$group" "the $1 client"
  e2e_wait 30 "window" e2e_has_window "$group"
  win=$(e2e_window_of "$group")
  log="$home/Baizeron/Baizeron/bzlog.txt"
  e2e_logs[$win]=$log
}

stop() {
  e2e_step "SIGTERM to the client" kill -TERM "$group"
  e2e_wait_exit "$group" 20
  echo "client exit status after SIGTERM: $?"
  e2e_unwatch "$group"
  unset "e2e_logs[$win]"
  e2e_group_gone "$group" 10 && echo "processes left behind: none" || echo "processes left behind: $(e2e_group_alive "$group" | tr '\n' ' ')"
  group=""
}

# The session's processes: CPU ticks, and memory as proportional (PSS, shared pages split),
# private (USS, pages no other process maps: what ending the session gives back) and resident (RSS,
# shared pages counted in each process) sizes. PSS and USS move with the other programs on the
# machine that map the same library and browser files (tens of MiB on a shared machine); the
# anonymous part of PSS (the heaps, the GL driver's buffers, the browser's own) does not.
procs() { ps -o pid= --sid "$group" | tr -d ' '; }
ticks() { local t=0 p; for p in $(procs); do t=$((t + $(awk '{print $14 + $15}' "/proc/$p/stat" 2>/dev/null || echo 0))); done; echo $t; }
memory() {
  local p pss=0 anon=0 ownAnon=0 uss=0 rss=0 own=0 n=0
  for p in $(procs); do
    pss=$((pss + $(awk '/^Pss:/ {print $2}' "/proc/$p/smaps_rollup" 2>/dev/null || echo 0)))
    anon=$((anon + $(awk '/^Pss_Anon:/ {print $2}' "/proc/$p/smaps_rollup" 2>/dev/null || echo 0)))
    uss=$((uss + $(awk '/^Private_(Clean|Dirty):/ {s += $2} END {print s + 0}' "/proc/$p/smaps_rollup" 2>/dev/null || echo 0)))
    rss=$((rss + $(awk '/^Rss:/ {print $2}' "/proc/$p/smaps_rollup" 2>/dev/null || echo 0)))
    n=$((n + 1))
  done
  own=$(awk '/^Private_(Clean|Dirty):/ {s += $2} END {print s + 0}' "/proc/$group/smaps_rollup" 2>/dev/null || echo 0)
  ownAnon=$(awk '/^Pss_Anon:/ {print $2}' "/proc/$group/smaps_rollup" 2>/dev/null || echo 0)
  echo "$n processes, PSS $((pss / 1024)) MiB (anonymous $((anon / 1024)) MiB, the client's own $((ownAnon / 1024)) MiB), USS $((uss / 1024)) MiB (the client's own $((own / 1024)) MiB), RSS $((rss / 1024)) MiB" \
    "(load average $(cut -d' ' -f1-3 /proc/loadavg))"
}
ticks_of() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
idle_cpu() {
  local before after own_before own_after hz
  hz=$(getconf CLK_TCK)
  before=$(ticks); own_before=$(ticks_of "$group")
  sleep "$sample"
  after=$(ticks); own_after=$(ticks_of "$group")
  echo "$(( (after - before) * 100 / hz / sample )) % of one core" \
    "(the client's own process $(( (own_after - own_before) * 100 / hz / sample )) %; load average $(cut -d' ' -f1-3 /proc/loadavg))"
}
# The frame rates the client logged (every 3 s) since a line number of its log.
fps_since() { awk -v from="$2" 'NR > from && /main: FPS:/ { printf "%s%.0f", sep, $NF; sep = " " } END { print "" }' "$1"; }
# The frames drawn a second since a line number of the client's log (it logs them every 3 s), and
# since a line number of Mesa's count of the frames shown (a rate each second a frame was shown).
drawn_since() {
  awk -v from="$2" 'NR > from && /Drawn since the last rate:/ { n++; f += $(NF - 5); s += $(NF - 3) }
    END { if (!n) { printf "the client logs no frames drawn; "; exit }
          printf "%.2f frames drawn a second, %.2f with the scene ", f / (3 * n), s / (3 * n)
          printf "(the client'"'"'s count, %d s); ", 3 * n }' "$1"
  awk -v from="$4" 'NR > from { n++; r += $1 }
    END { if (n) printf "%.2f frames shown a second (Mesa'"'"'s count)\n", r / n; else print "Mesa counted no frame shown" }' "$3"
}
lines() { cat "$1" 2>/dev/null | wc -l; }

echo "machine: $(nproc) cores, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo), $(free -g | awk '/Mem:/ {print $2}') GiB," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg), software GL (Mesa llvmpipe) under Xvfb"

# The client's log ($log) has more lines holding TEXT than N: more TEXT N; its count: count TEXT.
count() { grep -acF -- "$1" "$log" 2>/dev/null; }
more() { [ "$(count "$1")" -gt "$2" ]; }
# More keys than N in the log (each key typed writes one line as it is let go): more_keys N
more_keys() { more "$e2e_key_up" "$1"; }
# The client's last change of state went to STATE (3 the lobby, 4 a table): in_state STATE
in_state() { grep -a 'changeState' "$log" 2>/dev/null | tail -n 1 | grep -q -- "->$1\$"; }
# A figure is taken in the state it names, or not at all: expect_state STATE WHAT
expect_state() { in_state "$1" || e2e_fail "not $2 (the client's last change of state: $(grep -a 'changeState' "$log" | tail -n 1))"; }

# Run 1: timings, and where the controls are.
P="$work/pages"
mkdir -p "$P"
t0=$(now)
start timed "$P"
e2e_pages[$win]=$P
e2e_wait 60 "login page" e2e_page_has "$P" main-login '^Log in$'
echo "start to login page (button ready): $(since "$t0") s"
declare -A at
for c in username password login; do at[$c]=$(e2e_control "$P" main-login "$c"); done
# A click on a field shows nothing but the client's own lines of it; what is typed next shows in it.
e2e_click_taken "$win" ${at[username]}
e2e_type "$win" alice
e2e_wait 10 "the name typed" e2e_field_holds "$P" main-login username alice
e2e_click_taken "$win" ${at[password]}
e2e_type "$win" snooker
e2e_wait 10 "the password typed" e2e_field_holds "$P" main-login password snooker
t1=$(now)
e2e_click "$win" ${at[login]} "the click on Log in"
e2e_wait 30 "table list" e2e_page_has "$P" lobby '^Table 1$'
echo "login click to lobby page with the tables: $(since "$t1") s"
# The first login's two questions (how the player aims, whether to take the tutorial) lie on top of
# each other in either order; where their answers lie is kept for run 2, which answers them blind.
e2e_wait 10 "the tutorial's suggestion" e2e_control_shown "$P" lobby 'Not now'
e2e_wait 10 "the aiming question" e2e_control_shown "$P" lobby Mouse
at[not_now]=$(e2e_control "$P" lobby 'Not now')
at[mouse]=$(e2e_control "$P" lobby Mouse)
at[play]=$(e2e_control "$P" lobby Play)
at[chat]=$(e2e_control "$P" lobby chat_text_input_id)
answer() { local xy; xy=$(e2e_control "$P" lobby "$1"); e2e_click "$win" ${xy} "the click on $1"; }
e2e_answer_first_questions "$P" answer
# At a table: the StartMatch page's practice button (in the middle of the scene, above the bottom
# bar), and the Close of the line-up window a practice opens (in the middle of the window).
seen=$(count 'changeState: 3->')
e2e_click "$win" ${at[play]} "the click on Play"
e2e_wait 20 "the table" more 'changeState: 3->' "$seen"
e2e_wait 20 "the practice button" e2e_control_shown "$P" start-match b_single
read -r ww wh <<<"$(e2e_window_size "$win")"
read -r _ bar_h <<<"$(e2e_page_size "$P" bottom-box-all-in-one)"
read -r pw ph <<<"$(e2e_page_size "$P" start-match)"
read -r x y <<<"$(e2e_control "$P" start-match b_single)"
at[single]="$(((ww - pw) / 2 + x)) $(((wh - bar_h - ph) / 2 + y))"
e2e_click "$win" ${at[single]} "the click on practice"
e2e_wait 20 "the line-up window" e2e_page_has "$P" match-stats 'Line-up practice'
read -r pw ph <<<"$(e2e_page_size "$P" match-stats)"
read -r x y <<<"$(e2e_control "$P" match-stats Close)"
at[close_lineup]="$(((ww - pw) / 2 + x)) $(((wh - ph) / 2 + y))"
stop

# Run 2: the same road without the page texts, as another new user. Each step waits for its effect
# in the client's log, and each figure is taken once the log says the client is where it names.
start plain
# The pages start and the models load (on a busy machine this takes far longer than run 1 did); the
# Login page has been told so before the clicks that follow reach it.
e2e_wait 60 "the login form" grep -q "Calling loadingDone" "$log"
e2e_click_taken "$win" ${at[username]}
seen=$(count "$e2e_key_up")
e2e_type "$win" carol
e2e_wait 10 "the name's keys" more_keys $((seen + 4))
e2e_click_taken "$win" ${at[password]}
seen=$(count "$e2e_key_up")
e2e_type "$win" snooker
e2e_wait 10 "the password's keys" more_keys $((seen + 6))
seen=$(count 'changeState: 2->3')
e2e_click "$win" ${at[login]} "the click on Log in"
e2e_wait 30 "the lobby" more 'changeState: 2->3' "$seen"
# The two questions are put once the lobby has told the client which tutorial topics the player has
# passed. "Not now", "Mouse", "Not now" answers both whichever lies on top: a click at "Not now" on
# the aiming question hits no button, nor does it on the lobby; the aiming answer is the page's
# request.
e2e_wait 10 "the passed tutorial topics" grep -q "TUTCH_STATUS_INFO" "$log"
e2e_click_taken "$win" ${at[not_now]}
seen=$(count 'mouse-or-touchpad-answer-is-mouse')
e2e_click "$win" ${at[mouse]} "the click on Mouse"
e2e_wait 10 "the aiming answer" more 'mouse-or-touchpad-answer-is-mouse' "$seen"
e2e_click_taken "$win" ${at[not_now]}
sleep 1
e2e_shot "$win" "$out/lobby.png"
sleep "$idle"
expect_state 3 "in the lobby"
echo "idle CPU in the lobby (client and browser, ${sample} s): $(idle_cpu)"
echo "memory in the lobby: $(memory)"
for fps in $fps_targets; do
  e2e_click_taken "$win" ${at[chat]}
  seen=$(count "$e2e_key_up")
  e2e_type "$win" "/fps $fps"
  e2e_wait 10 "the keys of /fps $fps" more_keys $((seen + ${#fps} + 4))
  seen=$(count "\"chatText\":\"/fps $fps\"")
  e2e_key "$win" Return
  e2e_wait 10 "/fps $fps sent" more "\"chatText\":\"/fps $fps\"" "$seen"
  sleep "$idle"
  expect_state 3 "in the lobby"
  from=$(wc -l <"$log")
  echo "idle CPU in the lobby at /fps $fps (client and browser, ${sample} s): $(idle_cpu)"
  echo "frames per second in the lobby at /fps $fps (every 3 s): $(fps_since "$log" "$from")"
done
[ -n "$fps_targets" ] && echo "swap interval: $(grep -o 'SDL_GL_SetSwapInterval([-0-9]*)' "$log" | tail -1)"
seen=$(count 'changeState: 3->')
e2e_click "$win" ${at[play]} "the click on Play"
e2e_wait 20 "the table" more 'changeState: 3->' "$seen"
e2e_wait 20 "the seat at the table" in_state 4
sleep 1
e2e_shot "$win" "$out/table.png"
sleep "$idle"
expect_state 4 "at the table"
from=$(wc -l <"$log")
echo "idle CPU at the table (client and browser, ${sample} s): $(idle_cpu)"
echo "frames per second at the table ($(e2e_window_size "$win" | tr ' ' x), every 3 s): $(fps_since "$log" "$from")" \
  "(load average $(cut -d' ' -f1-3 /proc/loadavg))"
grep -q "The swap does not pace the frames" "$log" && echo "the swap did not pace the frames: the client paced them"
echo "memory at the table: $(memory)"

# A table at rest while a player thinks: CPU and frames drawn with its shot clock stopped (seated,
# no frame) and running (a practice's first stroke: the clock of 60 s repaints the bottom bar five
# times a second), at two window sizes. Both running figures are taken within that one clock.
settle=3
clock_sample=$((sample < 20 ? sample : 20))
hud="$work/plain/hud/fps"
# The window at a size, and the client's scene drawn at it (a table at rest draws no scene but for
# such a change), settled: at_size W H
at_size() {
  local drawn
  drawn=$(count '>>> GameHandler::render()')
  e2e_resize "$win" "$1" "$2"
  e2e_wait 10 "the scene drawn at $1 x $2" more '>>> GameHandler::render()' "$drawn"
  sleep "$settle"
}
# The figures of a table at rest, in the state they name: at the table with no frame (clock
# stopped), or in the practice with the status of its start the last one (clock running); a status
# that comes during the sample (the clock ran out) is said beside them. rest_figures WHAT
rest_figures() {
  local from hud_from cpu statuses
  case $1 in
    "clock stopped") expect_state 4 "at the table with no frame" ;;
    *)
      expect_state 6 "in a frame"
      [ "$(count 'GAME_STATUS table event')" -eq "$clock_statuses" ] || e2e_fail "a status came after the practice's start: the clock ran out" ;;
  esac
  statuses=$(count 'GAME_STATUS table event')
  from=$(lines "$log"); hud_from=$(lines "$hud")
  cpu=$(sample=$clock_sample idle_cpu)
  echo "at the table at rest, $1, $(e2e_window_size "$win" | tr ' ' x) (${clock_sample} s): $cpu"
  echo "  $(drawn_since "$log" "$from" "$hud" "$hud_from")"
  [ "$(count 'GAME_STATUS table event')" -eq "$statuses" ] || echo "  (a game status came during the sample)"
}
size0=$(e2e_window_size "$win")
rest_figures "clock stopped"
at_size 1600 900
rest_figures "clock stopped"
at_size ${size0% *} ${size0#* }
# The practice starts with the line-up window, and the lobby's status of the start of play starts
# the shot clock; Close shuts the window.
opened=$(count 'openLineUp: Opening')
e2e_click "$win" ${at[single]} "the click on practice"
e2e_wait 20 "the practice's line-up window" more 'openLineUp: Opening' "$opened"
# The status of the start of play, and the same again right after it (the clock's start).
e2e_wait 20 "the practice's status" more 'GAME_STATUS table event, gameState=1' 1
seen=$(count 'match-stats-close')
e2e_click "$win" ${at[close_lineup]} "the click on the line-up window's Close"
e2e_wait 10 "the line-up window closed" more 'match-stats-close' "$seen"
clock_statuses=$(count 'GAME_STATUS table event')
sleep "$settle"
e2e_shot "$win" "$out/table-clock.png"
rest_figures "clock running"
at_size 1600 900
rest_figures "clock running"
e2e_shot "$win" "$out/table-clock-1600.png"
stop

# A page statement until its pixels are on the window, from the overlay benchmark (same display):
# pumped as fast as possible, and through the client's frame loop at 30 frames a second.
if [ -x "$build/bench/bench_html_overlay_bench" ]; then
  "$build/bench/bench_html_overlay_bench" --benchmark_filter=StatementToPixels 2>/dev/null |
    awk '/BM_StatementToPixels/ { s = ""; for (i = 1; i <= NF; i++) if ($i ~ /_(ms|pct)=/) s = s " " $i
                                  print "page statement to pixels" ($1 ~ /ThroughLoop/ ? " through the frame loop at 30 fps:" : ", pumped every 200 us:") s }'
  echo "(load average $(cut -d' ' -f1-3 /proc/loadavg))"
fi
