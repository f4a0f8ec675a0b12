// INFO codes that change the game controller, the panels, the log or the keyboard queue, not only pages.
#include "client/gamehandler/state_change.h"
#include "core/log.h"
#include "dispatch/kred_box.h"
#include "dispatch_support.h"
#include "support/platform_recorder.h"
#include "support/spawn_recorder.h"

#include <string>
#include <vector>

namespace {

using bztest::DispatchTest;

// Builds an INFO message from the code, two ints and two texts through Message::initInfo, with 40
// as the first argument. It then stores the integer list in intList, which initInfo does not take.
Message info(int code, int a = 0, int b = 0, std::string textA = "", std::string textB = "", std::vector<int32_t> ints = {}) {
    Message m = Message::initInfo(40, code, a, b, textA, textB);
    m.intList = std::move(ints);
    return m;
}

// These are the key codes the reversed-view power is expected to send through the platform.
constexpr int kEscape = 27;
constexpr int kF2 = 0x4000003B;

// Seats Alice in seat 0 and Bob (user type 0x40) in seat 1, in both the table and the live status.
// It sets a frame in play with gameState 1, sets now to 100.0, and puts the app in the game state.
// The RecordingPlatform member takes every platform call during each test, so key presses can be
// checked.
class ArezorTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        gh.table.setPlayer(0, &me);
        gh.table.setPlayer(1, &shown);
        gh.liveStatus->players[0] = &me;
        gh.liveStatus->players[1] = &shown;
        gh.liveStatus->gameState = 1;
        gh.now = 100.0;
        appState = STATE_GAME;
    }
    // Power-change announcements are the chat statements added to the bottom box.
    std::vector<std::string> announcements() const {
        return pages.statementsStartingWith(HtmlWindow::BottomBox, "inbzAddTextToChat(");
    }
    Player me{"Alice"};
    Player shown{"Bob", 0x40};
    bztest::RecordingPlatform platform;
};

// Each row sends INFO 48 with first int 9 and a flag string. The bottom box first receives
// inbzSetArezor with the string unchanged, and the row then decides the chat line, the notice and
// the sound. In "0000100000" the first set flag is index 4, which is announced by name with the
// arezor sound. Adding index 5 changes nothing because the first stays 4. Clearing every flag
// announces deactivation without a sound. With gameState 0, or with Bob's user type 0, nothing is
// announced.
TEST_F(ArezorTest, FirstPowerChangesAreAnnouncedOnlyWhereTheyAreShown) {
    struct Row {
        const char* arezors;
        int gameState;
        uint16_t opponentType;
        const char* chat;    // the announcement's text, or "" for none
        const char* notice;  // the seated user's notice, or "" for none
        bool sound;
    } rows[] = {
        {"0000100000", 1, 0x40, "Arezor activated: Short Aiming Line (5 shots)", "Arezor: Short Aiming Line", true},
        {"0000110000", 1, 0x40, "", "", false},   // the first power stays power 4
        {"0000000000", 1, 0x40, "Arezor deactivated", "Arezor deactivated", false},
        {"1000000000", 0, 0x40, "", "", false},   // no frame in play
        {"0000000000", 1, 0x00, "", "", false},   // no seat shows its powers
    };
    for (const Row& row : rows) {
        pages.clear();
        sounds.played.clear();
        gh.liveStatus->gameState = row.gameState;
        shown.userType = row.opponentType;
        // The captured log accumulates over all rows, so notices are counted before the message
        // and compared afterwards.
        const int notices = log.count("Notice text: ");
        gh.processMessage(info(48, 9, 0, row.arezors));
        EXPECT_EQ(pages.statementsFor(HtmlWindow::BottomBox).front(),
                  std::string("inbzSetArezor({dp:'") + row.arezors + "'});");
        const std::vector<std::string> chat = announcements();
        // This ASSERT ensures chat[0] is read only when exactly one announcement is expected.
        ASSERT_EQ(chat.size(), row.chat[0] != 0 ? 1u : 0u) << row.arezors;
        if (!chat.empty()) {
            EXPECT_NE(chat[0].find(std::string("text1: '") + row.chat + "'"), std::string::npos) << chat[0];
        }
        EXPECT_EQ(log.count("Notice text: "), notices + (row.notice[0] != 0 ? 1 : 0)) << row.arezors;
        if (row.notice[0] != 0) {
            EXPECT_EQ(log.count(std::string("Notice text: ") + row.notice + "\n"), 1);
        }
        EXPECT_EQ(sounds.played.size(), row.sound ? 1u : 0u) << row.arezors;
        if (row.sound) {
            EXPECT_EQ(sounds.played[0].clip, sounds.arezorClip);
        }
    }
    // Every message carried 9 as its first int, and that value is kept as arezorsValue.
    EXPECT_EQ(gh.arezorsValue, 9);
    // No power change in these rows sends any key through the platform.
    EXPECT_TRUE(platform.calls.empty());
}

