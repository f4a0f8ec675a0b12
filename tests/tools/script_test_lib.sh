# What the tests of the tools' scripts share; sourced. A failure is counted under the case in $case.
failures=0
fail() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }
# Whether a process lives (an ended one not reaped yet does not).
alive() { local stat; stat=$(ps -o stat= -p "$1" 2>/dev/null) && [ "${stat:0:1}" != Z ]; }
# Waits up to SECONDS for a command to succeed: within SECONDS COMMAND...
within() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
