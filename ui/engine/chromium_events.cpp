// What comes back over the browser's pipe: replies to our commands, the pages' events, decoded
// frames and the screencast restarts that they confirm, and the page texts written for a test
// driving the program from outside.
#include "core/log.h"
#include "ui/engine/chromium_backend_internal.h"

#include <fstream>

namespace bzweb::chromium {

namespace {

// How long a restarted screencast has to send a frame of the view as it is before it is started
// again, and how many times a restart is tried; also how long after its load a view's first page
// gets its screencast anew.
constexpr auto kFreshFrameWait = std::chrono::milliseconds(500);
constexpr int kScreencastTries = 5;
// How long a restart waits between its stop and its start: longer than a frame's time can lie
// after its capture (measured: up to one frame interval, 17 ms at 60 Hz).
constexpr auto kStopToStart = std::chrono::milliseconds(50);

// A console call's arguments as one line: their values, or their descriptions for objects.
std::string ConsoleText(const JsonValue& args) {
    std::string text;
    for (const auto& a : args) {
        if (!text.empty()) text += ' ';
        if (a.is_object() && a.contains("value")) {
            const JsonValue& value = a["value"];
            text += value.is_string() ? value.get<std::string>() : WriteJson(value);
        } else {
            text += Str(a, "description");
        }
    }
    return text;
}

}  // namespace

void ChromiumBackend::Poll(BackendEvents& events) {
    messages_.clear();
    pipe_.TakeMessages(messages_);
    for (auto& m : messages_)
        if (!DeliverReply(m)) HandleEvent(events, m);
    // A view that never came up ends as one whose page died.
    for (int id : failedViews_) {
        if (View* v = Find(id)) Crashed(events, *v);
    }
    failedViews_.clear();

    PollPaints(events);

    auto now = std::chrono::steady_clock::now();
    if (!pageTextDir_.empty() && now >= nextPageTexts_) {
        nextPageTexts_ = now + std::chrono::milliseconds(500);
        WritePageTexts();
    }
    for (auto& [id, v] : views_) {
        FlushMove(v);
        if (v.screencastStartDue && now >= *v.screencastStartDue) ResumeScreencast(v);
        if (v.screencastCheck && now >= *v.screencastCheck) {
            v.screencastCheck.reset();
            if (!v.screencastConfirmed && v.screencastTries < kScreencastTries) {
                TryScreencast(v);
            } else if (!v.screencastConfirmed) {
                // The view may show a picture older than its page until the page changes again.
                BZ_LOG(LOG_ERROR, "Screencast", "browser " << v.id << ": no frame after " << kScreencastTries
                                                           << " starts of its screencast");
            }
        }
        if (v.restartAfterLoad && now >= *v.restartAfterLoad) {
            v.restartAfterLoad.reset();
            RestartScreencast(v);
        }
    }

    if (deathKnown_ && !deathReported_) {
        deathReported_ = true;
        events.OnBackendDied(deathStatus_);
    }
}

void ChromiumBackend::PollPaints(BackendEvents& events) {
    if (!decoder_) return;
    frames_.clear();
    decoder_->TakeReady(frames_);
    for (auto& f : frames_) {
        auto s = sessions_.find(f.session);
        View* v = s == sessions_.end() ? nullptr : Find(s->second);
        if (v && !v->hidden) {
            // Of a time after the last restart's start: the new screencast's frame. One that does
            // not say when is taken as it comes.
            if (!v->screencastConfirmed && v->freshAfter && (f.captured == 0 || f.captured > *v->freshAfter)) {
                v->screencastConfirmed = true;
                v->screencastCheck.reset();
            }
            events.OnViewPainted(v->id, f.pixels.data(), f.width, f.height);
        }
        decoder_->Recycle(std::move(f.pixels));
    }
}

void ChromiumBackend::StopScreencast(View& v) {
    ++v.screencastRound;  // a restart on its way is over
    v.screencastStartDue.reset();
    v.screencastCheck.reset();
    v.screencastConfirmed = true;
    Command(v.session, "Page.stopScreencast", JsonValue::object());
}

// Mends changes lost for good at a restart (a resize, a page shown again, Invalidate, the first
// page's load). The browser accepts the stop but refuses the start while the view's document is
// being replaced ("Not attached to an active page"): the view then had no screencast at all. And a
// frame captured before the stop can still come after the start, numbered as the new screencast's,
// so that a frame's coming after a restart proves nothing. So a restart counts as done only once a
// frame has come whose time is later than its start, and until then it is tried again, every
// kFreshFrameWait after the browser answers the start, kScreencastTries times at most. The start
// goes kStopToStart after the stop has taken effect: every frame of the old screencast is of an
// earlier time than the start then, and every frame of the new one of a later time.
void ChromiumBackend::RestartScreencast(View& v) {
    v.screencastTries = 0;
    TryScreencast(v);
}

void ChromiumBackend::TryScreencast(View& v) {
    // None before the first page takes over; a hidden view sends none.
    if (v.hidden || !v.navigated || v.crashed) return;
    const int round = ++v.screencastRound;
    ++v.screencastTries;
    v.screencastConfirmed = false;
    v.screencastStartDue.reset();
    v.freshAfter.reset();
    v.screencastCheck.reset();
    Command(v.session, "Page.stopScreencast", JsonValue::object(), [this, id = v.id, round](const JsonValue&) {
        View* v = Find(id);
        if (v && v->screencastRound == round) v->screencastStartDue = std::chrono::steady_clock::now() + kStopToStart;
    });
}

void ChromiumBackend::ResumeScreencast(View& v) {
    v.screencastStartDue.reset();
    v.freshAfter = static_cast<double>(wallClockNanos()) / 1e9;  // the frames' clock: seconds since the epoch
    Command(v.session, "Page.startScreencast", {{"format", "png"}, {"everyNthFrame", v.everyNthFrame}},
            [this, id = v.id, round = v.screencastRound](const JsonValue&) {
                View* v = Find(id);
                if (!v || v->screencastRound != round || v->screencastConfirmed) return;
                v->screencastCheck = std::chrono::steady_clock::now() + kFreshFrameWait;
            });
}

// What every page shows, for a test that drives the program from outside: <page file name>.txt holds
// the page's visible text, <page file name>.controls the page's size ("W H #viewport") and then one
// line per visible control with its centre in page pixels, its id and its text, and <page file
// name>.time, written after both, the moment the program last began taking its input events before
// the dump was asked for (microseconds since the epoch; when nobody tells that moment, the moment
// asked): a reader that reads .time first knows that the other two show the page as it was after
// every input that had reached the program by then was handled, with every statement the program
// sent it before then. Both are read after the page's next frame, so a layout that follows a change
// (a resize observer's) is in them. A page the player does not see (a hidden view, one the program
// does not draw, or one that pages drawn over it hide whole) shows nothing, whatever its document
// still holds: its .txt is empty and its .controls only "W H #viewport hidden". Of a page partly
// hidden by others, a control whose centre they hide is left out, and so is a text whose every line
// they hide. Files are replaced whole, so a reader never sees half of one; a page is asked again only
// once it has answered.
void ChromiumBackend::WritePageTexts() {
    // H: the hidden parts, [x, y, width, height] each. A text is removed from the body's text where it
    // stands in it, searched from the end of the text before it, so that the same words elsewhere stay.
    static const char* kProbe =
        "(function (H) { return new Promise(function (done) {"
        " requestAnimationFrame(function () { setTimeout(function () {"
        " function hid(x, y) {"
        "  return H.some(function (h) { return x >= h[0] && x < h[0] + h[2] && y >= h[1] && y < h[1] + h[3]; }); }"
        " function boxHidden(r) { var x1 = r.left + 1, y1 = r.top + 1, x2 = r.right - 1, y2 = r.bottom - 1;"
        "  return hid((x1 + x2) / 2, (y1 + y2) / 2) && hid(x1, y1) && hid(x2, y1) && hid(x1, y2) && hid(x2, y2); }"
        " var text = document.body ? document.body.innerText : '';"
        " if (H.length && document.body) {"
        "  var low = text.toLowerCase(), kept = '', from = 0, cut = false, range = document.createRange(), n,"
        "   walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);"
        "  while ((n = walk.nextNode())) {"
        "   var t = n.data.replace(/\\s+/g, ' ').trim();"
        "   if (!t || !n.parentElement || getComputedStyle(n.parentElement).visibility !== 'visible') continue;"
        "   range.selectNodeContents(n);"
        "   var boxes = Array.from(range.getClientRects());"
        "   var at = boxes.length ? low.indexOf(t.toLowerCase(), from) : -1;"
        "   if (at < 0) continue;"
        "   var gone = boxes.every(boxHidden);"
        "   kept += text.slice(from, gone ? at : at + t.length); from = at + t.length; cut = cut || gone;"
        "  }"
        "  text = kept + text.slice(from);"
        "  if (cut) text = text.split('\\n').map(function (l) { return l.trim(); }).join('\\n');"
        " }"
        " done([text,"
        " innerWidth + ' ' + innerHeight + ' #viewport\\n' +"
        " Array.from(document.querySelectorAll('button,input,a,[data-press]')).map(function (e) {"
        "  var r = e.getBoundingClientRect();"
        "  var x = Math.round(r.left + r.width / 2), y = Math.round(r.top + r.height / 2);"
        "  if (r.width <= 0 || r.height <= 0 || getComputedStyle(e).visibility === 'hidden' || hid(x, y)) return '';"
        "  return x + ' ' + y + ' ' + (e.id || '-') +"
        "  ' ' + (e.innerText || e.value || e.title || '').replace(/\\s+/g, ' ').trim();"
        " }).filter(Boolean).join('\\n')]);"
        "}, 0); }); }); })";
    const auto writeWhole = [](const fs::path& file, const std::string& text) {
        fs::path part = file;
        part += ".part";
        std::ofstream(part, std::ios::binary) << text << '\n';
        std::error_code ec;
        fs::rename(part, file, ec);
    };
    const auto writeDump = [writeWhole](const fs::path& dir, const std::string& name, const std::string& text,
                                        const std::string& controls, int64_t stamp) {
        writeWhole(dir / (name + ".txt"), text);
        writeWhole(dir / (name + ".controls"), controls);
        writeWhole(dir / (name + ".time"), std::to_string(stamp));
    };
    const auto stamp = std::chrono::duration_cast<std::chrono::microseconds>(
                           eventPass_.value_or(std::chrono::system_clock::now()).time_since_epoch())
                           .count();
    for (auto& [id, v] : views_) {
        if (v.session.empty() || v.url.empty() || v.failed || v.pageTextsAsked) continue;
        const std::string name = fs::path(v.url.substr(0, v.url.find_first_of("?#"))).stem().string();
        if (name.empty()) continue;
        const PageSight sight = pageSight_ && !v.hidden ? pageSight_(id) : PageSight{};
        if (v.hidden || !sight.seen) {
            writeDump(pageTextDir_, name, "", std::to_string(v.width) + ' ' + std::to_string(v.height) + " #viewport hidden",
                      stamp);
            continue;
        }
        JsonValue hidden = JsonValue::array();
        for (const Rect& r : sight.hidden) hidden.push_back({r.x, r.y, r.width, r.height});
        v.pageTextsAsked = true;
        const std::string probe = std::string(kProbe) + "(" + WriteJson(hidden) + ")";
        Command(v.session, "Runtime.evaluate", {{"expression", probe}, {"returnByValue", true}, {"awaitPromise", true}},
                [this, viewId = id, stamp, writeDump, dir = pageTextDir_, name](const JsonValue& r) {
                    if (View* asker = Find(viewId)) asker->pageTextsAsked = false;
                    const JsonValue& value = Field(Field(Field(r, "result"), "result"), "value");
                    if (!value.is_array() || value.size() != 2 || !value[0].is_string() || !value[1].is_string()) return;
                    writeDump(dir, name, value[0].get<std::string>(), value[1].get<std::string>(), stamp);
                });
    }
}

bool ChromiumBackend::DeliverReply(const JsonValue& msg) {
    auto id = msg.find("id");
    if (id == msg.end() || !id->is_number_integer()) return false;
    auto it = replies_.find(id->get<int64_t>());
    if (it == replies_.end()) return true;
    ReplyFn fn = std::move(it->second);
    replies_.erase(it);
    fn(msg);
    return true;
}

void ChromiumBackend::HandleEvent(BackendEvents& events, const JsonValue& msg) {
    const std::string method = Str(msg, "method");
    const JsonValue& params = Field(msg, "params");
    if (method == "Target.detachedFromTarget") {
        // Detached without our closing it: the page is gone.
        auto s = sessions_.find(Str(params, "sessionId"));
        if (s != sessions_.end()) {
            if (View* v = Find(s->second)) Crashed(events, *v);
        }
        return;
    }
    auto s = sessions_.find(Str(msg, "sessionId"));
    View* v = s == sessions_.end() ? nullptr : Find(s->second);
    if (!v) return;

    if (method.rfind("Runtime.", 0) == 0) {
        OnRuntimeEvent(events, *v, method, params);
    } else if (method.rfind("Page.", 0) == 0) {
        OnPageEvent(events, *v, method, params);
    } else if (method == "Fetch.requestPaused") {
        FetchPaused(*v, params);
    } else if (method == "Inspector.targetCrashed") {
        Crashed(events, *v);
    }
}

void ChromiumBackend::OnRuntimeEvent(BackendEvents& events, View& v, const std::string& method,
                                     const JsonValue& params) {
    if (method == "Runtime.bindingCalled") {
        if (Str(params, "name") == kPageBindingName) {
            events.OnBindingCalled(v.id, Int(params, "executionContextId"), Str(params, "payload"));
        }
    } else if (method == "Runtime.executionContextCreated") {
        const JsonValue& ctx = Field(params, "context");
        const JsonValue& aux = Field(ctx, "auxData");
        if (Bool(aux, "isDefault") && Str(aux, "frameId") == v.targetId) {
            v.mainContext = Int(ctx, "id");
            events.OnContextCreated(v.id, v.mainContext);
        }
    } else if (method == "Runtime.executionContextDestroyed") {
        if (v.mainContext && Int(params, "executionContextId") == v.mainContext) {
            events.OnContextDestroyed(v.id, v.mainContext);
            v.mainContext = 0;
        }
    } else if (method == "Runtime.executionContextsCleared") {
        if (v.mainContext) events.OnContextDestroyed(v.id, v.mainContext);
        v.mainContext = 0;
    } else if (method == "Runtime.exceptionThrown") {
        if (logWanted(LOG_DEBUG)) {
            const JsonValue& d = Field(params, "exceptionDetails");
            std::string what = Str(Field(d, "exception"), "description");
            BZ_LOG(LOG_DEBUG, "PageError", "browser " << v.id << ": " << (what.empty() ? Str(d, "text") : what));
        }
    } else if (method == "Runtime.consoleAPICalled") {
        if (const JsonValue& args = Field(params, "args"); logWanted(LOG_DEBUG) && args.is_array())
            BZ_LOG(LOG_DEBUG, "PageConsole", "browser " << v.id << ": " << ConsoleText(args));
    }
}

void ChromiumBackend::OnPageEvent(BackendEvents& events, View& v, const std::string& method, const JsonValue& params) {
    if (method == "Page.frameNavigated") {
        const JsonValue& frame = Field(params, "frame");
        if (frame.is_object() && !frame.contains("parentId")) {
            v.url = Str(frame, "url");
            events.OnUrlChanged(v.id, Str(frame, "url") + Str(frame, "urlFragment"));
        }
    } else if (method == "Page.loadEventFired") {
        if (!v.loadedOnce) {
            v.loadedOnce = true;
            v.restartAfterLoad = std::chrono::steady_clock::now() + kFreshFrameWait;
        }
    } else if (method == "Page.navigatedWithinDocument") {
        if (Str(params, "frameId") == v.targetId) events.OnUrlChanged(v.id, Str(params, "url"));
    } else if (method == "Page.frameRequestedNavigation") {
        if (Str(params, "frameId") == v.targetId) {
            events.OnNavigationRequested(v.id, Str(params, "url"));
        }
    } else if (method == "Page.javascriptDialogOpening") {
        // Nobody could answer a dialog off screen, and the page would wait for ever: alerts and
        // leave-page questions are accepted, confirm and prompt declined.
        std::string type = Str(params, "type");
        BZ_LOG(LOG_INFO, "JavaScriptDialog", "browser " << v.id << " " << type << ": " << Str(params, "message"));
        Command(v.session, "Page.handleJavaScriptDialog", {{"accept", type != "confirm" && type != "prompt"}});
    }
}

}  // namespace bzweb::chromium
