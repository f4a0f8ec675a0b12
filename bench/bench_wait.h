// How the benchmarks wait. A smoke run on a busy machine is slow, not broken: a wait ends on its
// event (an answer, a paint, a frame) or on the end of what it waits on (the browser, the
// connection), and otherwise only on a watchdog far beyond what a loaded machine needs. Each
// error says which it was: "cannot run here: ..." (no display, no GL 3.3, no browser, the browser
// ended) or "timed out after N s ... waiting for ..." (a wait on events also says the processor
// time it had).
#pragma once

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <thread>

namespace bzbench {

using WaitClock = std::chrono::steady_clock;

// At the lowest priority beside a busy loop on every core, a benchmark runs several times slower
// than alone, and the longest of its waits (a browser's start, 5,000 users laid out) takes seconds
// alone. A wait a hundred times longer is hung, not slow.
inline constexpr std::chrono::seconds kWatchdog = std::chrono::minutes(10);
// A program at the lowest priority beside busy cores may get a hundredth of a core for minutes on
// end: a wait is hung only once its program has also had this much of the processor meanwhile.
inline constexpr std::chrono::seconds kCpuWatchdog = std::chrono::minutes(1);
// Whatever share of the processor it got, no wait goes on longer: every run ends by itself.
inline constexpr std::chrono::seconds kLastResort = std::chrono::minutes(45);

inline std::string cannotRunHere(const std::string& why) { return "cannot run here: " + why; }

// The error of a wait that ran out, with the processor time the program had meanwhile where the
// wait counted it.
inline std::string timedOut(const std::string& what, std::chrono::seconds waited = kWatchdog,
                            std::optional<std::chrono::seconds> processor = std::nullopt) {
    std::string text = "timed out after " + std::to_string(waited.count()) + " s";
    if (processor) text += " (" + std::to_string(processor->count()) + " s of the processor)";
    return text + " waiting for " + what;
}

// The processor time this program has had, all its threads together.
inline std::chrono::nanoseconds processorTime() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// Calls poll() until it returns true, pausing between calls, while gone() (why the event can no
// longer come, "" while it can) is empty and the watchdog has not run out: both its time and its
// share of the processor (a starved program is slow, not hung), or the last resort. Returns ""
// when the event came, else the error.
template <class Poll, class Gone>
std::string waitFor(const std::string& what, Poll poll, Gone gone,
                    std::chrono::microseconds pause = std::chrono::microseconds(500)) {
    const auto start = WaitClock::now();
    const auto startProcessor = processorTime();
    for (;;) {
        if (poll()) return "";
        if (std::string why = gone(); !why.empty()) return why + " (waiting for " + what + ")";
        const auto waited = WaitClock::now() - start;
        const auto used = processorTime() - startProcessor;
        if ((waited >= kWatchdog && used >= kCpuWatchdog) || waited >= kLastResort) {
            return timedOut(what, std::chrono::duration_cast<std::chrono::seconds>(waited),
                            std::chrono::duration_cast<std::chrono::seconds>(used));
        }
        std::this_thread::sleep_for(pause);
    }
}

}  // namespace bzbench
