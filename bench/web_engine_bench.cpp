// The browser-engine layer against the real headless browser: page change to paint latency, frame
// rate of an animating page, statement round trip, idle CPU and memory with fifteen pages, and the
// cost of decoding one full screencast frame (the decoder as used, against libspng and stb_image).
// Each benchmark runs its measurement once and reports it in its counters.
#include "bench/browser_wait.h"
#include "ui/engine/backend.h"
#include "ui/engine/chromium_backend.h"
#include "ui/engine/devtools_pipe.h"
#include "ui/engine/frame_decoder.h"
#include "ui/engine/message_router.h"
#include "ui/engine/web_engine.h"

#include <benchmark/benchmark.h>
#include <spng.h>

#include <dirent.h>
#include <unistd.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace bzweb;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Viewport size shared by Render's view rect, OnPaint's size check and the screencast's device
// metrics. OnPaint samples the box pixel only from paints of exactly 1024 by 647.
constexpr int kW = 1024, kH = 647;

// A scoreboard with 40 rows, a chat, a HUD bar, gradients, shadows, rounded corners and translucent
// panels, like the heavier interface pages; #box toggles colour for the latency test.
std::string SimplePage() {
    // Transparent body with one dialog and the #box at left 900, top 20, 80 by 40. That is the
    // same spot the heavy page uses, so OnPaint's probe pixel lands inside the box on either page.
    return "<!DOCTYPE html><html><body style='margin:0;background:transparent;font:14px sans-serif'>"
           "<div style='position:absolute;left:20px;top:20px;width:300px;height:120px;background:#234;color:#fff'>"
           "A dialog<br><button>OK</button><input type=text></div><div id='box' style='position:absolute;left:900px;"
           "top:20px;width:80px;height:40px;background:rgb(255,0,0)'></div></body></html>";
}

// Builds the heavy page. With animate the #mover is added: its keyframes slide it from left 0 to
// 960 and back every 2 s, forever, so the page keeps asking for paints. Without it the page is
// still once it is laid out.
std::string HeavyPage(bool animate) {
    std::ostringstream s;
    s << "<!DOCTYPE html><html><head><style>"
         "body{margin:0;background:transparent;font:12px sans-serif;color:#eee}"
         ".panel{position:absolute;background:rgba(20,30,40,.82);border-radius:12px;box-shadow:0 4px 16px rgba(0,0,0,.6)}"
         ".grad{background:linear-gradient(rgba(50,70,90,.9),rgba(10,20,30,.7))}"
         "table{border-collapse:collapse;width:100%}td{padding:1px 6px;border-bottom:1px solid rgba(255,255,255,.15)}"
         "#box{position:absolute;left:900px;top:20px;width:80px;height:40px;background:rgb(255,0,0)}"
         "#mover{position:absolute;top:560px;width:60px;height:30px;border-radius:8px;background:rgba(255,200,0,.8);"
         "box-shadow:0 0 12px #fa0;animation:m 2s linear infinite alternate}"
         "@keyframes m{from{left:0}to{left:960px}}"
         "</style></head><body>"
         "<div class='panel grad' style='left:10px;top:10px;width:600px;height:560px'><table>";
    // Forty rows whose text is arithmetic on r, with no randomness. For example r=3 gives row 4,
    // player 21, score 1111, "3 - 0" and table 3.
    for (int r = 0; r < 40; ++r) {
        s << "<tr><td>" << r + 1 << "</td><td>Player number " << r * 7 % 97 << "</td><td>" << 1000 + r * 37
          << "</td><td>" << r % 9 << " - " << (r * 3) % 9 << "</td><td>Table " << r % 12 << "</td></tr>";
    }
    s << "</table></div><div class='panel' style='left:620px;top:80px;width:390px;height:460px;overflow:hidden'>";
    // Thirty chat lines go into the right-hand panel, which clips whatever overflows its 460 px
    // with overflow hidden.
    for (int c = 0; c < 30; ++c) s << "<div><b>nick" << c << ":</b> a chat line about the last frame number " << c << "</div>";
    s << "</div><div class='panel grad' style='left:0;top:600px;width:1024px;height:47px'>HUD: break 47, "
         "points 63 - 12, reds 9</div><div id='box'></div>";
    // Session asks for the mover on page 0 only, so at most one page animates.
    if (animate) s << "<div id='mover'></div>";
    s << "</body></html>";
    return s.str();
}

