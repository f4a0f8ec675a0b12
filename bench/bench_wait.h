// How the benchmarks wait. A smoke run on a busy machine is slow, not broken: a wait ends on its
// event (an answer, a paint, a frame) or on the end of what it waits on (the browser, the
// connection), and otherwise only on a watchdog far beyond what a loaded machine needs. Each
// error says which it was: "cannot run here: ..." (no display, no GL 3.3, no browser, the browser
// ended) or "timed out after N s waiting for ...".
#pragma once

#include <chrono>
#include <string>
#include <thread>

namespace bzbench {

using WaitClock = std::chrono::steady_clock;

// At the lowest priority beside a busy loop on every core, a benchmark runs several times slower
// than alone, and the longest of its waits (a browser's start, 5,000 users laid out) takes seconds
// alone. A wait a hundred times longer is hung, not slow.
inline constexpr std::chrono::seconds kWatchdog = std::chrono::minutes(10);

inline std::string cannotRunHere(const std::string& why) { return "cannot run here: " + why; }

inline std::string timedOut(const std::string& what) {
    return "timed out after " + std::to_string(kWatchdog.count()) + " s waiting for " + what;
}

// Calls poll() until it returns true, pausing between calls, while gone() (why the event can no
// longer come, "" while it can) is empty and the watchdog has not run out. Returns "" when the
// event came, else the error.
template <class Poll, class Gone>
std::string waitFor(const std::string& what, Poll poll, Gone gone,
                    std::chrono::microseconds pause = std::chrono::microseconds(500)) {
    const auto end = WaitClock::now() + kWatchdog;
    for (;;) {
        if (poll()) return "";
        if (std::string why = gone(); !why.empty()) return why + " (waiting for " + what + ")";
        if (WaitClock::now() >= end) return timedOut(what);
        std::this_thread::sleep_for(pause);
    }
}

}  // namespace bzbench
