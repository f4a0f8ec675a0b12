#!/usr/bin/env bash
# Installs what the project needs on Debian 12, builds it, and then either runs the client
# ("client") or the whole test suite ("test"); "packages" only prints the packages it installs.
# "test" runs its steps ("test-steps") under a ceiling of BZ_TEST_CEILING seconds (3600 unless
# set): a step that hangs fails the run, which names what was still running.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-test}
jobs=$(nproc)

# Every Debian package the build, the tests, the tools and the client need. tools/programs.list
# names, for each program they start, the package below that brings it; the packaged-programs test
# (tools/check_programs.sh) reads this list with "setup.sh packages" and fails when the two disagree.
packages=(
  # The build, its tests and benchmarks, the fuzz targets (clang and its runtime).
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsdl2-mixer-dev libx11-dev libglew-dev libassimp-dev libstb-dev nlohmann-json3-dev libspng-dev libdeflate-dev
  # The pages' scripts and fonts, packed into the resource archive; the referee's voice for the sounds.
  libjs-jquery node-dompurify fonts-font-awesome fonts-open-sans fonts-dejavu-core espeak-ng
  # The client's browser and the desktop's opener for web links.
  chromium chromium-headless-shell xdg-utils
  # Windows in the tests: virtual display and software GL, X input, screenshots and comparisons, and
  # a light window manager (full screen and maximise with one and without).
  xvfb xauth libgl1-mesa-dri xdotool x11-apps imagemagick openbox
  # What the scripts and the layer check run (essential on Debian, listed so the check covers them).
  bash coreutils dpkg findutils grep mawk procps util-linux bsdutils binutils libc-bin
)
if [ "$mode" = packages ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

started=$SECONDS
step() {  # step NAME: how long the step just ended took, so that a slow one shows in the log
  echo "== $1: $((SECONDS - started)) s"
  started=$SECONDS
}

# The sanitizer and fuzz builds: -O1 with line tables only compiles in half the time of -O2 -g,
# and every report still names a file and a line.
sanitized=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
           "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")

build() {  # build DIR [cmake options...]
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
}

case "$mode" in
  client)
    build build -DBZ_TESTS=OFF -DBZ_BENCH=OFF
    # The client plays in the local lobby, which ends with it.
    port=${BZ_LOBBY_PORT:-42147}
    ./build/tools/testserver/baizeron-lobby --port "$port" &
    lobby=$!
    trap 'kill "$lobby" 2>/dev/null; wait "$lobby" 2>/dev/null || true' EXIT
    BZ_LOBBY_HOST=127.0.0.1 BZ_LOBBY_PORT=$port ./build/app/baizeron
    ;;
  test)
    # A quiet machine runs the steps in about 15 minutes, a busy one in about 30; CI gives the whole
    # command 90. Whatever hangs, the run ends in time to say where.
    exec bash tools/with_ceiling.sh "${BZ_TEST_CEILING:-3600}" bash tools/setup.sh test-steps
    ;;
  test-steps)
    build build
    step "build"
    # The benchmarks' smoke runs and the fuzz, sanitizer and thread-sanitizer trees go beside the
    # tests from here on, at the lowest priority: they take the cores the tests leave idle (pages
    # waiting on their browsers, the end-to-end runs' few busy cores) and give them back at once.
    # The smoke runs go in the idle scheduling class, which every process and thread they start
    # inherits and no nice value lifts a thread out of: their browsers set their own threads' nice
    # values (to 0 and, as root, -8), which undid a low priority alone. Only a thread that changes
    # its class leaves it (the GL benchmarks' shader-cache thread, to the batch class, at nice 19).
    # The benchmarks' waits tell starved from hung. The builds run at nice 19, which compilers keep,
    # taken from the side jobs' shell: no step lowers itself, so the lift after the end-to-end runs
    # holds for the steps still to come. In a process group of their own, so that a step failing
    # meanwhile stops them too.
    mkdir -p build-logs
    set -m
    (
      renice -n 19 -p "$BASHPID" >/dev/null
      side_started=$SECONDS
      # The benchmarks are built and smoke-run only, several at once; their figures are not judged here.
      chrt --idle 0 bash tools/run_bench_smoke.sh build/bench
      echo "== benchmarks: $((SECONDS - side_started)) s"
      CC=clang CXX=clang++ build build-fuzz -DBZ_FUZZ=ON -DBZ_TESTS=OFF -DBZ_BENCH=OFF "${sanitized[@]}"
      echo "== fuzz build: $((SECONDS - side_started)) s"
      build build-asan -DBZ_SANITIZE=ON -DBZ_BENCH=OFF "${sanitized[@]}"
      echo "== sanitizer build: $((SECONDS - side_started)) s"
      bash tools/run_tsan.sh "$jobs" build
      echo "== thread-sanitizer build: $((SECONDS - side_started)) s"
    ) >build-logs/side-builds.log 2>&1 &
    side_builds=$!
    set +m
    trap 'kill -- -"$side_builds" 2>/dev/null || true' EXIT
    ctest --test-dir build -j "$jobs" --output-on-failure -E '^e2e_'
    step "tests"
    # The end-to-end runs keep only a few cores busy each; two go at once, each on its own display.
    ctest --test-dir build -j "$jobs" --output-on-failure -R '^e2e_'
    step "end-to-end tests"
    # Nothing is left to keep out of the way of: what is left of the side jobs, and all they start
    # from now on, runs at this command's own priority. Left low, the smoke runs in the idle class
    # got no processor at all while every core was busy, and the run only waited on them.
    bash tools/lift_priority.sh "$side_builds" || echo "the side jobs go on at their lower priority" >&2
    side_status=0
    wait "$side_builds" || side_status=$?
    # Reaped: from here on its id may name another process group.
    trap - EXIT
    if [ "$side_status" -ne 0 ]; then
      tail -n 60 build-logs/side-builds.log
      echo "a benchmark, or the fuzz or sanitizer build, failed; the whole log is build-logs/side-builds.log" >&2
      exit 1
    fi
    grep '^== ' build-logs/side-builds.log
    step "benchmarks, fuzz and sanitizer builds, the part left after the end-to-end runs"
    # Each target runs 20 s, as many at once as there are cores; a failing one fails the run and
    # keeps its input in build-fuzz/crashes.
    bash tools/run_fuzz.sh build-fuzz/fuzz 20
    step "fuzz"
    # The tests whose threads share state, under ThreadSanitizer.
    bash tools/run_tsan.sh "$jobs"
    step "thread sanitizer"
    # Last, so that the closing lines are the test summary. The end-to-end run drives real browsers
    # against a client slowed several times by the sanitizers; it runs in the plain pass above, as do
    # the physics builds under other compilers and flags, which compare results, not memory.
    ctest --test-dir build-asan -j "$jobs" --output-on-failure -E '^(e2e_client|e2e_no_lobby|physics_crossbuild_.*)$'
    ;;
  *)
    echo "usage: $0 client|test|test-steps|packages" >&2
    exit 2
    ;;
esac
