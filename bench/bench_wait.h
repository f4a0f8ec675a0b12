// How the benchmarks wait. A smoke run on a busy machine is slow, not broken; a browser or a program
// that has stopped answering is hung, and a hang must be told within minutes. A wait ends on its
// event (an answer, a paint, a frame), on the end of what it waits on (the browser, the
// connection), or on what the scheduler records of the processes it waits on: where they waited for
// a processor they were starved and the wait goes on; where they neither ran nor waited to run, the
// wait is hung. Each error says which it was: "cannot run here: ..." (no display, no GL 3.3, no
// browser), "hung after N s waiting for ..." or "timed out after N s waiting for ...", with what
// the processes did meanwhile. The records are read on a thread of the program's own, beside the
// one that waits, so a poll that does not return is judged as well.
#pragma once

#include "bench/sched_watch.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <list>
#include <mutex>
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

    // "" while the wait may go on, else why it ends; called by the polling thread at each poll, where
    // a poll cannot block (the browser's start). Reads /proc once a window has passed.
    std::string check(WaitClock::time_point now = WaitClock::now()) {
        ++polls_;
        if (now < next_) return "";
        next_ = now + kWindow;
        return note(readSched("/proc", getpid(), gettid(), 0, polls_, group_, now));
    }

    int group() const { return group_; }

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

// The output file of the browser that the program started last; "" before its first start.
inline std::string& browserOutput() {
    static std::string path;
    return path;
}

// Watches the program's waits on a thread of its own: each window it reads the scheduler's records
// of a wait's processes and judges the stretch, whether or not the wait's poll has returned. The
// waiting thread takes a verdict after its next poll; where that poll has not returned a window later
// the verdict goes to standard error, the browsers of the waits are ended, and the program ends with
// status 1, which fails its smoke run.
class WaitWatcher {
public:
    // A reading of a wait's processes, made on the watching thread: the thread that polls, the
    // browser's process group (0: none), the polls so far.
    using Read = std::function<SchedReading(int poller, int group, long polls)>;

    static SchedReading readNow(int poller, int group, long polls) {
        return readSched("/proc", getpid(), poller, gettid(), polls, group, WaitClock::now());
    }

    // One wait, watched from its construction to its end.
    class Watched {
    public:
        Watched(WaitWatcher& watcher, const std::string& what, int group)
            : watcher_(watcher), watch_(what, group), poller_(gettid()), next_(WaitClock::now()) {
            std::lock_guard<std::mutex> lock(watcher_.mutex_);
            watcher_.waits_.push_back(this);
            watcher_.start();
        }
        // Waits for a reading of this wait under way to end.
        ~Watched() {
            std::unique_lock<std::mutex> lock(watcher_.mutex_);
            watcher_.readDone_.wait(lock, [this] { return watcher_.reading_ != this; });
            watcher_.waits_.remove(this);
        }
        Watched(const Watched&) = delete;
        Watched& operator=(const Watched&) = delete;

        void polled() { polls_.fetch_add(1, std::memory_order_relaxed); }
        // "" while the wait may go on, else why it ends.
        std::string verdict() {
            if (!judged_.load(std::memory_order_acquire)) return "";
            std::lock_guard<std::mutex> lock(watcher_.mutex_);
            return verdict_;
        }

    private:
        friend class WaitWatcher;
        WaitWatcher& watcher_;
        WaitWatch watch_;
        const int poller_;
        std::atomic<long> polls_{0};
        std::atomic<bool> judged_{false};
        std::string verdict_;
        WaitClock::time_point next_;  // the next reading
    };

    // Reads each wait every window, looking every tick for what is due; a verdict that the waiting
    // thread has not taken grace after it ends the program (a window unless told).
    explicit WaitWatcher(Read read = readNow, std::chrono::nanoseconds window = kWindow,
                         std::chrono::nanoseconds tick = std::chrono::seconds(1),
                         std::optional<std::chrono::nanoseconds> grace = std::nullopt)
        : read_(std::move(read)), window_(window), tick_(tick), grace_(grace.value_or(window)) {}
    ~WaitWatcher() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
        }
        woken_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    // The program's own, started at its first wait; it lives as long as the program.
    static WaitWatcher& program() {
        static WaitWatcher* watcher = new WaitWatcher();
        return *watcher;
    }

private:
    void start() {
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }

    // Fault mended: the program ended alone, and the browser of a wait, in a process group of its
    // own, ran on after it. With the lock held no wait ends meanwhile: each group is a browser's that
    // a wait still watches.
    void endBrowsers() {
        for (Watched* w : waits_) {
            if (w->watch_.group() > 0) kill(-w->watch_.group(), SIGKILL);
        }
    }

    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!woken_.wait_for(lock, tick_, [this] { return ending_; })) {
            const auto now = WaitClock::now();
            for (Watched* w : waits_) {
                if (now < w->next_) continue;
                w->next_ = now + window_;
                if (w->judged_.load()) {
                    // Its grace after its verdict, the wait's thread has not taken it.
                    std::fprintf(stderr, "%s; its poll has not returned%s\n", w->verdict_.c_str(),
                                 w->watch_.group() > 0 && !browserOutput().empty()
                                     ? ("; the browser's output: " + browserOutput()).c_str()
                                     : "");
                    std::fflush(stderr);
                    endBrowsers();
                    std::_Exit(1);
                }
                // Read without the lock, so that waits begin and end meanwhile; this one's end waits
                // for the reading, which keeps its place in the list.
                reading_ = w;
                lock.unlock();
                SchedReading reading = read_(w->poller_, w->watch_.group(), w->polls_.load(std::memory_order_relaxed));
                lock.lock();
                reading_ = nullptr;
                readDone_.notify_all();
                if (std::string why = w->watch_.note(reading); !why.empty()) {
                    w->verdict_ = why;
                    w->judged_.store(true, std::memory_order_release);
                    w->next_ = WaitClock::now() + grace_;
                }
            }
        }
    }

    Read read_;
    std::chrono::nanoseconds window_, tick_, grace_;
    std::mutex mutex_;
    std::condition_variable woken_, readDone_;
    std::list<Watched*> waits_;
    Watched* reading_ = nullptr;  // the wait whose processes are being read
    bool ending_ = false;
    std::thread thread_;
};

// Calls poll() until it returns true, pausing between calls, while gone() (why the event can no
// longer come, "" while it can) is empty and the watcher lets the wait go on; browserGroup names the
// browser's processes that the event comes from, if any. Returns "" when the event came, else the
// error.
template <class Poll, class Gone>
std::string waitWatched(WaitWatcher& watcher, const std::string& what, Poll poll, Gone gone,
                        std::chrono::microseconds pause, int browserGroup) {
    WaitWatcher::Watched watched(watcher, what, browserGroup);
    for (;;) {
        if (poll()) return "";
        if (std::string why = gone(); !why.empty()) return why + " (waiting for " + what + ")";
        if (std::string why = watched.verdict(); !why.empty()) return why;
        watched.polled();
        std::this_thread::sleep_for(pause);
    }
}

// The same, watched by the program's watcher.
template <class Poll, class Gone>
std::string waitFor(const std::string& what, Poll poll, Gone gone,
                    std::chrono::microseconds pause = std::chrono::microseconds(500), int browserGroup = 0) {
    return waitWatched(WaitWatcher::program(), what, poll, gone, pause, browserGroup);
}

}  // namespace bzbench
