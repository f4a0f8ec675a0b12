// Alone at a table the player holds both seats: the bar asks her after every foul and reports every
// clock that runs out, whichever seat is on turn; in a match only her own seat does either.
#include "pages/page_harness.h"
#include "pages/page_statements.h"

namespace {

using namespace pagetest;

class PagePracticeTest : public PageTest {};

// A status of a frame in play with the seats held by first and second, playerOn on turn.
std::string Status(const std::string& first, const std::string& second, int playerOn, bool foul) {
    std::string s = GameStatus(playerOn, 31, 7);
    s.replace(s.find("players:['Ada','Cy']"), 20, "players:['" + first + "','" + second + "']");
    if (foul) s.replace(s.find("foul: 0,"), 8, "foul: 1,");
    return s;
}

struct Seats {
    const char* first;
    const char* second;
    int seat;   // on turn, or whose clock runs
    bool hers;  // Ada is asked, or her clock's end is reported
};

const Seats kSeats[] = {
    {"Ada", "Ada", 0, true}, {"Ada", "Ada", 1, true},  // practice
    {"Ada", "Cy", 0, true},  {"Ada", "Cy", 1, false},  // a match, Ada in the first seat
    {"Cy", "Ada", 1, true},  {"Cy", "Ada", 0, false},  // and in the second
};

std::string Trace(const Seats& c) {
    return std::string(c.first) + "/" + c.second + ", seat " + std::to_string(c.seat);
}

TEST_F(PagePracticeTest, AFoulAsksThePlayerOnTurnWhenTheSeatIsHers) {
    View& bottom = Open("BottomBox");
    ASSERT_EQ(Run(bottom, kUserName + "inbzEnterTable();"), "");
    const std::string question = "(function () { var p = document.querySelector('.pp'); "
                                 "return p ? p.querySelector('.t').textContent : ''; })()";
    for (const Seats& c : kSeats) {
        SCOPED_TRACE(Trace(c));
        ASSERT_EQ(Run(bottom, Status(c.first, c.second, c.seat, false)), "");
        ASSERT_EQ(Eval(bottom, question), "");
        ASSERT_EQ(Run(bottom, Status(c.first, c.second, c.seat, true)), "");
        const bool practice = std::string(c.first) == c.second;
        // Practising, the foul was her own: the question blames no opponent.
        EXPECT_EQ(Eval(bottom, question), std::string(!c.hers ? "" : practice ? "Foul." : "Foul by your opponent."));
        if (!c.hers) continue;
        const size_t mark = bottom.Mark();
        ASSERT_TRUE(Click(bottom, ".pp button.primary"));
        ASSERT_TRUE(PumpUntil([&] { return bottom.Requests(mark).size() >= 2; }));
        EXPECT_EQ(bottom.Requests(mark)[1],
                  Json::parse(R"({"requestName":"bottomBoxPopup","event":"pressedFoulOpponentPlayOn","what":"foul"})"));
    }
}

TEST_F(PagePracticeTest, AClockThatRunsOutIsReportedOnceWhenTheSeatIsHers) {
    View& bottom = Open("BottomBox");
    ASSERT_EQ(Run(bottom, kUserName + "inbzEnterTable();"), "");
    for (const Seats& c : kSeats) {
        SCOPED_TRACE(Trace(c));
        const size_t mark = bottom.Mark();
        ASSERT_EQ(Run(bottom, Status(c.first, c.second, c.seat, false) + "inbzStopShotTimer({player: " +
                                  std::to_string(1 - c.seat) + ",});inbzStartShotTimer({player: " +
                                  std::to_string(c.seat) + ",timerSeconds: 1,});"),
                  "");
        const std::string timer = "document.getElementById('timer" + std::to_string(c.seat) + "').textContent";
        ASSERT_TRUE(PumpUntil([&] { return Eval(bottom, timer) == "0 s"; }));
        PageTime(bottom, 400);  // a clock that ran out ticks no more: two more ticks would have reported again
        int expired = 0;
        for (const Json& r : bottom.Requests(mark)) expired += r.value("buttonInfo", "") == "shotTimerExpired";
        EXPECT_EQ(expired, c.hers ? 1 : 0);
        // The frame may be claimed only from an opponent, never from oneself.
        EXPECT_EQ(Eval(bottom, "!document.getElementById('b_claim').classList.contains('hidden')"), !c.hers);
        ASSERT_EQ(Run(bottom, "inbzShotStarted();"), "");
    }
}

// A time-out hands the turn on with a foul of its own: the question put to the seat whose turn
// passed goes with it, whoever is asked next; so does one whose frame is over.
TEST_F(PagePracticeTest, AFoulQuestionGoesWithTheTurnItWasPutTo) {
    View& bottom = Open("BottomBox");
    ASSERT_EQ(Run(bottom, kUserName + "inbzEnterTable();"), "");
    const std::string shown = "document.querySelectorAll('.pp').length";
    const auto opened = [&](size_t mark) {
        int n = 0;
        for (const Json& r : bottom.Requests(mark)) n += r.value("event", "") == "opened";
        return n;
    };
    for (const Seats& c : {kSeats[0], kSeats[2]}) {
        SCOPED_TRACE(Trace(c));
        const bool practice = std::string(c.first) == c.second;
        ASSERT_EQ(Run(bottom, Status(c.first, c.second, 0, true)), "");
        ASSERT_EQ(Eval(bottom, shown), 1);
        const size_t mark = bottom.Mark();
        std::string timedOut = Status(c.first, c.second, 1, true);
        timedOut.replace(timedOut.find("timeout: 0,"), 11, "timeout: 1,");
        ASSERT_EQ(Run(bottom, timedOut), "");
        // Practising, the other seat is hers too: she is asked again, for the new turn.
        EXPECT_EQ(Eval(bottom, shown), practice ? 1 : 0);
        EXPECT_EQ(opened(mark), practice ? 1 : 0);
        // The same status again leaves the question as it is.
        ASSERT_EQ(Run(bottom, timedOut), "");
        EXPECT_EQ(opened(mark), practice ? 1 : 0);
        std::string over = timedOut;
        over.replace(over.find("gameState: 1,"), 13, "gameState: 0,");
        ASSERT_EQ(Run(bottom, over), "");
        EXPECT_EQ(Eval(bottom, shown), 0);
    }
}

// The rerack question asks the opponent in a match; practising, nobody else is asked (the frame
// starts again at once), so it speaks of no opponent. Its button asks for the rerack either way.
TEST_F(PagePracticeTest, TheRerackAndAbortQuestionsSpeakOfAnOpponentOnlyInAMatch) {
    View& bottom = Open("BottomBox");
    ASSERT_EQ(Run(bottom, kUserName + "inbzEnterTable();"), "");
    const std::string question = "(function () { var p = document.querySelector('.pp'); "
                                 "return p ? p.textContent : ''; })()";
    for (const auto& [button, request] : {std::pair{"#b_rerack", "bottomBoxRerackConfirmed"},
                                          std::pair{"#b_abort", "bottomBoxAbortMatchConfirmed"}})
    for (const Seats& c : {kSeats[0], kSeats[2], kSeats[4]}) {
        SCOPED_TRACE(Trace(c) + " " + button);
        const bool practice = std::string(c.first) == c.second;
        ASSERT_EQ(Run(bottom, Status(c.first, c.second, c.seat, false)), "");
        ASSERT_TRUE(Click(bottom, button));
        const std::string asked = Eval(bottom, question).get<std::string>();
        EXPECT_EQ(asked.find("opponent") != std::string::npos, !practice) << asked;
        EXPECT_EQ(asked.find("Ask") != std::string::npos, !practice) << asked;
        const size_t mark = bottom.Mark();
        ASSERT_TRUE(Click(bottom, ".pp button.danger"));
        ASSERT_TRUE(PumpUntil([&] {
            for (const Json& r : bottom.Requests(mark))
                if (r == Json{{"requestName", request}}) return true;
            return false;
        }));
    }
}

}  // namespace

