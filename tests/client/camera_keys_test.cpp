// The camera keys of the game view: the F2 preset cycle with its ten-second rule, and the other keys
// with their conditions, through keyDown as the frame loop calls it.
#include "client/gamehandler/game_handler.h"
#include "core/platform.h"
#include "support/platform_recorder.h"
#include "support/table_view.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

constexpr int KEY_ESCAPE = SDLK_ESCAPE;
constexpr int KEY_SPACE = SDLK_SPACE;
constexpr int KEY_F2 = SDLK_F2;
constexpr int KEY_F4 = SDLK_F4;
constexpr int KEY_F11 = SDLK_F11;

// Each test and each table row starts from this fixture's fresh handler, and the recorders outlive
// every handler. The recording platform and seam are declared before gh, so they are built before
// it and destroyed after it; keep that order if the handler is to reach them for its whole life.
class CameraKeysTest : public ::testing::Test {
public:  // the table rows' checks read the recorders
    // now starts at 1000 so rows can set lastPresetKeyTime some seconds earlier (now - 11, say)
    // and still keep it positive.
    void SetUp() override {
        bztest::seatMeOnTurn(gh);
        gh.setViewport(1000, 500, 1000, 500, 0, 0);
        gh.now = 1000;
    }
    // The modifiers hold only for this one keyDown and are cleared after it, so a later press or
    // table row never inherits Shift or Ctrl.
    void press(int key, uint16_t mods = 0) {
        platform.modifiers = mods;
        gh.keyDown(key, 0, 0);
        platform.modifiers = 0;
    }
    // Matches a whole recorded call such as "warp:500,250" anywhere in the list, ignoring order
    // and repeats.
    bool called(const std::string& call) const {
        return std::find(platform.calls.begin(), platform.calls.end(), call) != platform.calls.end();
    }
    // Only bottom-box statements are searched, and the statement must match exactly, punctuation
    // and spaces included.
    bool statementRun(const std::string& statement) const {
        const auto all = seam.pages.statementsFor(HtmlWindow::BottomBox);
        return std::find(all.begin(), all.end(), statement) != all.end();
    }

    bztest::RecordingPlatform platform;
    bztest::OwnUserSeam seam;
    GameHandler gh;
};

// F2 steps through the five presets while pressed within 10 s of the last press; after a pause it
// starts again from the whole-table view, and a "t" view of the user's role always gives preset 0.
TEST_F(CameraKeysTest, F2CyclesThePresetsWithTheTenSecondRule) {
    // Each row sets the preset in place and the gap since the last F2, then gives the preset
    // expected after one press, with Shift when shift is set.
    struct Row {
        const char* name;
        int preset;
        double secondsSinceLast;
        bool shift, roleFlag;
        int expect;
    };
    const Row rows[] = {
        {"steps on", 2, 5, false, false, 3},
        {"wraps round", 4, 5, false, false, 0},
        {"shift steps back from 0", 0, 5, true, false, 4},
        {"shift steps back", 3, 9.9, true, false, 2},
        {"after a pause back to 0", 3, 11, false, false, 0},
        {"after a pause from 0 steps on", 0, 11, false, false, 1},
        {"no preset on: 0", -1, 5, false, false, 0},
        {"role flag: always 0", 2, 5, false, true, 0},
    };
    // The rows share gh. Each sets lastPresetKeyTime relative to the current now, and now moves on
    // 20 s after each row, so no row's press falls within 10 s of the next. For example, "after a
    // pause back to 0" has the last press 11 s ago, outside the 10 s window, so preset 3 gives 0
    // and not 4.
    for (const Row& r : rows) {
        gh.cameraPreset = r.preset;
        gh.lastPresetKeyTime = gh.now - r.secondsSinceLast;
        gh.playerViewMode = r.roleFlag;
        press(KEY_F2, r.shift ? MOD_SHIFT : 0);
        EXPECT_EQ(gh.cameraPreset, r.expect) << r.name;
        // Every F2 stamps its own time, whether it stepped, wrapped or restarted, so the next
        // press measures its 10 s from this one.
        EXPECT_DOUBLE_EQ(gh.lastPresetKeyTime, gh.now) << r.name;
        EXPECT_FALSE(gh.playerViewMode) << r.name;  // F2 clears the overview view
        gh.now += 20;
    }
    // The seam is not cleared between rows, so this looks among the statements recorded across the
    // whole loop.
    EXPECT_TRUE(statementRun("inbzSetView({role: 'p',view: '22',});"));
}

