#!/usr/bin/env bash
# Runs a command with a ceiling on its time. A command that ends by itself passes its status on. At
# the ceiling the script names every process of the command still running (how long it has run, its
# state, the processor time it had and the time it waited for one, its command line) with the last
# lines written to the files they write to, and says whether the command was starved of a processor
# or hung; then it ends them all, stopped ones too, and exits with status 124. SIGALRM brings the
# ceiling forward to now. With --verdict, the verdict ("was starved: ..." or "was hung: ...") also
# goes to FILE.
#   with_ceiling.sh [--verdict FILE] SECONDS COMMAND...
set -u
verdict_file=""
if [ "${1:-}" = --verdict ]; then
  verdict_file=${2:-}
  shift 2 || set --
fi
if [ $# -lt 2 ] || [[ ! $1 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 [--verdict FILE] SECONDS COMMAND..." >&2
  exit 2
fi
ceiling=$1
shift

# The processes of the command: its descendants, wherever they went in process groups of their own
# (a side job, a browser), as a ps tree shows them.
descendants() {
  ps -e -o pid=,ppid= | awk -v top="$command" '
    { parent[$1] = $2 }
    END {
      for (p in parent) {
        for (q = p; q in parent && q != top && q > 1; q = parent[q]) {}
        if (q == top) print p
      }
    }'
}
# Each thread of the processes given: "PID TID STATE RAN WAITED" a line, RAN its time on a processor
# and WAITED its time runnable on a run queue, waiting for one (its schedstat), in nanoseconds. A
# thread's wait is added to WAITED only once it runs again: one that has not run since is told by
# its state, R, and a RAN that does not move.
thread_times() {
  local pid task stat ran waited
  for pid in "$@"; do
    for task in /proc/"$pid"/task/*; do
      { read -r stat <"$task/stat" && read -r ran waited _ <"$task/schedstat"; } 2>/dev/null || continue
      stat=${stat##*) }
      echo "$pid ${task##*/} ${stat%% *} $ran $waited"
    done
  done
}
# The processor time of each process given, all its threads together, ended ones included (its user
# and system time): "PID NANOSECONDS" a line.
tick_ns=$((1000000000 / $(getconf CLK_TCK)))
cpu_times() {
  local pid stat field
  for pid in "$@"; do
    read -r stat 2>/dev/null <"/proc/$pid/stat" || continue
    read -ra field <<<"${stat##*) }"
    echo "$pid $(((field[11] + field[12]) * tick_ns))"
  done
}
# Set before the command starts, so that an early SIGALRM is taken as the ceiling.
reached=""
trap 'reached=now' ALRM
# The command in a process group of its own; the timer beside it.
set -m
"$@" &
command=$!
set +m
sleep "$ceiling" &
timer=$!
# A signal that ends this script goes on to every process of the command (in whatever process group).
pass_on() {
  local pid
  for pid in $(descendants); do kill "-$1" "$pid" 2>/dev/null; done
  kill "$timer" 2>/dev/null
  exit "$2"
}
trap 'pass_on TERM 143' TERM
trap 'pass_on INT 130' INT
while [ -z "$reached" ]; do
  ended=""
  wait -n -p ended "$command" "$timer"
  status=$?
  [ -z "$reached" ] || break
  if [ "$ended" = "$command" ]; then
    kill "$timer" 2>/dev/null
    wait "$timer" 2>/dev/null
    exit "$status"
  fi
  [ "$ended" != "$timer" ] || break
done

