// What the scheduler records of the processes that a benchmark's wait depends on (the benchmark
// itself and the browser it waits on, if any), and what that says of a wait whose event does not
// come: a process that waits on a run queue for a processor is slow (the machine is busy, or the
// benchmark runs at the lowest priority); processes that neither run nor wait to run are hung. The
// thread that waits is judged by its polls instead: at the lowest priority beside busy cores it is
// runnable most of the time whether or not its event comes, yet it still polls thousands of times a
// minute, doing whatever it had to. A wait that hardly polls was starved only where its thread waited
// for a processor; else a poll (or the check for the end of what it waits on) has not returned, and
// the wait is judged by the rest. A wait without a browser is waited on by the program's own threads
// (a server's, a connection's): while they run, it works. Read from /proc: PID/stat (the state and
// the process group) and PID/task/TID/schedstat (each thread's time on a processor and time runnable
// on a run queue, in nanoseconds).
#pragma once

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace bzbench {

using SchedClock = std::chrono::steady_clock;

// One process, all its threads together.
struct ProcessSched {
    int pid = 0;
    char state = '?';  // its main thread's, as /proc/PID/stat gives it: R, S, D, T (stopped), Z...
    bool timed = false;  // its threads' times could be read
    std::chrono::nanoseconds ran{0};     // on a processor
    std::chrono::nanoseconds queued{0};  // runnable, waiting for a processor
};

// The processes of one wait at one moment.
struct SchedReading {
    SchedClock::time_point at;
    long polls = 0;                     // how often the wait has polled for its event so far
    ProcessSched self;                  // the benchmark's threads, but the one that polls and the watch's
    ProcessSched poller;                // the thread that polls alone
    int group = 0;                      // the browser's process group; 0 when the wait has no browser
    std::vector<ProcessSched> browser;  // the browser's processes
};

// What one stretch of a wait was, judged from two readings.
enum class Pace {
    Starved,  // a process of the wait waited for a processor at least as long as it ran, or the wait
              // could hardly poll for want of one: slow, not hung
    Working,  // the browser (without one, the program) ran, without waiting for a processor
    Stalled,  // neither: asleep, or the browser stopped
};

// Polls in a stretch below which the polling thread itself is taken as starved.
inline constexpr long kStarvedPolls = 2;

// The state letter and the process group from the text of /proc/PID/stat; false when it has neither.
// The command name, in parentheses, may hold spaces and parentheses itself.
inline bool parseStat(const std::string& text, char& state, int& group) {
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream rest(text.substr(close + 1));
    int parent = 0;
    return static_cast<bool>(rest >> state >> parent >> group);
}

inline std::string readLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The times of one thread, added to p; false when they could not be read (the thread ended meanwhile).
inline bool addThread(ProcessSched& p, const std::string& taskFolder) {
    long long ran = 0, queued = 0;
    std::istringstream times(readLine(taskFolder + "/schedstat"));
    if (!(times >> ran >> queued)) return false;
    p.ran += std::chrono::nanoseconds(ran);
    p.queued += std::chrono::nanoseconds(queued);
    return true;
}

// The process pid as the scheduler records it under proc (the /proc folder, or a test's copy), without
// its threads skip and skip2 (0: none).
inline ProcessSched readProcess(const std::string& proc, int pid, int skip = 0, int skip2 = 0) {
    ProcessSched p;
    p.pid = pid;
    const std::string folder = proc + "/" + std::to_string(pid);
    int group = 0;
    if (!parseStat(readLine(folder + "/stat"), p.state, group)) return p;
    DIR* tasks = opendir((folder + "/task").c_str());
    if (!tasks) return p;
    p.timed = true;
    while (dirent* e = readdir(tasks)) {
        const int tid = std::atoi(e->d_name);
        if (e->d_name[0] < '0' || e->d_name[0] > '9' || tid == skip || tid == skip2) continue;
        // A thread that ended meanwhile is missed, not misread.
        if (!addThread(p, folder + "/task/" + e->d_name)) p.timed = false;
    }
    closedir(tasks);
    return p;
}

// This process (self) but its thread poller, which has polled polls times, and the thread watcher
// that reads this (0: none); the poller alone; and the processes of process group group (the browser
// and the helpers it started).
inline SchedReading readSched(const std::string& proc, int self, int poller, int watcher, long polls, int group,
                              SchedClock::time_point at) {
    SchedReading r;
    r.at = at;
    r.polls = polls;
    r.group = group;
    r.self = readProcess(proc, self, poller, watcher);
    r.poller.pid = poller;
    const std::string pollerFolder = proc + "/" + std::to_string(self) + "/task/" + std::to_string(poller);
    int pollerGroup = 0;
    r.poller.timed = parseStat(readLine(pollerFolder + "/stat"), r.poller.state, pollerGroup) &&
                     addThread(r.poller, pollerFolder);
    if (group <= 0) return r;
    DIR* all = opendir(proc.c_str());
    if (!all) return r;
    while (dirent* e = readdir(all)) {
        if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
        char state = '?';
        int g = 0;
        if (parseStat(readLine(proc + "/" + e->d_name + "/stat"), state, g) && g == group) {
            r.browser.push_back(readProcess(proc, std::atoi(e->d_name)));
        }
    }
    closedir(all);
    return r;
}

inline bool stopped(char state) { return state == 'T' || state == 't'; }

// The stretch between two readings. A process met first in the later one counts from its start.
inline Pace judgeWindow(const SchedReading& before, const SchedReading& after) {
    const auto span = after.at - before.at;
    const auto less = [](ProcessSched d, const ProcessSched& then) {
        d.ran -= then.ran;
        d.queued -= then.queued;
        return d;
    };
    const auto since = [&](const ProcessSched& p) {
        for (const ProcessSched& b : before.browser) {
            if (b.pid == p.pid) return less(p, b);
        }
        return p;
    };
    // A stopped browser does nothing however long it waits, busy machine or not.
    for (const ProcessSched& p : after.browser) {
        if (stopped(p.state) && since(p).ran.count() == 0) return Pace::Stalled;
    }
    // Waiting on a run queue at least as long as running, and for a noticeable part of the stretch:
    // a wake-up now and then on an idle machine waits a few microseconds.
    const auto starved = [&](const ProcessSched& d) { return d.queued * 100 >= span && d.queued >= d.ran; };
    const ProcessSched self = less(after.self, before.self);
    const ProcessSched poller = less(after.poller, before.poller);
    if (!after.self.timed || !before.self.timed || starved(self)) return Pace::Starved;
    // Hardly polled: starved where the polling thread waited for a processor, else inside a poll.
    const bool inPoll = after.polls - before.polls < kStarvedPolls;
    if (inPoll && (!after.poller.timed || !before.poller.timed || starved(poller))) return Pace::Starved;
    // An idle browser, or an idle program, keeps its timers going with a few percent of a processor
    // at most.
    if (after.group <= 0) return (self.ran + poller.ran) * 10 >= span ? Pace::Working : Pace::Stalled;
    std::chrono::nanoseconds browserRan{0};
    for (const ProcessSched& p : after.browser) {
        const ProcessSched d = since(p);
        // Unknown times tell nothing: patience, as for a starved one.
        if (!p.timed || starved(d)) return Pace::Starved;
        browserRan += d.ran;
    }
    if (browserRan * 10 >= span) return Pace::Working;
    return Pace::Stalled;
}

inline std::string stateName(char state) {
    switch (state) {
    case 'R': return "running";
    case 'S': return "sleeping";
    case 'D': return "in disk sleep";
    case 'T': return "stopped";
    case 't': return "stopped by a tracer";
    case 'Z': return "ended, not yet collected";
    default: return std::string("in state ") + state;
    }
}

inline std::string secondsText(std::chrono::nanoseconds t) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(t).count());
    return text;
}

// What each process of the wait did between two readings: its state at the later one, how long it
// ran and how long it waited for a processor.
inline std::string describeProcesses(const SchedReading& before, const SchedReading& after) {
    const auto times = [](const ProcessSched& now, const ProcessSched* then) {
        if (!now.timed) return std::string("times unknown");
        const auto ran = now.ran - (then ? then->ran : std::chrono::nanoseconds(0));
        const auto queued = now.queued - (then ? then->queued : std::chrono::nanoseconds(0));
        return "ran " + secondsText(ran) + ", waited " + secondsText(queued) + " for a processor";
    };
    std::string text;
    if (!after.browser.empty()) {
        text += "the browser:";
        for (const ProcessSched& p : after.browser) {
            const ProcessSched* then = nullptr;
            for (const ProcessSched& b : before.browser) {
                if (b.pid == p.pid) then = &b;
            }
            text += " pid " + std::to_string(p.pid) + " " + stateName(p.state) + " (" + times(p, then) + ");";
        }
        text += " ";
    }
    return text + "the thread that polls: " + times(after.poller, &before.poller) +
           "; this program's other threads: " + times(after.self, &before.self) + "; the wait polled " +
           std::to_string(after.polls - before.polls) + " times";
}

}  // namespace bzbench