// The claim follows the frame's state, not the moment a countdown ends: after any time-out of the
// opponent (whoever gave it, so with the opponent's clock still running on this bar) the fouled
// player is offered it, and it goes as soon as it no longer stands.
TEST_F(PagePracticeTest, TheClaimStandsFromAnyTimeOutOfTheOpponentUntilTheFouledPlayerActs) {
    View& bottom = Open("BottomBox");
    ASSERT_EQ(Run(bottom, kUserName + "inbzEnterTable();"), "");
    const auto timedOut = [](const char* first, const char* second, int on) {
        std::string s = Status(first, second, on, true);
        return s.replace(s.find("timeout: 0,"), 11, "timeout: 1,");
    };
    // The clocks as the client restarts them with every status: the one on turn runs, the other stops.
    const auto clocks = [](int on) {
        return "inbzStopShotTimer({player: " + std::to_string(1 - on) + ",});inbzStartShotTimer({player: " +
               std::to_string(on) + ",timerSeconds: 60,});";
    };
    const std::string offered = "!document.getElementById('b_claim').classList.contains('hidden')";
    struct Case {
        const char* what;
        const char* first;
        const char* second;
        std::string after;  // what follows Cy's time-out
        bool offered;       // to Ada, once it has come
    };
    const Case cases[] = {
        {"the time-out alone", "Ada", "Cy", "", true},
        {"another status of the same turn", "Ada", "Cy", timedOut("Ada", "Cy", 0), true},
        {"Ada's own time-out", "Ada", "Cy", timedOut("Ada", "Cy", 1) + clocks(1), false},
        {"Cy made to play again", "Ada", "Cy", Status("Ada", "Cy", 1, false) + clocks(1), false},
        // The client's statements for each: a stroke stops the striker's clock first.
        {"Ada plays on", "Ada", "Cy", "inbzTimeoutProlongDecidingStop();inbzShotStarted();", true},
        {"Ada's stroke", "Ada", "Cy",
         "inbzStopShotTimer({player: 0,});inbzShotStarted();inbzUpdatePlayerNames({player1:'Ada',player2:'Cy'});", false},
        {"the frame's end", "Ada", "Cy", [&] {
             std::string s = timedOut("Ada", "Cy", 0);
             return s.replace(s.find("gameState: 1,"), 13, "gameState: 0,");
         }(), false},
        {"leaving the table", "Ada", "Cy", "inbzLobbyViewStarted();", false},
        {"Ada in the second seat", "Cy", "Ada", "", true},
        {"practice", "Ada", "Ada", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int ada = std::string(c.first) == "Ada" ? 0 : 1;
        ASSERT_EQ(Run(bottom, "inbzEnterTable();" + Status(c.first, c.second, 1 - ada, false) + clocks(1 - ada)), "");
        ASSERT_EQ(Eval(bottom, offered), false);
        ASSERT_EQ(Run(bottom, timedOut(c.first, c.second, ada) + clocks(ada)), "");
        EXPECT_EQ(Eval(bottom, offered), std::string(c.first) != c.second);
        ASSERT_EQ(Run(bottom, c.after), "");
        EXPECT_EQ(Eval(bottom, offered), c.offered);
    }
}