mapfile -t running < <(descendants)
# A stretch watched before anything is said: the command was starved where its processes waited for
# a processor at least as long as they ran, and for a noticeable part of the stretch (a wake-up now
# and then on an idle machine waits a few microseconds); else it was hung, asleep, stopped or busy
# with itself. The stretch, not the whole run: a slow start says nothing of what it does now.
read -r from _ </proc/uptime
before=$(thread_times "${running[@]}")
sleep 2
after=$(thread_times "${running[@]}")
read -r to _ </proc/uptime
verdict=$(awk -v from="$from" -v to="$to" '
  BEGIN { span = (to - from) * 1e9 }
  NR == FNR { state[$2] = $3; ran[$2] = $4; waited[$2] = $5; next }
  ($2 in ran) {
    r += $4 - ran[$2]
    # Runnable all along and never run: it waited the whole stretch, which its schedstat does not show
    # yet. One that ran again shows the whole of its last wait, which may have begun before the stretch.
    d = (state[$2] == "R" && $3 == "R" && $4 == ran[$2]) ? span : $5 - waited[$2]
    w += d < span ? d : span
  }
  END {
    printf "was %s: over its last %.1f s its processes waited %.1f s for a processor and ran %.1f s\n",
      (w * 100 >= span && w >= r) ? "starved" : "hung", span / 1e9, w / 1e9, r / 1e9
  }' <(echo "$before") <(echo "$after"))
echo "with_ceiling: $* ran into its ceiling of $ceiling s; still running:" >&2
if [ "${#running[@]}" -gt 0 ]; then
  # Each one's processor time and time waiting for one (RAN, WAITED) over its whole run, before its
  # command line.
  ps -o pid,etime,stat,args --forest -p "$(IFS=,; echo "${running[*]}")" |
    awk -v cpu="$(cpu_times "${running[@]}")" -v threads="$after" '
      BEGIN {
        n = split(cpu, line, "\n"); for (i = 1; i <= n; i++) { split(line[i], f, " "); ran[f[1]] = f[2] }
        n = split(threads, line, "\n"); for (i = 1; i <= n; i++) { split(line[i], f, " "); waited[f[1]] += f[5] }
      }
      NR == 1 { at = index($0, "COMMAND"); r = "RAN"; w = "WAITED" }
      NR > 1 {
        r = ($1 in ran) ? sprintf("%.1fs", ran[$1] / 1e9) : "-"
        w = ($1 in waited) ? sprintf("%.1fs", waited[$1] / 1e9) : "-"
      }
      { printf "%s%8s %8s %s\n", substr($0, 1, at - 1), r, w, substr($0, at) }' | cut -c1-300 >&2
fi
echo "with_ceiling: $* $verdict" >&2
[ -z "$verdict_file" ] || echo "$verdict" >"$verdict_file"
# The regular files that those processes write to (standard output and error sent to a file, logs),
# text only, each once; not this script's own output, which the reader has before them, nor the
# logs of the databases in a browser's profile folder (bzweb-*).
declare -A writers=()
own=" $(readlink /proc/$$/fd/1) $(readlink /proc/$$/fd/2) "
for pid in "${running[@]}"; do
  for fd in /proc/"$pid"/fd/*; do
    file=$(readlink "$fd" 2>/dev/null) || continue
    [[ $file == /* ]] && [ -f "$file" ] && [[ $own != *" $file "* && $file != */bzweb-*/* ]] || continue
    flags=$(awk '/^flags:/ { print $2 }' "/proc/$pid/fdinfo/${fd##*/}" 2>/dev/null) || continue
    # Opened for writing only (O_WRONLY): outputs and logs, not the databases a browser reads too.
    [ -n "$flags" ] && [ $((8#$flags & 3)) -eq 1 ] || continue
    [[ " ${writers[$file]:-} " == *" $pid "* ]] || writers[$file]+=" $pid"
  done
done
for file in "${!writers[@]}"; do
  grep -Iq . "$file" 2>/dev/null || continue
  echo "-- the last lines of $file (written by pid${writers[$file]}):" >&2
  tail -n 10 "$file" | cut -c1-300 >&2
done

# Told to end first, then killed: a stopped process ends only when continued or killed.
alive() { local stat; stat=$(ps -o stat= -p "$1" 2>/dev/null) && [ "${stat:0:1}" != Z ]; }
for pid in "${running[@]}"; do kill -TERM "$pid" 2>/dev/null && kill -CONT "$pid" 2>/dev/null; done
kill "$timer" 2>/dev/null
deadline=$((SECONDS + 10))
while [ "$SECONDS" -lt "$deadline" ]; do
  left=0
  for pid in "${running[@]}"; do alive "$pid" && left=1 && break; done
  [ "$left" -eq 1 ] || break
  sleep 0.1
done
# With any that a process of the command started meanwhile.
mapfile -t -O "${#running[@]}" running < <(descendants)
kill -KILL -- -"$command" 2>/dev/null
for pid in "${running[@]}"; do kill -KILL "$pid" 2>/dev/null; done
wait 2>/dev/null
echo "with_ceiling: ended what was still running; failing" >&2
exit 124
