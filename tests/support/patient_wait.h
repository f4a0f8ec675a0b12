// A wait on an event whose ceiling a busy machine does not reach: the time in which this process's
// threads waited on a run queue for a processor does not count against it, as the end-to-end runs'
// and the benchmarks' waits judge theirs. A starved wait goes on; one whose process is idle (nothing
// comes, nothing waits to run) runs out in about its ceiling, as a fixed one would, and says so.
#pragma once

#include "bench/sched_watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace bztest {

// However busy the machine, no wait goes on longer than this many times its ceiling.
inline constexpr int kLastResortCeilings = 10;

// Calls poll() until it returns true, pausing between calls (a poll may also block briefly itself:
// a poll of a socket). Fails once the ceiling has passed, not counting the time this process's
// threads waited for a processor meanwhile (their schedstat, read only when the ceiling is reached),
// or once the last resort has passed whatever they waited.
inline ::testing::AssertionResult waitPatiently(std::chrono::milliseconds ceiling, const std::function<bool()>& poll,
                                                std::chrono::milliseconds pause = std::chrono::milliseconds(2)) {
    using Clock = std::chrono::steady_clock;
    const auto queued = [] { return bzbench::readProcess("/proc", getpid()).queued; };
    const auto start = Clock::now();
    const auto lastResort = start + ceiling * kLastResortCeilings;
    const std::chrono::nanoseconds queuedBefore = queued();
    auto deadline = start + ceiling;
    for (;;) {
        // Read before the poll: a thread kept from running between the two has not missed its event.
        const auto now = Clock::now();
        if (poll()) return ::testing::AssertionSuccess();
        if (now >= deadline) {
            // A thread that ended meanwhile takes its time with it: never less than nothing.
            const auto starved = std::max(queued() - queuedBefore, std::chrono::nanoseconds(0));
            if (now - start - starved >= ceiling) {
                return ::testing::AssertionFailure()
                       << "nothing came within its ceiling of " << bzbench::secondsText(ceiling) << " (it waited "
                       << bzbench::secondsText(now - start) << ", of which " << bzbench::secondsText(starved)
                       << " this process's threads waited for a processor, not counted)";
            }
            if (now >= lastResort) {
                return ::testing::AssertionFailure()
                       << "nothing came in " << bzbench::secondsText(now - start) << ", " << kLastResortCeilings
                       << " times its ceiling of " << bzbench::secondsText(ceiling) << ", though for "
                       << bzbench::secondsText(starved) << " of it this process's threads waited for a processor";
            }
            deadline = std::min(start + ceiling + starved, lastResort);
        }
        std::this_thread::sleep_for(pause);
    }
}

}  // namespace bztest