// Paint sink, one per page. It counts paints, stamps the time of the last one and samples one
// pixel of #box, so the latency benchmark can see when a colour change has reached a paint.
class Render : public RenderHandler {
public:
    // The view is always the fixed kW by kH rectangle from the origin.
    void GetViewRect(RefPtr<WebBrowser>, Rect& r) override { r = Rect{0, 0, kW, kH}; }
    void OnPaint(RefPtr<WebBrowser>, PaintElementType, const std::vector<Rect>&, const void* buffer, int w, int h) override {
        ++paints;
        if (w == kW && h == kH) {
            // Byte offset of the pixel at x 940, y 40, which lies inside #box (x 900..979, y
            // 20..59). Traced: (40*1024 + 940)*4 = 167600. This assumes 4 bytes per pixel and rows
            // of exactly w pixels.
            const uint8_t* p = static_cast<const uint8_t*>(buffer) + (size_t(40) * w + 940) * 4;
            // First byte of that pixel. The latency test waits for 255 after setting rgb(0,0,255)
            // and for 0 after rgb(255,0,0), so this byte is read as the blue channel.
            boxBlue = p[0];
        }
        lastPaint = Clock::now();
    }
    int paints = 0;
    // Stays -1 until a full-size paint arrives; -1 matches neither 0 nor 255, so no wait can
    // succeed early.
    int boxBlue = -1;
    Clock::time_point lastPaint;
};

// Counts every query from its page, keeps the last request text and answers each query with
// success. Session and the round-trip benchmark poll count.
class Handler : public MessageRouterBrowserSide::Handler {
public:
    bool OnQuery(RefPtr<WebBrowser>, RefPtr<WebFrame>, int64_t, const std::string& request, bool,
                 RefPtr<QueryCallback> cb) override {
        ++count;
        last = request;
        // Each query gets an answer so none stays pending. Returning true marks it handled.
        cb->Success("{\"result\":0}");
        return true;
    }
    int count = 0;
    std::string last;
};

// One per page: owns the page's paint sink and query handler, and builds the browser-side router
// once the browser exists.
class Client : public WebClient, public LifeSpanHandler {
public:
    Client() : render(new Render) {}
    RefPtr<RenderHandler> GetRenderHandler() override { return render; }
    RefPtr<LifeSpanHandler> GetLifeSpanHandler() override { return this; }
    // Forwards process messages to the router, which exists only after OnAfterCreated has run.
    bool OnProcessMessageReceived(RefPtr<WebBrowser> b, RefPtr<WebFrame> f, ProcessId p, RefPtr<ProcessMessage> m) override {
        return router->OnProcessMessageReceived(b, f, p, m);
    }
    void OnAfterCreated(RefPtr<WebBrowser>) override {
        // A new router per browser. The handler is a member, so it outlives its registration,
        // which OnBeforeClose removes.
        router = MessageRouterBrowserSide::Create(MessageRouterConfig{});
        router->AddHandler(&handler, false);
    }
    // Tears down in order: the router is told of the close, the handler is unregistered, then the
    // router is dropped.
    void OnBeforeClose(RefPtr<WebBrowser> b) override {
        router->OnBeforeClose(b);
        router->RemoveHandler(&handler);
        router.reset();
    }
    RefPtr<Render> render;
    RefPtr<MessageRouterBrowserSide> router;
    Handler handler;
};

class App : public WebApp, public RenderProcessHandler {
public:
    RefPtr<RenderProcessHandler> GetRenderProcessHandler() override { return this; }
    // The renderer-side counterpart of Client's router, created once WebKit is initialised.
    void OnWebKitInitialized() override { router = MessageRouterRendererSide::Create(MessageRouterConfig{}); }
    RefPtr<MessageRouterRendererSide> router;
};

// Pumps the engine for ms milliseconds: the span of a measurement, not a wait for anything.
void PumpFor(int ms, int pumpEveryUs) {
    // The deadline is fixed up front, so the span is ms plus at most one pump pass and one sleep.
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        // One pass of engine work per sleep; the sleep sets the pump rate. For example 16667 µs
        // gives about 60 passes a second.
        DoMessageLoopWork();
        std::this_thread::sleep_for(std::chrono::microseconds(pumpEveryUs));
    }
}

