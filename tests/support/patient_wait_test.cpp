// Waits whose ceiling counts only their process's own time: one kept from a processor goes on past
// its ceiling until its event comes; one with nothing coming runs out, saying so.
#include "support/patient_wait.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

void pinTo(int cpu) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
}

// Processes that keep one processor busy until the test ends. Of the test's own session: the
// scheduler shares a processor among sessions first.
class BusyLoops {
public:
    BusyLoops(int cpu, int count) {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                pinTo(cpu);
                volatile bool busy = true;
                while (busy) {
                }
            }
            if (pid > 0) pids_.push_back(pid);
        }
    }
    ~BusyLoops() {
        for (const pid_t pid : pids_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

private:
    std::vector<pid_t> pids_;
};

TEST(PatientWaitTest, AWaitKeptFromAProcessorGoesOnPastItsCeilingUntilItsEventComes) {
    cpu_set_t mine;
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    int cpu = 0;
    while (!CPU_ISSET(cpu, &mine)) ++cpu;
    BusyLoops loops(cpu, 2);
    // The waiting thread on the busy loops' processor at nice 19: it gets a slice of a few
    // milliseconds now and then, and waits on the run queue the rest of the time, never asleep. Its
    // event comes five ceilings after it began, well before the last resort.
    constexpr auto ceiling = 500ms;
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    std::thread waiter([&] {
        pinTo(cpu);
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
        const auto start = Clock::now();
        result = bztest::waitPatiently(ceiling, [&] { return Clock::now() - start >= 5 * ceiling; }, 0ms);
    });
    waiter.join();
    EXPECT_TRUE(result);
}

TEST(PatientWaitTest, AWaitWithNothingComingRunsOutSayingSo) {
    const auto start = Clock::now();
    const ::testing::AssertionResult result = bztest::waitPatiently(200ms, [] { return false; });
    EXPECT_FALSE(result);
    EXPECT_GE(Clock::now() - start, 200ms);
    EXPECT_THAT(result.message(), ::testing::HasSubstr("its ceiling of 0.2 s"));
}

}  // namespace