// The flag's index picks the power. Index 2 forces aim power to half of maxPower. Index 6 sends
// Escape then F2 once when it turns on, stays quiet while it stays on, and sends the two keys
// again when it turns off, bringing the count from 2 to 4.
TEST_F(ArezorTest, ForcedPowerAndTheReversedViewKeys) {
    gh.aim.power = 10.0;
    gh.processMessage(info(48, 0, 0, "0010000"));
    EXPECT_DOUBLE_EQ(gh.aim.power, 0.5 * gh.maxPower);
    EXPECT_TRUE(platform.calls.empty());

    gh.processMessage(info(48, 0, 0, "0000001"));
    EXPECT_EQ(platform.calls, (std::vector<std::string>{"key:" + std::to_string(kEscape), "key:" + std::to_string(kF2)}));
    // With now at 100.0, the stamp is set 20 below it.
    EXPECT_DOUBLE_EQ(gh.lastPresetKeyTime, 80.0);
    gh.processMessage(info(48, 0, 0, "1000001"));  // power 6 stays on
    EXPECT_EQ(platform.calls.size(), 2u);
    gh.processMessage(info(48, 0, 0, "0"));  // and goes off
    EXPECT_EQ(platform.calls.size(), 4u);

    // A user whose powers are shown to all has none in effect: nothing forced, no view change.
    gh.ownUserType = 0x40;
    gh.aim.power = 10.0;
    // Flags 3 and 6 are set here, yet aim power stays 10 and the key count stays 4.
    gh.processMessage(info(48, 0, 0, "0001001"));
    EXPECT_DOUBLE_EQ(gh.aim.power, 10.0);
    EXPECT_EQ(platform.calls.size(), 4u);
}

// INFO 30 always writes inbzInviteInfo to the Invites page with id 11 and the escaped name. The
// nine ints land in order as table 3, gameType 1, tableType 2, bestOf 5, maxShotTime 60, rank 10,
// rating 1500, form 7 and userType 0. The Lobby page gets a notice naming the inviter. The panel
// opens in the lobby, and in a game only for a beta lobby player.
TEST_F(DispatchTest, InvitationOpensThePanelUnlessTheUserPlays) {
    Player me{"Alice"};
    Player bob{"Bob"};
    gh.table.setPlayer(0, &me);
    gh.table.setPlayer(1, &bob);
    gh.liveStatus->gameState = 1;
    const std::vector<int32_t> nine = {3, 1, 2, 5, 60, 10, 1500, 7, 0};
    const std::string js = "inbzInviteInfo({id: 11,inviter: 'O\\'Neil',state: 'Active',table: 3,gameType: 1,tableType: 2,"
                           "bestOf: 5,maxShotTime: 60,rank: 10,rating: 1500,form: 7,userType: 0,});";
    struct Row {
        AppState state;
        bool beta;
        bool opens;
    } rows[] = {{STATE_GAME, false, false}, {STATE_GAME, true, true}, {STATE_LOBBY, false, true}};
    for (const Row& row : rows) {
        pages.clear();
        // Resetting the panel ensures visible reflects only this row's invitation.
        gh.invitesPanel = {};
        appState = row.state;
        gh.betaLobbyPlayer = row.beta;
        gh.processMessage(info(30, 11, 0, "O'Neil", "", nine));
        EXPECT_EQ(gh.invitesPanel.visible, row.opens);
        EXPECT_EQ(pages.statementsFor(HtmlWindow::Invites), std::vector<std::string>{js});
        EXPECT_EQ(pages.statementsFor(HtmlWindow::Lobby),
                  std::vector<std::string>{"inbzNewPmOrInviteFrom({nick: 'O\\'Neil'});"});
    }
}