// Starts the browser and opens the pages, each with its own Client. The constructor returns once
// every page has both run its script and painted, or with error set.
struct Session {
    RefPtr<App> app;
    std::vector<RefPtr<Client>> clients;
    std::vector<RefPtr<WebBrowser>> browsers;
    std::string error;  // why the pages are not there; "" when they are

    explicit Session(int pages, bool animate, bool simple = false) {
        app = RefPtr<App>(new App);
        // A failed start returns with error set and no pages created.
        error = bzbench::startBrowser(WebSettings{}, app);
        if (!error.empty()) return;
        for (int i = 0; i < pages; ++i) {
            clients.emplace_back(new Client);
            browsers.push_back(WebBrowserHost::CreateBrowserSync(WindowInfo{}, clients.back(), "", BrowserSettings{60}));
            // Each page ends with a script that sends the query 'started', so a nonzero handler
            // count shows its script ran. When animate is set, only page 0 gets the mover.
            browsers.back()->GetMainFrame()->LoadString((simple ? SimplePage() : HeavyPage(animate && i == 0)) +
                                                            "<script>cefQuery({request:'started'})</script>",
                                                        "file:///nonexistent/res/page" + std::to_string(i) + ".html");
        }
        // Ready when every Client has at least one query and one paint. A non-empty result from
        // pumpUntil becomes error.
        error = bzbench::pumpUntil("the pages to start and paint", [&] {
            for (auto& c : clients) {
                if (c->handler.count == 0 || c->render->paints == 0) return false;
            }
            return true;
        });
    }
    ~Session() {
        // Browser references are dropped before Shutdown, so none is still held when the engine
        // shuts down.
        browsers.clear();
        Shutdown();
    }
};

// Nearest-rank percentile with rounding. With 30 samples, q 0.5 picks sorted index 0.5*29+0.5 = 15
// and q 0.95 picks 0.95*29+0.5 = 28.05, i.e. 28. The vector is taken by value, and empty input
// gives 0.
double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    // min keeps the index in range when q is 1.
    return v[std::min(v.size() - 1, static_cast<size_t>(q * (v.size() - 1) + 0.5))];
}

// CPU ticks of the process group (the browser and its helpers) and of this process.
long GroupTicks(pid_t pgid, bool withSelf) {
    // Sums utime and stime over every /proc entry in process group pgid, plus this process when
    // withSelf. Results are in clock ticks; callers divide by _SC_CLK_TCK.
    long ticks = 0;
    DIR* d = opendir("/proc");
    if (!d) return 0;
    while (dirent* e = readdir(d)) {
        // Non-numeric entries such as "self" parse to 0 and are skipped.
        pid_t pid = static_cast<pid_t>(atoi(e->d_name));
        if (pid <= 0) continue;
        std::ifstream f("/proc/" + std::string(e->d_name) + "/stat");
        std::string line;
        std::getline(f, line);
        // The command name in parentheses may itself hold spaces or ')', so the last ')' marks
        // where the numeric fields begin. A process that ended before its read gives an empty line
        // and is skipped.
        size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        // +2 steps over ") ". The fields then run state, ppid, pgrp and so on, up to utime and
        // stime, the 14th and 15th fields of stat.
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        long ppid, pgrp, session, tty, tpgid, flags, minflt, cminflt, majflt, cmajflt, utime, stime;
        rest >> state >> ppid >> pgrp >> session >> tty >> tpgid >> flags >> minflt >> cminflt >> majflt >> cmajflt >> utime >> stime;
        // A process that is both in the group and this one is counted once, since the test is an
        // or.
        if (pgrp == pgid || (withSelf && pid == getpid())) ticks += utime + stime;
    }
    closedir(d);
    return ticks;
}

// Sums the Pss line of smaps_rollup, in KiB, over every process whose stat shows process group
// pgid.
long GroupPssKiB(pid_t pgid) {
    long kib = 0;
    DIR* d = opendir("/proc");
    if (!d) return 0;
    while (dirent* e = readdir(d)) {
        if (atoi(e->d_name) <= 0) continue;
        std::ifstream st("/proc/" + std::string(e->d_name) + "/stat");
        std::string line;
        std::getline(st, line);
        size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        long ppid, pgrp;
        // Only state, ppid and pgrp are read here; pgrp alone decides.
        rest >> state >> ppid >> pgrp;
        if (pgrp != pgid) continue;
        std::ifstream sm("/proc/" + std::string(e->d_name) + "/smaps_rollup");
        while (std::getline(sm, line)) {
            // The prefix test includes the colon, so lines such as Pss_Anon are not added. atol
            // skips the spaces and stops at " kB".
            if (line.rfind("Pss:", 0) == 0) kib += atol(line.c_str() + 4);
        }
    }
    closedir(d);
    return kib;
}

