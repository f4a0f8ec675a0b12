// The headless browser's start and the waits on its pages, for the benchmarks that drive it: each
// ends on its event, on the browser's end, or on the watchdog, and its error says which.
#pragma once

#include "bench/bench_wait.h"
#include "ui/engine/chromium_backend.h"
#include "ui/engine/web_engine.h"

#include <string>

namespace bzbench {

// Starts the engine on the headless browser, its first answer awaited as long as the watchdog
// allows. Returns "" when it runs, else the error.
inline std::string startBrowser(bzweb::WebSettings settings, bzweb::RefPtr<bzweb::WebApp> app) {
    if (bzweb::FindBrowserBinary(settings).empty()) return cannotRunHere("no headless browser installed");
    settings.startTimeoutMs = static_cast<int>(std::chrono::milliseconds(kWatchdog).count());
    const auto start = WaitClock::now();
    std::string error;
    if (bzweb::Initialize(bzweb::MainArgs{}, settings, app, &error)) return "";
    if (WaitClock::now() - start >= kWatchdog) return timedOut("the browser's first answer");
    return cannotRunHere("the browser did not start: " + error);
}

// Why the pages can do nothing more, or "" while the browser runs.
inline std::string browserGone() { return bzweb::BrowserEnded() ? cannotRunHere("the browser ended") : std::string(); }

// Pumps the engine until done() holds. Returns "" then, else the error.
template <class Done>
std::string pumpUntil(const std::string& what, Done done, std::chrono::microseconds pause = std::chrono::microseconds(500)) {
    return waitFor(
        what,
        [&] {
            bzweb::DoMessageLoopWork();
            return done();
        },
        browserGone, pause);
}

}  // namespace bzbench