// INFO 12 with 0 leaves tutorial mode off and writes nothing to BioTut. INFO 12 with 1 enters
// tutorial mode, clears the beta lobby flag, moves to the table state and stops any earlier topic.
TEST_F(DispatchTest, TutorialTopicsMarksStatusAndResults) {
    appState = STATE_LOBBY;
    gh.betaLobbyPlayer = true;
    gh.processMessage(info(12, 0));
    EXPECT_FALSE(gh.inTutorial);
    EXPECT_TRUE(pages.statementsFor(HtmlWindow::BioTut).empty());
    gh.processMessage(info(12, 1));
    EXPECT_TRUE(gh.inTutorial);
    EXPECT_FALSE(gh.betaLobbyPlayer);
    EXPECT_EQ(appState.load(), STATE_TABLE);
    // A topic from an earlier visit is not offered by the Tutorial window of this one.
    EXPECT_EQ(pages.statementsFor(HtmlWindow::BioTut), std::vector<std::string>{"inbzStopTutorialTopic();"});

    // INFO 16 opens each topic in turn, so the topic ends as the last one, 6. Marks are kept for
    // topics 3, 4 and 6 in that order: marks[0] belongs to topic 3 and marks[2] to topic 6.
    for (int topic : {3, 4, 3, 8, 6}) gh.processMessage(info(16, topic));
    ASSERT_EQ(gh.tutorialMarks.size(), 3u);  // 3, 4 and 6; the second 3 adds nothing
    EXPECT_EQ(gh.tutorialMarks[0], (TutorialMark{12.0f, -710.0f, 312.0f, -410.0f, 0}));
    EXPECT_EQ(gh.tutorialMarks[2], (TutorialMark{1339.5f, -936.63f, 1832.13f, 936.63f, 1}));
    EXPECT_EQ(gh.tutorialTopic, 6);
    EXPECT_TRUE(gh.bioTutPanel.visible);
    EXPECT_EQ(pages.statementsFor(HtmlWindow::BioTut).back(), "inbzOpenTut({topic:6});");
    EXPECT_EQ(pages.statementsFor(HtmlWindow::BottomBox).back(), "inbzStartTutorialTopic({topic: 6,});");

    // Once per login, and only when nothing was passed in a normal lobby.
    const auto warnings = [&] { return pages.statementsStartingWith(HtmlWindow::Lobby, "inbzTutorialWarning").size(); };
    // Of the four status messages, only the last, an empty string sent while a warning is pending
    // outside a tourney lobby, adds a tutorial warning.
    gh.processMessage(info(17, 0, 0, "0100"));
    gh.processMessage(info(17, 0, 0, "0000"));
    EXPECT_EQ(warnings(), 0u);
    gh.tutorialWarningPending = true;
    gh.isTourneyLobby = true;
    gh.processMessage(info(17, 0, 0, "0000"));
    EXPECT_EQ(warnings(), 0u);
    gh.isTourneyLobby = false;
    gh.tutorialWarningPending = true;
    gh.processMessage(info(17, 0, 0, "0'0"));
    EXPECT_EQ(warnings(), 0u);
    // The quote in the status string is escaped in the statement.
    EXPECT_EQ(pages.statementsFor(HtmlWindow::BottomBox).back(), "inbzSetTutorialStatus({tutStatusString: '0\\'0',});");
    gh.tutorialWarningPending = true;
    gh.processMessage(info(17, 0, 0, ""));
    EXPECT_EQ(warnings(), 1u);

    // The result panel's opening time is now plus 0.6, so 50.0 gives 50.6.
    gh.now = 50.0;
    handler.lastIncomingIid = 7;  // 7 mod 3 picks the second clip
    // INFO 21 is a pass and INFO 22 a failure, and each writes a result to the CoinToss page. The
    // first pass plays a general pass clip and the pass at topic 16 plays that topic's clip. The
    // failure plays none, so two sounds are recorded in all.
    gh.processMessage(info(21));
    gh.tutorialTopic = 16;
    gh.processMessage(info(21));
    gh.processMessage(info(22));
    EXPECT_EQ(pages.statementsFor(HtmlWindow::CoinToss),
              (std::vector<std::string>{"inbzTutResult({passed:true});", "inbzTutResult({passed:true});",
                                        "inbzTutResult({passed:false});"}));
    EXPECT_TRUE(gh.tutResultPanel.visible);
    EXPECT_DOUBLE_EQ(gh.tutResultPanel.openedAt, 50.6);
    ASSERT_EQ(sounds.played.size(), 2u);
    EXPECT_EQ(sounds.played[0].clip, sounds.tutorialPassClip2);
    EXPECT_EQ(sounds.played[1].clip, sounds.tutorialTopic16PassClip);
    // Results leave the marks in place. INFO 20 then clears them and resets the topic to 0 while
    // staying in the tutorial, and INFO 14 returns to the lobby.
    EXPECT_EQ(gh.tutorialMarks.size(), 3u);

    gh.processMessage(info(20));
    EXPECT_TRUE(gh.tutorialMarks.empty());
    EXPECT_EQ(gh.tutorialTopic, 0);
    EXPECT_TRUE(gh.inTutorial);
    gh.processMessage(info(14));
    EXPECT_EQ(appState.load(), STATE_LOBBY);
    // Each end of the topic (two passes, a failure, the cancel, leaving) reaches the Tutorial window too.
    const std::vector<std::string> bio = pages.statementsFor(HtmlWindow::BioTut);
    EXPECT_EQ(std::vector<std::string>(bio.end() - 5, bio.end()), std::vector<std::string>(5, "inbzStopTutorialTopic();"));
}

