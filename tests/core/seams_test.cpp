// The seams every subsystem plays sounds, opens links and reads the clocks through.
#include "core/clock.h"
#include "core/opener.h"
#include "core/platform.h"
#include "core/sound_bank.h"
#include "support/captured_log.h"
#include "support/fake_clock.h"
#include "support/platform_recorder.h"
#include "support/sound_recorder.h"
#include "support/spawn_recorder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <limits>

namespace {

using bztest::RecordingSoundBank;
using Played = RecordingSoundBank::Played;

// Each case clears the recorded list and makes one call, so the size check sees 0 or 1 for that
// case alone. The bank's comment gives singles 0..23 and referee clips 24..383. A referee clip
// plays only through playRefereeSound, and playRefereeSound refuses a single clip.
TEST(SoundBankTest, AClipPlaysOnlyAsTheGroupItBelongsTo) {
    bztest::CapturedLog log;
    RecordingSoundBank bank;  // singles 0..23, referee 24..383
    struct Case {
        const char* what;
        SoundKind kind;
        int clip;
        bool plays;
    } cases[] = {
        {"chat clip as a ball sound", SoundKind::Ball, 16, true},
        {"last single clip", SoundKind::Friend, 23, true},
        {"referee clip as a ball sound", SoundKind::Ball, 24, false},
        {"single clip as a referee call", SoundKind::Referee, 16, false},
        {"first referee clip", SoundKind::Referee, 24, true},
        {"last referee clip", SoundKind::Referee, 383, true},
        {"one past the referee clips", SoundKind::Referee, 384, false},
        {"not loaded", SoundKind::Plain, -1, false},
        {"huge server number", SoundKind::Crowd, 1 << 30, false},
    };
    for (const Case& c : cases) {
        bank.played.clear();
        switch (c.kind) {
            case SoundKind::Ball: bank.playBallSound(c.clip, 1.0f); break;
            case SoundKind::Crowd: bank.playCrowdSound(c.clip, 1.0f); break;
            case SoundKind::Referee: bank.playRefereeSound(c.clip, 1.0f); break;
            case SoundKind::Friend: bank.playFriendSound(c.clip, 1.0f); break;
            case SoundKind::Plain: bank.play(c.clip, 1.0f); break;
        }
        EXPECT_EQ(bank.played.size(), c.plays ? 1u : 0u) << c.what;
    }
    // A wrong id is a caller's fault; -1, a sound not there (no audio device: every one), is not.
    EXPECT_EQ(log.count("ERROR: No "), 4);
    // Five cases do not play. Each of them except the -1 case logs one "ERROR: No " line, which
    // gives the four counted above: 24 as a ball sound, 16 as a referee call, 384 and 1 << 30. The
    // -1 case must not name its clip in any log line.
    EXPECT_EQ(log.count("clip -1"), 0);
}

// refereeClip maps an offset within the announcements to a clip id. Offset 0 gives 24 and offset
// 359 gives 383, so 360 offsets are valid. Offset 360 and negative offsets give -1.
TEST(SoundBankTest, RefereeClipOffsetsOutsideTheAnnouncementsGiveNoClip) {
    RecordingSoundBank bank;
    EXPECT_EQ(bank.refereeClip(0), 24);
    EXPECT_EQ(bank.refereeClip(359), 383);
    EXPECT_EQ(bank.refereeClip(360), -1);
    EXPECT_EQ(bank.refereeClip(-1), -1);
    bank.firstRefereeClip = -1;  // the referee file failed to load
    // Once firstRefereeClip is -1, offset 0 also yields -1 and clip 24 is no longer a referee
    // clip. The range follows that field, not fixed numbers.
    EXPECT_EQ(bank.refereeClip(0), -1);
    EXPECT_FALSE(bank.isRefereeClip(24));
}

// A category volume of 0.5 turns a 1.0 ball call into 0.5. The crowd's 2.0 is clamped, so its call
// plays at 1.0. A muted category drops the call altogether. A NaN volume is recorded as 0.0.
TEST(SoundBankTest, MutesAndVolumesApplyByCategory) {
    RecordingSoundBank bank;
    bank.ball.volume = 0.5f;
    bank.crowd.volume = 2.0f;  // out of range: clamped
    bank.referee.muted = true;
    bank.playBallSound(1, 1.0f);
    bank.playCrowdSound(9, 1.0f);
    bank.playRefereeSound(24, 1.0f);
    bank.playFriendSound(23, 0.7f);
    bank.play(19, std::numeric_limits<float>::quiet_NaN());
    // The referee call is missing because its category is muted, and the friend sound keeps its
    // own 0.7.
    EXPECT_EQ(bank.played, (std::vector<Played>{{SoundKind::Ball, 1, 0.5f},
                                                {SoundKind::Crowd, 9, 1.0f},
                                                {SoundKind::Friend, 23, 0.7f},
                                                {SoundKind::Plain, 19, 0.0f}}));

    // Nothing is recorded in either phase. The all-category mute silences the friend and plain
    // calls, and friendMuted alone silences the friend call after the global mute is lifted.
    bank.played.clear();
    bank.all.muted = true;
    bank.playFriendSound(23, 1.0f);
    bank.play(19, 1.0f);
    bank.friendMuted = true;
    bank.all.muted = false;
    bank.playFriendSound(23, 1.0f);
    EXPECT_TRUE(bank.played.empty());
}

// getSoundBank starts out returning a bank with no loaded clips. A RecordingSoundBank is returned
// while it lives, and the earlier bank comes back once it is destroyed, as the address checks
// show.
TEST(SoundBankTest, TheSilentBankHasNoClipsUntilOneIsInstalled) {
    SoundBank& silent = getSoundBank();
    EXPECT_EQ(silent.loadedClipCount, 0);
    {
        RecordingSoundBank bank;
        EXPECT_EQ(&getSoundBank(), &bank);
    }
    EXPECT_EQ(&getSoundBank(), &silent);
}

TEST(OpenerTest, OnlyPlainWebAddressesAreOpened) {
    struct Case {
        const char* url;
        bool opens;
    } cases[] = {
        {"https://www.example.org/rules?a=1&b=2", true},
        {"https://example.org/a%20b?q=%22x%22", true},
        // Blanks, quotes and the shell's characters, each alone.
        {"https://example.org/a b", false},
        {"https://example.org/\"", false},
        {"https://example.org/'", false},
        {"https://example.org/`id`", false},
        {"https://example.org/$(touch x)", false},
        {"https://example.org/<b>", false},
        {"https://example.org/>x", false},
        {"https://example.org/\\", false},
        {"https://example.org/\t", false},
        {"HTTPS://example.org", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"-https://example.org", false},
        {"https://example.org/\n--help", false},
        {"https://example.org/\x7f", false},
        {"https://example.org/caf\xc3\xa9", true},
        // Line and paragraph separators, C1 controls, spaces, bidi and invisible marks, broken UTF-8.
        {"https://example.org/\xe2\x80\xa8--help", false},
        {"https://example.org/\xe2\x80\xa9", false},
        {"https://example.org/\xc2\x85", false},
        {"https://example.org/\xc2\xa0", false},
        {"https://example.org/\xe2\x80\xae", false},
        {"https://example.org/\xe2\x80\x8b", false},
        {"https://example.org/\xef\xbb\xbf", false},
        {"https://example.org/\xe3\x80\x80", false},
        {"https://example.org/\xc0\xaf", false},
        {"https://example.org/\xe2\x80", false},
        {"https://example.org/\xed\xa0\x80", false},
        {"", false},
    };
    // The address is streamed into each failure so the failing case is named.
    for (const Case& c : cases) EXPECT_EQ(isOpenableUrl(c.url), c.opens) << c.url;
}

// SpawnRecorder records argument vectors instead of starting programs. Only the accepted address
// is spawned, as its own entry after xdg-open, so its ? and & arrive unchanged. Each refused
// address returns false, spawns nothing and logs one error.
TEST(OpenerTest, StartsXdgOpenWithTheAddressAsOneArgumentAndLogsRefusals) {
    bztest::CapturedLog log;
    bztest::SpawnRecorder spawner;
    EXPECT_TRUE(openExternal("https://example.org/a?b=c&d"));
    EXPECT_FALSE(openExternal("ftp://example.org"));
    EXPECT_FALSE(openExternal("https://example.org/a b"));
    // This is an ASSERT because the next line indexes the first entry.
    ASSERT_EQ(bztest::SpawnRecorder::spawned().size(), 1u);
    EXPECT_EQ(bztest::SpawnRecorder::spawned()[0], (std::vector<std::string>{"xdg-open", "https://example.org/a?b=c&d"}));
    EXPECT_EQ(log.count("openExternal: 'https://example.org/a?b=c&d'"), 1);
    EXPECT_EQ(log.count("ERROR: Refused to open 'ftp://example.org'"), 1);
    EXPECT_EQ(log.count("ERROR: Refused to open 'https://example.org/a b'"), 1);
}

// setProgramSpawner returns the spawner it replaces, so the test can put it back. A spawner that
// returns -1 and fills in the error text makes openExternal return false. openExternal then logs
// one line naming the program, the address and that text.
TEST(OpenerTest, AProgramThatCannotBeStartedIsOneErrorLine) {
    bztest::CapturedLog log;
    ProgramSpawner previous = setProgramSpawner([](const std::vector<std::string>&, std::string& error) {
        error = "No such file or directory";
        return -1;
    });
    EXPECT_FALSE(openExternal("https://example.org"));
    // The spawner is restored right after the call, so later code spawns through the one that was
    // there before.
    setProgramSpawner(previous);
    EXPECT_EQ(log.count("ERROR: starting 'xdg-open' for 'https://example.org' failed: No such file or directory"), 1);
}

// openExternal returns true once the program starts, and the exit status is taken afterwards.
// waitForOpeners with 10000 reports whether that has happened yet. The scope closes the recorder
// only after both waits.
TEST(OpenerTest, TheOpenersStatusIsWaitedForAndLogged) {
    bztest::CapturedLog log;
    {
        bztest::SpawnRecorder spawner;
        EXPECT_TRUE(openExternal("https://example.org/ok"));
        ASSERT_TRUE(waitForOpeners(10000)) << "the opener's status was never taken";
        // The status is a raw wait status, so 256 is exit code 1 shifted left by eight. The log
        // shows the raw number: a 0 status is logged as a plain openExternal line, and a nonzero
        // one as an error.
        bztest::SpawnRecorder::exitStatus() = 256;  // xdg-open's exit code 1: no browser
        EXPECT_TRUE(openExternal("https://example.org/none"));
        ASSERT_TRUE(waitForOpeners(10000)) << "the opener's status was never taken";
    }
    EXPECT_EQ(log.count("openExternal: system call 'xdg-open \"https://example.org/ok\"' returned 0"), 1);
    EXPECT_EQ(log.count("ERROR: system call 'xdg-open \"https://example.org/none\"' returned 256"), 1);
}

// This spawner forks a real child that exits at once with code 3, and returns the child's pid. The
// test checks that the child was actually reaped by the time waitForOpeners succeeds.
TEST(OpenerTest, ARealOpenerIsReapedWithoutAnotherClick) {
    // A stand-in for the opener that ends at once with a failure: nothing is left a zombie.
    ProgramSpawner previous = setProgramSpawner([](const std::vector<std::string>&, std::string& error) {
        pid_t pid = ::fork();
        // _exit keeps the forked copy from running the test process's exit handlers and flushing
        // its streams.
        if (pid == 0) ::_exit(3);
        // A failed fork hands back the negative pid together with an error text, the same failure
        // shape as the previous test.
        if (pid < 0) error = "fork failed";
        return static_cast<int>(pid);
    });
    bztest::CapturedLog log;
    EXPECT_TRUE(openExternal("https://example.org/gone"));
    ASSERT_TRUE(waitForOpeners(10000)) << "the opener was never waited for";
    setProgramSpawner(previous);
    // Only the beginning of the message is matched, because the number after "returned" is the raw
    // status of the real child.
    EXPECT_EQ(log.count("ERROR: system call 'xdg-open \"https://example.org/gone\"' returned"), 1);
    // With WNOHANG, waitpid returns -1 when the process has no children at all. It would return 0
    // or a pid if the opener's child still existed.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);  // no child left to reap
}

// While it lives, FakeClock answers both clocks. Setting 12.5 seconds reads back as 12'500'000'000
// nanoseconds, and the wall clock returns exactly the point set, one hour after the epoch. Once it
// is gone, the monotonic clock is not behind the earlier reading and the wall clock is past the
// epoch.
TEST(ClockTest, BothClocksFollowTheirReplacementAndComeBack) {
    const double before = secondsSinceStart().seconds;
    {
        bztest::FakeClock clock;
        clock.setSeconds(12.5);
        EXPECT_DOUBLE_EQ(secondsSinceStart().seconds, 12.5);
        EXPECT_EQ(secondsSinceStart().nanos, 12'500'000'000);
        const auto at = std::chrono::system_clock::time_point{} + std::chrono::hours(1);
        clock.setWall(at);
        EXPECT_EQ(systemNow(), at);
    }
    EXPECT_GE(secondsSinceStart().seconds, before);
    EXPECT_GT(systemNow().time_since_epoch().count(), 0);
}

// The default platform reports modifier state 0. While a RecordingPlatform lives, platform()
// returns it and each call is stored as a short text. Its destruction restores the default.
TEST(PlatformTest, TheDefaultDoesNothingAndAnInstalledOneTakesEveryCall) {
    Platform& none = platform();
    EXPECT_EQ(none.modifierState(), 0);
    {
        bztest::RecordingPlatform recorder;
        // Only bit 0 of MOD_SHIFT is kept. The two checks after this one need that bit to be in
        // MOD_SHIFT and not in MOD_CTRL.
        recorder.modifiers = MOD_SHIFT & 0x1;
        EXPECT_EQ(&platform(), &recorder);
        EXPECT_NE(platform().modifierState() & MOD_SHIFT, 0);
        EXPECT_EQ(platform().modifierState() & MOD_CTRL, 0);
        platform().setWindowTitle("Baizeron - Alice");
        platform().setRelativeMouseMode(true);
        platform().warpMouse(10, 20);
        platform().setFullscreen(FullscreenMode::Desktop);
        // Relative mode true is recorded as 1, and FullscreenMode::Desktop as 1.
        EXPECT_EQ(recorder.calls,
                  (std::vector<std::string>{"title:Baizeron - Alice", "relative:1", "warp:10,20", "fullscreen:1"}));
    }
    EXPECT_EQ(&platform(), &none);
}

}  // namespace
