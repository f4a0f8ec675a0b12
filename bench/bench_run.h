// Runs the benchmarks of one program as benchmark_main does, but a benchmark that reported an error
// (SkipWithError: no GL, no browser, a missing reply) fails the program: the smoke runs judge only
// the exit status, and a benchmark that could not run has measured nothing.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bzbench {

// Shows the runs as the chosen display reporter does and notes those that ended with an error.
class ErrorNotingReporter : public benchmark::BenchmarkReporter {
public:
    // The library keeps the default display reporter for the whole run; it is not ours to delete.
    ErrorNotingReporter() : shown_(benchmark::CreateDefaultDisplayReporter()) {}
    bool ReportContext(const Context& context) override { return shown_->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) failed.push_back(run.benchmark_name() + ": " + run.error_message);
        }
        shown_->ReportRuns(runs);
    }
    void Finalize() override { shown_->Finalize(); }

    std::vector<std::string> failed;

private:
    benchmark::BenchmarkReporter* shown_;
};

// SIGTERM ends the program, as it ends a test: SDL's own handler would turn it into a quit event that
// no benchmark reads, and a smoke run stopped from outside left its GL benchmarks running. Before
// SDL starts; the environment carries it into a run under a virtual display.
inline void endAtSigterm() { setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1); }

inline int runBenchmarks(int argc, char** argv) {
    endAtSigterm();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ErrorNotingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const std::string& f : reporter.failed) std::fprintf(stderr, "benchmark failed: %s\n", f.c_str());
    return reporter.failed.empty() ? 0 : 1;
}

}  // namespace bzbench