// INFO 52 sets a current cue. When the first text names the player, the first int (5 for Ann) is
// stored. When the second text names the player, with a leading '-', the second int (9 for Bob) is
// stored and other players keep theirs. INFO 54, 55 and 56 each play one store sound, as a ball
// sound.
TEST_F(DispatchTest, CurrentCuesAndStoreSounds) {
    gh.processMessage(info(52, 4, 9, "", "-Bob"));
    EXPECT_EQ(gh.findPlayer("Bob")->currentCue, 9);
    gh.processMessage(info(52, 5, 6, "Ann", ""));
    EXPECT_EQ(gh.findPlayer("Ann")->currentCue, 5);
    EXPECT_EQ(gh.findPlayer("Bob")->currentCue, 9);
    for (int code : {54, 55, 56}) gh.processMessage(info(code, 1));
    ASSERT_EQ(sounds.played.size(), 3u);
    EXPECT_EQ(sounds.played[0].clip, sounds.cueUsedClip);
    EXPECT_EQ(sounds.played[1].clip, sounds.cuePurchasedClip);
    EXPECT_EQ(sounds.played[2].clip, sounds.cuePartsFusedClip);
    EXPECT_EQ(sounds.played[0].kind, SoundKind::Ball);
}

// kredBoxOpened writes a collect link into table chat inside a span numbered 1. A second opening
// blanks that span and writes span 2, so only the latest link is live. INFO 36 gives the amount,
// 300, and collecting then fills the live span with it and clears the stored id.
TEST_F(DispatchTest, KredBoxLinkLivesFromOpeningToCollection) {
    appState = STATE_TABLE;
    kredBoxCollected(gh);  // no live link: only the sound
    EXPECT_TRUE(pages.entries().empty());
    kredBoxOpened(gh);
    kredBoxOpened(gh);
    const std::vector<std::string> bottom = pages.statementsFor(HtmlWindow::BottomBox);
    ASSERT_EQ(bottom.size(), 3u);
    EXPECT_NE(bottom[0].find("<span id=\\\"kboxCollectId1\\\">"), std::string::npos) << bottom[0];
    EXPECT_EQ(bottom[1], "var qci = document.getElementById(\"kboxCollectId1\"); if (qci != undefined) { qci.innerHTML = \"\"; }");
    EXPECT_NE(bottom[2].find("kboxCollectId2"), std::string::npos);
    EXPECT_NE(bottom[2].find("sendButtonPress(\\'kbox-collect\\')"), std::string::npos) << bottom[2];
    EXPECT_TRUE(pages.statementsFor(HtmlWindow::Lobby).empty());  // table chat only

    gh.processMessage(info(36, 300, 0));
    pages.clear();
    kredBoxCollected(gh);
    EXPECT_EQ(pages.statementsFor(HtmlWindow::BottomBox),
              std::vector<std::string>{"var qci = document.getElementById(\"kboxCollectId2\"); if (qci != undefined) {"
                                       "    qci.innerHTML = \"Collected 300 Kred.\";}"});
    EXPECT_TRUE(gh.kredBoxCollectId.empty());
    // Clip 17 plays on each collection and clip 18 on each opening, so the order is 17, 18, 18,
    // 17. Volumes are compared as fractions of the first sound's volume, with the openings at 0.1
    // of it.
    const std::vector<bztest::RecordingSoundBank::Played> expected = {
        {SoundKind::Ball, 17, 1.0f}, {SoundKind::Ball, 18, 0.1f}, {SoundKind::Ball, 18, 0.1f}, {SoundKind::Ball, 17, 1.0f}};
    EXPECT_EQ(sounds.played.size(), 4u);
    // The i < 4 bound keeps expected[i] in range if extra sounds were recorded.
    for (size_t i = 0; i < sounds.played.size() && i < 4; ++i) {
        EXPECT_EQ(sounds.played[i].clip, expected[i].clip);
        EXPECT_NEAR(sounds.played[i].volume, expected[i].volume * sounds.played[0].volume, 1e-6);
    }
}

