// The dialogs over the table and the lobby: nothing below reads through them, a blocked user's dot
// tells whether they are online, the bio shows what it is sent and its Block button follows the
// blocked list, the tutorial shows the topic the lobby runs and offers the start of its exercise
// only while it runs, and a refusal shows over the window whose button it answers.
#include "page_harness.h"
#include "page_statements.h"

#include "client/gamehandler/game_handler.h"
#include "client/gamehandler/state_change.h"
#include "core/app_status.h"
#include "core/page_script.h"
#include "net/connection_handler.h"
#include "tools/testserver/local_lobby.h"

#include <functional>

namespace pagetest {
namespace {

// The client's own dispatch, logged in as Ada, with its page statements recorded instead of run.
struct RecordedClient {
    RecordedClient() : previousHandler(connectionHandler), previousSink(setPageScriptSink(&recorded)), state(appState.load()) {
        handler.userName = "Ada";
        connectionHandler = &handler;
        appState = STATE_LOBBY;
    }
    ~RecordedClient() {
        appState = state;
        setPageScriptSink(previousSink);
        connectionHandler = previousHandler;
    }
    // The statements made since the last call.
    std::vector<RecordingPageScriptSink::Entry> take() {
        std::vector<RecordingPageScriptSink::Entry> e = recorded.entries();
        recorded.clear();
        return e;
    }

