#!/usr/bin/env bash
# Runs a command with a ceiling on its time. A command that ends by itself passes its status on. At
# the ceiling the script names every process of the command still running (how long it has run, its
# state, its command line) with the last lines written to the files they write to, then ends them
# all, stopped ones too, and exits with status 124. SIGALRM brings the ceiling forward to now.
#   with_ceiling.sh SECONDS COMMAND...
set -u
if [ $# -lt 2 ] || [[ ! $1 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 SECONDS COMMAND..." >&2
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
echo "with_ceiling: $* ran into its ceiling of $ceiling s; still running:" >&2
if [ "${#running[@]}" -gt 0 ]; then
  ps -o pid,etime,stat,args --forest -p "$(IFS=,; echo "${running[*]}")" | cut -c1-300 >&2
fi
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