// Cpu use in percent of one core over ms milliseconds while pumping at 60 Hz.
double CpuPercent(pid_t pgid, bool withSelf, int ms, int* paintsOut = nullptr, Render* render = nullptr) {
    long t0 = GroupTicks(pgid, withSelf);
    int p0 = render ? render->paints : 0;
    auto start = Clock::now();
    PumpFor(ms, 16667);
    double secs = std::chrono::duration<double>(Clock::now() - start).count();
    long t1 = GroupTicks(pgid, withSelf);
    // paintsOut is filled only when both it and a paint sink are given.
    if (paintsOut && render) *paintsOut = render->paints - p0;
    // Ticks over elapsed seconds. For example 200 ticks at 100 ticks per second over 4 s is 0.5 of
    // a core, 50%; results above 100 mean more than one core.
    return 100.0 * (t1 - t0) / sysconf(_SC_CLK_TCK) / secs;
}

// True, with the error given to the benchmark, when the session's pages are not there.
bool Failed(benchmark::State& state, const Session& s) {
    if (s.error.empty()) return false;
    state.SkipWithError(s.error.c_str());
    return true;
}

// Page change (a statement sets a colour) until the new pixels are in the paint callback.
void BM_ChangeToPaintLatency(benchmark::State& state) {
    // range(0) is the pump interval in µs, 500 or 16667. Comparing the two runs shows how much of
    // the latency comes from the pump's own granularity.
    const int pumpEveryUs = static_cast<int>(state.range(0));
    Session s(1, false);
    if (Failed(state, s)) return;
    Render& r = *s.clients[0]->render;
    std::vector<double> ms;
    for (auto _ : state) {
        for (int i = 0; i < 30; ++i) {
            // Even i sets blue. The box starts red, so the first change is visible and every later
            // one flips it.
            bool blue = i % 2 == 0;
            auto t0 = Clock::now();
            s.browsers[0]->GetMainFrame()->ExecuteJavaScript(
                std::string("document.getElementById('box').style.background='") + (blue ? "rgb(0,0,255)" : "rgb(255,0,0)") + "'",
                "", 0);
            // Pumps every pumpEveryUs until the probe byte shows the new colour. Timing ends when
            // the paint callback has seen it.
            const std::string error = bzbench::pumpUntil(
                "the paint of a change", [&] { return r.boxBlue == (blue ? 255 : 0); }, std::chrono::microseconds(pumpEveryUs));
            if (!error.empty()) return state.SkipWithError(error.c_str());
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            // A 30 ms gap after each change, so the next change starts from a page that is no
            // longer painting the last one.
            PumpFor(30, pumpEveryUs);
        }
    }
    // Iterations(1), so ms holds the 30 samples of one pass.
    state.counters["median_ms"] = Percentile(ms, 0.5);
    state.counters["p95_ms"] = Percentile(ms, 0.95);
}
BENCHMARK(BM_ChangeToPaintLatency)->Arg(500)->Arg(16667)->Iterations(1)->Unit(benchmark::kMillisecond);

