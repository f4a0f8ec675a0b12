// The own stroke, the received stroke in flight and the end of a shot.
#include "client/gamehandler/game_handler.h"
#include "support/table_view.h"
#include "core/app_status.h"
#include "core/page_script.h"
#include "net/connection_handler.h"
#include "physics/physics_test_util.h"
#include "support/fake_clock.h"
#include "support/sound_recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

using physics_test::clearTable;
using physics_test::placeBall;

class ShotTest : public ::testing::Test {
protected:
    void SetUp() override {
        bztest::seatMeOnTurn(gh);
        gh.liveStatus->ballInHand = true;
    }
    // The status applier is set through a static setter, so it is shared by every GameHandler.
    // Resetting it here keeps a lambda installed by one test from running in later tests.
    void TearDown() override { GameHandler::setGameStatusApplier(nullptr); }

    // Frames at the given rate until the shot is over; false when it does not end in two minutes.
    static bool runFrames(GameHandler& handler, double fps) {
        // The frame length in microseconds comes from the rate, so 60 frames/s gives 16666 µs. The
        // loop allows fps * 120 frames, which is two minutes at that rate. Motion is checked
        // before each update, so a table already at rest returns true without a step.
        handler.averageFrameMicros = static_cast<int64_t>(1e6 / fps);
        for (int frame = 0; frame < fps * 120; ++frame) {
            if (!handler.isAnyBallMoving()) return true;
            handler.updateShot();
        }
        return false;
    }

    // The members are built in declaration order and destroyed in reverse. gh comes last, so it is
    // built after the seam, clock and sound bank and destroyed before them. handler and pages are
    // references into seam, which is declared before them.
    physics_test::CapturedLog log;
    bztest::FakeClock clock;
    bztest::RecordingSoundBank sounds;
    bztest::OwnUserSeam seam;
    ConnectionHandler& handler = seam.handler;
    RecordingPageScriptSink& pages = seam.pages;
    GameHandler gh;
};

