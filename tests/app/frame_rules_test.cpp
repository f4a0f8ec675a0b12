// The frame loop's pure decisions: render size, pointer mapping, typed shortcuts, event routing,
// the frame-rate report, the away flag and the quit refusal.
#include "app/frame_rules.h"
#include "physics/player.h"

#include <gtest/gtest.h>

namespace {

// Each row gives a window size, a scaling mode, a resolution limit and the expected render size.
// Modes 1 and 2 shrink a 1920x1080 window to 1280x720 under a 1280 limit and keep the 16:9 shape.
// Modes 0 and 3 keep the window size whatever the limit. A limit equal to or above the window
// width changes nothing. A limit of 1000 still gives 1150x647, not a frame 1000 wide.
TEST(RenderSize, FollowsTheResolutionLimit) {
    const struct {
        PixelSize window;
        int mode, limit;
        PixelSize render;
    } cases[] = {
        {{1920, 1080}, 1, 1280, {1280, 720}},  {{1920, 1080}, 2, 1280, {1280, 720}},
        {{1920, 1080}, 1, 1000, {1150, 647}},  {{1920, 1080}, 0, 1280, {1920, 1080}},
        {{1920, 1080}, 1, 1920, {1920, 1080}}, {{1024, 647}, 1, 1920, {1024, 647}},
        {{1920, 1080}, 3, 1000, {1920, 1080}},
    };
    for (const auto& c : cases) {
        const PixelSize got = renderSizeFor(c.window, c.mode, c.limit);
        EXPECT_EQ(got, c.render) << c.window.width << "x" << c.window.height << " mode " << c.mode << " limit "
                                 << c.limit << " -> " << got.width << "x" << got.height;
    }
}

// The first and last pixels of the window land on the first and last pixels of the render target.
// Between them the result is rounded to the nearest pixel, not truncated: 639.8 becomes 640.
TEST(RenderSize, PointerMapsCornerToCorner) {
    EXPECT_EQ(windowToRender(0, 1920, 1280), 0);
    EXPECT_EQ(windowToRender(1919, 1920, 1280), 1279);
    EXPECT_EQ(windowToRender(960, 1920, 1280), 640);  // 1279 * 960 / 1919 = 639.8
    EXPECT_EQ(windowToRender(500, 1024, 1024), 500);
    EXPECT_EQ(windowToRender(7, 1, 5), 7);  // a degenerate window divides by nothing
}

// Ctrl alone swallows the one-character texts "5", "/" and "-", but not "a". Alt alone swallows
// "5" but not "/". Any pair of modifiers, a text of two characters, or no modifier at all lets the
// text through.
TEST(TextInput, ShortcutTextsAreKeptFromThePages) {
    const struct {
        const char* text;
        bool ctrl, shift, alt, swallowed;
    } cases[] = {
        {"5", true, false, false, true},  {"/", true, false, false, true}, {"-", true, false, false, true},
        {"a", true, false, false, false}, {"5", true, true, false, false}, {"5", false, true, false, false},
        {"5", false, false, true, true},  {"/", false, false, true, false}, {"5", true, false, true, false},
        {"55", true, false, false, false}, {"5", false, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(swallowTextInput(c.text, c.ctrl, c.shift, c.alt), c.swallowed)
            << c.text << " ctrl=" << c.ctrl << " shift=" << c.shift << " alt=" << c.alt;
    }
}

// Builds the expected route to a page: the game-view flag is false, then the page, then whether
// the earlier receiver is told the pointer left. The game-view route below still carries BottomBox
// as its page, so an equality check compares that field too.
EventRoute page(HtmlWindow window, bool leave = false) { return {false, window, leave}; }
const EventRoute kGameView{true, HtmlWindow::BottomBox, false};

// Each step opens another dialog while keeping the earlier ones open, so each expectation shows
// that the newest dialog outranks every dialog opened before it. The coin-toss prompt outranks
// them all.
TEST(Routing, DialogsComeBeforeTheState) {
    bool previous = false;
    RouteInput in;
    in.state = STATE_GAME;
    in.mouseEvent = true;
    // With People, Invites and BioTut all open, BioTut takes the event.
    in.peopleOpen = in.invitesOpen = in.bioTutOpen = true;
    EXPECT_EQ(routeEvent(in, previous), page(HtmlWindow::BioTut));
    in.settingsPanelOpen = true;
    EXPECT_EQ(routeEvent(in, previous), page(HtmlWindow::GameSettings));
    in.tasksOpen = in.matchStatsOpen = true;
    EXPECT_EQ(routeEvent(in, previous), page(HtmlWindow::MatchStats));
    in.cueStoreOpen = in.replaysOpen = true;
    EXPECT_EQ(routeEvent(in, previous), page(HtmlWindow::Replays));
    in.alertsOpen = true;
    EXPECT_EQ(routeEvent(in, previous), page(HtmlWindow::Alerts));
    in.coinTossPrompt = true;
    EXPECT_EQ(routeEvent(in, previous), page(HtmlWindow::CoinToss));
    // Before a session only the login form is drawn: a dialog a lost session left open takes nothing.
    for (AppState state : {STATE_STARTUP, STATE_LOGIN, STATE_CONNECTING}) {
        in.state = state;
        EXPECT_EQ(routeEvent(in, previous), page(HtmlWindow::Login)) << state;
    }
}

// With no dialog and no pointer flags set, the state alone picks the page: Login before a session,
// Lobby in the lobby, and the bottom bar at a table or during the coin toss.
TEST(Routing, ByState) {
    const struct {
        AppState state;
        HtmlWindow window;
    } cases[] = {{STATE_STARTUP, HtmlWindow::Login},
                 {STATE_LOGIN, HtmlWindow::Login},
                 {STATE_CONNECTING, HtmlWindow::Login},
                 {STATE_LOBBY, HtmlWindow::Lobby},
                 {STATE_TABLE, HtmlWindow::BottomBox},
                 {STATE_COIN_TOSS, HtmlWindow::BottomBox}};
    for (const auto& c : cases) {
        bool previous = false;
        RouteInput in;
        in.state = c.state;
        EXPECT_EQ(routeEvent(in, previous), page(c.window)) << c.state;
    }
}

// previous is an in/out flag that routeEvent keeps: it records whether the last event went to
// StartMatch. A later event routed elsewhere sets the leave flag once and then clears it.
TEST(Routing, TableStateGivesStartMatchItsEventsAndTheLeave) {
    bool previous = false;
    RouteInput in;
    in.state = STATE_TABLE;
    in.mouseEvent = true;
    in.overStartMatch = true;
    EXPECT_EQ(routeEvent(in, previous), page(HtmlWindow::StartMatch));
    // The event over StartMatch left the flag set, so the next event that goes elsewhere carries a
    // leave.
    EXPECT_TRUE(previous);
    // The pointer moves off: StartMatch first sees it leave, the event goes to the bottom bar.
    in.overStartMatch = false;
    EXPECT_EQ(routeEvent(in, previous), page(HtmlWindow::BottomBox, true));
    // The leave was already reported by the call above, so this event has none.
    EXPECT_EQ(routeEvent(in, previous), page(HtmlWindow::BottomBox));
    // Hidden, in a tutorial or a replay, StartMatch gets nothing.
    in.overStartMatch = true;
    // Each pass blocks StartMatch with a single flag, set on a copy so the unblocked input stays
    // intact for the capture checks below.
    for (bool RouteInput::*flag : {&RouteInput::inTutorial, &RouteInput::replayMode, &RouteInput::startMatchHidden}) {
        RouteInput blocked = in;
        blocked.*flag = true;
        EXPECT_EQ(routeEvent(blocked, previous), page(HtmlWindow::BottomBox));
    }
    // A capture decides alone, also for keys.
    in.mouseEvent = false;
    in.mouseCaptured = true;
    in.captureWindow = static_cast<int>(HtmlWindow::StartMatch);
    // This routes to StartMatch and sets previous again, which is why the capture by BottomBox on
    // the next check brings a leave.
    EXPECT_EQ(routeEvent(in, previous), page(HtmlWindow::StartMatch));
    in.captureWindow = static_cast<int>(HtmlWindow::BottomBox);
    EXPECT_EQ(routeEvent(in, previous), page(HtmlWindow::BottomBox, true));
    // A key over StartMatch without capture is not a mouse event over it.
    in.mouseCaptured = false;
    // Neither a capture nor a mouse event is present, so overStartMatch is ignored. previous was
    // already cleared by the call above, so no leave follows.
    EXPECT_EQ(routeEvent(in, previous), page(HtmlWindow::BottomBox));
}

TEST(Routing, CoinTossStateByPointerOrCapture) {
    bool previous = false;
    RouteInput in;
    in.state = STATE_COIN_TOSS;
    in.mouseEvent = true;
    in.overCoinToss = true;
    EXPECT_EQ(routeEvent(in, previous), page(HtmlWindow::CoinToss));
    in.mouseCaptured = true;  // captured by no page: the pointer does not count
    EXPECT_EQ(routeEvent(in, previous), page(HtmlWindow::BottomBox));
}

// The rows show three rules. A capture with captureWindow -1 means the scene holds the mouse and
// wins even over the bottom area, while a capture by window 4 sends the event to BottomBox.
// gameViewCaptured alone takes mouse events, even from inside the bottom area. A key reaches the
// scene only in povMode or under a scene capture.
TEST(Routing, FrameInPlayBetweenBottomBarAndGameView) {
    const struct {
        bool mouse, inBottom, captured;
        int captureWindow;
        bool gameViewCaptured, pov;
        EventRoute route;
    } cases[] = {
        {true, false, false, -1, false, false, kGameView},
        {true, true, false, -1, false, false, page(HtmlWindow::BottomBox)},
        {false, false, false, -1, false, false, page(HtmlWindow::BottomBox)},
        {true, true, true, -1, false, false, kGameView},
        {true, false, true, 4, false, false, page(HtmlWindow::BottomBox)},
        {true, true, false, -1, true, false, kGameView},
        {false, false, false, -1, true, false, page(HtmlWindow::BottomBox)},
        {false, false, false, -1, true, true, kGameView},
        {false, false, true, -1, true, false, kGameView},
        {false, false, true, 4, true, false, page(HtmlWindow::BottomBox)},
    };
    // The row number in the failure message names the row that failed.
    int row = 0;
    for (const auto& c : cases) {
        bool previous = false;
        RouteInput in;
        in.state = STATE_GAME;
        in.mouseEvent = c.mouse;
        in.inBottomArea = c.inBottom;
        in.mouseCaptured = c.captured;
        in.captureWindow = c.captureWindow;
        in.gameViewCaptured = c.gameViewCaptured;
        in.povMode = c.pov;
        EXPECT_EQ(routeEvent(in, previous), c.route) << "row " << row;
        ++row;
    }
}

// clickRouteText takes press or release, the button, the position and a route, and gives a
// one-line log text: where the event went and the reason the router chose it. The last row shows
// the login state overriding an open Alerts dialog.
TEST(Routing, AClickIsLoggedWithWhereItWentAndWhy) {
    const struct {
        AppState state;
        bool inBottom, captured;
        int captureWindow;
        bool gameViewCaptured, alertsOpen;
        const char* text;
    } cases[] = {
        {STATE_GAME, false, false, -1, false, false,
         "Press of button 1 at 718,157 -> the table scene: above the bottom area"},
        {STATE_GAME, true, false, -1, false, false,
         "Press of button 1 at 718,157 -> page BottomBox: in the bottom area"},
        {STATE_GAME, false, true, 4, false, false,
         "Press of button 1 at 718,157 -> page BottomBox: a page holds the mouse since its press"},
        {STATE_GAME, false, true, -1, true, false,
         "Press of button 1 at 718,157 -> the table scene: the scene holds the mouse (an aim or a drag)"},
        {STATE_GAME, false, false, -1, false, true, "Press of button 1 at 718,157 -> page Alerts: its dialog is open"},
        {STATE_LOGIN, false, false, -1, false, true, "Press of button 1 at 718,157 -> page Login: no session"},
    };
    for (const auto& c : cases) {
        bool previous = false;
        RouteInput in;
        in.state = c.state;
        in.mouseEvent = true;
        in.inBottomArea = c.inBottom;
        in.mouseCaptured = c.captured;
        in.captureWindow = c.captureWindow;
        in.gameViewCaptured = c.gameViewCaptured;
        in.alertsOpen = c.alertsOpen;
        EXPECT_EQ(clickRouteText(true, 1, 718, 157, routeEvent(in, previous)), c.text);
    }
    bool previous = false;
    RouteInput table;
    table.state = STATE_TABLE;
    table.mouseEvent = true;
    // In the table state a release away from StartMatch goes to BottomBox, and the log gives that
    // as its reason.
    EXPECT_EQ(clickRouteText(false, 3, 5, 6, routeEvent(table, previous)),
              "Release of button 3 at 5,6 -> page BottomBox: not over the start panel");
}

// The counter starts at tick 1000. Frames at 1016 through 3864 are 179 frames, none of which
// reports. The frame at 4000 closes the three-second window and reports 180 frames: the reporting
// frame counts too. 180 / 3 gives 60.
TEST(FrameRate, ReportedEveryThreeSecondsAsFramesOverThree) {
    FpsCounter counter(1000);
    float fps = -1;
    for (uint32_t frame = 1; frame < 180; ++frame) EXPECT_FALSE(counter.countFrame(1000 + frame * 16, fps));
    EXPECT_TRUE(counter.countFrame(4000, fps));
    EXPECT_EQ(fps, 60.0f);
    // When reporting is off the statement carries fps 0 instead of the measured rate.
    EXPECT_EQ(fpsStatement(fps, true), "inbzSetFps({fps:60});");
    EXPECT_EQ(fpsStatement(fps, false), "inbzSetFps({fps:0});");
    // The rate prints with six significant digits: 33.3333.
    EXPECT_EQ(fpsStatement(100.0f / 3, true), "inbzSetFps({fps:33.3333});");
    // A new window begins: a slow one still divides by three.
    EXPECT_FALSE(counter.countFrame(6999, fps));
    EXPECT_TRUE(counter.countFrame(9000, fps));
    EXPECT_FLOAT_EQ(fps, 2.0f / 3);
    // Across the wrap of the tick counter.
    FpsCounter wrapping(0xFFFFF000u);
    EXPECT_FALSE(wrapping.countFrame(0xFFFFF800u, fps));
    EXPECT_TRUE(wrapping.countFrame(0x00000400u, fps));
    // No rate is reported before a session exists.
    for (AppState state : {STATE_STARTUP, STATE_LOGIN, STATE_CONNECTING}) EXPECT_FALSE(fpsReportedInState(state));
    for (AppState state : {STATE_LOBBY, STATE_TABLE, STATE_COIN_TOSS, STATE_GAME}) EXPECT_TRUE(fpsReportedInState(state));
}

// updateAwayFlag returns true only when it changes the away bit (8), and leaves the other bits of
// flags alone. The bit is set once 300000 ms have passed since the last input, 299999 ms is not
// enough, and the next input clears it and records the input time.
TEST(Idle, AwayAfterFiveMinutesAndBackOnInput) {
    int flags = 3;
    uint32_t lastInput = 5000;
    EXPECT_FALSE(updateAwayFlag(flags, lastInput, false, 5000 + 299999));
    EXPECT_TRUE(updateAwayFlag(flags, lastInput, false, 5000 + 300000));
    EXPECT_EQ(flags, 3 | 8);
    EXPECT_FALSE(updateAwayFlag(flags, lastInput, false, 5000 + 900000));  // set once
    EXPECT_TRUE(updateAwayFlag(flags, lastInput, true, 5000 + 900001));
    EXPECT_EQ(flags, 3);
    EXPECT_EQ(lastInput, 5000u + 900001);
    // Input while not away changes no bit, so the call reports no change.
    EXPECT_FALSE(updateAwayFlag(flags, lastInput, true, 5000 + 900002));
}

TEST(Quit, LeaveWarningOnlyWhileSeatedAgainstAnother) {
    // twin is a different object with the same name as me. Its row gives no warning, which shows
    // that seats are matched by name, not by pointer.
    Player me{"me"}, other{"other"}, twin{"me"};
    const struct {
        AppState state;
        bool replay;
        const Player* seat0;
        const Player* seat1;
        bool warned;
    } cases[] = {
        {STATE_GAME, false, &me, &other, true},     {STATE_GAME, false, &other, &me, true},
        {STATE_GAME, true, &me, &other, false},     {STATE_TABLE, false, &me, &other, false},
        {STATE_GAME, false, nullptr, &me, false},   {STATE_GAME, false, &me, nullptr, false},
        {STATE_GAME, false, &me, &twin, false},     {STATE_GAME, false, &other, &other, false},
    };
    int row = 0;
    for (const auto& c : cases) {
        // A warning needs every one of these: the game state, no replay, both seats filled, and
        // exactly one seat holding the name "me".
        EXPECT_EQ(quitNeedsLeaveWarning(c.state, c.replay, c.seat0, c.seat1, "me"), c.warned) << "row " << row;
        ++row;
    }
}

}  // namespace
