// When the table scene counts as unchanged: nothing a player sees may change without the digest
// changing, and what moves by itself must count as animated.
#include "render/scene_picture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// One visible or moving change to the game state, paired with the step that reverses it; `what`
// names the change in the failure messages.
struct Change {
    const char* what;
    std::function<void(GameHandler&)> make, undo;
};

TEST(ScenePicture, TheSameStateKeepsItsDigestAndEverythingShownChangesIt) {
    GameHandler& gh = getGameHandler();
    // The balls are put back where a frame starts, so the digest is taken from a known state,
    // whatever earlier tests left behind.
    gh.initBallPositions();
    // Taken once: every undone change must bring the digest back to exactly this key.
    const ScenePicture rest = scenePicture(gh);
    ASSERT_FALSE(rest.animating);
    // Two pictures of an unchanged state must agree, or no later comparison means anything.
    EXPECT_EQ(scenePicture(gh).key, rest.key);
    // Toggles use XOR so that the undo is the same step; the other undos write back a fixed value,
    // and the check after each undo confirms that value was the one at rest.
    const Change changes[] = {
        {"a ball moved", [](GameHandler& g) { g.table.balls[2].x += 0.5; }, [](GameHandler& g) { g.table.balls[2].x -= 0.5; }},
        {"a ball potted", [](GameHandler& g) { g.table.balls[7].onTable = false; },
         [](GameHandler& g) { g.table.balls[7].onTable = true; }},
        {"the camera moved", [](GameHandler& g) { g.camera.position[1] += 1; }, [](GameHandler& g) { g.camera.position[1] -= 1; }},
        {"the viewport", [](GameHandler& g) { g.viewport[3] += 10; }, [](GameHandler& g) { g.viewport[3] -= 10; }},
        {"the aim turned", [](GameHandler& g) { g.aim.aimAngle += 0.1; }, [](GameHandler& g) { g.aim.aimAngle -= 0.1; }},
        {"the opponent's aim", [](GameHandler& g) { g.remoteAim.power += 1; }, [](GameHandler& g) { g.remoteAim.power -= 1; }},
        {"a setting", [](GameHandler& g) { g.gameSettings.thickLines ^= 1; }, [](GameHandler& g) { g.gameSettings.thickLines ^= 1; }},
        {"the turn", [](GameHandler& g) { g.liveStatus->playerOn ^= 1; }, [](GameHandler& g) { g.liveStatus->playerOn ^= 1; }},
        {"a tutorial mark", [](GameHandler& g) { g.tutorialMarks.push_back({0, 0, 100, 100, 1}); },
         [](GameHandler& g) { g.tutorialMarks.clear(); }},
        {"the red balls' power", [](GameHandler& g) { g.arezors = "0000010"; }, [](GameHandler& g) { g.arezors = "0000000"; }},
    };
    // Each change is undone before the next is made, so no two changes are ever in force together
    // and each failure points at one field.
    for (const Change& c : changes) {
        c.make(gh);
        EXPECT_NE(scenePicture(gh).key, rest.key) << c.what;
        c.undo(gh);
        // A key that stays changed after the undo shows the digest picked up something the change
        // touched besides the field itself.
        EXPECT_EQ(scenePicture(gh).key, rest.key) << c.what << " undone";
    }
}

TEST(ScenePicture, WhatMovesByItselfCountsAsAnimated) {
    GameHandler& gh = getGameHandler();
    gh.initBallPositions();
    // Without this, a true result after a change would prove nothing about that change.
    ASSERT_FALSE(scenePicture(gh).animating);
    // Each undo writes zero, false or an empty list, and the check after it confirms that this
    // counts as still.
    const Change changes[] = {
        {"a rolling ball", [](GameHandler& g) { g.table.balls[0].vx = 100; }, [](GameHandler& g) { g.table.balls[0].vx = 0; }},
        {"the cue's stroke", [](GameHandler& g) { g.cueStrokeOn = true; }, [](GameHandler& g) { g.cueStrokeOn = false; }},
        {"the opponent's aim easing", [](GameHandler& g) { g.remoteAimAnimating = true; },
         [](GameHandler& g) { g.remoteAimAnimating = false; }},
        {"a replay playing", [](GameHandler& g) { g.replayMode = g.replayPlaying = true; },
         [](GameHandler& g) { g.replayMode = g.replayPlaying = false; }},
        {"the nominated ball's pulse", [](GameHandler& g) { g.liveStatus->nominatedBall = 7; },
         [](GameHandler& g) { g.liveStatus->nominatedBall = 0; }},
        {"a touching ball's fading mark", [](GameHandler& g) { g.liveStatus->touchingBalls = {10}; },
         [](GameHandler& g) { g.liveStatus->touchingBalls.clear(); }},
    };
    for (const Change& c : changes) {
        c.make(gh);
        EXPECT_TRUE(scenePicture(gh).animating) << c.what;
        c.undo(gh);
        EXPECT_FALSE(scenePicture(gh).animating) << c.what << " undone";
    }
}

}  // namespace
