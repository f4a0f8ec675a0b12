// What the bar and the top bar show of a frame, fed the statements the client's own dispatch makes
// of the server's messages: a frame's names, scores, frames and concession are that frame's own
// whatever the order in which seats and statuses come, and the next frame's toss starts clean; a
// replay of the local lobby's ends on what ended its frame.
#include "page_harness.h"
#include "page_statements.h"

#include "client/gamehandler/game_handler.h"
#include "core/app_status.h"
#include "core/page_script.h"
#include "net/connection_handler.h"
#include "support/fake_clock.h"
#include "tools/testserver/replay_store.h"

namespace pagetest {
namespace {

// amy (first seat) 5, ben 0 after ben's foul, in a match of one frame; the frames won before it.
TableEvent status(int gameState, std::array<int32_t, 2> framesWon) {
    TableEvent e(TableEventType::GAME_STATUS);
    ::GameStatus& s = e.status();
    s.players = {"amy", "ben"};
    s.gameState = gameState;
    s.bestOf = 1;
    s.maxShotTime = s.maxShotTimeNow = 60;
    s.frameWonBy = s.matchWonBy = -1;
    s.framesWon = framesWon;
    s.frameScore = {5, 0};
    s.bestBreak = s.bestBreakScore = {5, 0};
    s.frameDuration = s.matchDuration = 95000;
    s.foul = true;
    s.penalty = 5;
    for (BallState& b : e.balls()) b.pocket = -1;
    return e;
}
// The seat's player gives the frame away, the match with it.
TableEvent conceded(int seat, int32_t framesWon = 1) {
    TableEvent e = status(0, {seat == 1 ? framesWon : 0, seat == 0 ? framesWon : 0});
    ::GameStatus& s = e.status();
    s.frameWonBy = s.matchWonBy = 1 - seat;
    s.concededBy = s.matchConcededBy = seat;
    s.frameOverScore = s.frameScore;
    return e;
}
TableEvent startInfo(StartInfo kind, int seat) {
    TableEvent e(TableEventType::START_INFO);
    e.startInfo = kind;
    e.value = seat;
    return e;
}

// The client as cleo, who looks on at table 1, with its statements recorded.
class PageFrameTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        handler_.userName = "cleo";
        previousHandler_ = connectionHandler;
        connectionHandler = &handler_;
        previousSink_ = setPageScriptSink(&recorded_);
        previousState_ = appState.load();
        appState = STATE_LOBBY;
        GameHandler& gh = getGameHandler();
        gh.leaveTable();
        // Ranked in the order they logged in, as the lobby ranks them: amy takes the first seat.
        uint32_t rank = 0;
        for (const char* nick : {"amy", "ben", "cleo"}) gh.findPlayer(nick)->rank = ++rank;
    }
    void TearDown() override {
        getGameHandler().leaveTable();
        appState = previousState_;
        setPageScriptSink(previousSink_);
        connectionHandler = previousHandler_;
        PageTest::TearDown();
    }

    uint32_t iid_ = 100;
    Message next(MessageId id) { return Message(id, ++iid_); }
    void receive(Message m) { getGameHandler().processMessage(m); }
    void enterTable() {
        Message m = next(MessageId::ENTER_TABLE_INFO);
        m.userName = "cleo";
        receive(m);
    }
    void tableList(const std::string& p1, const std::string& p2, int gameState) {
        TableListEntry t;
        t.tableId = 1;
        t.tableName = "Table 1";
        t.tableType = t.gameType = t.bestOf = 1;
        t.gameState = gameState;
        t.player1 = p1;
        t.player2 = p2;
        t.viewers = {"cleo"};
        Message m = next(MessageId::TABLE_LIST_INFO);
        m.tables = {t};
        receive(m);
    }
    void seats(MessageId id, const std::string& p1, const std::string& p2) {
        Message m = next(id);
        m.player1 = p1;
        m.player2 = p2;
        receive(m);
    }
    void leaves(const std::string& user) {
        Message m = next(MessageId::EXIT_TABLE_INFO);
        m.userName = user;
        receive(m);
    }
    void events(std::vector<TableEvent> list) {
        Message m = next(MessageId::TABLE_EVENT);
        m.events = std::move(list);
        receive(m);
    }
    // The bar as it reads: first seat's name and points, the frames, the second seat's points and
    // name; then the table panel's lines.
    std::string barOf(View& bar) {
        return Eval(bar, "['name0', 'pts0', 'frames', 'pts1', 'name1'].map(function (id) {"
                         " return document.getElementById(id).textContent; }).join('|') + ' / ' +"
                         " document.getElementById('match_info').innerText.replace(/\\n+/g, ' ')")
            .get<std::string>();
    }
    std::string lastNotice() {
        const auto notices = recorded_.statementsStartingWith(HtmlWindow::TopBox, "inbzNotice(");
        return notices.empty() ? "" : notices.back();
    }