// sent expects exactly one outgoing message, and notice expects the "Please nominate!" notice plus
// one referee clip. For example, a colour on with no nomination, aimed 90 degrees at the red
// placed at (0, 600), sends nothing and gives the notice.
TEST_F(ShotTest, OwnStrokeIsOnlySentAndTheNominationDecides) {
    // Cue ball in the middle, the pink straight ahead, a red off to the side.
    clearTable(gh.table);
    placeBall(gh.table, BALL_WHITE, 0, 0);
    placeBall(gh.table, BALL_PINK, 600, 0);
    placeBall(gh.table, 10, 0, 600);
    struct Row {
        const char* what;
        int ballOn, nominated;
        bool freeBall;
        double aimAngle;
        const char* arezors;
        bool sent, notice;
    };
    const Row rows[] = {
        {"a red on", 1, 0, false, 0, "", true, false},
        {"a colour on, nominated", 0, 6, false, 90, "", true, false},
        {"a colour on, aimed at the pink", 0, 0, false, 0, "", true, false},
        {"a colour on, aimed at a red", 0, 0, false, 90, "", false, true},
        {"a colour on, aimed at a red, Arezor 5", 0, 0, false, 90, "000001", true, false},
        {"a free ball aimed at a red", 1, 0, true, 90, "", true, false},
        {"a free ball, nominated", 1, 3, true, 90, "", true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        gh.liveStatus->ballOn = r.ballOn;
        gh.liveStatus->nominatedBall = r.nominated;
        gh.liveStatus->freeBall = r.freeBall;
        gh.aim.aimAngle = r.aimAngle;
        gh.arezors = r.arezors;
        // gh is shared by all rows, so each row resets the waiting flag, the aim display, the
        // recorded sounds and the page statements.
        gh.shotSentWaiting = false;
        gh.aimShown = true;
        sounds.played.clear();
        pages.clear();
        // Outgoing messages build up across rows, so each row compares the count after the shot
        // with the count taken just before it.
        const size_t before = handler.outgoingCount();
        gh.shoot(false);
        EXPECT_EQ(handler.outgoingCount() - before, r.sent ? 1u : 0u);
        EXPECT_EQ(gh.shotSentWaiting, r.sent);
        EXPECT_EQ(gh.aimShown, !r.sent);
        EXPECT_FALSE(gh.isAnyBallMoving());  // nothing moves before the echo
        EXPECT_EQ(pages.statementsStartingWith(HtmlWindow::TopBox, "inbzNotice({text:'Please nominate!").size(),
                  r.notice ? 1u : 0u);
        // The expected sound is exactly one referee clip at full volume, and only in the rows that
        // expect the notice.
        const std::vector<bztest::RecordingSoundBank::Played> referee = {
            {SoundKind::Referee, sounds.firstRefereeClip + 127, 1.0f}};
        EXPECT_EQ(sounds.played, r.notice ? referee : std::vector<bztest::RecordingSoundBank::Played>{});
    }
}

TEST_F(ShotTest, ReceivedStrokeMovesTheBallsSoundsAndKeepsTheOwnAim) {
    // These distinct values make any change to the own aim show up in the comparisons after each
    // stroke.
    gh.aim = AimParameters{10, 20, 30, 40, 50};
    gh.remoteAimActive = true;
    gh.liveStatus->playerOn = 1;
    // The stroke at angle 180 is expected to leave the cue ball at a smaller x once the balls have
    // stopped, as the last check asserts.
    const double cueX = gh.table.balls[0].x;
    gh.playReceivedStroke(4, 180, 120, 0, 0, 0);
    EXPECT_TRUE(gh.isAnyBallMoving());
    EXPECT_EQ(gh.aim, (AimParameters{10, 20, 30, 40, 50}));
    EXPECT_FALSE(gh.remoteAimActive);
    EXPECT_TRUE(gh.shotSentWaiting);
    EXPECT_EQ(gh.liveStatus->nominatedBall, 0);
    ASSERT_EQ(sounds.played.size(), 1u);
    EXPECT_EQ(sounds.played[0], (bztest::RecordingSoundBank::Played{SoundKind::Ball, 0, 0.5f}));
    EXPECT_EQ(pages.statementsFor(HtmlWindow::BottomBox),
              (std::vector<std::string>{"inbzStopShotTimer({player: 1,});"}));
    EXPECT_EQ(gh.ballMarkerFrom, 86400000);  // the ball-in-hand marker hides until the shot ends

    // A second stroke while the balls still roll is dropped: the own aim stays, nothing restarts.
    const double x = gh.table.balls[0].x;
    // The second stroke differs in angle and power, so a stroke that was not dropped would change
    // the cue ball's x.
    gh.playReceivedStroke(0, 0, 400, 0, 0, 0);
    EXPECT_EQ(gh.aim, (AimParameters{10, 20, 30, 40, 50}));
    EXPECT_EQ(gh.table.balls[0].x, x);
    EXPECT_EQ(log.count("Stroke dropped"), 1);
    EXPECT_EQ(sounds.played.size(), 1u);

    ASSERT_TRUE(runFrames(gh, 60));
    EXPECT_LT(gh.table.balls[0].x, cueX);
}

// Every ball's place after the break, to the bit.
std::vector<uint64_t> breakResult(double fps, bool inOneGo) {
    // A fresh handler and the same drand48 seed make every call start from the same state, so only
    // the stepping differs between calls.
    GameHandler handler;
    srand48(77);
    handler.table.setupBalls(handler.table.status);
    handler.playReceivedStroke(0, 178.0, 330, 20, -15, 0);
    // In one go, the shot is stepped sub-step by sub-step with no frame length involved; this is
    // the reference the frame-driven runs must match.
    if (inOneGo) {
        while (handler.isAnyBallMoving()) handler.shotStepper.subStep();
    } else {
        handler.averageFrameMicros = static_cast<int64_t>(1e6 / fps);
        while (handler.isAnyBallMoving()) handler.updateShot();
    }
    std::vector<uint64_t> bits;
    // x, y and z are copied bit for bit into integers, so the comparison is exact: 0.0 and -0.0,
    // or values one ulp apart, count as different.
    for (const Ball& b : handler.table.balls) {
        for (double v : {b.x, b.y, b.z}) {
            uint64_t u = 0;
            std::memcpy(&u, &v, sizeof u);
            bits.push_back(u);
        }
        bits.push_back(b.onTable);
    }
    return bits;
}

TEST_F(ShotTest, AStrokeEndsWithTheSameBitsAtEveryFrameRate) {
    // fps is not read when inOneGo is true, so 0 is passed for the reference.
    const std::vector<uint64_t> reference = breakResult(0, true);
    for (double fps : {30.0, 60.0, 144.0}) EXPECT_EQ(breakResult(fps, false), reference) << fps << " frames/s";
}

TEST_F(ShotTest, AStalledFrameOrABrokenConstantNeverHoldsTheMainThread) {
    clearTable(gh.table);
    placeBall(gh.table, BALL_WHITE, 0, 0);
    gh.playReceivedStroke(0, 90, 100, 0, 0, 0);
    // A frame of ten seconds simulates at most one second, and at most the sub-step cap.
    gh.averageFrameMicros = 10'000'000;
    // A single update with a ten-second frame may simulate at most one second plus one more step
    // of p[26], and no more sub-steps than the cap.
    gh.updateShot();
    EXPECT_LE(gh.shotStepper.simulationTime(), 1.0 + (*gh.table.params)[26]);
    EXPECT_LE(gh.shotStepper.subStepsRun(), ShotStepper::kMaxSubStepsPerFrame);
    // A negative frame length still makes one pass, so the simulation time must grow.
    gh.averageFrameMicros = -5;
    const double before = gh.shotStepper.simulationTime();
    gh.updateShot();
    EXPECT_GT(gh.shotStepper.simulationTime(), before);  // still one pass

    // A NaN step length: every pass is pushed on by the minimum step.
    TableParams& p = *gh.table.params;
    // The value is saved and put back right after the one update, so the NaN does not stay in the
    // table parameters for later steps.
    const double saved = p[26];
    p[26] = std::numeric_limits<double>::quiet_NaN();
    gh.averageFrameMicros = 16667;
    const double t0 = gh.shotStepper.simulationTime();
    gh.updateShot();
    p[26] = saved;
    EXPECT_TRUE(std::isfinite(gh.shotStepper.simulationTime()));
    EXPECT_GT(gh.shotStepper.simulationTime(), t0);
    EXPECT_EQ(log.count("forcing a minimum step"), 1);
}

TEST_F(ShotTest, EndShotAppliesTheStatusThenTheHeldChatThenResetsTheStroke) {
    // The applier lambda captures nothing, so it sends its results back through these statics.
    // They point into this test's local vector until order is reset at the end.
    static std::vector<std::string>* order = nullptr;
    std::vector<std::string> seen;
    order = &seen;
    static uint32_t frameDuration = 0;
    GameHandler::setGameStatusApplier([](GameHandler&, const GameStatus& status, int sequence, bool atEnd,
                                         const std::vector<int>*, double) {
        order->push_back("status " + std::to_string(sequence) + (atEnd ? " at end" : ""));
        frameDuration = status.frameDuration;
        runJavaScript(HtmlWindow::TopBox, "statusApplied();");
    });
    // Now is 100.25 and the status arrived at 100.0, so 250 ms have passed. The applied frame
    // duration is 1000 + 250 = 1250, and the log shows elapsedSinceReception=250.
    gh.now = 100.25;
    clock.setSeconds(100.25);
    gh.statusReceivedAt = 100.0;
    gh.statusPending = true;
    gh.pendingStatusSequence = 7;
    gh.pendingStatus.frameDuration = 1000;
    gh.deferredChatMessages.push_back(Message::initChat(1, 1, ChatClass::CHAT, 0, "Bob", 0, "first", "", "", "", ""));
    gh.deferredChatMessages.push_back(Message::initChat(2, 1, ChatClass::CHAT, 0, "Bob", 0, "second", "", "", "", ""));
    // After the shot ends, the first two aim values stay, and the rest become 80, 0 and 0, as the
    // aim check below expects.
    gh.aim = AimParameters{33, 250, -40, 60, 20};
    gh.aimBallIndex = 1;
    gh.shotSentWaiting = true;
    gh.updateShot();  // at rest with a parked status: the shot ends

    EXPECT_EQ(seen, (std::vector<std::string>{"status 7 at end"}));
    EXPECT_EQ(frameDuration, 1250u);
    EXPECT_FALSE(gh.statusPending);
    const std::vector<RecordingPageScriptSink::Entry> entries = pages.entries();
    // The status script must come first, then the two held chat messages in the order they were
    // received.
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries[0].statement, "statusApplied();");
    EXPECT_NE(entries[1].statement.find("first"), std::string::npos);
    EXPECT_NE(entries.back().statement.find("second"), std::string::npos);
    EXPECT_TRUE(gh.deferredChatMessages.empty());
    EXPECT_EQ(gh.aim, (AimParameters{33, 250, 80, 0, 0}));
    EXPECT_EQ(gh.aimBallIndex, 0);
    EXPECT_FALSE(gh.shotSentWaiting);
    // The pocket tidy time is now + 5 (105.25), and the ball marker shows again from now.
    EXPECT_EQ(gh.pocketTidyTime, 105.25);
    EXPECT_EQ(gh.ballMarkerFrom, 100.25);
    EXPECT_EQ(log.count("elapsedSinceReception=250"), 1);
    // The static pointer is cleared so it does not point at seen after this test's scope ends.
    order = nullptr;
}

