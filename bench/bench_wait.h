// How the benchmarks wait. A smoke run on a busy machine is slow, not broken; a browser or a program
// that has stopped answering is hung, and a hang must be told within minutes. A wait ends on its
// event (an answer, a paint, a frame), on the end of what it waits on (the browser, the
// connection), or on what the scheduler records of the processes it waits on: where they waited for
// a processor they were starved and the wait goes on; where they neither ran nor waited to run, the
// wait is hung. Each error says which it was: "cannot run here: ..." (no display, no GL 3.3, no
// browser), "hung after N s waiting for ..." or "timed out after N s waiting for ...", with what
// the processes did meanwhile.
#pragma once

#include "bench/sched_watch.h"

#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace bzbench {

using WaitClock = SchedClock;

// How often a long wait reads the scheduler's records; a wait that ends sooner never does.
inline constexpr std::chrono::seconds kWindow{5};
// The longest of the waits (a browser's start, 5,000 users laid out) takes seconds alone, and a
// starved stretch does not count: this long with the processes idle, or a browser stopped, is hung.
inline constexpr std::chrono::seconds kHungAfter = std::chrono::minutes(4);
// The processes worked, unstarved, this long and the event did not come: a loop, not a slow machine.
inline constexpr std::chrono::seconds kWatchdog = std::chrono::minutes(10);
// Whatever share of the processor they got, no wait goes on longer: every run ends by itself.
inline constexpr std::chrono::seconds kLastResort = std::chrono::minutes(45);

inline std::string cannotRunHere(const std::string& why) { return "cannot run here: " + why; }

inline std::string timedOut(const std::string& what, std::chrono::nanoseconds waited, const std::string& detail) {
    return "timed out after " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(waited).count()) +
           " s waiting for " + what + " (" + detail + ")";
}

// Judges one wait, stretch by stretch, from the scheduler's records of this program and of the
// browser's process group (0: the wait has no browser).
class WaitWatch {
public:
    WaitWatch(std::string what, int browserGroup, WaitClock::time_point start = WaitClock::now())
        : what_(std::move(what)), group_(browserGroup), start_(start), next_(start + kWindow) {}

    // "" while the wait may go on, else why it ends; called by the polling thread at each poll.
    // Reads /proc once a window has passed.
    std::string check(WaitClock::time_point now = WaitClock::now()) {
        ++polls_;
        if (now < next_) return "";
        next_ = now + kWindow;
        return note(readSched("/proc", getpid(), gettid(), polls_, group_, now));
    }

    // The same from a reading made elsewhere: judges the stretch since the last one. The first
    // reading only begins the first stretch.
    std::string note(const SchedReading& reading) {
        if (!first_) {
            first_ = last_ = reading;
            return "";
        }
        const auto span = reading.at - last_->at;
        switch (judgeWindow(*last_, reading)) {
        case Pace::Stalled: stalled_ += span; break;
        case Pace::Working: working_ += span; break;
        case Pace::Starved: break;
        }
        last_ = reading;
        const auto waited = reading.at - start_;
        const std::string meanwhile = "over its last " + secondsText(reading.at - first_->at) + ": " +
                                      describeProcesses(*first_, reading);
        if (stalled_ >= kHungAfter) {
            return "hung after " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(waited).count()) +
                   " s waiting for " + what_ + ": nothing came in " + secondsText(stalled_) + " in which " +
                   (reading.browser.empty() ? "this program was idle" : "the browser was stopped or idle") +
                   ", not starved of a processor (" + meanwhile + ")";
        }
        if (stalled_ + working_ >= kWatchdog) {
            return timedOut(what_, waited, "for " + secondsText(stalled_ + working_) + " of it " +
                                               (reading.browser.empty() ? "this program" : "the browser") +
                                               " was not starved of a processor; " + meanwhile);
        }
        if (waited >= kLastResort) return timedOut(what_, waited, "a busy machine held them back; " + meanwhile);
        return "";
    }

private:
    std::string what_;
    int group_;
    WaitClock::time_point start_;
    WaitClock::time_point next_;
    long polls_ = 0;
    std::optional<SchedReading> first_, last_;
    std::chrono::nanoseconds stalled_{0}, working_{0};
};

// Calls poll() until it returns true, pausing between calls, while gone() (why the event can no
// longer come, "" while it can) is empty and the watch lets the wait go on; browserGroup names the
// browser's processes that the event comes from, if any. Returns "" when the event came, else the
// error.
template <class Poll, class Gone>
std::string waitFor(const std::string& what, Poll poll, Gone gone,
                    std::chrono::microseconds pause = std::chrono::microseconds(500), int browserGroup = 0) {
    WaitWatch watch(what, browserGroup);
    for (;;) {
        if (poll()) return "";
        if (std::string why = gone(); !why.empty()) return why + " (waiting for " + what + ")";
        if (std::string why = watch.check(); !why.empty()) return why;
        std::this_thread::sleep_for(pause);
    }
}

}  // namespace bzbench