    ConnectionHandler handler_;
    RecordingPageScriptSink recorded_;

private:
    ConnectionHandler* previousHandler_ = nullptr;
    PageScriptSink* previousSink_ = nullptr;
    AppState previousState_ = STATE_LOBBY;
};

TEST_F(PageFrameTest, AFrameLeftMidWayShowsItsOwnPlayersWhoeverSitsNow) {
    struct Case {
        int leaver;          // the seat that leaves: 0 amy, 1 ben
        bool seatsFirst;     // the seats after the leaving reach the client before the frame's last status
        const char* bar;     // what the bar reads then
        const char* notice;  // the summary over the table
    } cases[] = {
        {0, true, "amy|5|0 – 1|0|ben", "Foul, amy: 5, Frame and match won by ben, score: 5-0"},
        {0, false, "amy|5|0 – 1|0|ben", "Foul, amy: 5, Frame and match won by ben, score: 5-0"},
        {1, true, "amy|5|1 – 0|0|ben", "Foul, amy: 5, Frame and match won by amy, score: 5-0"},
        {1, false, "amy|5|1 – 0|0|ben", "Foul, amy: 5, Frame and match won by amy, score: 5-0"},
    };
    View& bar = Open("BottomBox");
    View& top = Open("TopBox");
    GameHandler& gh = getGameHandler();
    for (const Case& c : cases) {
        const std::string leaver = c.leaver == 0 ? "amy" : "ben", stays = c.leaver == 0 ? "ben" : "amy";
        SCOPED_TRACE(leaver + (c.seatsFirst ? " leaves, seats first" : " leaves, status first"));
        recorded_.clear();
        gh.leaveTable();
        enterTable();
        tableList("amy", "ben", 1);
        events({status(1, {0, 0})});
        // The frame's last status decides it: it waits for the table to come to rest.
        events({conceded(c.leaver)});
        if (!c.seatsFirst) gh.updateShot();
        leaves(leaver);
        seats(MessageId::STOP_PLAY_TABLE_INFO, stays, "");
        tableList(stays, "", 0);
        gh.updateShot();
        ASSERT_FALSE(gh.statusPending);

        ASSERT_TRUE(RunEach(bar, HtmlWindow::BottomBox, recorded_.entries()));
        ASSERT_TRUE(RunEach(top, HtmlWindow::TopBox, recorded_.entries()));
        const std::string shown = barOf(bar);
        EXPECT_EQ(shown.substr(0, shown.find(" / ")), c.bar);
        EXPECT_NE(shown.find(leaver + " conceded the frame."), std::string::npos) << shown;
        EXPECT_NE(Eval(top, "document.getElementById('notice_text').textContent").get<std::string>().find(c.notice),
                  std::string::npos)
            << lastNotice();
    }
}

// The frame of a match that goes on: amy has won it, the match has more to come.
TableEvent frameOfLongerMatch() {
    TableEvent e = conceded(1);
    e.status().bestOf = 3;
    e.status().matchWonBy = e.status().matchConcededBy = -1;
    return e;
}

// The table as one who sits down where no frame is in play is told it: no frame, no match.
TableEvent noFrame() {
    TableEvent e = status(0, {0, 0});
    ::GameStatus& s = e.status();
    s.frameScore = s.bestBreak = s.bestBreakScore = {0, 0};
    s.frameDuration = s.matchDuration = 0;
    s.foul = false;
    s.penalty = 0;
    return e;
}