TEST_F(ShotTest, CueStrokeAnimationKeepsItsTimeAfterDaysOfUptime) {
    // Thirty days in milliseconds is 2,592,000,000, which is more than a signed 32-bit int can
    // hold (2^31 - 1), so the end time is checked as a full int64.
    const double thirtyDays = 30 * 86400.0;  // 2.6e9 ms: past a 32-bit millisecond count
    gh.startCueStroke(400, thirtyDays);
    EXPECT_EQ(gh.cueStrokeEndTime, static_cast<int64_t>(thirtyDays * 1000));
    // 360 / 420 / 1.5 gives about 0.571 s, and half of it is about 0.286 s.
    EXPECT_DOUBLE_EQ(gh.cueStrokeDuration, 360.0 / (7 * 60) / 1.5);
    EXPECT_EQ(gh.cueStrokeLength, 185);
    const double half = gh.cueStrokeDuration * 0.5;  // about 0.286 s
    // The fade is checked at three times: 10 ms in, where it is 1 while the stroke is on; three
    // quarters of the way to half, where it is strictly between 0 and 1; and just past half, where
    // the stroke is off and the fade is back at 1.
    gh.updateCueStroke(thirtyDays + 0.01);
    EXPECT_TRUE(gh.cueStrokeOn);
    EXPECT_EQ(gh.cueStrokeFade, 1);
    gh.updateCueStroke(thirtyDays + half * 0.75);
    EXPECT_GT(gh.cueStrokeFade, 0);
    EXPECT_LT(gh.cueStrokeFade, 1);
    gh.updateCueStroke(thirtyDays + half + 0.01);
    EXPECT_FALSE(gh.cueStrokeOn);
    EXPECT_EQ(gh.cueStrokeFade, 1);
}

TEST_F(ShotTest, BreakAndBallOnDisplaySwitches) {
    // Each switch sends a call to the top box, guarded by typeof, so a page without that function
    // ignores it.
    gh.setShowBreak(true);
    gh.setShowBallOn(false);
    EXPECT_EQ(pages.statementsFor(HtmlWindow::TopBox),
              (std::vector<std::string>{
                  "if (typeof inbzShowBreak !== 'undefined') { inbzShowBreak({showBreak: 1}); }",
                  "if (typeof inbzShowBallOn !== 'undefined') { inbzShowBallOn({showBallOn: 0}); }"}));
}

}  // namespace