TEST_F(CameraKeysTest, F2LeavesTheFreeViewAndIsIgnoredInFirstPersonOrBetweenFrames) {
    gh.enter3DView();
    gh.cameraPreset = 3;
    gh.lastPresetKeyTime = gh.now - 1;
    press(KEY_F2);
    EXPECT_FALSE(gh.in3DView);
    // Preset 3 was pressed 1 s ago, which would step to 4; leaving the free view instead gives 0.
    EXPECT_EQ(gh.cameraPreset, 0);  // none after the 3D view: the whole table

    // In first person, F2 leaves the preset alone: it stays 0 instead of stepping to 1.
    gh.povMode = true;
    press(KEY_F2);
    EXPECT_EQ(gh.cameraPreset, 0);
    gh.povMode = false;
    gh.liveStatus->gameState = 0;
    // The last press is put back within 10 s, so an honoured F2 would step 0 to 1; the preset
    // staying 0 shows the press was ignored with no frame in play.
    gh.lastPresetKeyTime = gh.now - 1;
    press(KEY_F2);
    EXPECT_EQ(gh.cameraPreset, 0);
}

// F11 toggles what the window system reports, whatever became of the last request.
TEST_F(CameraKeysTest, F11TogglesTheFullScreenStateTheWindowSystemReports) {
    // The recorder logs the request but keeps reporting a window. So both presses ask for full
    // screen, and the client's own flag and display mode stay windowed.
    platform.followsFullscreen = false;  // a request it does not carry out
    press(KEY_F11);
    press(KEY_F11);
    EXPECT_EQ(platform.calls, (std::vector<std::string>{"fullscreen:1", "fullscreen:1"}));
    EXPECT_FALSE(gh.fullScreen);
    EXPECT_EQ(gh.gameSettings.displayMode, 0);
    // Full screen left without the client: the next F11 goes into it again.
    platform.followsFullscreen = true;
    // The client's flag says full screen while the recorder still reports a window. F11 follows
    // the report and asks for full screen again, and only then does the flag agree.
    gh.fullScreen = true;
    platform.calls.clear();
    press(KEY_F11);
    EXPECT_EQ(platform.calls, std::vector<std::string>{"fullscreen:1"});
    EXPECT_TRUE(gh.fullScreen);
    EXPECT_EQ(gh.gameSettings.displayMode, 1);
}

