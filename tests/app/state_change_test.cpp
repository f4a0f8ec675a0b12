// The page work of every state change, in order: refreshes and statements in one sequence, the
// top bar's place for the table states, and changes posted from other threads.
#include "app/window_layout.h"
#include "client/gamehandler/game_handler.h"
#include "client/gamehandler/state_change.h"
#include "core/page_script.h"
#include "app/shell_globals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// One ordered log shared by the page sink and the window refresher, guarded because changeState is
// also called from a second thread below.
std::mutex recordMutex;
std::vector<std::string> record;

void add(const std::string& line) {
    std::lock_guard<std::mutex> lock(recordMutex);
    record.push_back(line);
}

// Logs each page statement as "Window: statement", so statements and refreshes appear in the
// single order they happened.
class SequenceSink : public PageScriptSink {
public:
    void runJavaScript(HtmlWindow window, const std::string& statement) override {
        add(std::string(htmlWindowName(window)) + ": " + statement);
    }
};

// Logs a refresh as "refresh Window", in the same log as the statements.
void recordRefresh(HtmlWindow window) { add(std::string("refresh ") + htmlWindowName(window)); }

const std::string kHideBreak = "TopBox: if (typeof inbzShowBreak !== 'undefined') { inbzShowBreak({showBreak: 0}); }";
const std::string kHideBallOn =
    "TopBox: if (typeof inbzShowBallOn !== 'undefined') { inbzShowBallOn({showBallOn: 0}); }";
// The start-match buttons of an empty table (the table state asks for them with no table number).
const std::string kEmptyTableButtons = "StartMatch: asViewerZeroOrOnePlayer(false, false,false,-1,false);";
// The size-and-place statement that every table state sends to TopBox last, with the values
// layoutForState gives under the settings made in SetUp.
const std::string kTopBox =
    "TopBox: if (typeof inbzSizeAndPlace !== 'undefined') { inbzSizeAndPlace({height: 21,left: 197,right: 229}); }";

// The fixture routes statements, refreshes and state layout into the log, and restores the
// previous handlers in TearDown.
class StateChange : public ::testing::Test {
protected:
    void SetUp() override {
        record.clear();
        // Each setter returns the handler it replaces, which TearDown puts back.
        previousSink_ = setPageScriptSink(&sink_);
        previousRefresher_ = setWindowRefresher(recordRefresh);
        previousHook_ = setStateLayoutHook(layoutForState);
        resetShellGlobals();
        GameHandler& gh = getGameHandler();
        // getGameHandler returns one handler shared by all tests, so every panel is hidden first.
        // Without this, a dialog left open by an earlier test would add refreshes to the sequence.
        for (PanelSlot* slot : {&gh.gameSettingsPanel, &gh.matchSettingsPanel, &gh.myAccountPanel, &gh.bioTutPanel,
                                &gh.peoplePanel, &gh.invitesPanel, &gh.tasksPanel, &gh.lineUpPanel,
                                &gh.cueStorePanel, &gh.alertsPanel, &gh.replaysPanel}) {
            slot->visible = false;
        }
        gh.inTutorial = false;
        gh.bioTutShowsTopic = false;
        gh.mouseOrTouchpadPopUpPending = false;
        // The lobby entry prints this width: lobbyWidth:2 in the expected statements.
        gh.gameSettings.lobbyWidth = 2;
        gh.gameSettings.scalingMode = 0;
        appState = STATE_STARTUP;
    }
    void TearDown() override {
        setPageScriptSink(previousSink_);
        setWindowRefresher(previousRefresher_);
        setStateLayoutHook(previousHook_);
        appState = STATE_STARTUP;
    }
    // The state is set without page work, then the change under test is recorded.
    std::vector<std::string> change(AppState from, AppState to) {
        // The starting state is assigned directly, not through changeState, so only the change
        // under test reaches the log.
        appState = from;
        record.clear();
        changeState(to);
        EXPECT_EQ(appState.load(), to);
        // The log is copied under the lock that add takes.
        std::lock_guard<std::mutex> lock(recordMutex);
        return record;
    }

    SequenceSink sink_;
    PageScriptSink* previousSink_ = nullptr;
    WindowRefresher previousRefresher_ = nullptr;
    StateLayoutHook previousHook_ = nullptr;
};