// Across the three INFO 65 parts, the texts are joined in arrival order ("AB" + "CD" + "EF"). The
// match id 77 and frame count 4 come from the first part's list, since the second part's list
// holds only 1s. The panel stays open until the third part, which starts replay mode and hides it.
TEST_F(DispatchTest, ReplayPartsJoinAndStartWithTheLast) {
    gh.replaysPanel.visible = true;
    gh.processMessage(info(65, 2, 1, "AB", "1,2", {77, 0, -3, 4, 1, 0}));
    gh.processMessage(info(65, 9, 0, "CD", "x", {1, 1, 1, 1, 1, 1}));
    EXPECT_TRUE(gh.replaysPanel.visible);
    gh.processMessage(info(65, 9, 2, "EF"));
    EXPECT_EQ(gh.replayText, "ABCDEF");
    EXPECT_EQ(gh.replayKind, 2);
    EXPECT_EQ(gh.replayMarkedShots, "1,2");
    EXPECT_EQ(gh.replayMatchId, 77);
    EXPECT_EQ(gh.replayFrameNumber, 1);
    EXPECT_EQ(gh.replayStartShot, 1);
    EXPECT_EQ(gh.replayFrameCount, 4);
    EXPECT_FALSE(gh.replaysPanel.visible);
    // The replay player's own statements follow these two.
    const std::vector<std::string> bottomFirst = pages.statementsFor(HtmlWindow::BottomBox);
    ASSERT_GE(bottomFirst.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(bottomFirst.begin(), bottomFirst.begin() + 2),
              (std::vector<std::string>{"inbzSetReplayLinesEnabled([true,false]);", "inbzEnterReplayMode();"}));

    pages.clear();
    // This single part replaces the joined text outright. With no list it leaves match id 0, and
    // both replay-line flags are false.
    gh.processMessage(info(65, 1, 3, "Z"));
    EXPECT_EQ(gh.replayText, "Z");
    EXPECT_EQ(gh.replayMatchId, 0);
    // The replay player's own statements follow these two.
    const std::vector<std::string> bottomSecond = pages.statementsFor(HtmlWindow::BottomBox);
    ASSERT_GE(bottomSecond.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(bottomSecond.begin(), bottomSecond.begin() + 2),
              (std::vector<std::string>{"inbzSetReplayLinesEnabled([false,false]);", "inbzEnterReplayMode();"}));
}

