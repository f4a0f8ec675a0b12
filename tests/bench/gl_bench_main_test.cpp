#include "bench/gl_bench_main.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>

namespace {

// A benchmark stopped from outside as it runs, as a smoke run stops one it gives up on. SDL's video
// runs: without it SDL would take no signal, and the end would prove nothing.
void StoppedFromOutside(benchmark::State& state) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        std::fprintf(stderr, "SDL's video did not start: %s\n", SDL_GetError());
        std::exit(2);
    }
    raise(SIGTERM);
    for (auto _ : state) {
    }
    std::fprintf(stderr, "the benchmark ran on after SIGTERM\n");
}
BENCHMARK(StoppedFromOutside)->Iterations(1);

// That benchmark alone, run by a GL benchmark's main as under the virtual display, for which SDL's
// dummy video driver stands in: SDL takes the signal alike under any driver.
void RunStoppedBenchmark() {
    setenv("BZ_BENCH_UNDER_DISPLAY", "1", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    char program[] = "gl_bench";
    char filter[] = "--benchmark_filter=^StoppedFromOutside/";
    char* argv[] = {program, filter, nullptr};
    const int status = runGlBenchmarks(2, argv);
    std::fprintf(stderr, "the program went on to end with status %d\n", status);
    std::exit(0);
}

// A GL benchmark's program ends at SIGTERM: SDL, whose video its main starts, must not take the
// signal for a quit event that no benchmark reads.
TEST(GlBenchMainTest, AGlBenchmarkEndsAtSigterm) {
    EXPECT_EXIT(RunStoppedBenchmark(), testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