// The last black potted with the frame level: it is re-spotted, after a toss.
TableEvent levelFrame() {
    TableEvent e = status(0, {0, 0});
    e.status().frameScore = {56, 56};
    return e;
}

TEST_F(PageFrameTest, TheNextFramesTossStartsClean) {
    struct Case {
        const char* what;
        TableEvent last;  // the last status before the toss
        const char* bar;  // what the bar reads at the toss
        bool conceded, frameTime, matchTime, bestBreaks;  // what the table panel still tells
    } cases[] = {
        {"a match conceded", conceded(1), "amy|0|0 – 0|0|ben", false, false, false, false},
        {"a frame of a longer match conceded", frameOfLongerMatch(), "amy|0|1 – 0|0|ben", false, false, true, true},
        {"no frame played yet", noFrame(), "amy|0|0 – 0|0|ben", false, false, false, false},
        // A toss within the frame (the re-spotted black): the frame stays as it stands.
        {"a frame in play", status(1, {0, 0}), "amy|5|0 – 0|0|ben", false, true, true, true},
        {"a frame standing level", levelFrame(), "amy|56|0 – 0|56|ben", false, true, true, true},
        // The server's word alone: a count of frames won that no match reaches is a match over.
        {"frames won without end", conceded(0, INT32_MAX), "amy|0|0 – 0|0|ben", false, false, false, false},
    };
    View& bar = Open("BottomBox");
    GameHandler& gh = getGameHandler();
    bztest::FakeClock clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorded_.clear();
        clock.setWall(std::chrono::system_clock::time_point{} + std::chrono::hours(24));
        gh.leaveTable();
        enterTable();
        tableList("amy", "ben", 1);
        events({status(1, {0, 0})});
        events({c.last});
        gh.updateShot();
        // A minute on, both ask to start.
        clock.setWall(std::chrono::system_clock::time_point{} + std::chrono::hours(24) + std::chrono::minutes(1));
        events({startInfo(StartInfo::START_REQUESTED, 0)});
        events({startInfo(StartInfo::START_REQUESTED, 1)});
        events({startInfo(StartInfo::COIN_TOSS, 1)});
        ASSERT_TRUE(RunEach(bar, HtmlWindow::BottomBox, recorded_.entries()));
        const std::string shown = barOf(bar);
        EXPECT_EQ(shown.substr(0, shown.find(" / ")), c.bar);
        EXPECT_EQ(shown.find("conceded the frame.") != std::string::npos, c.conceded) << shown;
        EXPECT_EQ(shown.find("Frame time") != std::string::npos, c.frameTime) << shown;
        EXPECT_EQ(shown.find("Match time") != std::string::npos, c.matchTime) << shown;
        EXPECT_EQ(shown.find("Best breaks") != std::string::npos, c.bestBreaks) << shown;
        // The referee's book-keeping starts afresh too: the next frame's result is announced.
        if (c.last.status().gameState != 1) {
            EXPECT_EQ(gh.lastFrameWonBy, -1);
        }
    }
}

