/*
 * Pure functions behind the frame loop's choices: the render size and the pointer mapping, the
 * typed texts that are shortcuts, the target of each input event, the click log line, the
 * three-second frame counter, the away flag and the leave warning on quit. None of them touches a
 * window or GL. State that lasts between calls is passed in by reference (previousToStartMatch,
 * userFlags, lastInputTicks) or held in FpsCounter. routeEvent settles the sessionless states, the
 * prompt and the panels itself, and hands the table and game states to their own helpers.
 */
#include "app/frame_rules.h"

#include "physics/player.h"

#include <cctype>
#include <sstream>

// Example: a 1920 x 1080 window with limit 1280 gives 1280 x 720. A 2560 x 1080 window would give
// 540 rows, so the height becomes 647 and the width 2560 * 647 / 1080 + 0.5 → 1534. A limit at or
// above the window width, or a zero size, keeps the window size.
PixelSize renderSizeFor(PixelSize window, int scalingMode, int resolutionLimit) {
    PixelSize render = window;
    if ((scalingMode == 1 || scalingMode == 2) && resolutionLimit < window.width && window.width > 0 &&
        window.height > 0) {
        render.width = resolutionLimit;
        render.height = static_cast<int>(static_cast<float>(resolutionLimit) / window.width * window.height + 0.5f);
        if (render.height < MIN_WINDOW_HEIGHT) {
            render.height = MIN_WINDOW_HEIGHT;
            render.width = static_cast<int>(window.width * (static_cast<float>(MIN_WINDOW_HEIGHT) / window.height) + 0.5f);
        }
    }
    return render;
}

int windowToRender(int value, int windowExtent, int renderExtent) {
    // An extent of 1 or less returns the value unchanged, which keeps the divisor windowExtent - 1
    // from being zero.
    if (windowExtent <= 1 || windowExtent == renderExtent) return value;
    return static_cast<int>(static_cast<float>(renderExtent - 1) * value / (windowExtent - 1) + 0.5f);
}

// Example: Ctrl with "5" is swallowed, Ctrl+Shift with "5" passes, and Alt with "/" passes. Text
// longer than one character is never a digit.
bool swallowTextInput(const std::string& text, bool ctrl, bool shift, bool alt) {
    const bool digit = text.size() == 1 && std::isdigit(static_cast<unsigned char>(text[0]));
    if (ctrl && !shift && !alt) return digit || text == "/" || text == "-";
    if (alt && !shift && !ctrl) return digit;
    return false;
}

namespace {

EventRoute toWindow(HtmlWindow window, const char* reason) { return {false, window, false, reason}; }

// StartMatch takes the event only outside the tutorial and replays while it is shown, and only
// when it holds the mouse or, with no capture, a mouse event lies over it. After a motion over it
// and then one off it, the second event goes to BottomBox with leaveStartMatch set, and a third
// event goes there without it.
EventRoute tableStateRoute(const RouteInput& in, bool& previousToStartMatch) {
    const bool startMatchMayTake = !in.inTutorial && !in.replayMode && !in.startMatchHidden;
    const bool startMatchWanted =
        in.mouseCaptured ? in.captureWindow == static_cast<int>(HtmlWindow::StartMatch)
                         : in.mouseEvent && in.overStartMatch;
    if (startMatchMayTake && startMatchWanted) {
        previousToStartMatch = true;
        return toWindow(HtmlWindow::StartMatch, in.mouseCaptured ? "it holds the mouse since the press" : "over it");
    }
    EventRoute route = toWindow(HtmlWindow::BottomBox, in.mouseCaptured ? "the mouse is held since a press elsewhere"
                                                       : startMatchWanted ? "the start panel takes nothing now"
                                                                          : "not over the start panel");
    route.leaveStartMatch = previousToStartMatch;
    previousToStartMatch = false;
    return route;
}

// A capture window of -1 while captured means the window itself holds the mouse since a press in
// the scene, which sends the event to the scene. Once the game view holds the mouse, every mouse
// event goes to the scene, and in the first-person view keyboard events do too.
EventRoute gameStateRoute(const RouteInput& in) {
    auto gameView = [](const char* reason) { return EventRoute{true, HtmlWindow::BottomBox, false, reason}; };
    const bool pageCaptures = in.mouseCaptured && in.captureWindow >= 0;
    if (!in.gameViewCaptured) {
        if (in.mouseCaptured) {
            return pageCaptures ? toWindow(HtmlWindow::BottomBox, "a page holds the mouse since its press")
                                : gameView("the window holds the mouse since a press in the scene");
        }
        if (!in.mouseEvent) return toWindow(HtmlWindow::BottomBox, "not a mouse event");
        return in.inBottomArea ? toWindow(HtmlWindow::BottomBox, "in the bottom area")
                               : gameView("above the bottom area");
    }
    if (in.mouseEvent) return gameView("the scene holds the mouse (an aim or a drag)");
    if (in.povMode) return gameView("the first-person view");
    if (in.mouseCaptured && !pageCaptures) return gameView("the window holds the mouse since a press in the scene");
    return toWindow(HtmlWindow::BottomBox, "not a mouse event");
}

}  // namespace

