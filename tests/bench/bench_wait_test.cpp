#include "bench/bench_wait.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using bzbench::Pace;

constexpr int kSelf = 500, kBrowser = 700, kHelper = 701, kStranger = 900;

// A stand-in for /proc with the scheduler's records of a few processes.
class FakeProc {
public:
    FakeProc()
        : root_(fs::temp_directory_path() /
                ("bzbench-proc-" + std::to_string(getpid()) + "-" + std::to_string(++made_))) {
        fs::remove_all(root_);
    }
    ~FakeProc() { fs::remove_all(root_); }
    std::string root() const { return root_.string(); }

    // Process pid in group, its main thread in state, each of its threads with {ran, queued} ns.
    void put(int pid, int group, char state, const std::vector<std::pair<long long, long long>>& threads) {
        const fs::path folder = root_ / std::to_string(pid);
        fs::create_directories(folder / "task");
        // A command name with spaces and parentheses, as a thread may name itself.
        std::ofstream(folder / "stat") << pid << " (Chrome (IO) x) " << state << " 1 " << group << " " << group
                                       << " 0 -1 4194560 0 0 0 0 12 3\n";
        int tid = pid;
        for (const auto& [ran, queued] : threads) {
            fs::create_directories(folder / "task" / std::to_string(tid));
            std::ofstream(folder / "task" / std::to_string(tid) / "schedstat") << ran << " " << queued << " 42\n";
            ++tid;
        }
    }

private:
    static inline int made_ = 0;
    fs::path root_;
};

// Nanoseconds from seconds.
long long ns(double s) { return static_cast<long long>(s * 1e9); }

// Ten seconds of a wait, read from the scheduler's records before and after: the browser (two threads,
// and an idle helper in its group); the benchmark, whose polling thread waits for a processor far
// longer than it runs, as at the lowest priority beside busy cores, and its pipe's thread; and a
// process of another group that is starved and counts for nothing.
TEST(BenchWaitTest, AStretchOfAWaitIsStarvedWorkingOrStalledAsTheSchedulerRecordsIt) {
    struct Row {
        const char* name;
        char browserState;
        double browserRan, browserQueued;  // seconds in the ten, both threads together
        double pipeRan, pipeQueued;
        long polls;
        Pace pace;
    } rows[] = {
        {"stopped browser", 'T', 0, 0, 0.01, 0.001, 5000, Pace::Stalled},
        // Nothing can come from a stopped browser, however busy the machine.
        {"stopped browser, benchmark starved", 'T', 0, 0, 0.01, 3, 1, Pace::Stalled},
        {"sleeping browser", 'S', 0.02, 0.001, 0.01, 0.001, 5000, Pace::Stalled},
        // The pipe's thread reads what the browser writes: the browser may sleep for want of it.
        {"sleeping browser, the pipe's thread starved", 'S', 0.001, 0, 0.01, 3, 5000, Pace::Starved},
        {"sleeping browser, the wait could hardly poll", 'S', 0.001, 0, 0.01, 0.001, 1, Pace::Starved},
        {"starved browser", 'R', 0.1, 6, 0.01, 0.001, 5000, Pace::Starved},
        {"busy browser", 'R', 4, 0.2, 0.01, 0.001, 5000, Pace::Working},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeProc before, after;
        const auto t0 = bzbench::SchedClock::time_point{} + 1h;
        for (FakeProc* p : {&before, &after}) {
            const double k = p == &after ? 1 : 0;
            p->put(kBrowser, kBrowser, p == &after ? row.browserState : 'S',
                   {{ns(7 + k * row.browserRan / 2), ns(3 + k * row.browserQueued / 2)},
                    {ns(1 + k * row.browserRan / 2), ns(1 + k * row.browserQueued / 2)}});
            p->put(kHelper, kBrowser, 'S', {{ns(0.5), ns(0.1)}});
            p->put(kSelf, kSelf, 'R',
                   {{ns(2 + k * 0.05), ns(3 + k * 4)}, {ns(1 + k * row.pipeRan), ns(0.2 + k * row.pipeQueued)}});
            p->put(kStranger, kStranger, 'R', {{ns(1 + k), ns(1 + k * 9)}});
        }
        // The polling thread is the process's first.
        const auto r0 = bzbench::readSched(before.root(), kSelf, kSelf, 100, kBrowser, t0);
        const auto r1 = bzbench::readSched(after.root(), kSelf, kSelf, 100 + row.polls, kBrowser, t0 + 10s);
        ASSERT_EQ(r1.browser.size(), 2u);
        EXPECT_EQ(bzbench::judgeWindow(r0, r1), row.pace);
    }
}

// A reading of a browser stopped (or starved) since the last one, every window.
bzbench::SchedReading Reading(bzbench::SchedClock::time_point at, int window, bool starved) {
    bzbench::SchedReading r;
    r.at = at;
    r.polls = window * 1000;
    r.self = {kSelf, 'S', true, window * 10ms, window * (starved ? 100ms : 1ms)};
    r.browser = {{kBrowser, starved ? 'R' : 'T', true, 5s + window * (starved ? 10ms : 0ms),
                  window * (starved ? 4s : 0s)}};
    return r;
}

// A stopped browser fails the wait within minutes, naming the wait and the browser's state; a
// starved one is waited for until the last resort.
TEST(BenchWaitTest, AWaitOnAStoppedBrowserIsHungWithinMinutesAndOneOnAStarvedBrowserGoesOn) {
    for (bool starved : {false, true}) {
        SCOPED_TRACE(starved ? "starved" : "stopped");
        const auto start = bzbench::SchedClock::time_point{} + 1h;
        bzbench::WaitWatch watch("the answer to a statement", kBrowser, start);
        std::string verdict;
        int window = 0;
        for (; verdict.empty() && window < 1000; ++window) {
            verdict = watch.note(Reading(start + window * bzbench::kWindow, window, starved));
        }
        const auto waited = window * bzbench::kWindow;
        if (!starved) {
            EXPECT_GE(waited, bzbench::kHungAfter);
            EXPECT_LT(waited, 5min);
            EXPECT_EQ(verdict.rfind("hung after ", 0), 0u) << verdict;
            EXPECT_NE(verdict.find("waiting for the answer to a statement"), std::string::npos) << verdict;
            EXPECT_NE(verdict.find("pid 700 stopped (ran 0.0 s"), std::string::npos) << verdict;
        } else {
            EXPECT_GE(waited, bzbench::kLastResort);
            EXPECT_EQ(verdict.rfind("timed out after ", 0), 0u) << verdict;
        }
    }
}

}  // namespace