// Each row builds its own handler g, but all rows share the fixture's recorders. That is why
// calls, the fullscreen state and the pages are reset before every row.
TEST_F(CameraKeysTest, CameraKeysTable) {
    struct Row {
        const char* name;
        int key;
        uint16_t mods;
        std::function<void(GameHandler&)> setup;
        std::function<bool(const GameHandler&, const CameraKeysTest&)> check;
    };
    // For rows whose key needs no state beyond the common setup.
    auto none = [](GameHandler&) {};
    const Row rows[] = {
        {"Escape leaves the 3D view without an aim and keeps the preset", KEY_ESCAPE, 0,
         [](GameHandler& g) {
             g.cameraPreset = 2;
             g.enter3DView();
         },
         [](const GameHandler& g, const CameraKeysTest&) { return !g.in3DView && g.cameraPreset == 2; }},
        {"Escape ends a pointing aim and puts the pointer back", KEY_ESCAPE, 0,
         [](GameHandler& g) {
             // Escape sends the pointer back to this saved spot, recorded as "warp:500,250", and
             // shows the cursor again.
             g.pointAiming = 1;
             g.aimShown = true;
             g.pointerReturnX = 500;
             g.pointerReturnY = 250;
         },
         [](const GameHandler& g, const CameraKeysTest& t) {
             return g.pointAiming == 0 && !g.aimShown && t.called("warp:500,250") && t.called("cursor:1");
         }},
        {"Escape leaves the aim alone while the power bar is dragged", KEY_ESCAPE, 0,
         [](GameHandler& g) {
             g.pointAiming = 1;
             // While the power bar is dragged, Escape must leave the pointing aim at 1.
             g.powerDrag = 1;
         },
         [](const GameHandler& g, const CameraKeysTest&) { return g.pointAiming == 1; }},
        {"Space with a pointing aim and an empty chat: first person", KEY_SPACE, 0,
         [](GameHandler& g) { g.pointAiming = 1; },
         [](const GameHandler& g, const CameraKeysTest& t) {
             return g.povMode && t.statementRun("inbzSetPOVMode({isOn: true});");
         }},
        {"Space while typing in the chat does nothing", KEY_SPACE, 0,
         [](GameHandler& g) {
             g.pointAiming = 1;
             // A non-empty chat line means the user is typing, so plain Space goes to the chat;
             // the Ctrl+Space row below shows Ctrl overrides this.
             g.chatTextEmpty = false;
         },
         [](const GameHandler& g, const CameraKeysTest&) { return !g.povMode; }},
        {"Ctrl+Space while typing: first person", KEY_SPACE, MOD_CTRL,
         [](GameHandler& g) {
             g.pointAiming = 1;
             g.chatTextEmpty = false;
         },
         [](const GameHandler& g, const CameraKeysTest&) { return g.povMode; }},
        {"Space in first person: back to a shown pointing aim", KEY_SPACE, 0,
         [](GameHandler& g) {
             g.pointAiming = 1;
             // First person switches on only with an aim in place, hence pointAiming first. dragX
             // 12 is set afterwards so the check can see it saved as savedDragX when Space goes
             // back.
             g.switchPOVMode();
             g.dragX = 12;
         },
         [](const GameHandler& g, const CameraKeysTest&) {
             return !g.povMode && g.pointAiming == 1 && g.aimShown && g.aimDragMode == 0 && g.savedDragX == 12;
         }},
        {"F4 for a player: the player's overview view", KEY_F4, 0, none,
         [](const GameHandler& g, const CameraKeysTest&) { return g.playerViewMode && !g.spectatorViewMode; }},
        {"F4 in a replay: the spectator's overview view", KEY_F4, 0, [](GameHandler& g) { g.replayMode = true; },
         [](const GameHandler& g, const CameraKeysTest&) { return g.spectatorViewMode && !g.playerViewMode; }},
        {"F11 goes to desktop full screen", KEY_F11, 0, none,
         [](const GameHandler& g, const CameraKeysTest& t) {
             return g.fullScreen && g.gameSettings.displayMode == 1 &&
                    t.called("fullscreen:" + std::to_string(static_cast<int>(FullscreenMode::Desktop)));
         }},
        {"Shift+F11 goes to the 1280 x 720 mode", KEY_F11, MOD_SHIFT, none,
         [](const GameHandler& g, const CameraKeysTest& t) {
             return g.fullScreen && t.called("fullscreen:" + std::to_string(static_cast<int>(FullscreenMode::Exclusive)));
         }},
        {"F11 in full screen goes back to the window", KEY_F11, 0,
         [](GameHandler& g) {
             ::platform().setFullscreen(FullscreenMode::Desktop);
             g.fullScreen = true;
         },
         [](const GameHandler& g, const CameraKeysTest& t) {
             return !g.fullScreen && g.gameSettings.displayMode == 0 &&
                    t.called("fullscreen:" + std::to_string(static_cast<int>(FullscreenMode::Windowed)));
         }},
        {"Ctrl+F leaves the overview for the 3D view", 'f', MOD_CTRL,
         [](GameHandler& g) {
             g.enterOverviewCamera();
             // With this tutorial topic set, Ctrl+F also marks the tutorial action done.
             g.tutorialTopic = 14;
         },
         [](const GameHandler& g, const CameraKeysTest&) {
             // -5400 is the eye x the free view starts from after enter3DView.
             return g.in3DView && !g.inOverview && g.tutorialActionDone && g.lookAtEye[0] == -5400;
         }},
        {"Ctrl+F in the 3D view goes back to the preset", 'f', MOD_CTRL, [](GameHandler& g) { g.enter3DView(); },
         [](const GameHandler& g, const CameraKeysTest&) { return !g.in3DView && g.viewAzimuth == 90; }},
        {"Ctrl+Shift+F puts the free camera home", 'f', MOD_CTRL | MOD_SHIFT,
         [](GameHandler& g) {
             g.enter3DView();
             // Moving the free camera away from -5400 shows that Ctrl+Shift+F put it home, not
             // merely that the view was kept.
             g.freeCamera.eye[0] = -100;
         },
         [](const GameHandler& g, const CameraKeysTest&) { return g.in3DView && g.lookAtEye[0] == -5400; }},
        {"Ctrl+D asks for the layout again", 'd', MOD_CTRL, none,
         [](const GameHandler& g, const CameraKeysTest&) { return g.bottomBoxLayoutRequest == 1; }},
        {"Ctrl+Shift+D asks for the other size", 'd', MOD_CTRL | MOD_SHIFT, none,
         [](const GameHandler& g, const CameraKeysTest&) { return g.bottomBoxLayoutRequest == 2; }},
        {"d in first person moves the target right", 'd', 0,
         [](GameHandler& g) {
             g.pointAiming = 1;
             // First person needs the pointing aim just set; d then steps the view sideways by
             // 26.25 at the current time and holds key slot 3.
             g.switchPOVMode();
         },
         [](const GameHandler& g, const CameraKeysTest&) {
             return g.povSideStep == 26.25 && g.povSideStepTime == g.now && g.keysHeld[3];
         }},
        {"Ctrl+B turns the break display on with a running break", 'b', MOD_CTRL,
         [](GameHandler& g) {
             // No balls potted and a running break of 12 out of a frame score of 20. Ctrl+B
             // toggles ballsPotted to 1 and shows the break in the top box.
             g.gameSettings.ballsPotted = 0;
             g.liveStatus->breakScore = 12;
             g.liveStatus->frameScore[0] = 20;
         },
         [](const GameHandler& g, const CameraKeysTest& t) {
             const auto all = t.seam.pages.statementsFor(HtmlWindow::TopBox);
             const bool shown = std::any_of(all.begin(), all.end(), [](const std::string& s) {
                 return s.find("showBreak: 1") != std::string::npos;
             });
             return g.gameSettings.ballsPotted == 1 && shown;
         }},
    };
    // Every row starts from a frame in play, Alice and Bob seated, seat 0 on turn, and the
    // fixture's viewport and clock.
    for (const Row& r : rows) {
        GameHandler g;
        g.table.seats[0] = g.findPlayer("Alice");
        g.table.seats[1] = g.findPlayer("Bob");
        g.liveStatus->gameState = 1;
        g.liveStatus->playerOn = 0;
        g.setViewport(1000, 500, 1000, 500, 0, 0);
        g.now = 1000;
        platform.calls.clear();
        platform.fullscreen = false;
        seam.pages.clear();
        r.setup(g);
        platform.modifiers = r.mods;
        // keyDown is called directly rather than through press, because press acts on the
        // fixture's gh and not on this row's g.
        g.keyDown(r.key, 0, 0);
        platform.modifiers = 0;
        EXPECT_TRUE(r.check(g, *this)) << r.name;
    }
}

}  // namespace
