#include "bench/bench_wait.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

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
            const fs::path task = folder / "task" / std::to_string(tid);
            fs::create_directories(task);
            std::ofstream(task / "stat") << tid << " (x) " << (tid == pid ? state : 'S') << " 1 " << group << "\n";
            std::ofstream(task / "schedstat") << ran << " " << queued << " 42\n";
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
// and an idle helper in its group), or none; the benchmark, whose polling thread by default waits for
// a processor far longer than it runs, as at the lowest priority beside busy cores, and another thread
// of its own (the browser's pipe, a server); and a process of another group that is starved and counts
// for nothing.
TEST(BenchWaitTest, AStretchOfAWaitIsStarvedWorkingOrStalledAsTheSchedulerRecordsIt) {
    struct Row {
        const char* name;
        bool browser;
        char browserState;
        double browserRan, browserQueued;  // seconds in the ten, both threads together
        double ownRan, ownQueued;          // the program's other thread
        long polls;
        Pace pace;
        double pollerRan = 0.05, pollerQueued = 4;
    } rows[] = {
        {"stopped browser", true, 'T', 0, 0, 0.01, 0.001, 5000, Pace::Stalled},
        // Nothing can come from a stopped browser, however busy the machine.
        {"stopped browser, benchmark starved", true, 'T', 0, 0, 0.01, 3, 1, Pace::Stalled},
        {"sleeping browser", true, 'S', 0.02, 0.001, 0.01, 0.001, 5000, Pace::Stalled},
        // The pipe's thread reads what the browser writes: the browser may sleep for want of it.
        {"sleeping browser, the pipe's thread starved", true, 'S', 0.001, 0, 0.01, 3, 5000, Pace::Starved},
        {"sleeping browser, the wait could hardly poll", true, 'S', 0.001, 0, 0.01, 0.001, 1, Pace::Starved},
        // A poll that has not returned, its thread asleep: the browser tells.
        {"sleeping browser, the poll blocked", true, 'S', 0.001, 0, 0.01, 0.001, 0, Pace::Stalled, 0.001, 0},
        {"busy browser, the poll blocked", true, 'R', 4, 0.2, 0.01, 0.001, 0, Pace::Working, 0.001, 0},
        {"starved browser", true, 'R', 0.1, 6, 0.01, 0.001, 5000, Pace::Starved},
        {"busy browser", true, 'R', 4, 0.2, 0.01, 0.001, 5000, Pace::Working},
        // Without a browser the program's own threads bring the event.
        {"no browser, a thread of the program busy", false, 0, 0, 0, 9.6, 0.1, 5000, Pace::Working},
        {"no browser, the polling thread busy", false, 0, 0, 0, 0.01, 0.001, 5000, Pace::Working, 9.6, 0.1},
        {"no browser, the program idle", false, 0, 0, 0, 0.02, 0.001, 5000, Pace::Stalled},
        {"no browser, a thread of the program starved", false, 0, 0, 0, 0.1, 6, 5000, Pace::Starved},
        {"no browser, the poll blocked, the program idle", false, 0, 0, 0, 0.02, 0.001, 0, Pace::Stalled, 0.001, 0},
        {"no browser, the poll blocked, a thread busy", false, 0, 0, 0, 9.6, 0.1, 0, Pace::Working, 0.001, 0},
        {"no browser, the poll runs on and on", false, 0, 0, 0, 0.01, 0.001, 0, Pace::Working, 9.6, 0.1},
        {"no browser, the polling thread starved", false, 0, 0, 0, 0.01, 0.001, 1, Pace::Starved},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeProc before, after;
        const auto t0 = bzbench::SchedClock::time_point{} + 1h;
        for (FakeProc* p : {&before, &after}) {
            const double k = p == &after ? 1 : 0;
            if (row.browser) {
                p->put(kBrowser, kBrowser, p == &after ? row.browserState : 'S',
                       {{ns(7 + k * row.browserRan / 2), ns(3 + k * row.browserQueued / 2)},
                        {ns(1 + k * row.browserRan / 2), ns(1 + k * row.browserQueued / 2)}});
                p->put(kHelper, kBrowser, 'S', {{ns(0.5), ns(0.1)}});
            }
            p->put(kSelf, kSelf, 'R',
                   {{ns(2 + k * row.pollerRan), ns(3 + k * row.pollerQueued)},
                    {ns(1 + k * row.ownRan), ns(0.2 + k * row.ownQueued)}});
            p->put(kStranger, kStranger, 'R', {{ns(1 + k), ns(1 + k * 9)}});
        }
        // The polling thread is the process's first; the group of a wait without a browser is 0.
        const int group = row.browser ? kBrowser : 0;
        const auto r0 = bzbench::readSched(before.root(), kSelf, kSelf, 0, 100, group, t0);
        const auto r1 = bzbench::readSched(after.root(), kSelf, kSelf, 0, 100 + row.polls, group, t0 + 10s);
        ASSERT_EQ(r1.browser.size(), row.browser ? 2u : 0u);
        EXPECT_EQ(bzbench::judgeWindow(r0, r1), row.pace);
    }
}