    ConnectionHandler handler;
    ConnectionHandler* previousHandler;
    RecordingPageScriptSink recorded;
    PageScriptSink* previousSink;
    AppState state;
    GameHandler& gh = getGameHandler();
};

Message infoMessage(int code, int valueA = 0, std::vector<std::string> texts = {}) {
    Message m = Message::initInfo(90, code, valueA, 0, "", "");
    m.textList = std::move(texts);
    return m;
}

class PageDialogsTest : public PageTest {
protected:
    // Pixels inside the dialog (clear of its rounded corners) that are not fully opaque.
    static int SeeThrough(const View& v) {
        int n = 0;
        for (int y = 12; y < v.render->paintHeight - 12; y += 4) {
            for (int x = 12; x < v.render->paintWidth - 12; x += 4) n += v.render->Pixel(x, y)[3] < 255;
        }
        return n;
    }
    // The page's presses of the button since the mark.
    std::vector<Json> Presses(View& v, size_t mark, const std::string& name) {
        std::vector<Json> found;
        for (const Json& r : v.Requests(mark))
            if (r.value("requestName", "") == "buttonPress" && r.value("buttonInfo", "") == name) found.push_back(r);
        return found;
    }
    // What the Alerts window shows: its title, its text, and whether it is open.
    Json AlertShown(View& alerts) {
        return Eval(alerts, "[document.getElementById('title').textContent, document.getElementById('text').textContent,"
                            " !document.getElementById('dlg').classList.contains('hidden')]");
    }
};

TEST_F(PageDialogsTest, DialogsAreOpaque) {
    View& people = Open("People");
    ASSERT_EQ(Run(people, kUserName + kTableInfo + "inbzOpenPeople({userToBlock:''});"), "");
    View& bio = Open("BioTut");
    ASSERT_EQ(Run(bio, "inbzOpenTut({topic:1});"), "");
    for (View* v : {&people, &bio}) {
        Settle(*v);
        EXPECT_EQ(SeeThrough(*v), 0) << v->info.htmlId;
    }
}

TEST_F(PageDialogsTest, ABlockedUserAtTheTableIsShownOnline) {
    View& people = Open("People");
    // Cy plays at the table, Eve is listed in another lobby, Yan is nowhere.
    ASSERT_EQ(Run(people, kUserName + kTableInfo + kUserListX + "inbzUpdateMutedUsers(['Cy',1,'Eve',1,'Yan',1,]);"
                          "document.querySelector('[data-tab=blocked]').click();"), "");
    EXPECT_EQ(Eval(people, "Array.prototype.map.call(document.querySelectorAll('#list .user .dot'), function (e) {"
                           " return e.className; })"),
              Json::parse(R"(["dot ","dot dnd","dot off"])"));
}

TEST_F(PageDialogsTest, TheBioShowsTheNameCountryAndTextAndNoFiguresFromTheElementsAfterThem) {
    View& bio = Open("BioTut");
    ASSERT_EQ(Run(bio, "inbzOpenBio(['Cy','0','2','Wales','Hello',1250,'7',]);"), "");
    EXPECT_EQ(Eval(bio, "['bio_nick', 'bio_country', 'bio_about'].map(function (id) {"
                        " return document.getElementById(id).textContent; })"
                        ".concat(document.querySelectorAll('#bio_stats .stat').length)"),
              Json::parse(R"(["Cy","Wales","Hello",0])"));
}

// The bio's Block and Unblock follow the blocked list, in the bio open as it changes and in one opened
// after: the client's dispatch, the Lobby's answer for the bio and the client's handling of it.
TEST_F(PageDialogsTest, TheBioOffersUnblockOnceItsUserIsBlockedAndBlockOnceUnblocked) {
    View& lobby = Open("Lobby");
    View& bio = Open("BioTut");
    ASSERT_EQ(Run(lobby, kUserName), "");
    ASSERT_EQ(Run(bio, kUserName), "");
    RecordedClient client;
    const auto deliver = [&] {
        const std::vector<RecordingPageScriptSink::Entry> sent = client.take();
        const size_t mark = lobby.Mark();
        ASSERT_TRUE(RunEach(lobby, HtmlWindow::Lobby, sent));
        ASSERT_TRUE(RunEach(bio, HtmlWindow::BioTut, sent));
        // The Lobby answers each look-up of the bio's user; the client turns it into the bio's buttons.
        size_t asked = 0;
        for (const auto& e : sent) asked += e.window == HtmlWindow::Lobby && e.statement.rfind("inbzGetUserInfo(", 0) == 0;
        ASSERT_TRUE(PumpUntil([&] {
            size_t answered = 0;
            for (const Json& r : lobby.Requests(mark)) answered += r.value("buttonInfo", "") == "user-info";
            return answered == asked;
        }));
        for (const Json& r : lobby.Requests(mark)) {
            if (r.value("buttonInfo", "") != "user-info") continue;
            client.gh.buttonPress("user-info", r.value("idata1", 0), r.value("sdata1", ""));
        }
        ASSERT_TRUE(RunEach(bio, HtmlWindow::BioTut, client.take()));
    };
    const std::string offered = "[!document.getElementById('b_block').classList.contains('hidden'),"
                                " !document.getElementById('b_unblock').classList.contains('hidden')]";
    client.gh.closeBio();
    client.gh.openBio({"Cy", "0", "2", "Wales", "Hello"});
    deliver();
    EXPECT_EQ(Eval(bio, offered), Json::parse("[true,false]"));
    struct Step {
        const char* what;
        std::vector<std::string> blocked;
        bool reopen;
        const char* offered;
    };
    for (const Step& step : {Step{"blocked", {"Cy", "1"}, false, "[false,true]"},
                             Step{"opened again", {"Cy", "1"}, true, "[false,true]"},
                             Step{"unblocked", {}, false, "[true,false]"}}) {
        SCOPED_TRACE(step.what);
        if (step.reopen) {
            client.gh.closeBio();
            client.gh.openBio({"Cy", "0", "2", "Wales", "Hello"});
        } else {
            client.gh.processMessage(infoMessage(87, 0, step.blocked));
        }
        deliver();
        EXPECT_EQ(Eval(bio, offered), Json::parse(step.offered));
    }
    client.gh.closeBio();
}

// A topic chosen in the Tutorial window while another runs, at the local lobby, which tutors topics 1
// and 2: a topic it declines leaves the lesson of the topic the bar says runs, with its start, and
// the refusal shows over the window; a topic it starts changes both.
TEST_F(PageDialogsTest, TheTutorialWindowShowsTheTopicTheLobbyRunsAndItsRefusalOverIt) {
    View& tut = Open("BioTut");
    View& bar = Open("BottomBox");
    View& alerts = Open("Alerts");
    RecordedClient client;
    GameHandler& gh = client.gh;
    LocalLobby lobby("Players Lounge");
    // What the lobby answers goes to the client, and what the client makes of it to the pages.
    auto ask = [&](const Message& m) {
        for (const OutgoingMessage& out : lobby.onMessage(1, "Ada", m)) gh.processMessage(out.message);
        const auto made = client.take();
        return RunEach(tut, HtmlWindow::BioTut, made) && RunEach(bar, HtmlWindow::BottomBox, made) &&
               RunEach(alerts, HtmlWindow::Alerts, made);
    };
    auto choose = [&](int topic) {
        const size_t mark = tut.Mark();
        EXPECT_TRUE(Click(tut, "#tut_topics .item:nth-child(" + std::to_string(topic) + ")"));
        const std::vector<Json> pressed = Presses(tut, mark, "selectTutTopic");
        EXPECT_TRUE(pressed.size() == 1 && pressed[0].value("idata1", 0) == topic) << ::testing::PrintToString(pressed);
        gh.buttonPress("selectTutTopic", topic, "");
        return ask(Message::initInfo(3, InfoCode::INFO_CODE_SELECT_TUTCH_TOPIC, topic, 0, "", ""));
    };
    const std::string shown = "[document.getElementById('tut_title').textContent,"
                              " !document.getElementById('b_tut_start').classList.contains('hidden')]";
    const std::string running = "document.getElementById('tut_status').textContent";
    lobby.onMessage(1, "Ada", Message(MessageId::LOGIN_OK));
    ASSERT_TRUE(ask(Message::initInfo(1, InfoCode::INFO_CODE_ENTER_TUTCH_REQ, 1, 0, "", "")));
    ASSERT_TRUE(ask(Message::initInfo(2, InfoCode::INFO_CODE_SELECT_TUTCH_TOPIC, 1, 0, "", "")));
    ASSERT_EQ(Eval(tut, shown), Json::parse(R"(["1. Aiming", true])"));
    ASSERT_EQ(Eval(bar, running), "Topic 1 running");

    ASSERT_TRUE(choose(3));
    EXPECT_EQ(Eval(tut, shown), Json::parse(R"(["1. Aiming", true])"));
    EXPECT_EQ(Eval(bar, running), "Topic 1 running");
    EXPECT_TRUE(gh.alertsPanel.visible);
    EXPECT_EQ(AlertShown(alerts),
              Json::parse(R"(["Tutorial", "This local lobby offers the exercises of topics 1 and 2 only.", true])"));
    const size_t mark = alerts.Mark();
    ASSERT_TRUE(Click(alerts, "#b_notice_ok"));
    ASSERT_EQ(Presses(alerts, mark, "alert-notice-ok").size(), 1u);
    gh.buttonPress("alert-notice-ok", 0, "");
    EXPECT_FALSE(gh.alertsPanel.visible);

    ASSERT_TRUE(choose(2));
    EXPECT_EQ(Eval(tut, shown), Json::parse(R"(["2. Power", true])"));
    EXPECT_EQ(Eval(bar, running), "Topic 2 running");
    EXPECT_FALSE(gh.alertsPanel.visible);
    gh.closeBio();
}

// Watch pressed in the Replays window while seated in one's own match: the refusal shows over that
// window, where it was pressed, and not in the table chat under it.
TEST_F(PageDialogsTest, WatchRefusedInOnesOwnMatchIsToldOverTheReplaysWindow) {
    View& replays = Open("Replays");
    View& alerts = Open("Alerts");
    RecordedClient client;
    GameHandler& gh = client.gh;
    gh.table.setPlayer(0, gh.findPlayer("Ada"));
    gh.table.setPlayer(1, gh.findPlayer("Cy"));
    appState = STATE_GAME;
    gh.openReplays();
    ASSERT_EQ(Run(replays, "inbzReplaySearchResults([{objid:'f/1.1',players:['Ada','Cy']}]);"), "");
    size_t mark = replays.Mark();
    ASSERT_TRUE(Click(replays, "#results .rp button.primary"));
    std::string watch;
    for (const Json& r : replays.Requests(mark))
        if (r.value("requestName", "") == "lobbySendChatText") watch = r.value("chatText", "");
    ASSERT_EQ(watch, "/replay frame 1 1");
    gh.sendChatText(watch, true, false);  // as the page request's handler passes it on
    const auto made = client.take();
    ASSERT_TRUE(RunEach(alerts, HtmlWindow::Alerts, made));
    for (const auto& e : made) EXPECT_EQ(e.statement.find("inbzAddTextToChat("), std::string::npos) << e.statement;
    EXPECT_TRUE(gh.alertsPanel.visible);
    EXPECT_EQ(AlertShown(alerts), Json::parse(R"(["Replays", "Replays not available while playing a game!", true])"));
    mark = alerts.Mark();
    ASSERT_TRUE(Click(alerts, "#b_notice_ok"));
    ASSERT_EQ(Presses(alerts, mark, "alert-notice-ok").size(), 1u);
    gh.buttonPress("alert-notice-ok", 0, "");
    EXPECT_FALSE(gh.alertsPanel.visible);
    gh.replaysPanel.visible = false;
    gh.table.setPlayer(0, nullptr);
    gh.table.setPlayer(1, nullptr);
}

// The lobby's topic ends in four ways, and a lost session, the lobby or a new visit to the tutorial
// end it too; after each, the open Tutorial window no longer offers its start.
TEST_F(PageDialogsTest, TheTutorialNoLongerOffersTheStartOfATopicThatHasEnded) {
    View& tut = Open("BioTut");
    RecordedClient client;
    const std::string shown = "[!document.getElementById('b_tut_start').classList.contains('hidden'),"
                              " !document.getElementById('tut_wait').classList.contains('hidden')]";
    const std::pair<const char*, std::function<void()>> ends[] = {
        {"cancelled", [&] { client.gh.processMessage(infoMessage(20)); }},
        {"passed", [&] { client.gh.processMessage(infoMessage(21)); }},
        {"failed", [&] { client.gh.processMessage(infoMessage(22)); }},
        {"left", [&] { client.gh.processMessage(infoMessage(14)); }},
        {"the session lost", [&] { client.gh.forgetSession(); }},
        {"back in the lobby", [&] { changeState(STATE_LOBBY); }},
        {"the tutorial entered again", [&] { client.gh.processMessage(infoMessage(12, 1)); }},
    };
    for (const auto& [end, endTopic] : ends) {
        SCOPED_TRACE(end);
        client.gh.processMessage(infoMessage(12, 1));
        client.gh.processMessage(infoMessage(16, 2));
        ASSERT_TRUE(RunEach(tut, HtmlWindow::BioTut, client.take()));
        EXPECT_EQ(Eval(tut, shown), Json::parse("[true,false]"));
        endTopic();
        ASSERT_TRUE(RunEach(tut, HtmlWindow::BioTut, client.take()));
        EXPECT_EQ(Eval(tut, shown), Json::parse("[false,true]"));
        EXPECT_EQ(Eval(tut, "document.getElementById('tut_title').textContent"), "2. Power");
    }
    client.gh.closeBio();
}

// A search the lobby answers with no replay says so, naming what was searched; before any search,
// and again after a new login, the window says how to search.
TEST_F(PageDialogsTest, AReplaySearchWithNoMatchSaysNothingWasFound) {
    View& replays = Open("Replays");
    const std::string empty = "document.querySelector('#results .empty').textContent";
    const std::string hint = "Search for a player, or search with an empty box to list every replay.";
    EXPECT_EQ(Eval(replays, empty), hint);
    const std::pair<const char*, const char*> searches[] = {{"Zed", "No replays found for \"Zed\"."}, {"", "No replays found."}};
    for (const auto& [words, said] : searches) {
        SCOPED_TRACE(words);
        ASSERT_EQ(Run(replays, "document.getElementById('q').value = " + Json(words).dump() + ";"), "");
        ASSERT_TRUE(Click(replays, "#b_search"));
        ASSERT_EQ(Run(replays, "inbzReplaySearchResults([]);"), "");
        EXPECT_EQ(Eval(replays, empty), said);
    }
    ASSERT_EQ(Run(replays, "inbzCleanUpAtStart();"), "");
    EXPECT_EQ(Eval(replays, empty), hint);
}

}  // namespace
}  // namespace pagetest