EventRoute routeEvent(const RouteInput& in, bool& previousToStartMatch) {
    // The login form is all that is drawn before a session: a dialog left open by a lost one must not
    // take its input.
    if (in.state == STATE_STARTUP || in.state == STATE_LOGIN || in.state == STATE_CONNECTING) {
        return toWindow(HtmlWindow::Login, "no session");
    }
    if (in.coinTossPrompt) return toWindow(HtmlWindow::CoinToss, "the coin-toss prompt is open");
    // The order of this array is the priority: with Alerts and People both open, Alerts gets the
    // event.
    const std::pair<bool, HtmlWindow> panels[] = {
        {in.alertsOpen, HtmlWindow::Alerts},     {in.replaysOpen, HtmlWindow::Replays},
        {in.cueStoreOpen, HtmlWindow::CueStore}, {in.matchStatsOpen, HtmlWindow::MatchStats},
        {in.tasksOpen, HtmlWindow::Tasks},       {in.settingsPanelOpen, HtmlWindow::GameSettings},
        {in.bioTutOpen, HtmlWindow::BioTut},     {in.invitesOpen, HtmlWindow::Invites},
        {in.peopleOpen, HtmlWindow::People},
    };
    for (const auto& [open, window] : panels) {
        if (open) return toWindow(window, "its dialog is open");
    }
    switch (in.state) {
        case STATE_LOBBY:
            return toWindow(HtmlWindow::Lobby, "the lobby");
        case STATE_TABLE:
            return tableStateRoute(in, previousToStartMatch);
        case STATE_COIN_TOSS: {
            const bool wanted = in.mouseCaptured ? in.captureWindow == static_cast<int>(HtmlWindow::CoinToss)
                                                 : in.mouseEvent && in.overCoinToss;
            if (wanted) return toWindow(HtmlWindow::CoinToss, "the coin toss");
            return toWindow(HtmlWindow::BottomBox,
                            in.mouseCaptured ? "the mouse is held since a press elsewhere" : "not over the coin toss");
        }
        case STATE_GAME:
            return gameStateRoute(in);
        // Any other state, such as STATE_TABLE's neighbours not listed here, goes to BottomBox.
        default:
            break;
    }
    return toWindow(HtmlWindow::BottomBox, "the bar");
}

std::string clickRouteText(bool pressed, int button, int x, int y, const EventRoute& route) {
    std::ostringstream text;
    text << (pressed ? "Press" : "Release") << " of button " << button << " at " << x << "," << y << " -> ";
    if (route.toGameView)
        text << "the table scene";
    else
        text << "page " << htmlWindowName(route.window);
    text << ": " << route.reason;
    return text.str();
}

// The frame is counted before the check, so the reporting frame is included: 180 frames in the
// window give 60 fps. Each report starts a new window at frameStart.
bool FpsCounter::countFrame(uint32_t frameStart, float& fps) {
    ++frames_;
    // Unsigned difference: right across the 49-day wrap of the tick counter.
    if (frameStart - windowStart_ < 3000) return false;
    fps = static_cast<float>(frames_) / 3.0f;
    frames_ = 0;
    windowStart_ = frameStart;
    return true;
}

std::string fpsStatement(float fps, bool displayFps) {
    std::ostringstream text;
    text << "inbzSetFps({fps:" << (displayFps ? fps : 0.0f) << "});";
    return text.str();
}

// Depends on the enum's order: every state after STATE_LOBBY counts.
bool fpsReportedInState(AppState state) { return state >= STATE_LOBBY; }

// Input always refreshes lastInputTicks, and the result is true only when it clears a set bit.
// With no input and the last input at 10000, the bit is set at tick 310000, when the unsigned
// difference reaches 300000.
bool updateAwayFlag(int& userFlags, uint32_t& lastInputTicks, bool hadInput, uint32_t frameStart) {
    if (hadInput) {
        lastInputTicks = frameStart;
        if ((userFlags & USER_FLAG_AWAY) == 0) return false;
        userFlags &= ~USER_FLAG_AWAY;
        return true;
    }
    if ((userFlags & USER_FLAG_AWAY) != 0 || frameStart - lastInputTicks < IDLE_AFTER_MS) return false;
    userFlags |= USER_FLAG_AWAY;
    return true;
}

// Seats holding the same pointer, or two players with the same nick, do not count as an opponent.
bool quitNeedsLeaveWarning(AppState state, bool replayMode, const Player* seat0, const Player* seat1,
                           const std::string& userName) {
    // Both seats must be taken: an empty seat is no opponent to leave.
    if (state != STATE_GAME || replayMode || seat0 == nullptr || seat1 == nullptr || seat0 == seat1) return false;
    if (seat0->nick == seat1->nick) return false;
    return seat0->nick == userName || seat1->nick == userName;
}
