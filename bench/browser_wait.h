// The headless browser's start and the waits on its pages, for the benchmarks that drive it: each
// ends on its event, on the browser's end, or when the scheduler's records show the browser hung (or
// the last resort passes), and its error says which. The browser's output of each start goes to a
// file under the build folder, whose last lines a failed wait shows.
#pragma once

#include "bench/bench_wait.h"
#include "ui/engine/backend.h"
#include "ui/engine/chromium_backend.h"
#include "ui/engine/web_engine.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace bzbench {

// A fresh output file for the next browser: one per start of the engine, named after the program, its
// process id and the start, under BZ_BENCH_OUTPUT in the build folder. The first start of a program
// clears away the files of its earlier runs that have ended.
inline std::string nextBrowserOutput() {
    namespace fs = std::filesystem;
    static int starts = 0;
    const std::string prefix = std::string(program_invocation_short_name) + "-";
    std::error_code ec;
    if (starts == 0) {
        for (const auto& entry : fs::directory_iterator(BZ_BENCH_OUTPUT, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) != 0) continue;
            const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
            if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) fs::remove(entry.path(), ec);
        }
    }
    fs::create_directories(BZ_BENCH_OUTPUT, ec);
    return browserOutput() = std::string(BZ_BENCH_OUTPUT) + "/" + prefix + std::to_string(getpid()) + "-" +
                             std::to_string(++starts) + ".txt";
}

// The last lines that the browser wrote to path, on standard error: where a wait on it failed.
inline void showBrowserOutput(const std::string& path) {
    if (!path.empty()) std::fprintf(stderr, "%s\n", bzweb::BrowserOutputReport(path, 20).c_str());
}

// Starts the engine on the headless browser, its first answer awaited until the scheduler's records
// show it hung (or the last resort). Returns "" when it runs, else the error: "cannot run here" only
// where no browser could be started at all, not where one started and failed.
inline std::string startBrowser(bzweb::WebSettings settings, bzweb::RefPtr<bzweb::WebApp> app) {
    if (bzweb::FindBrowserBinary(settings).empty()) return cannotRunHere("no headless browser installed");
    settings.startTimeoutMs = static_cast<int>(std::chrono::milliseconds(kLastResort).count());
    settings.browserLogFile = nextBrowserOutput();
    // Asked by the engine during the start, each start of the browser watched afresh; shared, as the
    // engine keeps a copy of the settings.
    struct Watched {
        int pid = 0;
        std::optional<WaitWatch> watch;
        std::string verdict;
    };
    auto watched = std::make_shared<Watched>();
    settings.startWatch = [watched](int pid) {
        if (pid != watched->pid) {
            watched->pid = pid;
            watched->watch.emplace("the browser's first answer", pid);
        }
        return watched->verdict = watched->watch->check();
    };
    std::string error;
    if (bzweb::Initialize(bzweb::MainArgs{}, settings, app, &error)) return "";
    // The engine has shown the failed start's last lines.
    if (watched->pid != 0) return watched->verdict.empty() ? "the browser failed at start: " + error : error;
    return cannotRunHere("the browser did not start: " + error);
}

// Why the pages can do nothing more, or "" while the browser runs.
inline std::string browserGone() {
    if (!bzweb::BrowserEnded()) return "";
    const bzweb::Backend* backend = bzweb::CurrentBackend();
    const std::string how = backend ? backend->ExitText() : std::string();
    return "the browser ended" + (how.empty() ? std::string() : " (" + how + ")");
}

// Waits as waitFor does on what the running browser brings; a failure shows its last lines.
template <class Poll>
std::string waitOnBrowser(const std::string& what, Poll poll, std::chrono::microseconds pause) {
    const bzweb::Backend* backend = bzweb::CurrentBackend();
    std::string error = waitFor(what, poll, browserGone, pause, backend ? backend->ProcessId() : 0);
    if (error.empty()) return "";
    showBrowserOutput(browserOutput());
    return error + "; the browser's output: " + browserOutput();
}

// Pumps the engine until done() holds. Returns "" then, else the error.
template <class Done>
std::string pumpUntil(const std::string& what, Done done, std::chrono::microseconds pause = std::chrono::microseconds(500)) {
    return waitOnBrowser(
        what,
        [&] {
            bzweb::DoMessageLoopWork();
            return done();
        },
        pause);
}

}  // namespace bzbench