// A reading of a browser stopped (or starved) since the last one, every window.
bzbench::SchedReading Reading(bzbench::SchedClock::time_point at, int window, bool starved) {
    bzbench::SchedReading r;
    r.at = at;
    r.polls = window * 1000;
    r.group = kBrowser;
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

// A wait without a browser whose program idles, each reading a window (kWindow) after the last, from
// now on: the polling thread asleep, as in a poll that does not return. A verdict not taken within
// grace ends the program.
bzbench::WaitWatcher IdleProgram(std::atomic<int>& readings, std::chrono::nanoseconds grace) {
    const auto start = bzbench::SchedClock::now();
    return bzbench::WaitWatcher(
        [start, &readings](int poller, int group, long polls) {
            const int n = ++readings;
            bzbench::SchedReading r;
            r.at = start + n * bzbench::kWindow;
            r.polls = polls;
            r.group = group;
            r.self = {kSelf, 'S', true, n * 10ms, n * 1ms};
            r.poller = {poller, 'S', true, n * 1ms, 0ms};
            return r;
        },
        1ms, 1ms, grace);
}

// A stand-in for a wait's browser: a child in a process group of its own that only sleeps (two
// minutes at most), as a hung browser does. Its pid, which names the group. It keeps none of the
// program's files: the death test reads the program's output until every writer has closed it.
pid_t StandInBrowser() {
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        close_range(0, ~0U, 0);
        alarm(120);
        for (;;) pause();
    }
    if (pid > 0) setpgid(pid, pid);
    return pid;
}

// Whether the process has ended (collected, or a zombie that nobody has collected yet).
bool Ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    return text.substr(text.rfind(')') + 2, 1) == "Z";
}

// The watcher judges a wait whether or not its poll returns: the wait ends with the verdict at its
// next poll, or, where the poll does not return, the program ends, saying why, and its browser with
// it: nothing of the benchmark runs on.
TEST(BenchWaitTest, AWaitIsJudgedBesideItsPollAndOneWhosePollDoesNotReturnEndsTheProgramAndItsBrowser) {
    std::atomic<int> readings{0};
    {
        // Time enough for a polling thread on a loaded machine to take its verdict.
        bzbench::WaitWatcher watcher = IdleProgram(readings, 30s);
        const std::string verdict = bzbench::waitWatched(
            watcher, "the login", [] { return false; }, [] { return std::string(); }, 1000us, 0);
        EXPECT_EQ(verdict.rfind("hung after ", 0), 0u) << verdict;
        EXPECT_NE(verdict.find("waiting for the login: nothing came in 240.0 s in which this program was idle"),
                  std::string::npos)
            << verdict;
    }
    // The program that ends is the death test's child, which tells this one its browser by a file.
    const auto browserFile = [](pid_t test) { return testing::TempDir() + "bzbench-browser-" + std::to_string(test); };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const pid_t browser = StandInBrowser();
            std::ofstream(browserFile(getppid())) << browser << "\n";
            bzbench::WaitWatcher watcher = IdleProgram(readings, 1ms);
            // Returns, the event come, only long after the verdict.
            bzbench::waitWatched(
                watcher, "the echo of a request",
                [] {
                    std::this_thread::sleep_for(60s);
                    return true;
                },
                [] { return std::string(); }, 0us, browser);
            std::exit(0);
        },
        testing::ExitedWithCode(1), "hung after [0-9]+ s waiting for the echo of a request: .*; its poll has not returned");
    pid_t browser = 0;
    std::ifstream(browserFile(getpid())) >> browser;
    std::remove(browserFile(getpid()).c_str());
    ASSERT_GT(browser, 0) << "no browser stood in";
    // The browser's end is under way once the program has ended: generous for a loaded machine.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!Ended(browser) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(Ended(browser)) << "the browser " << browser << " ran on after the program ended";
    kill(-browser, SIGKILL);
}

}  // namespace
