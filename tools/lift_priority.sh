#!/usr/bin/env bash
# Gives a process, each of its threads and every process below it (in whatever process group) the
# scheduling policy, real-time priority and nice value that this script runs with, its caller's: for
# work started at a lower priority to keep out of the caller's way, once there is nothing left to
# keep out of the way of. All three are per thread, and a new thread or process takes them from the
# thread that starts it, so the tree is lifted from the top down: a process thread by thread, until a
# look at its threads finds none not lifted yet, and only then are its children looked for. One
# started before that is found; one started after is born lifted. Exits non-zero when the process
# itself could not be lifted (lowering a nice value or leaving the idle class needs the privilege).
#   lift_priority.sh PID
set -u
if [ $# -ne 1 ] || [[ ! $1 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 PID" >&2
  exit 2
fi

# The state, nice value, real-time priority and policy of a process (its main thread): fields 3, 19,
# 40 and 41 of /proc/PID/stat, after the command name (which may hold spaces and parentheses).
sched_of() {
  local stat field
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  read -ra field <<<"${stat##*) }"
  echo "${field[0]} ${field[16]} ${field[37]} ${field[38]}"
}
read -r _ nice priority policy < <(sched_of $$)
case $policy in
  0) class=--other ;;
  1) class=--fifo ;;
  2) class=--rr ;;
  3) class=--batch ;;
  5) class=--idle ;;
  *) echo "lift_priority: cannot give policy $policy to others" >&2; exit 1 ;;
esac

lift() {  # lift PID: each of its threads, until no thread of it is left that was not lifted
  local pid=$1 lifted=" " new task
  while :; do
    new=()
    for task in /proc/"$pid"/task/*; do
      [ -e "$task" ] && [[ $lifted != *" ${task##*/} "* ]] && new+=("${task##*/}")
    done
    [ ${#new[@]} -gt 0 ] || return 0
    # Gone meanwhile, or ended, is not a failure: the lift is checked on the top process alone.
    chrt -a "$class" -p "$priority" "$pid" >/dev/null 2>&1
    renice -n "$nice" -p "${new[@]}" >/dev/null 2>&1
    lifted+="${new[*]} "
  done
}

top=$1
level=("$top")
while [ ${#level[@]} -gt 0 ]; do
  for pid in "${level[@]}"; do lift "$pid"; done
  mapfile -t level < <(ps -e -o pid=,ppid= | awk -v parents=" ${level[*]} " 'index(parents, " " $2 " ") { print $1 }')
done

read -r state top_nice top_priority top_policy < <(sched_of "$top") || exit 0
if [ "$state" != Z ] && [ "$top_nice $top_priority $top_policy" != "$nice $priority $policy" ]; then
  echo "lift_priority: could not give process $top policy $policy, priority $priority and nice $nice" \
    "(it has $top_policy, $top_priority and $top_nice)" >&2
  exit 1
fi