// INFO 67 with -1 keeps replay mode and logs a notice about the practice table. A positive value
// leaves replay mode, marks the table settings pending, stays in the game state and starts the
// lobby view. A later 0 clears the pending flag and returns to the lobby.
TEST_F(DispatchTest, LeavingAReplayAndMarkedShots) {
    appState = STATE_GAME;
    gh.replayMode = true;
    gh.processMessage(info(67, -1));
    EXPECT_TRUE(gh.replayMode);
    EXPECT_EQ(log.count("Notice text: Sorry, no free practice table found. Try again later."), 1);
    gh.processMessage(info(67, 5));
    EXPECT_FALSE(gh.replayMode);
    EXPECT_TRUE(gh.replayTableSettingsPending);
    EXPECT_EQ(appState.load(), STATE_GAME);
    EXPECT_EQ(pages.statementsFor(HtmlWindow::BottomBox), std::vector<std::string>{"inbzLobbyViewStarted();"});
    gh.processMessage(info(67, 0));
    EXPECT_FALSE(gh.replayTableSettingsPending);
    EXPECT_EQ(appState.load(), STATE_LOBBY);

    gh.replayMode = true;
    gh.replayMatchId = 8;
    gh.replayFrameNumber = 2;
    pages.clear();
    // Marked shots are shown only for the replay's match 8 and frame 2. Each of these four strings
    // is refused with one logged error. A message for frame 3 is dropped without an error, so no
    // page statement is written.
    for (const char* shots : {"1);alert(1", "1.5", "--1", "1,,2"}) gh.processMessage(info(80, 8, 2, shots));
    gh.processMessage(info(80, 8, 3, "4"));  // another frame
    EXPECT_TRUE(pages.entries().empty());
    // Blanks around the numbers are dropped and the minus sign is kept: " 3, -4 ,12" becomes
    // [3,-4,12].
    gh.processMessage(info(80, 8, 2, " 3, -4 ,12"));
    EXPECT_EQ(pages.statementsFor(HtmlWindow::BottomBox), std::vector<std::string>{"inbzSetReplayMarkedShots([3,-4,12]);"});
    EXPECT_EQ(log.count("ERROR: Not a list of integers, not shown: marked shots"), 4);
}

// INFO 73 opens the save dialog with obj 5 and match_id 6 from the ints. frame_number 2,
// shot_number 14, keywords 3 and finalized 1 come from the list. With replaySavePlayer 1, a fourth
// list value of 0 gives player_on 1 and a value of 1 gives player_on 0. The notes text has its
// quote escaped.
TEST_F(DispatchTest, SaveDialogAndReplaySettings) {
    gh.replaySavePlayer = 1;
    gh.processMessage(info(73, 5, 6, "it's", "", {2, 14, 3, 0, 0, 1}));
    gh.processMessage(info(73, 5, 6, "", "", {2, 14, 3, 1, 0, 1}));
    EXPECT_EQ(pages.statementsFor(HtmlWindow::BottomBox),
              (std::vector<std::string>{
                  "inbzReplayOpenSave({obj:5,match_id:6,frame_number:2,shot_number:14,player_on:1,keywords:3,"
                  "notes:'it\\'s',finalized:1,});",
                  "inbzReplayOpenSave({obj:5,match_id:6,frame_number:2,shot_number:14,player_on:0,keywords:3,"
                  "notes:'',finalized:1,});"}));
    EXPECT_TRUE(gh.replaySaveDialogOpen);
    // INFO 77 with second int 7 leaves the aim lines hidden and the aiming process shown.
    gh.processMessage(info(77, 0, 7));
    EXPECT_FALSE(gh.replayAimLinesShow);
    EXPECT_TRUE(gh.replayAimingProcessShow);
}

