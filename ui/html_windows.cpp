/*
 * Keeps one offscreen browser and render handler per HTML window, in slots indexed by the window's
 * enum value, and drives them from the frame loop. createHtmlWindows makes every browser on the
 * bootstrap page, reads each real page from the archive and hands the pages to the request queue.
 * It also installs the statement sink and, when the engine accepts it, the page-sight hook. Each
 * frame, drawHtmlOverlays records the drawn order that htmlPageSight later reads, shows the drawn
 * and upcoming windows, hides the rest and renders them in order. Slots are written under the
 * mutex; destroyHtmlWindows detaches the sink and hook before it closes the browsers.
 */
#include "ui/html_windows.h"

#include "core/archive.h"
#include "core/log.h"
#include "ui/engine/web_engine.h"
#include "ui/html_app.h"
#include "ui/html_requests.h"
#include "ui/page_sight.h"

#include <algorithm>
#include <mutex>
#include <optional>

using namespace bzweb;

namespace {

constexpr float kTopBoxHeight = 0.059464816f;
constexpr float kTopBoxBottom = 0.94053519f;

// The code reads this table at the enum value's position (kWindows[indexOf(w)]), so a row's place
// must match its window's value; createHtmlWindows creates the windows in this order.
const std::array<HtmlWindowInfo, HTML_WINDOW_COUNT> kWindows = {{
    {HtmlWindow::Login, "Login", "res/main-login.html", {1, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
    {HtmlWindow::Lobby, "Lobby", "res/lobby.html", {1, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
    {HtmlWindow::StartMatch, "StartMatch", "res/start-match.html", {0, 620, 0, 306, 0, 0.5f, -310, 0.5f, -153, 0.5f}},
    {HtmlWindow::CoinToss, "CoinToss", "res/coin-toss-all-in-one.html", {0, 350, 0, 380, 0, 0.5f, -175, 0.5f, -190, 0.5f}},
    {HtmlWindow::BottomBox, "BottomBox", "res/bottom-box-all-in-one.html", {1, 0, 0, 280, 0, 0, 0, 0, -280, 1}},
    {HtmlWindow::TopBox, "TopBox", "res/top-box.html", {1, 0, kTopBoxHeight, 0, 0, 0, 0, kTopBoxBottom, 0, 0}},
    {HtmlWindow::GameSettings, "GameSettings", "res/game-settings-all-in-one.html", {0, 600, 0, 550, 0, 0.5f, -300, 0.5f, -275, 0}},
    {HtmlWindow::BioTut, "BioTut", "res/bio-tut.html", {0, 980, 0, 630, 0, 0.5f, -490, 0.5f, -315, 0}},
    {HtmlWindow::People, "People", "res/people.html", {0, 432, 0, 542, 0, 0.5f, -216, 0.5f, -271, 0}},
    {HtmlWindow::Invites, "Invites", "res/invitations.html", {0, 370, 0, 500, 0, 0.5f, -185, 0.5f, -250, 0}},
    {HtmlWindow::Tasks, "Tasks", "res/tasks.html", {0, 440, 0, 600, 0, 0.5f, -220, 0.5f, -300, 0}},
    {HtmlWindow::MatchStats, "MatchStats", "res/match-stats.html", {0, 600, 0, 550, 0, 0.5f, -300, 0.5f, -275, 0}},
    {HtmlWindow::CueStore, "CueStore", "res/cuestore.html", {0, 980, 0, 630, 0, 0.5f, -490, 0.5f, -315, 0}},
    {HtmlWindow::Alerts, "Alerts", "res/alerts.html", {0, 440, 0, 490, 0, 0.5f, -220, 0.5f, -245, 0}},
    {HtmlWindow::Replays, "Replays", "res/replays.html", {0, 980, 0, 630, 0, 0.5f, -490, 0.5f, -315, 0}},
}};

// One window's browser and its render handler; shown mirrors the last hidden state sent to the
// browser, so setShown sends only changes.
struct WindowSlot {
    RefPtr<WebBrowser> browser;
    RefPtr<HtmlRenderHandler> render;
    bool shown = true;  // a new browser is visible
};

// Written on the main thread at creation and destruction; the statement sink reads the browsers
// from any thread, under the lock. Never destroyed: a thread may still run a statement while the
// process exits.
struct Windows {
    std::mutex mutex;
    std::array<WindowSlot, HTML_WINDOW_COUNT> slots;
};
Windows& windows() {
    static Windows* all = new Windows;
    return *all;
}

// The slot index of a window, or -1 for a value outside the table. Callers check for -1, except
// htmlPageSight, whose windows drawHtmlOverlays has already filtered.
int indexOf(HtmlWindow window) {
    const int i = static_cast<int>(window);
    return i >= 0 && i < HTML_WINDOW_COUNT ? i : -1;
}

// Statements go to the window's main frame; the engine queues them to its next pump in call order.
class HtmlPageScriptSink : public PageScriptSink {
public:
    void runJavaScript(HtmlWindow window, const std::string& statement) override {
        RefPtr<WebBrowser> browser = htmlBrowser(window);
        if (!browser) return;
        RefPtr<WebFrame> frame = browser->GetMainFrame();
        frame->ExecuteJavaScript(statement, frame->GetURL(), 0);
    }

    void sendInput(HtmlWindow window, PageInput input) override {
        RefPtr<WebBrowser> browser = htmlBrowser(window);
        if (!browser) return;
        switch (input) {
            case PageInput::Paste: {
                // One event is sent twice, as key-down then key-up, with only its type changed
                // between them, so the page receives a full Ctrl+V press.
                KeyEvent key;
                key.modifiers = EVENTFLAG_CONTROL_DOWN;
                key.windowsKeyCode = 86;
                key.nativeKeyCode = 86;
                key.character = u'v';
                key.unmodifiedCharacter = u'v';
                for (KeyEventType type : {KEYEVENT_KEYDOWN, KEYEVENT_KEYUP}) {
                    key.type = type;
                    browser->GetHost()->SendKeyEvent(key);
                }
                break;
            }
            case PageInput::PointerReset:
                browser->GetHost()->SendMouseMoveEvent(MouseEvent{}, false);
                break;
        }
    }
};

// The only sink this file installs; destroyHtmlWindows compares the current sink against its
// address.
HtmlPageScriptSink gSink;

// The windows the last frame drew, in its order (main thread).
std::vector<HtmlWindow> gDrawnOrder;

// What the player sees of a browser's page, from the last frame drawn (main thread).
bzweb::PageSight htmlPageSight(int browserId) {
    // Collects the drawn pages in gDrawnOrder, skipping slots with no browser or handler, and
    // remembers where the asked browser falls among them; every later entry is drawn over it.
    std::vector<DrawnPage> drawn;
    std::optional<size_t> index;
    for (HtmlWindow window : gDrawnOrder) {
        // No -1 check is needed: drawHtmlOverlays puts only valid windows in gDrawnOrder.
        const WindowSlot& slot = windows().slots[size_t(indexOf(window))];
        if (!slot.browser || !slot.render) continue;
        if (slot.browser->GetIdentifier() == browserId) index = drawn.size();
        drawn.push_back(DrawnPage{slot.render->rect(), slot.render->opaqueParts()});
    }
    if (!index) {
        // A browser of no window is no page of the player's.
        const auto& slots = windows().slots;
        const bool window = std::any_of(slots.begin(), slots.end(), [browserId](const WindowSlot& s) {
            return s.browser && s.browser->GetIdentifier() == browserId;
        });
        // True for a browser of no window; false for a window's browser that the last frame did
        // not draw, such as a hidden one.
        return bzweb::PageSight{!window, {}};
    }
    return pageSightIn(drawn, *index);
}

// Skips windows not created and sends WasHidden only on a change. A page shown again is
// invalidated whole, so its next paint covers the full view.
void setShown(WindowSlot& slot, bool shown) {
    if (!slot.browser || slot.shown == shown) return;
    slot.shown = shown;
    slot.browser->GetHost()->WasHidden(!shown);
    if (shown) slot.browser->GetHost()->Invalidate(PET_VIEW);
}

}  // namespace

const std::array<HtmlWindowInfo, HTML_WINDOW_COUNT>& htmlWindowTable() { return kWindows; }

// An out-of-range window gets the first row (Login) instead of an error.
const HtmlWindowInfo& htmlWindowInfo(HtmlWindow window) {
    const int i = indexOf(window);
    return kWindows[i < 0 ? 0 : i];
}

// The slot is filled only after the browser exists, and under the lock, so the sink never sees a
// window without its browser. A repeated call replaces the slot's references.
bool createHtmlWindow(HtmlWindow window, const std::string& basePath, int windowWidth, int windowHeight,
                      int bottomAreaHeight) {
    const int i = indexOf(window);
    if (i < 0) return false;
    RefPtr<HtmlRenderHandler> render(
        new HtmlRenderHandler(windowWidth, windowHeight, bottomAreaHeight, kWindows[i].layout));
    RefPtr<HtmlClient> client(new HtmlClient(render, htmlRouterConfig()));
    WindowInfo info;
    info.SetAsWindowless(0);
    RefPtr<WebBrowser> browser = WebBrowserHost::CreateBrowserSync(info, client, "file://" + basePath + kBootstrapPage,
                                                                   BrowserSettings{60});
    if (!browser) {
        BZ_LOG(LOG_ERROR, "createHtmlWindow", "no browser for " << kWindows[i].name);
        return false;
    }
    std::lock_guard<std::mutex> lock(windows().mutex);
    windows().slots[i] = WindowSlot{browser, render, true};
    return true;
}

int createHtmlWindows(const std::string& basePath, int bottomAreaHeight, int64_t nowMs) {
    int created = 0;
    std::vector<PendingHtml> pages;
    for (const HtmlWindowInfo& info : kWindows) {
        // Every window starts at a fixed 1024 x 647; a window that fails is skipped without its
        // page being read.
        if (!createHtmlWindow(info.window, basePath, 1024, 647, bottomAreaHeight)) continue;
        ++created;
        BZFile file(info.page);
        const char* data = nullptr;
        // ~0 marks an unreadable page; a closed file yields it directly. A missing page gives the
        // ERROR line and no queue entry, yet its window still counts in created.
        const uint64_t length = file.isOpen() ? file.data(&data) : ~uint64_t(0);
        if (length == ~uint64_t(0)) {
            // Waiting for a page that cannot come would stop every page after it.
            BZ_LOG(LOG_ERROR, "createHtmlWindows", "page " << info.page << " of " << info.name
                                                         << " is not in the archive; the window stays blank");
            continue;
        }
        pages.push_back(PendingHtml{info.name, htmlBrowser(info.window), std::string(data, size_t(length)),
                                    "file://" + basePath + info.page});
    }
    // The sink goes in before queuePages, so statements sent once pages start can reach the
    // windows.
    installHtmlPageScriptSink();
    // The render handlers keep the opaque parts that htmlPageSight reads only when SetPageSight
    // accepts the hook.
    if (bzweb::SetPageSight(htmlPageSight)) HtmlRenderHandler::keepOpaqueParts(true);
    getHtmlRequests().queuePages(std::move(pages), nowMs);
    return created;
}

void installHtmlPageScriptSink() { setPageScriptSink(&gSink); }

void destroyHtmlWindows() {
    // setPageScriptSink returns the sink it replaced; if that was another sink it is put back, so
    // only this file's sink is removed.
    PageScriptSink* previous = setPageScriptSink(nullptr);
    if (previous != &gSink) setPageScriptSink(previous);
    bzweb::SetPageSight(nullptr);
    gDrawnOrder.clear();
    // The slots are swapped out under the lock, which leaves every slot empty for htmlBrowser and
    // the sink. The browsers are then force-closed after the lock is released.
    std::array<WindowSlot, HTML_WINDOW_COUNT> old;
    {
        std::lock_guard<std::mutex> lock(windows().mutex);
        old.swap(windows().slots);
    }
    for (WindowSlot& slot : old) {
        if (slot.browser) slot.browser->GetHost()->CloseBrowser(true);
    }
}

// Returns a counted reference, so the caller keeps the browser alive even if destroyHtmlWindows
// empties the slot meanwhile.
RefPtr<WebBrowser> htmlBrowser(HtmlWindow window) {
    const int i = indexOf(window);
    if (i < 0) return nullptr;
    std::lock_guard<std::mutex> lock(windows().mutex);
    return windows().slots[i].browser;
}

// Compares with IsSame against each slot, so a different reference to the same browser matches;
// window is written only on a match.
bool htmlWindowOf(const RefPtr<WebBrowser>& browser, HtmlWindow& window) {
    if (!browser) return false;
    std::lock_guard<std::mutex> lock(windows().mutex);
    for (int i = 0; i < HTML_WINDOW_COUNT; ++i) {
        if (browser->IsSame(windows().slots[i].browser)) {
            window = kWindows[i].window;
            return true;
        }
    }
    return false;
}

RefPtr<HtmlRenderHandler> htmlRenderHandler(HtmlWindow window) {
    const int i = indexOf(window);
    if (i < 0) return nullptr;
    std::lock_guard<std::mutex> lock(windows().mutex);
    return windows().slots[i].render;
}

// Duplicates and invalid values in the list do no harm. Every slot, listed or not, goes through
// setShown, which ignores windows not created.
void showOnlyHtmlWindows(const std::vector<HtmlWindow>& shown) {
    std::array<bool, HTML_WINDOW_COUNT> wanted{};
    for (HtmlWindow window : shown) {
        if (indexOf(window) >= 0) wanted[indexOf(window)] = true;
    }
    for (int i = 0; i < HTML_WINDOW_COUNT; ++i) setShown(windows().slots[i], wanted[i]);
}

// gDrawnOrder keeps only valid windows. Upcoming windows are shown but not rendered, so their
// pages can paint before they are drawn. Example: order {TopBox, BottomBox} with upcoming
// {CoinToss} shows those three, hides every other created window, and renders TopBox then
// BottomBox.
void drawHtmlOverlays(const std::vector<HtmlWindow>& order, const std::vector<HtmlWindow>& upcoming) {
    gDrawnOrder.clear();
    for (HtmlWindow window : order) {
        if (indexOf(window) >= 0) gDrawnOrder.push_back(window);
    }
    if (upcoming.empty()) {
        showOnlyHtmlWindows(order);
    } else {
        std::vector<HtmlWindow> shown = order;
        shown.insert(shown.end(), upcoming.begin(), upcoming.end());
        showOnlyHtmlWindows(shown);
    }
    for (HtmlWindow window : order) {
        const int i = indexOf(window);
        if (i >= 0 && windows().slots[i].render) windows().slots[i].render->render();
    }
}

// Collects the handlers in the given order without showing, hiding or rendering anything.
OverlayPicture htmlOverlayPicture(const std::vector<HtmlWindow>& order) {
    std::vector<const HtmlRenderHandler*> handlers;
    for (HtmlWindow window : order) {
        const int i = indexOf(window);
        if (i >= 0) handlers.push_back(windows().slots[i].render.get());
    }
    return overlayPicture(handlers);
}

// Unlike setShown, this sends WasHidden(false) and a whole-view Invalidate even when the window is
// already shown.
void refreshHtmlWindow(HtmlWindow window) {
    const int i = indexOf(window);
    if (i < 0 || !windows().slots[i].browser) return;
    windows().slots[i].shown = true;
    windows().slots[i].browser->GetHost()->WasHidden(false);
    windows().slots[i].browser->GetHost()->Invalidate(PET_VIEW);
}

// False for a window never created, even though a new slot's shown flag starts true.
bool htmlWindowShown(HtmlWindow window) {
    const int i = indexOf(window);
    return i >= 0 && windows().slots[i].browser && windows().slots[i].shown;
}

// The rectangle is compared before and after the resize. The browser is told only when width or
// height changed, so a change of position alone reaches no browser.
void resizeHtmlWindow(HtmlWindow window, int windowWidth, int windowHeight, int bottomAreaHeight) {
    const int i = indexOf(window);
    if (i < 0 || !windows().slots[i].render) return;
    const OverlayRect before = windows().slots[i].render->rect();
    windows().slots[i].render->resize(windowWidth, windowHeight, bottomAreaHeight);
    const OverlayRect after = windows().slots[i].render->rect();
    if (windows().slots[i].browser && (before.width != after.width || before.height != after.height)) {
        windows().slots[i].browser->GetHost()->WasResized();
    }
}

void resizeHtmlWindows(int windowWidth, int windowHeight, int bottomAreaHeight) {
    // Every rectangle first, then every browser in creation order: a page that asks for its view
    // while the others are told finds the new size already.
    for (const WindowSlot& slot : windows().slots) {
        if (slot.render) slot.render->resize(windowWidth, windowHeight, bottomAreaHeight);
    }
    for (const WindowSlot& slot : windows().slots) {
        if (slot.browser) slot.browser->GetHost()->WasResized();
    }
}

// Goes through htmlRenderHandler, so it takes the lock; a window not created is never under the
// pointer.
bool isMouseOverHtmlWindow(HtmlWindow window, int px, int py) {
    RefPtr<HtmlRenderHandler> render = htmlRenderHandler(window);
    return render && render->isMouseOver(px, py);
}