// One page with a running animation: paints per second, and CPU of the browser and of this process.
void BM_AnimatingPage(benchmark::State& state) {
    Session s(1, true);
    if (Failed(state, s)) return;
    // The backend's ProcessId is used as the process-group id for the /proc scans.
    pid_t pgid = CurrentBackend()->ProcessId();
    int paints = 0;
    double total = 0, browser = 0;
    for (auto _ : state) {
        // Two baselines: c0 for the browser group alone, a0 for the group plus this process. Their
        // difference at the end is this process's share.
        long c0 = GroupTicks(pgid, false), a0 = GroupTicks(pgid, true);
        auto start = Clock::now();
        int p0 = s.clients[0]->render->paints;
        PumpFor(3000, 16667);
        double secs = std::chrono::duration<double>(Clock::now() - start).count();
        // Paints that Render counted during the span. For example 180 paints in 3.0 s gives 60
        // frames per second.
        paints = s.clients[0]->render->paints - p0;
        browser = 100.0 * (GroupTicks(pgid, false) - c0) / sysconf(_SC_CLK_TCK) / secs;
        total = 100.0 * (GroupTicks(pgid, true) - a0) / sysconf(_SC_CLK_TCK) / secs;
        state.counters["frames_per_s"] = paints / secs;
    }
    // A browser that died during the span is reported as an error instead of numbers.
    if (const std::string gone = bzbench::browserGone(); !gone.empty()) return state.SkipWithError(gone.c_str());
    state.counters["browser_cpu_pct"] = browser;
    // This process's CPU is the total minus the browser group's.
    state.counters["client_cpu_pct"] = total - browser;
}
BENCHMARK(BM_AnimatingPage)->Iterations(1)->Unit(benchmark::kMillisecond);