// INFO 45 updates the match stats page for match 1 in state 2 with empty data lists, then opens it
// at index 1 and shows the line-up panel. INFO 46 only asks the page to refresh the current
// match's stats.
TEST_F(DispatchTest, MatchStatsDataOpensItsPanel) {
    gh.now = 3.0;
    gh.processMessage(info(45, 1, 2));
    EXPECT_TRUE(gh.lineUpPanel.visible);
    EXPECT_EQ(pages.statementsFor(HtmlWindow::MatchStats),
              (std::vector<std::string>{"inbzUpdateMatchStats({ forCurrentMatch: false,match_id: 1,match_state: 2,idata: [],"
                                        "sdata: [],});",
                                        "inbzOpenMatchStats({idx:1});"}));
    pages.clear();
    gh.processMessage(info(46, 1, 2));
    EXPECT_EQ(pages.statementsFor(HtmlWindow::MatchStats).back(), "inbzUpdateCurrentMatchStats();");
}

// INFO 96 passes its text to openExternal. All nine addresses are refused with one logged error
// each, and none is spawned. The https address with escapes, a query and a fragment is spawned as
// a single argument. No page statement is written in either case.
TEST_F(DispatchTest, OpenUrlReachesOnlyTheOpenerAndOnlyForWebAddresses) {
    bztest::SpawnRecorder spawns;
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "http://x/'; rm -rf ~", "http://x/\"a",
                            "https://x/$(touch y)", "http://x/`id`", "http://x/a\n", "ftp://host/", " http://x/"}) {
        gh.processMessage(info(96, 0, 0, url));
    }
    EXPECT_TRUE(bztest::SpawnRecorder::spawned().empty());
    gh.processMessage(info(96, 0, 0, "https://example.org/a?b=c&d=%27e%27#f"));
    ASSERT_EQ(bztest::SpawnRecorder::spawned().size(), 1u);
    EXPECT_EQ(bztest::SpawnRecorder::spawned()[0],
              (std::vector<std::string>{"xdg-open", "https://example.org/a?b=c&d=%27e%27#f"}));
    EXPECT_EQ(log.count("ERROR: Refused to open '"), 9);
    EXPECT_TRUE(pages.entries().empty());
}

// INFO 81 with action 1 enables logging. The second int sets the level mask, and -1 leaves it
// unchanged. The list gives duration, line length and file size in that order, where -1 leaves an
// entry unchanged and missing entries stay as they were. Oversized values are clamped to 16 KiB
// lines and 16 MiB files.
TEST_F(DispatchTest, LogControlConfiguresClampsAndRefuses) {
    const LogConfig before = logConfig();
    gh.processMessage(info(81, 1, -1, "", "", {120, -1, -1}));
    LogConfig now = logConfig();
    EXPECT_EQ(now.maxDurationSeconds, 120);
    EXPECT_EQ(now.maxLineLength, before.maxLineLength);
    EXPECT_EQ(now.maxFileSize, before.maxFileSize);
    EXPECT_EQ(now.levelMask, before.levelMask);
    EXPECT_EQ(now.enabled, 1);

    gh.processMessage(info(81, 1, 0xFF, "", "", {-1, 2000000000, 2000000000}));
    now = logConfig();
    EXPECT_EQ(now.levelMask, 0xFFu);
    EXPECT_EQ(now.maxLineLength, 16 * 1024);
    EXPECT_EQ(now.maxFileSize, 16 * 1024 * 1024);
    EXPECT_EQ(now.maxDurationSeconds, 120);

    gh.processMessage(info(81, 1, 0xFFFF, "", "", {300}));  // only the first value given
    EXPECT_EQ(logConfig().maxDurationSeconds, 300);
    EXPECT_EQ(logConfig().maxFileSize, 16 * 1024 * 1024);

    // Actions 4, 0 and 6 are each refused with one error that names the code.
    for (int action : {4, 0, 6}) gh.processMessage(info(81, action));
    EXPECT_EQ(log.count("ERROR: Invalid BZLOG action code: 4"), 1);
    EXPECT_EQ(log.count("ERROR: Invalid BZLOG action code: "), 3);
}

}  // namespace