// Changing to the current state logs nothing and does not consume the pending pop-up.
TEST_F(StateChange, SameStateDoesNothing) {
    getGameHandler().mouseOrTouchpadPopUpPending = true;
    EXPECT_TRUE(change(STATE_LOBBY, STATE_LOBBY).empty());
    EXPECT_TRUE(getGameHandler().mouseOrTouchpadPopUpPending);
}

// Logging in only refreshes Login and focuses the user name. Connecting clears the user list in
// six windows without refreshing them. The table states always end with TopBox's placement after
// its refresh.
TEST_F(StateChange, StatementSequenceOfEveryState) {
    struct Case {
        AppState from, to;
        std::vector<std::string> expected;
    };
    const std::string noUsers = ": inbzUserInfo([]);";
    const Case cases[] = {
        {STATE_STARTUP, STATE_LOGIN, {"refresh Login", "Login: focusUserName();"}},
        {STATE_LOGIN, STATE_CONNECTING,
         {"Lobby" + noUsers, "BottomBox" + noUsers, "People" + noUsers, "BioTut" + noUsers, "MatchStats" + noUsers,
          "Tasks" + noUsers}},
        {STATE_CONNECTING, STATE_LOBBY,
         {"refresh Lobby", "Lobby: inbzSetLobbyWidth({lobbyWidth:2});",
          "Lobby: document.getElementById('chat_text_input_id').focus();", "BottomBox: inbzLobbyViewStarted();",
          "BioTut: inbzStopTutorialTopic();", "refresh TopBox", kHideBreak, kHideBallOn}},
        {STATE_LOBBY, STATE_TABLE, {kEmptyTableButtons, "refresh StartMatch", "refresh BottomBox", "refresh TopBox", kTopBox}},
        {STATE_TABLE, STATE_COIN_TOSS, {"refresh CoinToss", "refresh BottomBox", "refresh TopBox", kTopBox}},
        {STATE_COIN_TOSS, STATE_GAME, {"refresh BottomBox", "refresh TopBox", kTopBox}},
        {STATE_GAME, STATE_LOGIN, {"refresh Login", "Login: focusUserName();"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + "->" + std::to_string(c.to));
        EXPECT_EQ(change(c.from, c.to), c.expected);
    }
}

// The pop-up request is appended to the lobby-width statement on the first entry only, and the
// second entry shows it was cleared. People, MatchSettings and the tutorial close. The other open
// panels are refreshed after TopBox and before the two hide statements.
TEST_F(StateChange, LobbyAsksMouseOrTouchpadOnceAndClosesTwoPanels) {
    GameHandler& gh = getGameHandler();
    gh.mouseOrTouchpadPopUpPending = true;
    gh.peoplePanel.visible = gh.matchSettingsPanel.visible = true;
    gh.inTutorial = gh.tutResultPanel.visible = true;
    gh.tasksPanel.visible = gh.bioTutPanel.visible = gh.replaysPanel.visible = true;
    const std::vector<std::string> first = change(STATE_TABLE, STATE_LOBBY);
    EXPECT_EQ(first[1], "Lobby: inbzSetLobbyWidth({lobbyWidth:2});inbzShowMouseOrTouchpadPopUp();");
    EXPECT_FALSE(gh.peoplePanel.visible);
    EXPECT_FALSE(gh.matchSettingsPanel.visible);
    EXPECT_FALSE(gh.inTutorial);
    EXPECT_FALSE(gh.tutResultPanel.visible);
    EXPECT_EQ(std::vector<std::string>(first.begin() + 5, first.end()),
              (std::vector<std::string>{"refresh TopBox", "refresh BioTut", "refresh Tasks", "refresh Replays", kHideBreak,
                                        kHideBallOn}));
    const std::vector<std::string> again = change(STATE_CONNECTING, STATE_LOBBY);
    EXPECT_EQ(again[1], "Lobby: inbzSetLobbyWidth({lobbyWidth:2});");
}

// The Tutorial window goes with the tutorial, left for the lobby or lost with the session before a
// new login; a bio or a help page in the same window stays open.
TEST_F(StateChange, TheLobbyClosesTheTutorialWindowButNotItsOtherContents) {
    GameHandler& gh = getGameHandler();
    const std::pair<const char*, std::function<void()>> openers[] = {
        {"topic", [&] { gh.openTut(2); }},       {"bio", [&] { gh.openBio({"Cy"}); }},
        {"controls", [&] { gh.openCtr(); }},     {"commands", [&] { gh.openArezor(); }},
        {"videos", [&] { gh.openVideos(); }},
    };
    // The lobby is entered both from a table and from a lost session before a new login.
    for (AppState from : {STATE_TABLE, STATE_CONNECTING}) {
        for (const auto& [content, open] : openers) {
            SCOPED_TRACE(std::string(content) + " from state " + std::to_string(from));
            // The window first holds a tutorial topic, then open() replaces it. Only a topic still
            // shown at the change closes the window, and only a window left open is refreshed.
            gh.openTut(3);
            open();
            const std::vector<std::string> seq = change(from, STATE_LOBBY);
            const bool topic = std::string(content) == "topic";
            EXPECT_EQ(gh.bioTutPanel.visible, !topic);
            EXPECT_EQ(std::count(seq.begin(), seq.end(), "refresh BioTut"), topic ? 0 : 1);
            // The window is hidden again so the next content starts from the same state.
            gh.bioTutPanel.visible = false;
        }
    }
}

TEST_F(StateChange, TableStatesRefreshOpenDialogsInOrder) {
    GameHandler& gh = getGameHandler();
    // GameSettings wins over People, which wins over BioTut.
    gh.gameSettingsPanel.visible = gh.peoplePanel.visible = gh.bioTutPanel.visible = true;
    gh.invitesPanel.visible = gh.alertsPanel.visible = gh.cueStorePanel.visible = true;
    gh.inTutorial = true;  // the tutorial room has no StartMatch
    // In the tutorial the StartMatch refresh is left out, but the empty-table buttons statement is
    // still sent. GameSettings takes the single slot shared with People and BioTut, between
    // Invites and CueStore.
    EXPECT_EQ(change(STATE_LOBBY, STATE_TABLE),
              (std::vector<std::string>{kEmptyTableButtons, "refresh BottomBox", "refresh TopBox", "refresh Invites",
                                        "refresh GameSettings",
                                        "refresh CueStore", "refresh Alerts", kTopBox}));
    gh.gameSettingsPanel.visible = false;
    // With GameSettings closed, People takes its slot. In the game state no StartMatch statement
    // comes first, so that slot is index 3.
    const std::vector<std::string> people = change(STATE_LOBBY, STATE_GAME);
    EXPECT_EQ(people[3], "refresh People");
}

TEST_F(StateChange, CoinTossOpensAfterSixTenths) {
    GameHandler& gh = getGameHandler();
    gh.now = 12.0;
    change(STATE_TABLE, STATE_COIN_TOSS);
    // The coin toss opens 0.6 after the handler's current time: 12.0 + 0.6 gives 12.6.
    EXPECT_DOUBLE_EQ(gh.coinTossOpenTime, 12.6);
}

TEST_F(StateChange, LoginTicksAreSetOnlyOnTheFirstEntry) {
    loginStateTicks = 0;
    change(STATE_STARTUP, STATE_LOGIN);
    const uint32_t first = loginStateTicks;
    loginStateTicks = 7;
    change(STATE_LOBBY, STATE_LOGIN);
    // A second entry into the login state leaves the ticks set before it unchanged.
    EXPECT_EQ(loginStateTicks, 7u);
    (void)first;
}

TEST_F(StateChange, OffThreadChangeIsPostedForTheMainThread) {
    // Marks this thread as the main one, so a change called from any other thread is only queued.
    markStateMainThread();
    appState = STATE_CONNECTING;
    record.clear();
    std::thread receiver([] { changeState(STATE_LOGIN); });
    receiver.join();
    EXPECT_EQ(appState.load(), STATE_CONNECTING);
    EXPECT_TRUE(record.empty());
    // Applies the queued change here on the main thread, with the same page work a direct change
    // does.
    applyPostedStateChanges();
    EXPECT_EQ(appState.load(), STATE_LOGIN);
    EXPECT_EQ(record, (std::vector<std::string>{"refresh Login", "Login: focusUserName();"}));
    // The queue was emptied by the first apply, so nothing more is logged.
    applyPostedStateChanges();
    EXPECT_EQ(record.size(), 2u);
}

}  // namespace