// Every screen shows the same of a turn, whenever its status came: the shot clock's bar is the part
// of the shot's limit that is left, and the frame's time runs between statuses.
TEST_F(PageFrameTest, TheShotClockAndTheFrameTimeReadTheSameOnEveryScreen) {
    View& bar = Open("BottomBox");
    GameHandler& gh = getGameHandler();
    // The page's clock stands until the test moves it.
    ASSERT_EQ(Eval(bar, "(window.bzNow = Date.now(), Date.now = function () { return window.bzNow; }, true)"), true);
    const auto times = [&] {
        const std::string shown = barOf(bar);
        return shown.substr(shown.find("Frame time"), shown.find("Best breaks") - shown.find("Frame time"));
    };
    const struct {
        const char* what;
        int secondsLeft;
        const char* width;  // of the bar of amy, on turn
    } cases[] = {{"a turn's own status", 60, "100%"}, {"a status of late in the turn (one who enters, a catch-up)", 12, "20%"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorded_.clear();
        gh.leaveTable();
        enterTable();
        tableList("amy", "ben", 1);
        TableEvent e = status(1, {0, 0});
        e.status().maxShotTimeNow = c.secondsLeft;
        events({e});
        ASSERT_TRUE(RunEach(bar, HtmlWindow::BottomBox, recorded_.entries()));
        EXPECT_EQ(Eval(bar, "document.getElementById('tbar0').style.width"), c.width);
        EXPECT_EQ(times(), "Frame time 1:35 Match time 1:35 ");
        ASSERT_EQ(Eval(bar, "(window.bzNow += 33000, true)"), true);
        EXPECT_TRUE(PumpUntil([&] { return times() == "Frame time 2:08 Match time 2:08 "; })) << times();
    }
    // With the frame over, its time stands.
    recorded_.clear();
    events({conceded(1)});
    gh.updateShot();
    ASSERT_TRUE(RunEach(bar, HtmlWindow::BottomBox, recorded_.entries()));
    const std::string over = times();
    ASSERT_EQ(Eval(bar, "(window.bzNow += 33000, true)"), true);
    PageTime(bar, 600);
    EXPECT_EQ(times(), over);
}

// A frame as the local lobby keeps it for the replays: amy breaks, then what ended it.
std::string lobbyReplay(bool claimed) {
    ReplayStore store;
    TableEvent rack = status(1, {0, 0});
    rack.status().frameScore = {0, 0};
    rack.status().foul = false;
    store.begin(1, {"amy", "ben"}, rack);
    if (!claimed) {
        store.end(1, conceded(0));
    } else {
        // amy's clock runs out, the turn passes to ben, and ben claims the frame.
        TableEvent timedOut = rack;
        ::GameStatus& s = timedOut.status();
        s.playerOn = 1;
        s.frameScore = {0, 4};
        s.foul = s.timeout = true;
        store.ruling(1, 1000, "yt 0", timedOut);
        TableEvent end = status(0, {0, 1});
        end.status().playerOn = 1;
        end.status().frameScore = {0, 4};
        end.status().frameWonBy = end.status().matchWonBy = 1;
        store.end(1, end, "claim");
    }
    return store.frames().at(0).text;
}

TEST_F(PageFrameTest, AReplayEndsOnWhatEndedItsFrameHoweverItsEndIsReached) {
    const struct {
        bool claimed;
        const char* told;    // what the table panel keeps saying at the end
        const char* notice;  // what the top bar says as the end is played
    } cases[] = {
        {false, "amy conceded the frame.", "Frame conceded by amy!"},
        {true, "ben claimed the frame.", "ben has claimed the frame."},
    };
    View& bar = Open("BottomBox");
    View& top = Open("TopBox");
    GameHandler& gh = getGameHandler();
    appState = STATE_GAME;  // no start of play to send
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        recorded_.clear();
        gh.replayKind = 2;
        gh.replayText = lobbyReplay(c.claimed);
        gh.now = 100;
        gh.startReplay();
        // To the end by the button, before the step that ended the frame has played; back to the
        // start, before it; then played through to the end.
        for (const char* button : {"replay-end", "replay-start", ""}) {
            SCOPED_TRACE(*button ? button : "played through");
            if (*button) {
                gh.replayButtonPress(button, 0, "");
            } else {
                for (int frame = 0; frame < 60 * 60 && gh.replayPlaying; ++frame) {
                    gh.now += 1.0 / 60;
                    gh.updateShot();
                    gh.update();
                }
                ASSERT_FALSE(gh.replayPlaying);
            }
            ASSERT_TRUE(RunEach(bar, HtmlWindow::BottomBox, recorded_.entries()));
            ASSERT_TRUE(RunEach(top, HtmlWindow::TopBox, recorded_.entries()));
            const std::string shown = barOf(bar);
            const bool atEnd = button != std::string("replay-start");
            EXPECT_EQ(shown.find(c.told) != std::string::npos, atEnd) << shown;
            EXPECT_EQ(shown.find(c.claimed ? "conceded" : "claimed"), std::string::npos) << shown;
            if (!*button) {
                EXPECT_NE(lastNotice().find(c.notice), std::string::npos) << lastNotice();
            }
            recorded_.clear();
        }
    }
    // The watcher leaves the replay as the lobby ends it: what comes next finds no replay.
    receive(Message::initInfo(++iid_, InfoCode::EXIT_REPLAY_INFO, 0, 0, "", ""));
}

}  // namespace
}  // namespace pagetest