// A statement that calls cefQuery, until the query handler has it.
void BM_StatementRoundTrip(benchmark::State& state) {
    Session s(1, false);
    if (Failed(state, s)) return;
    Handler& h = s.clients[0]->handler;
    std::vector<double> ms;
    for (auto _ : state) {
        // 100 pings, each timed from ExecuteJavaScript until the handler's count rises above its
        // value before the call.
        for (int i = 0; i < 100; ++i) {
            int before = h.count;
            auto t0 = Clock::now();
            s.browsers[0]->GetMainFrame()->ExecuteJavaScript("cefQuery({request:'ping'})", "", 0);
            const std::string error =
                bzbench::pumpUntil("the answer to a statement", [&] { return h.count > before; }, std::chrono::microseconds(50));
            if (!error.empty()) return state.SkipWithError(error.c_str());
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
    }
    state.counters["median_ms"] = Percentile(ms, 0.5);
    state.counters["p95_ms"] = Percentile(ms, 0.95);
}
BENCHMARK(BM_StatementRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

// Fifteen heavy pages loaded and idle: CPU of everything, and the browser's memory (PSS, so pages
// shared between its processes count once).
void BM_FifteenIdlePages(benchmark::State& state) {
    auto t0 = Clock::now();
    // range(0) picks the page: 0 the simple page, 1 the heavy one, with no mover in either case.
    // loadMs spans the browser start, all 15 loads and their first paints.
    Session s(15, false, state.range(0) == 0);
    if (Failed(state, s)) return;
    double loadMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    // Only two shown: the others are hidden as the frame composition would hide undrawn windows.
    if (state.range(1)) {
        // Indices 2 to 14 are hidden: 13 pages, as the argument name says.
        for (size_t i = 2; i < s.browsers.size(); ++i) s.browsers[i]->GetHost()->WasHidden(true);
    }
    pid_t pgid = CurrentBackend()->ProcessId();
    PumpFor(1000, 16667);  // settle
    double cpu = 0;
    // One 4 s measurement of the browser group plus this process, pumped at 60 Hz.
    for (auto _ : state) cpu = CpuPercent(pgid, true, 4000);
    if (const std::string gone = bzbench::browserGone(); !gone.empty()) return state.SkipWithError(gone.c_str());
    state.counters["start_and_load_ms"] = loadMs;
    state.counters["idle_cpu_pct"] = cpu;
    // KiB / 1024 gives MiB; for example 819200 KiB is 800 MiB.
    state.counters["browser_pss_MiB"] = GroupPssKiB(pgid) / 1024.0;
}
BENCHMARK(BM_FifteenIdlePages)
    ->ArgNames({"heavy", "hidden13"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// ---- decoding one real screencast frame of the heavy page

// Takes one screencast frame of the heavy page straight off the pipe, as the engine receives it.
// Returns "" with the frame's base64 text, else the error.
std::string CaptureFrame(std::string& frame) {
    // Captured once per run. Later calls, such as the other BM_DecodeFrame arguments, get the same
    // frame without starting a browser.
    static std::string kept;
    if (!kept.empty()) {
        frame = kept;
        return "";
    }
    const std::string binary = FindBrowserBinary(WebSettings{});
    if (binary.empty()) return bzbench::cannotRunHere("no headless browser installed");
    // The profile folder is named by this process's pid, and RemoveProfile removes it on every
    // return path.
    fs::path profile = fs::temp_directory_path() / ("bzweb-bench-" + std::to_string(getpid()));
    fs::create_directories(profile);
    // Declared before the process, the pipe and EndBrowser, so it is destroyed after them: the
    // folder goes only once the browser is stopped and reaped.
    struct RemoveProfile {
        fs::path folder;
        ~RemoveProfile() {
            std::error_code ec;
            fs::remove_all(folder, ec);
        }
    } removeProfile{profile};
    fs::path page = profile / "heavy.html";
    // The heavy page without the mover, so the frame shows a still page.
    std::ofstream(page) << HeavyPage(false);

    // Outlive the pipe, whose thread hands the frames over.
    std::mutex m;
    std::string captured;
    BrowserProcess process;
    DevToolsPipe pipe;
    int fd = -1;
    std::string error;
    std::vector<std::string> args = {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--remote-debugging-pipe",
                                     "--user-data-dir=" + profile.string()};
    const std::string output = bzbench::nextBrowserOutput();
    std::ofstream{output, std::ios::trunc};  // the browser appends
    if (!process.Spawn(binary, args, output, fd, error)) {
        return bzbench::cannotRunHere("the browser did not start: " + error);
    }
    // Stopped before the process is reaped: closing the pipe makes the browser quit by itself.
    struct EndBrowser {
        DevToolsPipe& pipe;
        BrowserProcess& process;
        ~EndBrowser() {
            pipe.Stop();
            process.Reap(2000);
        }
    } endBrowser{pipe, process};
    DevToolsPipe::Callbacks cb;
    // Runs on the pipe's thread, hence the lock. It keeps only the first frame, the bytes
    // off..off+len of msg.
    cb.onFrame = [&](const std::string&, std::string msg, size_t off, size_t len) {
        std::lock_guard<std::mutex> lock(m);
        if (captured.empty()) captured = msg.substr(off, len);
    };
    if (!pipe.Start(fd, cb, error)) return bzbench::cannotRunHere("no pipe to the browser: " + error);
    // Returns empty while the pipe is open. Once it has closed, the process is reaped and its exit
    // is reported.
    const auto browserGone = [&] {
        if (!pipe.closed()) return std::string();
        process.Reap(2000);
        return "the browser ended (" + process.exitText() + ")";
    };
    // Every wait below on the browser's process group, its output shown when one fails.
    const auto waitOn = [&](const std::string& what, const auto& poll, std::chrono::microseconds pause) {
        std::string waited = bzbench::waitFor(what, poll, browserGone, pause, process.pid());
        if (!waited.empty()) bzbench::showBrowserOutput(output);
        return waited;
    };

    // The messages taken off the pipe and not yet asked for: an event may come before the reply it follows.
    std::vector<JsonValue> held;
    // A matching message is moved out of held; the others stay for later awaits. Each poll blocks
    // up to 100 ms in WaitForMessages, which is why the pause is zero.
    const auto await = [&](const std::string& what, const std::function<bool(const JsonValue&)>& wanted, JsonValue& found) {
        return waitOn(
            what,
            [&] {
                for (auto it = held.begin(); it != held.end(); ++it) {
                    if (wanted(*it)) {
                        found = std::move(*it);
                        held.erase(it);
                        return true;
                    }
                }
                pipe.WaitForMessages(100);
                pipe.TakeMessages(held);
                return false;
            },
            std::chrono::microseconds(0));
    };
    const auto call = [&](const std::string& session, const std::string& method, JsonValue params, JsonValue& reply) {
        // Replies are matched by this fresh id, so events or other replies arriving in between
        // stay in held.
        const int64_t id = pipe.NextId();
        JsonValue msg = {{"id", id}, {"method", method}, {"params", params}};
        if (!session.empty()) msg["sessionId"] = session;
        pipe.Send(msg.dump());
        std::string waited = await("the answer to " + method, [id](const JsonValue& r) { return r.value("id", int64_t(0)) == id; }, reply);
        // A reply carrying an error member counts as failure of that method.
        if (waited.empty() && reply.contains("error")) waited = method + " failed: " + reply["error"].dump();
        return waited;
    };
    JsonValue r;
    // A blank target, attached with flatten so that later commands go over the same pipe tagged
    // with its sessionId.
    if (error = call("", "Target.createTarget", {{"url", "about:blank"}}, r); !error.empty()) return error;
    const std::string target = r["result"].value("targetId", "");
    if (error = call("", "Target.attachToTarget", {{"targetId", target}, {"flatten", true}}, r); !error.empty()) return error;
    const std::string session = r["result"].value("sessionId", "");
    // Run in order and each awaited: Page.enable comes before the navigate so the load event is
    // reported. The metrics match kW by kH, and the background override has alpha 0, as the page's
    // transparent body expects.
    for (const auto& [method, params] : std::vector<std::pair<std::string, JsonValue>>{
             {"Page.enable", JsonValue::object()},
             {"Emulation.setDeviceMetricsOverride", {{"width", kW}, {"height", kH}, {"deviceScaleFactor", 1}, {"mobile", false}}},
             {"Emulation.setDefaultBackgroundColorOverride", {{"color", {{"r", 0}, {"g", 0}, {"b", 0}, {"a", 0}}}}},
             {"Page.navigate", {{"url", "file://" + page.string()}}}}) {
        if (error = call(session, method, params, r); !error.empty()) return error;
    }
    // The frame shows the page laid out.
    error = await("the page's load", [&session](const JsonValue& e) {
        // Only the load event of this session counts.
        return e.value("method", "") == "Page.loadEventFired" && e.value("sessionId", "") == session;
    }, r);
    if (!error.empty()) return error;
    // PNG frames; onFrame keeps the first one that arrives.
    if (error = call(session, "Page.startScreencast", {{"format", "png"}}, r); !error.empty()) return error;
    error = waitOn(
        "a screencast frame",
        [&] {
            std::lock_guard<std::mutex> lock(m);
            return !captured.empty();
        },
        std::chrono::milliseconds(10));
    if (!error.empty()) return error;
    // Also stored in kept for later calls.
    kept = frame = captured;
    return "";
}

void BM_DecodeFrame(benchmark::State& state) {
    std::string b64;
    if (const std::string error = CaptureFrame(b64); !error.empty()) return state.SkipWithError(error.c_str());
    std::vector<uint8_t> png;
    if (!DecodeBase64(b64, png)) return state.SkipWithError("the screencast frame is not base64");
    // 0 times base64 decoding alone, which the other arguments have already done. 1 times the
    // engine's DecodePngToBgra, 2 stb_image followed by RgbaToBgra, and 3 libspng followed by
    // RgbaToBgra. The labels array follows the same order.
    const int which = static_cast<int>(state.range(0));
    std::vector<uint8_t> bgra, rgba;
    int w = 0, h = 0;
    for (auto _ : state) {
        if (which == 0) {
            // DoNotOptimize keeps the result, so the decode is not dropped.
            benchmark::DoNotOptimize(DecodeBase64(b64, png));
        } else if (which == 1) {
            DecodePngToBgra(png.data(), png.size(), true, bgra, w, h);
        } else if (which == 3) {
            std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
            // With SPNG_CRC_USE for both chunk kinds, libspng uses chunk data without failing on
            // CRC mismatches.
            spng_set_crc_action(ctx.get(), SPNG_CRC_USE, SPNG_CRC_USE);
            spng_set_png_buffer(ctx.get(), png.data(), png.size());
            size_t size = 0;
            // For RGBA8, size is w*h*4, so size/4 below is the pixel count.
            spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size);
            rgba.resize(size);
            bgra.resize(size);
            spng_decode_image(ctx.get(), rgba.data(), rgba.size(), SPNG_FMT_RGBA8, 0);
            RgbaToBgra(rgba.data(), bgra.data(), size / 4, true);
        } else {
            int comp = 0;
            // Asking for 4 components makes stb return RGBA whatever comp reports.
            unsigned char* rgba = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &comp, 4);
            bgra.resize(size_t(w) * h * 4);
            RgbaToBgra(rgba, bgra.data(), size_t(w) * h, true);
            stbi_image_free(rgba);
        }
        // ClobberMemory keeps the writes into the buffers from being elided.
        benchmark::ClobberMemory();
    }
    // Size of the PNG itself, after base64 decoding.
    state.counters["png_KiB"] = png.size() / 1024.0;
    const char* labels[] = {"base64", "DecodePngToBgra", "stb_image+swizzle", "libspng+swizzle"};
    state.SetLabel(labels[which]);
}
BENCHMARK(BM_DecodeFrame)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
