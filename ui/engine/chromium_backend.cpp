// The views of the headless browser: making, navigating and closing them, feeding them documents,
// scripts and sizes, and the mouse and keys.
#include "ui/engine/chromium_backend.h"

#include "core/log.h"
#include "ui/engine/chromium_backend_internal.h"
#include "ui/engine/dom_keys.h"
#include "ui/engine/web_string.h"

#include <algorithm>

namespace bzweb {

namespace chromium {

namespace {

// Side length of the window that each view's target gets under the headless shell, whose page size
// comes from the device-metrics emulation instead (see CreateView).
constexpr int kHeadlessShellWindowSide = 16;

// Maps the program's modifier flags onto the DevTools modifier bits Alt 1, Ctrl 2, Meta 4, Shift
// 8; for example, Control plus Shift gives 2 | 8 = 10.
int CdpModifiers(uint32_t m) {
    return ((m & EVENTFLAG_ALT_DOWN) ? 1 : 0) | ((m & EVENTFLAG_CONTROL_DOWN) ? 2 : 0) |
           ((m & EVENTFLAG_COMMAND_DOWN) ? 4 : 0) | ((m & EVENTFLAG_SHIFT_DOWN) ? 8 : 0);
}

// Maps the held mouse buttons onto the DevTools buttons mask: left 1, right 2, middle 4. Left plus
// middle held gives 5.
int CdpButtons(uint32_t m) {
    return ((m & EVENTFLAG_LEFT_MOUSE_BUTTON) ? 1 : 0) | ((m & EVENTFLAG_RIGHT_MOUSE_BUTTON) ? 2 : 0) |
           ((m & EVENTFLAG_MIDDLE_MOUSE_BUTTON) ? 4 : 0);
}

// Any value outside the three cases falls through to "none".
const char* ButtonName(MouseButtonType b) {
    switch (b) {
    case MBT_LEFT: return "left";
    case MBT_MIDDLE: return "middle";
    case MBT_RIGHT: return "right";
    }
    return "none";
}

// Every button that is neither left nor right takes the middle bit 4, so it agrees with CdpButtons
// for the three real buttons.
int ButtonBit(MouseButtonType b) { return b == MBT_LEFT ? 1 : b == MBT_RIGHT ? 2 : 4; }

// The button a move reports: the first one held.
const char* HeldButton(uint32_t m) {
    if (m & EVENTFLAG_LEFT_MOUSE_BUTTON) return "left";
    if (m & EVENTFLAG_MIDDLE_MOUSE_BUTTON) return "middle";
    if (m & EVENTFLAG_RIGHT_MOUSE_BUTTON) return "right";
    return "none";
}

// Rejects control characters below 0x20, DEL, 0xFFFF and either surrogate half. Key uses this to
// decide whether the key name comes from the character or from the DOM key table.
bool Printable(char16_t c) { return c >= 0x20 && c != 0x7F && c != 0xFFFF && (c < 0xD800 || c > 0xDFFF); }

// When there is no '#', find returns npos and substr keeps the whole string; "doc.html#top"
// becomes "doc.html". Pending documents are looked up by this form on both sides, so a fragment
// never stops a match.
std::string StripFragment(const std::string& url) { return url.substr(0, url.find('#')); }

// Fetch patterns treat * and ? as wildcards and backslash as the escape.
std::string EscapePattern(const std::string& url) {
    std::string out;
    for (char c : url) {
        if (c == '*' || c == '?' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

// Once the backend is stopped or the pipe is closed, the command is dropped and its reply callback
// never runs, so any set-up chain waiting on it stops there. The callback is kept under the
// command's id for the reply to find. Browser-level commands pass an empty session and carry no
// sessionId.
void ChromiumBackend::Command(const std::string& session, const char* method, JsonValue params, ReplyFn onReply) {
    if (stopped_ || pipe_.closed()) return;
    int64_t id = pipe_.NextId();
    JsonValue msg = {{"id", id}, {"method", method}, {"params", std::move(params)}};
    if (!session.empty()) msg["sessionId"] = session;
    if (onReply) replies_[id] = std::move(onReply);
    pipe_.Send(WriteJson(msg));
}

// Keeps each view's operations in call order. An operation runs at once only when the view is
// ready, nothing blocks it and nothing is queued before it; otherwise it is staged. A failed or
// unknown view drops it. A coalesced mouse move goes out first, so it precedes the operation that
// follows it.
void ChromiumBackend::Run(int viewId, std::function<void(View&)> op) {
    View* v = Find(viewId);
    if (!v || v->failed) return;
    FlushMove(*v);
    if (v->ready && v->blockers == 0 && v->staged.empty()) {
        op(*v);
    } else {
        v->staged.push_back(std::move(op));
    }
}

// Stops as soon as an operation raises blockers (LoadString does), so later operations wait until
// that operation's reply lowers it again.
void ChromiumBackend::Flush(View& v) {
    while (v.ready && v.blockers == 0 && !v.staged.empty()) {
        auto op = std::move(v.staged.front());
        v.staged.pop_front();
        op(v);
    }
}

// Sends at most the one latest held move; it is cleared before sending, so it is never sent twice.
void ChromiumBackend::FlushMove(View& v) {
    if (!v.pendingMove) return;
    MouseEvent e = *v.pendingMove;
    v.pendingMove.reset();
    uint32_t m = e.modifiers;
    Command(v.session, "Input.dispatchMouseEvent",
            {{"type", "mouseMoved"}, {"x", e.x}, {"y", e.y}, {"modifiers", CdpModifiers(m)}, {"button", HeldButton(m)},
             {"buttons", CdpButtons(m)}});
}

// The view entry exists at once, so calls made before the browser answers are staged. The chain is
// createTarget, then attachToTarget, then seven set-up commands, and their last reply calls
// SetupDone.
void ChromiumBackend::CreateView(int viewId, const ViewSetup& setup) {
    View& v = views_[viewId];
    v.id = viewId;
    v.width = setup.width;
    v.height = setup.height;
    v.everyNthFrame = setup.everyNthFrame;
    JsonValue params = {{"url", "about:blank"}};
    if (newHeadless_) {
        // Tabs of one window are not all painted there; each view needs a window of its own.
        params["newWindow"] = true;
        params["width"] = setup.width;
        params["height"] = setup.height;
    } else {
        // The headless shell draws a page at the size its emulation gives it; the window's own
        // surface, which nothing shows, would otherwise hold about 2 MB a page in the browser.
        params["width"] = kHeadlessShellWindowSide;
        params["height"] = kHeadlessShellWindowSide;
    }
    // setup is captured by value because these callbacks run long after the caller's reference is
    // gone.
    Command("", "Target.createTarget", std::move(params), [this, viewId, setup](const JsonValue& r) {
        std::string targetId = Str(Field(r, "result"), "targetId");
        if (targetId.empty()) {
            BZ_LOG(LOG_ERROR, "CreateView", "browser " << viewId << " has no page: " << ErrorText(r));
            SetupFailed(viewId);
            return;
        }
        View* v = Find(viewId);
        // The view was closed before the target came back; the target is closed so it does not
        // linger in the browser.
        if (!v) {  // closed before it existed
            Command("", "Target.closeTarget", {{"targetId", targetId}});
            return;
        }
        v->targetId = targetId;
        Command("", "Target.attachToTarget", {{"targetId", targetId}, {"flatten", true}},
                [this, viewId, setup](const JsonValue& r) {
                    View* v = Find(viewId);
                    std::string session = Str(Field(r, "result"), "sessionId");
                    if (!v || session.empty()) {
                        if (v) BZ_LOG(LOG_ERROR, "CreateView", "cannot attach to browser " << viewId << ": " << ErrorText(r));
                        SetupFailed(viewId);
                        return;
                    }
                    v->session = session;
                    sessions_[session] = viewId;
                    if (decoder_) decoder_->SetViewSize(session, v->width, v->height);
                    // The binding and the page script must be in place before the first document starts.
                    auto left = std::make_shared<int>(7);
                    std::string url = setup.url;
                    ReplyFn step = [this, viewId, left, url](const JsonValue& r) {
                        if (std::string e = ErrorText(r); !e.empty()) BZ_LOG(LOG_ERROR, "CreateView", "set-up step failed: " << e);
                        // A failed step is only logged; the view still becomes ready.
                        if (--*left == 0) SetupDone(viewId, url);
                    };
                    Command(session, "Page.enable", JsonValue::object(), step);
                    Command(session, "Runtime.enable", JsonValue::object(), step);
                    Command(session, "Emulation.setDeviceMetricsOverride",
                            {{"width", v->width}, {"height", v->height}, {"deviceScaleFactor", 1}, {"mobile", false}}, step);
                    Command(session, "Emulation.setDefaultBackgroundColorOverride",
                            {{"color", {{"r", 0}, {"g", 0}, {"b", 0}, {"a", 0}}}}, step);
                    // Each page keeps its own focus, as if it were the active window.
                    Command(session, "Emulation.setFocusEmulationEnabled", {{"enabled", true}}, step);
                    Command(session, "Runtime.addBinding", {{"name", kPageBindingName}}, step);
                    Command(session, "Page.addScriptToEvaluateOnNewDocument", {{"source", setup.pageScript}}, step);
                });
    });
}

// The first page's navigation goes out before the staged operations, so they apply to the document
// that setup.url loads.
void ChromiumBackend::SetupDone(int viewId, const std::string& url) {
    View* v = Find(viewId);
    if (!v) return;
    v->ready = true;
    if (!url.empty()) NavigateNow(*v, url);
    Flush(*v);
}

// Runs only once per view. Staged work and a held move are discarded, and the failed flag makes
// Run and MouseMove ignore the view from then on. The view stays in views_ until CloseView.
void ChromiumBackend::SetupFailed(int viewId) {
    View* v = Find(viewId);
    if (!v || v->failed) return;
    v->failed = true;
    v->staged.clear();
    v->pendingMove.reset();
    if (!v->targetId.empty()) {  // made but not reachable: no use keeping it in the browser
        Command("", "Target.closeTarget", {{"targetId", v->targetId}});
        v->targetId.clear();
    }
    failedViews_.push_back(viewId);
}

// A protocol error and the result's errorText are both logged. The navigated flag is set whether
// or not the navigation failed, as long as the view still exists.
void ChromiumBackend::NavigateNow(View& v, const std::string& url) {
    int id = v.id;
    Command(v.session, "Page.navigate", {{"url", url}}, [this, id, url](const JsonValue& r) {
        std::string e = ErrorText(r);
        if (e.empty()) e = Str(Field(r, "result"), "errorText");
        if (!e.empty()) BZ_LOG(LOG_ERROR, "Navigate", url << ": " << e);
        // The answer comes as the new document takes over.
        if (View* v = Find(id)) v->navigated = true;
    });
}

// Erasing the view discards its staged operations. Replies still on the way find no view through
// Find and do nothing.
void ChromiumBackend::CloseView(int viewId) {
    View* v = Find(viewId);
    if (!v) return;
    if (!v->targetId.empty()) Command("", "Target.closeTarget", {{"targetId", v->targetId}});
    if (!v->session.empty()) {
        sessions_.erase(v->session);
        if (decoder_) decoder_->Forget(v->session);
    }
    views_.erase(viewId);
}

void ChromiumBackend::Navigate(int viewId, const std::string& url) {
    Run(viewId, [this, url](View& v) { NavigateNow(v, url); });
}

// If the same URL, ignoring its fragment, is loaded again before the browser requests it, the
// newer html replaces the older. The interception patterns list every pending document, not just
// this one.
void ChromiumBackend::LoadString(int viewId, const std::string& html, const std::string& url) {
    // The text is served as the response for url itself, so the document has that URL and its
    // relative links resolve against it.
    Run(viewId, [this, html, url](View& v) {
        v.pendingDocs[StripFragment(url)] = html;
        JsonValue patterns = JsonValue::array();
        for (const auto& [docUrl, text] : v.pendingDocs) {
            patterns.push_back({{"urlPattern", EscapePattern(docUrl)}, {"requestStage", "Request"}});
        }
        // Holds later operations back until the Fetch.enable answer has started the navigation.
        ++v.blockers;
        int id = v.id;
        Command(v.session, "Fetch.enable", {{"patterns", patterns}}, [this, id, url](const JsonValue& r) {
            View* v = Find(id);
            if (!v) return;
            if (std::string e = ErrorText(r); !e.empty()) BZ_LOG(LOG_ERROR, "LoadString", "interception failed: " << e);
            NavigateNow(*v, url);
            // Lowered only after NavigateNow, so the navigation is sent before any operation
            // staged meanwhile.
            --v->blockers;
            Flush(*v);
        });
    });
}

// Requests for URLs not pending pass through unchanged. A pending document is served once and then
// forgotten, and interception is switched off when none remain.
void ChromiumBackend::FetchPaused(View& v, const JsonValue& params) {
    std::string requestId = Str(params, "requestId");
    std::string url = Str(Field(params, "request"), "url");
    auto it = v.pendingDocs.find(StripFragment(url));
    if (it == v.pendingDocs.end()) {
        Command(v.session, "Fetch.continueRequest", {{"requestId", requestId}});
        return;
    }
    Command(v.session, "Fetch.fulfillRequest",
            {{"requestId", requestId},
             {"responseCode", 200},
             {"responseHeaders", JsonValue::array({{{"name", "Content-Type"}, {"value", "text/html; charset=utf-8"}}})},
             {"body", EncodeBase64(it->second)}});
    v.pendingDocs.erase(it);
    if (v.pendingDocs.empty()) Command(v.session, "Fetch.disable", JsonValue::object());
}

// The newline before ";void 0" keeps a trailing line comment in code from swallowing it.
void ChromiumBackend::Evaluate(int viewId, const std::string& code) {
    Run(viewId, [this, code](View& v) {
        int id = v.id;
        // void 0 at the end: the statement's value is not wanted, and an object would stay alive in the
        // browser as a remote reference.
        Command(v.session, "Runtime.evaluate", {{"expression", code + "\n;void 0"}}, [id](const JsonValue& r) {
            // A protocol error and an exception thrown by the script arrive differently; each is
            // logged. The exception's description is preferred, and its text is used when there is
            // no description.
            if (std::string e = ErrorText(r); !e.empty()) {
                BZ_LOG(LOG_ERROR, "ExecuteJavaScript", "browser " << id << ": " << e);
                return;
            }
            const JsonValue& d = Field(Field(r, "result"), "exceptionDetails");
            if (d.is_null()) return;
            std::string what = Str(Field(d, "exception"), "description");
            BZ_LOG(LOG_ERROR, "ExecuteJavaScript", "browser " << id << ": " << (what.empty() ? Str(d, "text") : what));
        });
    });
}

void ChromiumBackend::ReplyToQuery(int viewId, int64_t contextId, int64_t requestId, bool success,
                                   const std::string& text, int errorCode) {
    Run(viewId, [=, this](View& v) {
        // The text is written as a JSON string so that quotes and newlines form a valid script
        // literal. The "window.f &&" guard makes a document without the page script ignore the
        // reply rather than throw. Request 5 succeeding with "hi" gives: window.__bzwebReply &&
        // __bzwebReply(5,true,"hi",0).
        std::string expr = std::string("window.") + kPageReplyFunction + " && " + kPageReplyFunction + "(" +
                           std::to_string(requestId) + "," + (success ? "true" : "false") + "," +
                           WriteJson(JsonValue(text)) + "," + std::to_string(errorCode) + ")";
        // Into the document that asked; if it has gone meanwhile the answer has nobody to go to.
        Command(v.session, "Runtime.evaluate", {{"expression", expr}, {"contextId", contextId}});
    });
}

void ChromiumBackend::Resize(int viewId, int width, int height) {
    Run(viewId, [this, width, height](View& v) {
        v.width = width;
        v.height = height;
        // The decoder learns the new size at once, before any frame at that size can arrive.
        if (decoder_ && !v.session.empty()) decoder_->SetViewSize(v.session, width, height);
        int id = v.id;
        // The resize's own repaint does not always make it into a frame (in the full browser's
        // windows often, in the headless shell now and then under load); a new screencast starts
        // with a frame at the new size.
        Command(v.session, "Emulation.setDeviceMetricsOverride",
                {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}},
                [this, id](const JsonValue&) {
                    // The screencast restarts whatever the reply says, error included.
                    if (View* v = Find(id)) RestartScreencast(*v);
                });
    });
}

void ChromiumBackend::SetHidden(int viewId, bool hidden) {
    Run(viewId, [this, hidden](View& v) {
        // A repeated call with the same state returns early, so it neither stops nor restarts the
        // screencast.
        if (v.hidden == hidden) return;
        v.hidden = hidden;
        // A hidden view sends no frames at all; showing it again starts with a fresh one.
        if (hidden) StopScreencast(v);
        else RestartScreencast(v);
    });
}

void ChromiumBackend::Invalidate(int viewId) {
    Run(viewId, [this](View& v) { RestartScreencast(v); });
}

// Moves are coalesced. On an idle view only the latest is held, and a later move overwrites it.
// FlushMove sends it, and Run calls FlushMove before every other operation. On a busy view the
// move is staged with the rest and sent at its turn. The leave argument is ignored.
void ChromiumBackend::MouseMove(int viewId, const MouseEvent& event, bool) {
    View* v = Find(viewId);
    if (!v || v->failed) return;
    if (v->ready && v->blockers == 0 && v->staged.empty()) {
        v->pendingMove = event;
    } else {
        v->staged.push_back([this, event](View& v) {
            v.pendingMove = event;
            FlushMove(v);
        });
    }
}

// The buttons mask reflects the state after this event. A left press with nothing held gives 0 | 1
// = 1; its release gives 1 & ~1 = 0. The click count is at least 1.
void ChromiumBackend::MouseClick(int viewId, const MouseEvent& e, MouseButtonType button, bool up, int clickCount) {
    Run(viewId, [=, this](View& v) {
        int buttons = CdpButtons(e.modifiers);
        buttons = up ? (buttons & ~ButtonBit(button)) : (buttons | ButtonBit(button));
        Command(v.session, "Input.dispatchMouseEvent",
                {{"type", up ? "mouseReleased" : "mousePressed"},
                 {"x", e.x},
                 {"y", e.y},
                 {"modifiers", CdpModifiers(e.modifiers)},
                 {"button", ButtonName(button)},
                 {"buttons", buttons},
                 {"clickCount", std::max(1, clickCount)}});
    });
}

// The program's sign convention is the opposite of the page's, so both deltas are negated.
void ChromiumBackend::MouseWheel(int viewId, const MouseEvent& e, int deltaX, int deltaY) {
    Run(viewId, [=, this](View& v) {
        // Positive deltaY here scrolls up; in the page's wheel event positive scrolls down.
        Command(v.session, "Input.dispatchMouseEvent",
                {{"type", "mouseWheel"},
                 {"x", e.x},
                 {"y", e.y},
                 {"modifiers", CdpModifiers(e.modifiers)},
                 {"deltaX", -deltaX},
                 {"deltaY", -deltaY}});
    });
}

// Keypad keys also get location 3, the keypad location of DOM key events.
void ChromiumBackend::Key(int viewId, const KeyEvent& e) {
    Run(viewId, [this, e](View& v) {
        JsonValue p = {{"modifiers", CdpModifiers(e.modifiers)},
                       {"windowsVirtualKeyCode", e.windowsKeyCode},
                       {"nativeVirtualKeyCode", e.nativeKeyCode},
                       {"isSystemKey", e.isSystemKey}};
        bool keypad = (e.modifiers & EVENTFLAG_IS_KEY_PAD) != 0;
        if (keypad) {
            p["isKeypad"] = true;
            p["location"] = 3;
        }
        if (e.type == KEYEVENT_CHAR) {
            std::u16string units;
            char16_t c = e.character;
            // A character outside the basic plane arrives in two events. U+1F600 comes as 0xD83D
            // and then 0xDE00; the first is kept on the view, and the second sends both halves as
            // one text.
            if (c >= 0xD800 && c <= 0xDBFF) {  // the first half of a pair: wait for the second
                v.highSurrogate = c;
                return;
            }
            if (c >= 0xDC00 && c <= 0xDFFF) {
                // A low half with no high half before it is dropped.
                if (!v.highSurrogate) return;
                units = {v.highSurrogate, c};
            } else {
                units = {c};
            }
            v.highSurrogate = 0;
            std::string text = Utf16ToUtf8(units);
            p["type"] = "char";
            p["text"] = text;
            p["unmodifiedText"] = text;
            p["key"] = text;
        } else {
            // Key-up events become keyUp and every other non-char event becomes rawKeyDown. The
            // key name is the printable character when there is one, otherwise the DOM key table's
            // name. The code is added only when the table knows one.
            DomKey dk = DomKeyFor(e.windowsKeyCode, keypad);
            p["type"] = e.type == KEYEVENT_KEYUP ? "keyUp" : "rawKeyDown";
            p["key"] = Printable(e.character) ? Utf16ToUtf8(std::u16string(1, e.character)) : dk.key;
            if (!dk.code.empty()) p["code"] = dk.code;
        }
        Command(v.session, "Input.dispatchKeyEvent", std::move(p));
    });
}

void ChromiumBackend::InsertText(int viewId, const std::string& utf8) {
    Run(viewId, [this, utf8](View& v) { Command(v.session, "Input.insertText", {{"text", utf8}}); });
}

}  // namespace chromium

// Returned as the abstract Backend; the settings go to the concrete backend's constructor.
std::unique_ptr<Backend> MakeChromiumBackend(const WebSettings& settings) {
    return std::make_unique<chromium::ChromiumBackend>(settings);
}

}  // namespace bzweb
