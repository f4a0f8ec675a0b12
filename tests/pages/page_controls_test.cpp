// Each control, clicked with the real mouse (or driven with the real keyboard), sends the request the
// client expects: the name, every key and each key's JSON type.
#include "page_harness.h"
#include "page_statements.h"

#include "client/gamehandler/game_handler.h"
#include "client/gamehandler/state_change.h"
#include "core/app_status.h"

#include <optional>

namespace pagetest {
namespace {

// Expected requests are written as JSON text, so key order and spacing in the literal do not
// matter; only the parsed keys, values and their JSON types are compared later.
Json Req(const std::string& text) { return Json::parse(text); }
// Builds the shared buttonPress request, which always carries all four keys; e.g.
// Press("open-tasks") gives {requestName:"buttonPress", buttonInfo:"open-tasks", idata1:0,
// sdata1:""}, so idata1 is expected as a number and sdata1 as a string even when unused.
Json Press(const std::string& name, int idata1 = 0, const std::string& sdata1 = "") {
    return Json{{"requestName", "buttonPress"}, {"buttonInfo", name}, {"idata1", idata1}, {"sdata1", sdata1}};
}
// For requests that carry nothing but their name, such as the title bar buttons.
Json Plain(const std::string& name) { return Json{{"requestName", name}}; }

// One row of the control table. Cases of the same page run on one view that stays open, so a case
// with an empty setup relies on the state that earlier cases of that page left behind.
struct Case {
    const char* page;
    std::string setup;                 // statements run first (may be empty)
    std::vector<std::string> clicks;   // selectors clicked in order
    // Only requestName, and buttonInfo for button presses, pick the request to check; every other
    // key is then compared with its type.
    Json expected;                     // the request the last click must send
};

// The first statement the client sends to GameSettings; it fills the settings form with the values
// that the gameSettingsSave case below expects to be sent back.
const std::string kGameReset = ContractStatements().at("GameSettings")[0];
// Table 3 is in play (gameState 1) with Ada and Cy seated, and table 5 has only Dee. The Lobby
// cases click the second row's primary button to play table 5 and the first row's button to watch
// table 3, so the order of the two entries matters.
const std::string kTwoTables =
    "inbzTableInfo([{tableId:3,tableName:'Table 3',tableType:1,gameType:1,gameState:1,bestOf:7,maxPointsBehind:0,maxShotTime:60,"
    "privacy:0,arena:0,framesWon1:2,framesWon2:1,player1:'Ada',player2:'Cy',viewers:[]},{tableId:5,tableName:'Table 5',tableType:1,"
    "gameType:1,gameState:0,bestOf:1,maxPointsBehind:0,maxShotTime:0,privacy:0,arena:0,framesWon1:0,framesWon2:0,player1:'Dee',"
    "player2:'',viewers:[]},]);";

// Order within each page matters: later cases with empty setup reuse the tables, dialogs and modes
// that the earlier setups opened, e.g. the BottomBox replay cases after inbzEnterReplayMode.
std::vector<Case> Cases() {
    // A case with no clicks expects its setup statement alone to make the page send the request,
    // e.g. inbzGetUserInfo answering with a user-info press.
    return {
        {"Login", "loadingDone();", {"#tb_min"}, Plain("titleBarMinimize")},
        {"Login", "", {"#tb_max"}, Plain("titleBarMaximize")},
        {"Login", "", {"#tb_close"}, Plain("titleBarClose")},
        {"Login", "", {"#drag"}, Plain("titleBarMoveWindow")},
        {"Login", "", {"#l_register"}, Plain("loginRegister")},
        {"Login", "", {"#l_forgot"}, Plain("loginForgotDetails")},
        {"Login", "", {"#l_offline"}, Plain("loginPlayOffline")},
        {"Login", "", {"#l_update"}, Plain("loginUpdate")},

        {"Lobby", kUserName + kTwoTables + kUserInfo, {"#tables .tbl:nth-child(2) button.primary"},
         Req(R"({"requestName":"lobbyPlayTable","tablenumber":5})")},
        {"Lobby", "", {"#tables .tbl:nth-child(1) button"}, Req(R"({"requestName":"lobbyWatchTable","tablenumber":3})")},
        {"Lobby", "", {"#tables .tbl:nth-child(1) .seat.nick"}, Req(R"({"requestName":"lobbyOpenPlayerBio","userName":"Ada"})")},
        {"Lobby", "", {"#avail_slot .dd-btn", "#avail_slot .dd-item:nth-child(3)"}, Req(R"({"requestName":"lobbyAvailability","availCode":"dnd"})")},
        {"Lobby", "", {"#m_settings"}, Plain("lobbyOpenGameSettings")},
        {"Lobby", "", {"#m_account"}, Plain("lobbyOpenMyAccount")},
        {"Lobby", "", {"#m_help"}, Req(R"({"requestName":"lobbyBrowseExternal","urlCode":"help"})")},
        {"Lobby", "", {"#m_logout"}, Plain("lobbyLogout")},
        {"Lobby", "", {"[data-press=open-tasks]"}, Press("open-tasks")},
        {"Lobby", "", {"[data-press=replays-open]"}, Press("replays-open")},
        {"Lobby", "", {"[data-press=cue-store-open]"}, Press("cue-store-open")},
        {"Lobby", "", {"[data-press=open-invites]"}, Press("open-invites")},
        {"Lobby", "", {"[data-press=match-stats-open]"}, Press("match-stats-open")},
        {"Lobby", "", {"[data-press=open-tutorial]"}, Press("open-tutorial")},
        {"Lobby", "", {"#chat_paste"}, Press("paste-to-lobby")},
        {"Lobby", "", {"#tb_max"}, Plain("titleBarMaximize")},
        {"Lobby", "", {"#tb_min"}, Plain("titleBarMinimize")},
        {"Lobby", "", {"#drag"}, Plain("titleBarMoveWindow")},
        {"Lobby", "", {"#tb_close", ".pop button.danger"}, Press("exit-game")},
        {"Lobby", "updateLobbies([{name:\"Club\",version:\"2.1\",maxUsers:100,currentUsers:3}]);", {"#change_lobby"}, Press("lobby-list-on")},
        {"Lobby", "", {"#lobby_pick .item"}, Press("change-lobby", 0, "Club")},
        {"Lobby", "inbzGetUserInfo({userName:'Bo\\'s'});", {}, Press("user-info", 1, "Bo's")},
        {"Lobby", "inbzShowMouseOrTouchpadPopUp();", {".pop button:last-child"}, Press("mouse-or-touchpad-answer-is-mouse")},
        {"Lobby", "inbzUpdatePoll({title:'Arena?',state:'open',remainingMinutes:5,userVote:0,options: [{text:'Club',votes:3},{text:'Hall',votes:5},]});",
         {"#poll .opt + .opt button"}, Press("poll-vote", 2)},
        {"Lobby", "inbzKboxInfo({kred: 50,secondsUntilOpening: 0,});", {"#kbox button"}, Press("kbox-collect")},

        {"StartMatch", "asPlayerTwoPlayersNoStart();", {"#b_start"}, Plain("startMatchStart")},
        {"StartMatch", "", {"#b_watch"}, Plain("startMatchWatch")},
        {"StartMatch", "", {"#b_leave"}, Plain("startMatchLeaveTable")},
        {"StartMatch", "asPlayerTwoPlayersStarted(false,false,-1,false);", {"#b_unstart"}, Plain("startMatchUnstart")},
        {"StartMatch", "asPlayerOnePlayer(false,false,-1,false);", {"#b_single"}, Plain("startMatchStartSingle")},
        {"StartMatch", "asViewerZeroOrOnePlayer(false, false,false,-1,false);", {"#b_join"}, Plain("startMatchJoin")},

        {"CoinToss", "inbzCoinTossResult({iAmTheWinner: true,opponentName: 'Cy',});", {"#b_break"},
         Req(R"({"requestName":"coinTossIWillStart","iWillStart":true})")},
        {"CoinToss", "inbzCoinTossResult({iAmTheWinner: true,opponentName: 'Cy',});", {"#b_pass"},
         Req(R"({"requestName":"coinTossIWillStart","iWillStart":false})")},
        {"CoinToss", "inbzTutResult({passed:false});", {"[data-press=tut-retry]"}, Press("tut-retry")},
        {"CoinToss", "", {"[data-press=tut-info]"}, Press("tut-info")},
        {"CoinToss", "", {"[data-press=tut-back]"}, Press("tut-back")},
        {"CoinToss", "", {"[data-press=tut-done]"}, Press("tut-done")},

        {"BottomBox", kUserName + "inbzEnterTable();" + GameStatus(0, 31, 7), {"#views button:nth-child(2)"},
         Req(R"({"requestName":"bottomBoxViewMode","role":"p","viewMode":"2t"})")},
        {"BottomBox", "inbzSetPOVMode({isOn: true});", {"#b_pov"}, Plain("bottomBoxViewModePOV")},
        {"BottomBox", "", {"#b_people"}, Plain("bottomBoxOpenPeople")},
        {"BottomBox", "", {"#b_settings"}, Plain("bottomBoxOpenGameSettings")},
        {"BottomBox", "", {"#b_match"}, Plain("bottomBoxOpenMatchSettings")},
        {"BottomBox", "", {"#b_leave"}, Plain("bottomBoxLeaveTable")},
        {"BottomBox", "", {"#b_concede"}, Req(R"({"requestName":"bottomBoxPopup","event":"opened","what":"concede"})")},
        {"BottomBox", "", {".pp button.danger"}, Plain("bottomBoxConcede")},
        {"BottomBox", "", {"#b_rerack", ".pp button.danger"}, Plain("bottomBoxRerackConfirmed")},
        {"BottomBox", "", {"#b_abort", ".pp button.danger"}, Plain("bottomBoxAbortMatchConfirmed")},
        {"BottomBox", "inbzRerackRequested();", {".pp button.primary"}, Plain("bottomBoxRerackAccepted")},
        {"BottomBox", "inbzRerackRequested();", {".pp button:not(.primary)"}, Plain("bottomBoxRerackDeclined")},
        {"BottomBox", "inbzAbortionRequested();", {".pp button.primary"}, Plain("bottomBoxAbortMatchAccepted")},
        {"BottomBox", "inbzAbortionRequested();", {".pp button:not(.primary)"}, Plain("bottomBoxAbortMatchDeclined")},
        {"BottomBox", "inbzTimeoutProlongDecidingStart({    opponentName:'Cy',    showAbort:1,    timeoutValue:60,});",
         {".pp button.primary"}, Press("timeoutProlongTerminate")},
        {"BottomBox", "inbzTimeoutProlongDecidingStart({    opponentName:'Cy',    showAbort:1,    timeoutValue:60,});",
         {".pp button:not(.primary)"}, Press("timeoutProlongAbort")},
        {"BottomBox", "", {"#b_fold"}, Req(R"({"requestName":"bottomBoxToggle","isFullSize":true})")},
        {"BottomBox", "", {"#b_size"}, Req(R"({"requestName":"bottomBoxToggle","isFullSize":false})")},
        {"BottomBox", "", {"#privacy_slot .dd-btn", "#privacy_slot .dd-item:nth-child(2)"},
         Req(R"({"requestName":"bottomBoxChangePrivacy","privacy":2})")},
        {"BottomBox", "", {"#avail_slot .dd-btn", "#avail_slot .dd-item:nth-child(2)"},
         Req(R"({"requestName":"bottomBoxAvailability","availCode":"away"})")},
        {"BottomBox", "", {"#name1"}, Req(R"({"requestName":"bottomBoxOpenPlayerBio","userName":"Cy"})")},
        {"BottomBox", "inbzSetShowLiveAimingIfAvailable({ enabled:true });", {"#b_aim_share"}, Press("live-aiming-shared-true")},
        {"BottomBox", "", {"#b_aim_show"}, Press("live-aiming-shown-false")},
        {"BottomBox", "", {"[data-press=open-invites]"}, Press("open-invites")},
        {"BottomBox", "", {"#b_paste"}, Press("paste-to-bb")},
        {"BottomBox", "", {"#side [data-press=open-arezor-commands]"}, Press("open-arezor-commands")},
        // Alone in both seats: the line-up window opens again from the bar.
        {"BottomBox", "inbzUpdatePlayerNames({player1: 'Ada',player2: 'Ada',});", {"#b_lineup"}, Press("open-lineup-window")},
        {"BottomBox", "inbzOpenMatchStatsDiv();", {"#stats_div button.icon"}, Press("match-stats-maximize")},
        {"BottomBox", kChat, {"#kboxCollectId3 a"}, Press("kbox-collect")},
        {"BottomBox", "inbzEnterTutorial();inbzStopTutorialTopic();inbzSetTutorialStatus({tutStatusString: '0100',});",
         {"#topic_slot .dd-btn", "#topic_slot .dd-item:nth-child(2)"}, Press("selectTutTopic", 2)},
        {"BottomBox", "", {"#tools_tut [data-press=startTutorialExercise]"}, Press("startTutorialExercise")},
        {"BottomBox", "", {"#tools_tut [data-press=tut-button-leave]"}, Press("tut-button-leave")},
        {"BottomBox", "inbzEnterReplayMode();inbzSetReplayShotPosition({shotNumber: 1,numberOfShots: 40,});",
         {"#b_play"}, Press("replay-play-pause")},
        {"BottomBox", "", {"[data-press=replay-next]"}, Press("replay-next")},
        {"BottomBox", "", {"#speed_slot .dd-btn", "#speed_slot .dd-item:nth-child(6)"}, Press("select-replay-speed", 6)},
        {"BottomBox", "", {"#b_rsave"}, Press("replay-open-save", 1)},
        {"BottomBox", "", {"#b_practice"}, Press("replay-button-go-to-practice-freeze")},
        {"BottomBox", "", {".pp button.primary"}, Press("replay-button-go-to-practice")},
        {"BottomBox", "inbzReplayShowFrameBox({show: true});inbzSetReplayFramePosition({frameNumber: 1,numberOfFrames: 3,});",
         {"#frame_box .dd-btn", "#frame_box .dd-item:nth-child(3)"}, Press("replay-load-frame", 3)},
        {"BottomBox", "inbzReplayOpenSave({obj:1,match_id:99,frame_number:2,shot_number:14,player_on:0,keywords:0,notes:'',finalized:0,});",
         {".pp button.primary"}, Press("replay-do-save", 0, "[1,99,2,14,0,1]")},
        {"BottomBox", "", {"[data-press=replay-button-leave]"}, Press("replay-button-leave")},

        {"GameSettings", kGameReset, {"#g_save"},
         Req(R"({"requestName":"gameSettingsSave","cueBallDesign":1,"ghostCueBall":1,"extendedCueBallLine":1,"whiteLines":0,
                 "thickLines":1,"qBallSize":1,"errorMargins":1,"aimingMode":0,"reverseAiming":0,"mouseSensitivity":0,"displayMode":0,
                 "arena":0,"vsync":1,"fps":59.94,"antiAliasing":4,"lightSources":0,"scalingMode":0,"resolutionLimit":1920,
                 "aaResolutionLimit":0,"aaGraphicsDetails":0,"displayFps":0,"allSounds":1,"ballSounds":1,"ballVolume":100,
                 "refereeSounds":1,"refereeVolume":100,"crowdSounds":1,"crowdVolume":100,"kredBoxSounds":1,"pmSounds":1,
                 "friendSounds":1,"bigBreakBroadcasts":1,"tournamentBroadcasts":1,"specloginBroadcasts":1,"tableChatUserInOut":1,
                 "showLiveAimingIcons":1,"ballsPotted":1,"ballOn":1,"friendChat":1,"lobbyWidth":1,"qballTipSizeScaled":0})")},
        {"GameSettings", "", {"#g_reset"}, Plain("gameSettingsReset")},
        {"GameSettings", "", {"#g_close"}, Plain("gameSettingsClose")},
        {"GameSettings", "inbzOpenMatchSettings({isHost: 1,difficulty: 1,gameType: 1,matchLength: 3,autoConcedeLimit: 10,arena: 0,shotTimeLimit: 90,});",
         {"#m_fields .field:nth-child(3) .dd-btn", "#m_fields .field:nth-child(3) .dd-item:nth-child(4)", "#m_save"},
         Req(R"({"requestName":"matchSettingsSave","difficulty":1,"gameType":1,"matchLength":7,"autoConcedeLimit":10,"arena":0,"shotTimeLimit":90})")},
        {"GameSettings", "", {"#m_reset"}, Plain("matchSettingsReset")},
        {"GameSettings", "", {"#m_x"}, Plain("matchSettingsClose")},
        {"GameSettings", ContractStatements().at("GameSettings")[2], {"#a_save"},
         Req(R"({"requestName":"myAccountSave","country":"Wales","aboutMe":"Cue 'n' chalk","prefTableType":"1","prefBestOf":"7",
                 "prefMaxPointsBehind":"","prefArena":"0","prefMaxShotTime":"60"})")},
        {"GameSettings", "", {"#a_close"}, Plain("myAccountClose")},

        {"BioTut", kUserName + "inbzOpenBio(['Cy',]);", {"#b_friend_add"}, Press("add-friend", 0, "Cy")},
        {"BioTut", "", {"#b_block"}, Press("block-user", 1, "Cy")},
        {"BioTut", "inbzUpdateButtons({enableFriendButton:true,enableBlockButton:true,bits:50331652,});", {"#b_unblock"}, Press("block-user", 0, "Cy")},
        {"BioTut", "", {"#b_friend_remove"}, Press("remove-friend", 0, "Cy")},
        {"BioTut", "", {"#b_results"}, Press("requestBioResults", 0, "Cy")},
        {"BioTut", "", {"#x"}, Plain("bioClose")},
        {"BioTut", "inbzOpenTut({topic:2});", {"#b_tut_start"}, Press("startTutorialExercise")},
        // ... and the window goes out of the exercise's way.
        {"BioTut", "inbzOpenTut({topic:2});", {"#b_tut_start"}, Plain("bioClose")},
        {"BioTut", "", {"#b_tut_web"}, Req(R"({"requestName":"lobbyBrowseExternal","urlCode":"tutorial-2"})")},
        {"BioTut", "", {"#tut_topics .item:nth-child(5)"}, Press("selectTutTopic", 5)},
        {"BioTut", "inbzSetVideo({title:'Safety',link:'https://example.org/v2',img:'',});inbzOpenVideos();", {".video"},
         Req(R"({"requestName":"lobbyBrowseExternal","urlCode":"https://example.org/v2"})")},

        {"People", kUserName + kTableInfo + "inbzUpdateFriends(['Cy',1,]);", {".user:nth-child(2) .acts button"},
         Req(R"({"requestName":"peopleWhisper","username":"Cy"})")},
        {"People", "", {".user:nth-child(2) .nick"}, Req(R"({"requestName":"bottomBoxOpenPlayerBio","userName":"Cy"})")},
        {"People", "", {".user:nth-child(2) .acts button:nth-child(2)"}, Press("remove-friend", 0, "Cy")},
        {"People", "inbzOpenPeople({userToBlock:'Zed'});", {"#block_yes"}, Press("block-user", 1, "Zed")},
        {"People", "", {"#x"}, Plain("peopleClose")},

        {"Invites", ContractStatements().at("Invites")[1], {}, Press("invites-active")},
        {"Invites", "inbzInviteInfo({id: 4,state: 'Expired',});", {}, Press("invites-empty")},
        {"Invites", "inbzInviteInfo({id: 7,inviter: 'Cy',state: 'Active',});", {".inv button.primary"}, Press("invites-response-accepted", 7)},
        {"Invites", "inbzInviteInfo({id: 8,inviter: 'Eve',state: 'Active',table: 2,gameType: 1,tableType: 1,bestOf: 3,maxShotTime: 0,"
                    "rank: 1,rating: 1900,form: 1,userType: 0,});", {".inv .acts button:nth-child(2)"}, Press("invites-response-declined", 8)},
        {"Invites", "inbzInviteInfo({id: 9,inviter: 'Eve',state: 'Active',});", {".inv .acts button:nth-child(3)"}, Press("invites-response-ignored", 9)},
        {"Invites", "", {".blocking .sw"}, Press("invites-blocked-on")},
        {"Invites", "", {"#close"}, Press("invites-close")},

        {"Tasks", "", {"#x"}, Press("tasks-close")},
        {"MatchStats", "", {"#min"}, Press("match-stats-minimize")},
        {"MatchStats", "", {"#x"}, Press("match-stats-close")},
        {"MatchStats", "inbzOpenLineUp();", {".lu:nth-child(2)"}, Press("selectLineUp", 11)},
        {"CueStore", "inbzSetCueList([{name:'Oak',price:500}]);inbzSetCueUrl({index:0,url:'https://example.org/cues/0',});",
         {".cue button"}, Req(R"({"requestName":"lobbyBrowseExternal","urlCode":"https://example.org/cues/0"})")},
        {"CueStore", "", {"#x"}, Press("cue-store-close")},
        {"Alerts", "inbzOpenLeaveWarning();", {"#b_leave_warning_stay"}, Press("alert-leave-warning-stay")},
        {"Alerts", "inbzOpenLeaveWarning();", {"#b_leave_warning_leave"}, Press("alert-leave-warning-leave")},
        {"Alerts", "inbzOpenReplayWarning();", {"#b_replay_warning_replay"}, Press("alert-replay-warning-replay")},
        {"Alerts", "inbzOpenReplayWarning();", {"#b_replay_warning_cancel"}, Press("alert-replay-warning-cancel")},
        {"Alerts", "inbzOpenNotice({title:'Tutorial',text:'Not now.',});", {"#b_notice_ok"}, Press("alert-notice-ok")},

        {"Replays", "inbzReplaySearchResults([{objid:'s/99.2.14',title:'Long red'}]);", {".rp button.primary"},
         Req(R"({"requestName":"lobbySendChatText","chatText":"/replay shot 99 2 14"})")},
        {"Replays", "", {".rp button.flat"}, Press("replay-add-to-fav", 0, "s/99.2.14")},
        {"Replays", "inbzReplayAddToFav({objid: 's/99.2.14'});", {".rp button.flat"}, Press("replay-delete-from-fav", 0, "s/99.2.14")},
        {"Replays", "", {"#s_proc .sw"}, Press("replay-setting-aiming-process-show")},
        {"Replays", "", {"#s_lines .sw"}, Press("replay-setting-aim-lines-hide")},
        {"Replays", "", {"#b_search"}, Press("replay-start-search", 0, "")},  // an empty search lists every replay
        {"Replays", "", {"[data-tab=top]"}, Press("replay-select-top20", 1)},  // the open tab asks for its list
        {"Replays", "", {"[data-tab=top]", "#top_slot .dd-btn", "#top_slot .dd-item:nth-child(3)"}, Press("replay-select-top20", 3)},
        {"Replays", "", {"[data-tab=fav]"}, Press("replay-get-fav", 3)},
        {"Replays", "", {"#x"}, Press("replays-close")},
    };
}

// Fixture that keeps one view per page for the whole test, so state builds up across cases.
class PageControlsTest : public PageTest {
protected:
    // Returns the view already open for this page id, or opens it; because Open adds the new view
    // to views_, later calls for the same id find it again.
    View& Page(const std::string& id) {
        for (auto& v : views_) {
            if (v->info.htmlId == id) return *v;
        }
        return Open(id);
    }
};

// A control that shows only an icon says what it does in a title, and the page draws that title
// itself on hover (the browser paints no tooltips), inside the window.
TEST_F(PageControlsTest, IconOnlyControlsCarryATitleThePageDrawsOnHover) {
    // Each page first gets every statement the client sends it, so controls that only appear after
    // those statements are checked too.
    for (const PageInfo& p : Pages()) {
        View& v = Page(p.htmlId);
        // The result of Run is ignored here; script errors from these statements are the contract
        // test's concern.
        for (const std::string& s : ContractStatements().at(p.htmlId)) Run(v, s);
        // Keeps controls that are laid out (have client rects), have no text, are not a .sw switch
        // and have no non-empty title on themselves or an ancestor; the list must be empty, and
        // the first 80 characters of each offender's markup name it on failure.
        EXPECT_EQ(Eval(v, "Array.from(document.querySelectorAll('button, a, [data-press]')).filter(function (e) {"
                           " return e.getClientRects().length && !e.textContent.trim() && !e.matches('.sw') && !(e.closest('[title]') || {}).title; })"
                          ".map(function (e) { return e.outerHTML.slice(0, 80); })"),
                  Json::array())
            << p.htmlId;
    }
    // The hover check uses the bar's size button, which shows only an icon.
    View& bottom = Page("BottomBox");
    // Centre of the size button in page coordinates, e.g. a button at left 100 and width 24 gives
    // x 112.
    Json at = Eval(bottom, "(function () { var b = document.getElementById('b_size').getBoundingClientRect(); return [b.left + b.width / 2, b.top + b.height / 2]; })()");
    ASSERT_TRUE(at.is_array());
    // A real mouse move through the browser host, so the page's own hover handling runs; the
    // coordinates are truncated to whole pixels.
    bottom.browser->GetHost()->SendMouseMoveEvent(MouseEvent{int(at[0].get<double>()), int(at[1].get<double>()), 0}, false);
    // Yields null while no tooltip is shown, otherwise its text and whether its box lies wholly
    // inside the window.
    const std::string tip = "(function () { var t = document.querySelector('.bz-tip'); if (!t || getComputedStyle(t).display === 'none') return null;"
                            " var b = t.getBoundingClientRect(); return [t.textContent, b.left >= 0 && b.right <= innerWidth && b.top >= 0 && b.bottom <= innerHeight]; })()";
    // The tooltip may appear some time after the move, so the test waits for it before reading it.
    PumpUntil([&] { return !Eval(bottom, tip).is_null(); });
    // The tooltip shows the size button's title and fits inside the window.
    EXPECT_EQ(Eval(bottom, tip), Json::parse(R"(["Bigger or smaller", true])"));
    // Any click, here on the fold button, must hide the tooltip again.
    ASSERT_TRUE(Click(bottom, "#b_fold"));
    EXPECT_EQ(Eval(bottom, "getComputedStyle(document.querySelector('.bz-tip')).display"), "none") << "a click ends the tooltip";
}

// Walks the whole table; a failure in one case is traced with its page and last selector and does
// not stop later cases unless an ASSERT fails.
TEST_F(PageControlsTest, EachControlSendsItsRequestWithItsKeysAndTypes) {
    for (const Case& c : Cases()) {
        // Reuses the page's view, so the previous cases' state is still there.
        View& v = Page(c.page);
        // The trace label is the last click, or the setup when the case has no clicks.
        std::string what = std::string(c.page) + " " + (c.clicks.empty() ? c.setup : c.clicks.back());
        SCOPED_TRACE(what);
        // The mark is taken before the setup, so a request sent by the setup statements themselves
        // is found, as click-less cases need.
        size_t mark = v.Mark();
        if (!c.setup.empty()) {
            ASSERT_EQ(Run(v, c.setup), "");
        }
        // With &&, clicking stops at the first control that is missing or hidden, and the case
        // fails there instead of clicking later selectors in a different state.
        bool clicked = true;
        for (const std::string& s : c.clicks) clicked = clicked && Click(v, s);
        ASSERT_TRUE(clicked) << "a control is missing or not shown";
        // Requests are matched by name, then compared in full below.
        std::string name = c.expected["requestName"];
        Json got;
        // Scans every request since the mark on each pump; a later match overwrites an earlier
        // one, so the last matching request is the one checked.
        PumpUntil([&] {
            for (const Json& r : v.Requests(mark)) {
                // Many controls share the buttonPress name, so for those the buttonInfo must match
                // too; value() yields "" for a request without that key.
                if (r["requestName"] == name && (name != "buttonPress" || r.value("buttonInfo", "") == c.expected["buttonInfo"])) got = r;
            }
            // Waiting stops as soon as one matching request has been found.
            return got.is_object();
        });
        // Both the sent and the wanted request are printed when keys, values or types differ; got
        // stays null when nothing matched.
        EXPECT_TRUE(SameTyped(got, c.expected)) << "sent " << got.dump() << "\nwanted " << c.expected.dump();
    }
}

// Drives login with keys only, before and after loading finishes.
TEST_F(PageControlsTest, LoginByKeyboardAloneWithTheFirstLobbyChosen) {
    // A fresh Login view; its start-up request is looked for at mark 0.
    View& login = Open("Login");
    // At start the page asks for the remembered credentials.
    EXPECT_TRUE(SameTyped(Sent(login, 0, "loginEnterLobby"),
                          Req(R"({"requestName":"loginEnterLobby","servername":"-","username":"","password":"","rememberme":false})")));
    // Two lobbies are offered; "Players Lounge" is listed first, and it is the one the second
    // login request names.
    ASSERT_EQ(Run(login, "updateLobbies([{name:\"Players Lounge\",version:\"2.1\",maxUsers:500,currentUsers:42},"
                         "{name:\"Club\",version:\"2.1\",maxUsers:100,currentUsers:3}]);"), "");
    // Before loading is done a press is answered, and carried out once loading is done.
    size_t mark = login.Mark();
    // Clicking login with an empty user name only shows a notice.
    ASSERT_TRUE(Click(login, "#login"));
    // Waits until the click has been handled before reading the notice.
    InputHandled(login);
    EXPECT_EQ(Eval(login, "document.getElementById('notice').textContent"), "Enter your user name.");
    // The user name goes into the focused field by real key events.
    Type(login, u"ada");
    // Tab (key code 9) moves to the password field.
    Key(login, 9);
    // The password holds a non-ASCII letter, so it must reach the request unchanged.
    Type(login, u"p\u00e4ss");
    // Enter (key code 13) submits.
    Key(login, 13);
    InputHandled(login);
    // Before loadingDone nothing is sent; the press is only remembered.
    EXPECT_TRUE(Sent(login, mark, "loginEnterLobby").is_null());
    EXPECT_EQ(Eval(login, "document.getElementById('notice').textContent"),
              "Logging in as soon as the game has loaded\u2026");
    // The client's own statement: it calls loadingDone if defined, else retries every 1000 ms;
    // here loadingDone exists, so it runs at once and the remembered press is carried out.
    ASSERT_EQ(Run(login, "function loadingDoneCaller() {    if (typeof loadingDone !== 'undefined') {        loadingDone();    }"
                         "    else {        setTimeout(loadingDoneCaller, 1000);    }};loadingDoneCaller();"), "");
    // Loading done releases two requests.
    ASSERT_TRUE(PumpUntil([&] { return login.Requests(mark).size() >= 2; }));
    auto sent = login.Requests(mark);
    // The first has an empty servername and rememberme true, the second names the first listed
    // lobby with the same credentials.
    EXPECT_TRUE(SameTyped(sent[0], Req(R"({"requestName":"loginEnterLobby","servername":"","username":"ada","password":"päss","rememberme":true})")))
        << sent[0].dump();
    EXPECT_TRUE(SameTyped(sent[1], Req(R"({"requestName":"loginEnterLobby","servername":"Players Lounge","username":"ada","password":"päss","rememberme":true})")))
        << sent[1].dump();
    // While connecting a second Enter sends nothing; a refusal lets the player try again.
    Key(login, 13);
    // Lets the extra Enter be handled before counting.
    InputHandled(login);
    // Still only the two requests from the first login.
    EXPECT_EQ(login.Requests(mark).size(), 2u);
    // The client's answer to a refused login: logout and then the error notice.
    ASSERT_EQ(Run(login, "logout(); loginErrorNotice();"), "");
    EXPECT_EQ(Eval(login, "document.getElementById('notice').textContent"), "Login failed. Check your user name and password.");
    // The login button is usable again after the refusal.
    EXPECT_EQ(Eval(login, "document.getElementById('login').disabled"), false);
}

// Checks Enter in the lobby chat, the table chat's empty report, the whisper prefix and Escape in
// an alert.
TEST_F(PageControlsTest, EnterSendsChatAndTheTableChatReportsWhetherItIsEmpty) {
    View& lobby = Open("Lobby");
    size_t mark = lobby.Mark();
    // Focus is set by script, and the text then arrives as real key events.
    ASSERT_EQ(Run(lobby, "document.getElementById('chat_text_input_id').focus();"), "");
    Type(lobby, u"hi all");
    Key(lobby, 13);
    // The request is sent only after Enter, so the test waits for it.
    ASSERT_TRUE(PumpUntil([&] { return !Sent(lobby, mark, "lobbySendChatText").is_null(); }));
    EXPECT_TRUE(SameTyped(Sent(lobby, mark, "lobbySendChatText"), Req(R"({"requestName":"lobbySendChatText","chatText":"hi all"})")));
    // The input is cleared once its text has been sent.
    EXPECT_EQ(Eval(lobby, "document.getElementById('chat_text_input_id').value"), "");

    // The bottom bar reports its chat input changing from empty to not empty.
    View& bottom = Open("BottomBox");
    mark = bottom.Mark();
    // Puts the focus in the bar's chat input as the client does.
    ASSERT_EQ(Run(bottom, "focusChat();"), "");
    // One typed letter is enough to make the input non-empty.
    Type(bottom, u"g");
    // Waits for the empty report, which the first keystroke triggers.
    ASSERT_TRUE(PumpUntil([&] { return !Sent(bottom, mark, "bottomBoxChatTextIsEmpty").is_null(); }));
    // isEmpty must be a boolean false, not a string or a number.
    EXPECT_TRUE(SameTyped(Sent(bottom, mark, "bottomBoxChatTextIsEmpty"), Req(R"({"requestName":"bottomBoxChatTextIsEmpty","isEmpty":false})")));
    // A second g and Enter send the whole text "gg".
    Type(bottom, u"g");
    Key(bottom, 13);
    // Waits for the send that Enter triggers.
    ASSERT_TRUE(PumpUntil([&] { return !Sent(bottom, mark, "bottomBoxSendChatText").is_null(); }));
    // The sent text is the two typed letters together.
    EXPECT_TRUE(SameTyped(Sent(bottom, mark, "bottomBoxSendChatText"), Req(R"({"requestName":"bottomBoxSendChatText","chatText":"gg"})")));
    // The whisper the People list asks for goes into the same input.
    ASSERT_EQ(Run(bottom, "inbzWhisperPlayer({ username: 'Cy'});"), "");
    // The whisper prefix ends with a space, ready for the message.
    EXPECT_EQ(Eval(bottom, "document.getElementById('chat_input').value"), "/w Cy ");

    // In the Alerts page, Escape (key code 27) on an open warning answers with alert-escape.
    View& alerts = Open("Alerts");
    mark = alerts.Mark();
    ASSERT_EQ(Run(alerts, "inbzOpenLeaveWarning();"), "");
    // Escape goes to the page as a real key event.
    Key(alerts, 27);
    // Waits for the press that Escape triggers.
    ASSERT_TRUE(PumpUntil([&] { return !Sent(alerts, mark, "buttonPress").is_null(); }));
    // Escape answers with its own press name, not with either button of the warning.
    EXPECT_TRUE(SameTyped(Sent(alerts, mark, "buttonPress"), Press("alert-escape")));
}

// The client hands the game's Space on to the page: a button clicked before must not take it.
TEST_F(PageControlsTest, AClickedControlKeepsNoFocusAndTheChatInputKeepsItsOwn) {
    // Checks that a clicked button does not keep the focus, while the chat input does keep it.
    View& bottom = Open("BottomBox");
    // Seats the player so that the view-mode buttons are shown.
    ASSERT_EQ(Run(bottom, kUserName + "inbzEnterTable();" + GameStatus(0, 31, 7)), "");
    // A view-mode button and the concede button, which opens a popup; after each click, Space and
    // Enter must reach no control.
    for (const char* button : {"#views button:nth-child(1)", "#b_concede"}) {
        SCOPED_TRACE(button);
        // The button gets a real mouse click.
        ASSERT_TRUE(Click(bottom, button));
        InputHandled(bottom);  // what the click sent comes before the mark
        // Requests after this mark could only come from the keys below.
        size_t mark = bottom.Mark();
        // Space with its character, then Enter: if the clicked button still had the focus, either
        // key would press it again and send its request.
        Key(bottom, 32, u' ');
        Key(bottom, 13);
        InputHandled(bottom);
        // gtest builds this message only on failure, so front() is read only when the list holds a
        // request.
        EXPECT_TRUE(bottom.Requests(mark).empty()) << bottom.Requests(mark).front().dump();
    }
    // Dismisses the concede popup with its non-danger button, so the popup is not left over the
    // later clicks.
    ASSERT_TRUE(Click(bottom, ".pp button:not(.danger)"));

    // With the chat input focused, clicking a view button must leave the focus where it was.
    ASSERT_EQ(Run(bottom, "focusChat();"), "");
    ASSERT_TRUE(Click(bottom, "#views button:nth-child(2)"));
    // The focus is still in the chat input after the click.
    EXPECT_EQ(Eval(bottom, "document.activeElement.id"), "chat_input");

    // Settings page, filled with the client's reset statement first.
    View& settings = Open("GameSettings");
    // Fills the settings form as the client does before the clicks.
    ASSERT_EQ(Run(settings, kGameReset), "");
    // The aiming switch is clicked before the range input.
    ASSERT_TRUE(Click(settings, "#p_aim .sw"));
    // After the click on the slider, the focus is expected back on the document body.
    ASSERT_TRUE(Click(settings, "#p_aim input[type=range]"));
    // The click reaches the page apart from the probe that reads its focus.
    EXPECT_TRUE(PumpUntil([&] { return Eval(settings, "document.activeElement === document.body") == true; }));
    // The sensitivity is used from -5 to 5.
    EXPECT_EQ(Eval(settings, "[document.querySelector('#p_aim input[type=range]').min, "
                             "document.querySelector('#p_aim input[type=range]').max].join()"), "-5,5");
}

// The chat's collect link turns into the amount only on "kbox-collected": the Lobby page sends it once
// the server's next countdown shows that an open box was collected, whichever control collected it.
TEST_F(PageControlsTest, AnOpenKredBoxFollowedByANewCountdownReportsItCollected) {
    // An open box followed by a new countdown reports it collected once; a session reset stops the
    // countdown.
    View& lobby = Open("Lobby");
    size_t mark = lobby.Mark();
    // Counts the button presses since the mark with this buttonInfo; each comparison adds 1 when
    // true and 0 when false.
    auto presses = [&](const std::string& name) {
        int n = 0;
        for (const Json& r : lobby.Requests(mark)) n += r.value("buttonInfo", "") == name;
        return n;
    };
    // Two falling countdowns, 90 s then 80 s: the box is closed and nothing has been collected.
    ASSERT_EQ(Run(lobby, "inbzKboxInfo({kred: 50,secondsUntilOpening: 90,});"
                         "inbzKboxInfo({kred: 50,secondsUntilOpening: 80,});"), "");
    // A countdown of 0 s means the box is open, and its collect button shows.
    ASSERT_EQ(Run(lobby, "inbzKboxInfo({kred: 50,secondsUntilOpening: 0,});"), "");
    // Collecting from the box's own button.
    ASSERT_TRUE(Click(lobby, "#kbox button"));
    // Waits for exactly one collect press from the click.
    ASSERT_TRUE(PumpUntil([&] { return presses("kbox-collect") == 1; }));
    // Collecting alone does not report it collected.
    EXPECT_EQ(presses("kbox-collected"), 0);
    // A new countdown (90 s, up from 0) after the open box is what produces the collected report.
    ASSERT_EQ(Run(lobby, "inbzKboxInfo({kred: 50,secondsUntilOpening: 90,});"), "");
    // Waits for the one collected report that the new countdown triggers.
    ASSERT_TRUE(PumpUntil([&] { return presses("kbox-collected") == 1; }));
    // A second report would be sent by the statement itself, before Run's answer.
    ASSERT_EQ(Run(lobby, "inbzKboxInfo({kred: 50,secondsUntilOpening: 85,});"), "");
    // 85 s after 90 s is a plain countdown with no open box in between, so the count stays at one.
    EXPECT_EQ(presses("kbox-collected"), 1);
    // The end of the session stops the countdown: the box of a session that has ended never opens.
    ASSERT_EQ(Run(lobby, "inbzKboxInfo({kred: 50,secondsUntilOpening: 1,});inbzLoginReset();"), "");
    // Advances the page's clock by 1600 ms.
    PageTime(lobby, 1600);  // past the second at which it would have opened
    // No opened report comes after the session reset.
    EXPECT_EQ(presses("kbox-opened"), 0);
}

// The bio's friend and block buttons follow the Lobby's lists: it answers for the bio with those bits.
TEST_F(PageControlsTest, TheLobbyTellsTheBioWhetherAUserIsAFriendOrBlocked) {
    // Checks the bits the Lobby sends in its user-info answer for a friend, a blocked user and a
    // stranger.
    View& lobby = Open("Lobby");
    // Cy becomes a friend and Zed a muted user in the Lobby's lists.
    ASSERT_EQ(Run(lobby, "inbzUpdateFriends(['Cy',1,]);inbzUpdateMutedUsers(['Zed',1,]);"), "");
    // Friend gives bit 24 (16777216), muted gives bit 25 (33554432), a user in neither list gives
    // 0.
    for (const auto& [user, bits] : {std::pair{"Cy", 1 << 24}, {"Zed", 1 << 25}, {"Ada", 0}}) {
        // A fresh mark for each user, so only that user's answer is read.
        size_t mark = lobby.Mark();
        // The name is placed inside single quotes in the statement; these three names contain no
        // quote.
        ASSERT_EQ(Run(lobby, std::string("inbzGetUserInfo({userName:'") + user + "'});"), "");
        // Waits for the answer that the statement makes the page send.
        ASSERT_TRUE(PumpUntil([&] { return !Sent(lobby, mark, "buttonPress").is_null(); }));
        // The answer carries the bits in idata1 and the name in sdata1.
        EXPECT_TRUE(SameTyped(Sent(lobby, mark, "buttonPress"), Press("user-info", bits, user))) << user;
    }
}

// Checks a table with no shot time limit, then the own clock's warning and end reports.
TEST_F(PageControlsTest, OwnShotClockWarnsAtFiveSecondsAndReportsTheEnd) {
    // A fresh bar, so every request after the mark comes from the clocks.
    View& bottom = Open("BottomBox");
    // Requests since this mark come from the clocks alone.
    size_t mark = bottom.Mark();
    // A table without a time limit runs no clock and never reports the time as up.
    ASSERT_EQ(Run(bottom, kUserName + GameStatus(0, 0, 0) + "inbzStartShotTimer({player: 0,timerSeconds: 0,});"), "");
    PageTime(bottom, 500);  // a running clock ticks every 200 ms
    // Nothing may be sent by a clock that does not run.
    EXPECT_TRUE(bottom.Requests(mark).empty());
    // No figure is shown for a clock that does not run.
    EXPECT_EQ(Eval(bottom, "document.getElementById('timer0').textContent"), "");
    // The own clock (seat 0) starts at 6 s and the opponent's (seat 1) at 1 s; the warning comes
    // once the own clock has dropped to 5 s.
    ASSERT_EQ(Run(bottom, "inbzStartShotTimer({player: 0,timerSeconds: 6,});"
                                       "inbzStartShotTimer({player: 1,timerSeconds: 1,});"), "");
    // The first press is the own clock's five-second warning.
    ASSERT_TRUE(PumpUntil([&] { return !Sent(bottom, mark, "buttonPress").is_null(); }));
    // The warning comes as its own named press.
    EXPECT_TRUE(SameTyped(Sent(bottom, mark, "buttonPress"), Press("5secsleft")));
    // Waits for a second request, the own clock's end.
    ASSERT_TRUE(PumpUntil([&] { return bottom.Requests(mark).size() >= 2; }));
    // The sent requests in order: warning first, then the end.
    auto sent = bottom.Requests(mark);
    // The end of the own clock comes second, as shotTimerExpired.
    EXPECT_TRUE(SameTyped(sent[1], Press("shotTimerExpired"))) << sent[1].dump();
    // The opponent's clock (seat 1) reports nothing: it ran out five seconds before the own one did.
    EXPECT_EQ(bottom.Requests(mark).size(), 2u);
}

}  // namespace
}  // namespace pagetest

namespace pagetest {
namespace {

// The bar's size button shows what a click does: a full bar (as every bar starts) gets smaller.
TEST_F(PageControlsTest, TheBarsSizeButtonShowsWhatAClickDoes) {
    // Checks the size button's icon, which follows the bar's size.
    View& bottom = Open("BottomBox");
    // Reads the icon's classes, which name the picture it shows.
    const std::string icon = "document.querySelector('#b_size i').className";
    // A new bar is full size, so its button shows the compress icon.
    EXPECT_EQ(Eval(bottom, icon), "fa fa-compress");
    ASSERT_EQ(Run(bottom, "inbzSetSize({isFullSize:false});"), "");
    // Once the bar is small the button shows expand, the action a click would take.
    EXPECT_EQ(Eval(bottom, icon), "fa fa-expand");
}

// The bar lies along the window's lower edge and shows only its top part: at 1024 x 647 a list of
// its own that opens lies whole within that part, every choice reachable on screen.
TEST_F(PageControlsTest, DropdownListsStayInThePartOfTheBarThatIsOnScreen) {
    // Checks that each dropdown opened in the bar fits within the rows that are on screen.
    View& bottom = Open("BottomBox");
    // Each case's setup adds to the previous ones, e.g. replay mode from the first case is still
    // on for the frame box.
    const struct {
        const char* setup;
        const char* slot;
        // The lowest page coordinate a list's bottom may reach, in CSS pixels.
        double seen;     // the rows of the bar on screen
        // False means the whole list must show without scrolling.
        bool scrolls;    // the list may scroll to show all its choices
    } cases[] = {
        // A replay shows 229 rows: all seven speeds at once.
        {"inbzEnterReplayMode();inbzSetSize({isFullSize:false});", "#speed_slot", 229, false},
        {"inbzSetReplayFramePosition({frameNumber: 1,numberOfFrames: 3,});inbzReplayShowFrameBox({show: true});",
         "#frame_box", 229, false},
        {"inbzLobbyViewStarted();", "#privacy_slot", 130, false},
        // Beside the chat the short bar leaves a list little room on either side.
        {"", "#avail_slot", 130, true},
        {"inbzEnterTutorial();inbzStopTutorialTopic();inbzSetTutorialStatus({tutStatusString: '01000000',});", "#topic_slot",
         130, true},
    };
    // The cases run in order on one view.
    for (const auto& c : cases) {
        // Failures name the dropdown's slot.
        SCOPED_TRACE(c.slot);
        // Run is also given the empty setup of the availability case and must answer "" for it.
        ASSERT_EQ(Run(bottom, c.setup), "");
        // Opens the list with a real click on its button.
        ASSERT_TRUE(Click(bottom, std::string(c.slot) + " .dd-btn"));
        // Returns the list's top, its bottom, whether its content is taller than its box, and how
        // many choices it holds.
        const Json r = Eval(bottom, "(function () { var l = document.querySelector('" + std::string(c.slot) +
                                        " .dd-list'), b = l.getBoundingClientRect(); "
                                        "return [b.top, b.bottom, l.scrollHeight > l.clientHeight, l.children.length]; })()");
        // A null answer means the list element was not found.
        ASSERT_TRUE(r.is_array()) << r.dump();
        // The list must not start above the window.
        EXPECT_GE(r[0].get<double>(), 0.0);
        // Its bottom must lie within the visible rows.
        EXPECT_LE(r[1].get<double>(), c.seen);
        // Only the lists marked as not scrolling must show every choice without scrolling.
        if (!c.scrolls) {
            // Content taller than its box means a choice is hidden.
            EXPECT_EQ(r[2], false) << "a choice is out of sight";
        }
        // The last choice is reached where it is (scrolled into the list first) and taken.
        const std::string last = std::string(c.slot) + " .dd-item:nth-child(" + std::to_string(r[3].get<int>()) + ")";
        // The choice's text is read before the click.
        const Json label = Eval(bottom, "document.querySelector('" + last + "').textContent");
        // A real click on the last choice, which takes it.
        ASSERT_TRUE(Click(bottom, last));
        // The dropdown button then shows the chosen label.
        EXPECT_EQ(Eval(bottom, "document.querySelector('" + std::string(c.slot) + " .dd-btn').textContent"), label);
    }
}

}  // namespace
}  // namespace pagetest

namespace pagetest {
namespace {

// A paused replay's shot clock keeps its figure; playing on counts down from there.
TEST_F(PageControlsTest, APausedReplayHoldsItsShotClock) {
    // Checks that a paused replay holds its shot clock, and that playing on counts down from where
    // it stopped.
    View& bottom = Open("BottomBox");
    // The own clock's figure as shown on the bar.
    const std::string figure = "document.getElementById('timer0').textContent";
    // Replay playing from time 0 with a 30 s clock for seat 0.
    ASSERT_EQ(Run(bottom, "inbzEnterReplayMode();inbzSetReplayPlaying({replayPlaying: true, replayT: 0});"
                          "inbzStartShotTimer({player: 0,timerSeconds: 30,});"), "");
    // Pausing at replay time 500.
    ASSERT_EQ(Run(bottom, "inbzSetReplayPlaying({replayPlaying: false, replayT: 500});"), "");
    // The figure shown at the moment of the pause.
    const Json held = Eval(bottom, figure);
    // 2300 ms of page time would move a running clock on, so an unchanged figure shows it is held.
    PageTime(bottom, 2300);
    // The figure has not moved during the pause.
    EXPECT_EQ(Eval(bottom, figure), held);
    // A shot loaded while paused starts its clock held too.
    ASSERT_EQ(Run(bottom, "inbzStartShotTimer({player: 0,timerSeconds: 20,});"), "");
    // After 1300 ms the new 20 s clock must still read its start figure.
    PageTime(bottom, 1300);
    // The new clock shows its full figure while the replay is paused.
    EXPECT_EQ(Eval(bottom, figure), "20 s");
    // The page notes the first figure that differs, however late the test looks.
    ASSERT_EQ(Run(bottom, "window.bzTestNext = new Promise(function (done) { var t = document.getElementById('timer0');"
                          " new MutationObserver(function () { if (t.textContent !== '20 s') done(t.textContent); })"
                          ".observe(t, {childList: true, characterData: true, subtree: true}); });"), "");
    // Playing on from the same replay time; the observer above catches the first change.
    ASSERT_EQ(Run(bottom, "inbzSetReplayPlaying({replayPlaying: true, replayT: 500});"), "");
    // The promise resolves with the first differing figure, which must be exactly one second below
    // 20 s.
    EXPECT_EQ(Eval(bottom, "window.bzTestNext"), "19 s");
}

// An accepted invitation leaves the list; the client's refusal gives it back with what it showed.
TEST_F(PageControlsTest, ARefusedAcceptanceGivesTheInvitationBack) {
    // Checks that an accepted invitation leaves the list and comes back whole after a refusal.
    View& invites = Open("Invites");
    // A full invitation with every field, so its row shows all of them.
    ASSERT_EQ(Run(invites, "inbzInviteInfo({id: 7,inviter: 'Cy',state: 'Active',table: 4,gameType: 1,tableType: 1,"
                           "bestOf: 3,maxShotTime: 0,rank: 2,rating: 1500,form: 0,userType: 0,});"), "");
    // Number of invitation rows shown.
    const std::string rows = "document.querySelectorAll('.inv').length";
    // Text of the first row, or "" when there is none.
    const std::string text = "document.querySelector('.inv') ? document.querySelector('.inv').textContent : ''";
    // The row's text before accepting, kept to compare later.
    const Json shown = Eval(invites, text);
    // Requests after this mark come from the accept click.
    size_t mark = invites.Mark();
    // Accepting by the row's primary button.
    ASSERT_TRUE(Click(invites, ".inv button.primary"));
    // Waits for the press that the accept click sends.
    ASSERT_TRUE(PumpUntil([&] { return !Sent(invites, mark, "buttonPress").is_null(); }));
    // The accepted row is gone once its press has been sent.
    EXPECT_EQ(Eval(invites, rows), 0);
    // The refusal carries only id and state, so the row's text must come from what the page kept
    // from the first message.
    ASSERT_EQ(Run(invites, "inbzInviteInfo({id: 7,state: 'Active',});"), "");
    // The row is back in the list.
    EXPECT_EQ(Eval(invites, rows), 1);
    // Its text is what it showed before accepting.
    EXPECT_EQ(Eval(invites, text), shown);
    // It can be answered again, and an expiry still reaches it.
    ASSERT_EQ(Run(invites, "inbzInviteInfo({id: 7,state: 'Expired',});"), "");
    // The expiry marks that same row as expired.
    EXPECT_EQ(Eval(invites, "document.querySelectorAll('.inv.expired').length"), 1);
}

// The bar's chat in a replay: the client's answer to a press in the scene ends the typing in it, so
// the keys after it drive the replay instead of going into the box; and text left in the box when the
// replay is left does not wait in it at the next table.
TEST_F(PageControlsTest, APressInTheSceneEndsTheChatsTypingAndLeavingTheReplayEmptiesIt) {
    // Checks that a press in the scene ends the chat's typing, and that leaving the replay empties
    // the chat.
    View& bottom = Open("BottomBox");
    // The focus reports kept by the app's render side; the last entry is the newest.
    const std::vector<bool>& focus = app_->render->focus;
    // The chat input's text.
    const std::string value = "document.getElementById('chat_input').value";
    // True while the chat input has the focus.
    const std::string typing = "document.activeElement === document.getElementById('chat_input')";
    // Replay mode with the focus in the bar's chat.
    ASSERT_EQ(Run(bottom, kUserName + "inbzEnterReplayMode();focusChat();"), "");
    // The text is typed by real key events.
    Type(bottom, u"hello");
    // Lets the typing be handled before the text is read.
    InputHandled(bottom);
    // The typed text is in the box.
    ASSERT_EQ(Eval(bottom, value), "hello");
    // Waits until the page has reported that a text field has the focus.
    ASSERT_TRUE(PumpUntil([&] { return !focus.empty() && focus.back(); }));

    // The client's game handler, driven directly here.
    GameHandler& gh = getGameHandler();
    // Swaps in a recording sink for the statements the client would send to pages and restores the
    // previous sink on scope exit, including an early return from a failed ASSERT. sink is
    // declared first, so it is built before its address is handed over.
    struct Recorded {
        RecordingPageScriptSink sink;
        PageScriptSink* previous = setPageScriptSink(&sink);
        ~Recorded() { setPageScriptSink(previous); }
    } client;
    // Tells the handler that the bar holds the text focus, then a press in the scene ends the
    // typing; the statements this produces are recorded.
    gh.pageTextFocus = 0;
    // Records that the bar has a text field in focus.
    gh.setPageTextFocus(HtmlWindow::BottomBox, true);
    // A press outside the pages, with no value passed.
    gh.endTypingOutside(std::nullopt);
    // Runs the recorded BottomBox statements on the page, as the client would deliver them.
    ASSERT_TRUE(RunEach(bottom, HtmlWindow::BottomBox, client.sink.entries()));
    // The chat input no longer has the focus.
    EXPECT_EQ(Eval(bottom, typing), false);
    // Waits for the page to report that no field has the focus.
    EXPECT_TRUE(PumpUntil([&] { return !focus.back(); })) << "the page reports that no field has the focus";
    // With the typing ended, these keys go to the replay and not into the chat box.
    Key(bottom, 'P', u'p');
    // A second key that also must not reach the chat box.
    Key(bottom, '2', u'2');
    // Lets both keys be handled before the box is read.
    InputHandled(bottom);
    // The box still holds only the earlier text.
    EXPECT_EQ(Eval(bottom, value), "hello");

    // Typed again, then the replay is left for the lobby.
    ASSERT_EQ(Run(bottom, "focusChat();"), "");
    // Typed again, after the focus is back in the chat.
    Type(bottom, u" p");
    // Lets the typing be handled before the text is read.
    InputHandled(bottom);
    // The new text follows the earlier text in the box.
    ASSERT_EQ(Eval(bottom, value), "hello p");
    // Keeps only the statements recorded from the state change below.
    client.sink.clear();
    // The change starts from STATE_GAME and goes to STATE_LOBBY; afterwards appState is set to
    // STATE_STARTUP.
    appState = STATE_GAME;
    // The state change records the statements for leaving the replay.
    changeState(STATE_LOBBY);
    // appState is set to STATE_STARTUP after the change.
    appState = STATE_STARTUP;
    // The mark is taken before the recorded statements run, so an empty report they trigger is
    // counted.
    const size_t mark = bottom.Mark();
    // The statements from the state change run on the bar.
    ASSERT_TRUE(RunEach(bottom, HtmlWindow::BottomBox, client.sink.entries()));
    // The player enters a new table.
    ASSERT_EQ(Run(bottom, "inbzEnterTable();"), "");
    // At the next table the box starts empty.
    EXPECT_EQ(Eval(bottom, value), "");
    // The chat input does not have the focus at the new table.
    EXPECT_EQ(Eval(bottom, typing), false);
    // Waits for the empty report after leaving the replay.
    EXPECT_TRUE(PumpUntil([&] { return !Sent(bottom, mark, "bottomBoxChatTextIsEmpty").is_null(); }));
    // The emptied box is reported as empty, with a boolean true.
    EXPECT_TRUE(SameTyped(Sent(bottom, mark, "bottomBoxChatTextIsEmpty"),
                          Req(R"({"requestName":"bottomBoxChatTextIsEmpty","isEmpty":true})")));
}

}  // namespace
}  // namespace pagetest
