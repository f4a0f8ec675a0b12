// A replay started at a table of the local lobby takes its watcher off that table for everyone: the
// people at the table, the table list and the Online tab lose her, the table's chat no longer reaches
// her, her notices name no table, a table line she types reaches no one, and a practice she
// leaves frees its table, racked afresh.
#include "dispatch/lobby_clients.h"
#include "physics/ball.h"

#include <algorithm>
#include <optional>

namespace {

using bztest::Client;
using bztest::tableRequest;

Message oneEvent(TableEvent e) {
    Message m(MessageId::TABLE_EVENT, 4);
    m.events.push_back(std::move(e));
    return m;
}

bool hasSeats(const Client& c, MessageId id, const std::string& p1, const std::string& p2) {
    const auto seats = c.withId(id);
    return std::any_of(seats.begin(), seats.end(), [&](const Message& m) { return m.player1 == p1 && m.player2 == p2; });
}

std::optional<TableEvent> lastStatus(const Client& c) {
    std::optional<TableEvent> found;
    for (const Message& m : c.withId(MessageId::TABLE_EVENT))
        for (const TableEvent& e : m.events)
            if (e.type == TableEventType::GAME_STATUS) found = e;
    return found;
}

// Where the Online tab last placed the user: the table id and the role there.
std::string onlinePlace(const Client& c, const std::string& user) {
    const auto lists = c.info(InfoCode::USER_INFO);
    if (lists.empty()) return "no list";
    const std::vector<std::string>& t = lists.back().textList;
    for (size_t i = 0; i + 12 < t.size(); i += 15)
        if (t[i] == user) return t[i + 11] + " " + t[i + 12];
    return "not listed";
}

enum class Leaver { Viewer, Player };

class ReplayFromATableTest : public bztest::LobbyClients, public ::testing::WithParamInterface<Leaver> {};

TEST_P(ReplayFromATableTest, TakesItsWatcherOffTheTableForEveryone) {
    Client& ann = logIn("ann");      // practises at table 1
    Client& bob = logIn("bob");      // looks on there
    Client& carol = logIn("carol");  // stays in the lobby
    // Frame 1 for the Replays window: a practice conceded at table 4.
    ann.send(tableRequest(MessageId::ENTER_TABLE_REQ, 4));
    ann.say("/single", true);
    ann.send(oneEvent(TableEvent(TableEventType::FRAME_CONCEDED)));
    ASSERT_TRUE(until([&] { return hasSeats(ann, MessageId::STOP_PLAY_TABLE_INFO, "ann", ""); }));
    // The practice at table 1 changes its rack: the pink taken off.
    ann.send(tableRequest(MessageId::ENTER_TABLE_REQ, 1));
    ann.say("/single", true);
    TableEvent removed(TableEventType::BALL_REMOVED);
    removed.ball = BALL_PINK;
    ann.send(oneEvent(removed));
    ASSERT_NO_FATAL_FAILURE(settle(ann, "set up"));
    bob.send(tableRequest(MessageId::ENTER_TABLE_REQ, 1));
    ASSERT_TRUE(until([&] { return lastStatus(bob).has_value(); }));
    ASSERT_FALSE(lastStatus(bob)->balls()[BALL_PINK].onTable);

    Client& leaver = GetParam() == Leaver::Viewer ? bob : ann;
    Client& stays = GetParam() == Leaver::Viewer ? ann : bob;
    const size_t exitsSeen = stays.withId(MessageId::EXIT_TABLE_INFO).size();
    const size_t ownExits = leaver.withId(MessageId::EXIT_TABLE_INFO).size();
    leaver.say("/replay frame 1 1", true);
    ASSERT_TRUE(until([&] { return !leaver.info(InfoCode::REPLAY_INFO).empty(); }));
    // Everything the replay command brought has come once carol's later line has.
    ASSERT_NO_FATAL_FAILURE(settle(carol, "after the replay began"));
    const auto exitsTold = stays.withId(MessageId::EXIT_TABLE_INFO);
    EXPECT_TRUE(exitsTold.size() == exitsSeen + 1 && exitsTold.back().userName == leaver.name)
        << "those at the table were not told";
    // Her own exit comes before the replay: her client leaves the table while it still listens.
    const auto exits = leaver.withId(MessageId::EXIT_TABLE_INFO);
    EXPECT_TRUE(exits.size() == ownExits + 1 && exits.back().userName == leaver.name &&
                exits.back().iid < leaver.info(InfoCode::REPLAY_INFO).back().iid)
        << "she was not told before the replay";

    for (Client* c : {&stays, &carol}) {
        SCOPED_TRACE(c->name);
        const TableListEntry table = c->withId(MessageId::TABLE_LIST_INFO).back().tables.at(0);
        EXPECT_EQ(std::count(table.viewers.begin(), table.viewers.end(), leaver.name), 0);
        EXPECT_TRUE(table.player1 != leaver.name && table.player2 != leaver.name);
        EXPECT_EQ(onlinePlace(*c, leaver.name), "0 ");
    }
    // The table's chat stays at the table; her notices name no table.
    stays.say("still here", true);
    leaver.say("/w nobody hello");
    ASSERT_TRUE(until([&] { return !leaver.heard("Unknown user nobody").empty(); })) << "the notice never came";
    EXPECT_EQ(leaver.heard("Unknown user nobody").back().tableId, 0u);
    // A line she types in the bar during the replay is table chat with no table: it reaches no one,
    // and she is told so in her bar, not in the lobby chat hidden behind the replay.
    leaver.say("anyone there?", true);
    ASSERT_TRUE(until([&] { return !leaver.heard("anyone there?").empty(); }));
    const Message told = leaver.heard("anyone there?").back();
    EXPECT_EQ(told.chatClass, ChatClass::LOCAL_NOTICE);
    bztest::Viewer client(STATE_GAME);
    client.gh->processMessage(told);
    EXPECT_EQ(client.ran(HtmlWindow::BottomBox, R"(Not sent: \"anyone there?\")").size(), 1u);
    EXPECT_TRUE(client.ran(HtmlWindow::Lobby, "anyone there?").empty());
    ASSERT_NO_FATAL_FAILURE(settle(stays, "over"));
    EXPECT_TRUE(leaver.heard("still here").empty());
    EXPECT_FALSE(stays.heard("still here").empty());
    for (const Client* c : {&stays, &carol}) EXPECT_TRUE(c->heard("anyone there?").empty()) << c->name;
    if (GetParam() == Leaver::Viewer) return;

    // The practice ended with her going: the table is free, racked for bob who looks on and for
    // whoever comes next.
    EXPECT_TRUE(lastStatus(bob)->balls()[BALL_PINK].onTable);
    const TableListEntry table = carol.withId(MessageId::TABLE_LIST_INFO).back().tables.at(0);
    EXPECT_EQ(table.gameState, 0);
    EXPECT_EQ(table.player1 + table.player2, "");
    carol.send(tableRequest(MessageId::ENTER_TABLE_REQ, 1));
    ASSERT_TRUE(until([&] { return lastStatus(carol).has_value(); }));
    EXPECT_TRUE(lastStatus(carol)->balls()[BALL_PINK].onTable);
    EXPECT_EQ(lastStatus(carol)->status().gameState, 0);
    carol.say("/single", true);
    EXPECT_TRUE(until([&] { return hasSeats(carol, MessageId::PLAY_TABLE_INFO, "carol", "carol"); }));
}

INSTANTIATE_TEST_SUITE_P(Who, ReplayFromATableTest, ::testing::Values(Leaver::Viewer, Leaver::Player),
                         [](const auto& info) { return info.param == Leaver::Viewer ? "Viewer" : "Player"; });

}  // namespace
