// The dialog panels other than the settings ones: bio and tutorial, invites, tasks, line-up and
// match statistics, cue store, replays, a notice over them in the Alerts window, their closing at a
// new login, and the paste shortcut for the pages' paste buttons.
#include "client/gamehandler/game_handler.h"
#include "client/gamehandler/page_statements.h"
#include "client/panels/settings_panels.h"
#include "core/log.h"
#include "core/page_script.h"

// A first text other than the stored name resets bioUserBits to -1 and becomes the user. An empty
// list keeps the previous user for the info request at the end.
void GameHandler::openBio(const std::vector<std::string>& bioTexts) {
    openPanel(bioTutPanel, now);
    bioTutShowsTopic = false;
    if (!bioTexts.empty() && bioTexts.front() != bioUserName) {
        bioUserBits = -1;
        bioUserName = bioTexts.front();
    }
    runJavaScript(HtmlWindow::Lobby, kShowLobbyMask);
    std::string list = "inbzOpenBio([";
    // Each text is quoted and followed by a comma, the last one included.
    for (const std::string& text : bioTexts) list += jsQuoted(text) + ",";
    list += "]);";
    runJavaScript(HtmlWindow::BioTut, list);
    BZ_LOG(LOG_INFO, "openBio", "Sending BioData to html window:" << list);
    runJavaScript(HtmlWindow::Lobby, "inbzGetUserInfo({userName:" + jsQuoted(bioUserName) + "});");
}

// The only opener here that sets bioTutShowsTopic; the other openers of the bio panel clear it.
void GameHandler::openTut(int topic) {
    openPanel(bioTutPanel, now);
    bioTutShowsTopic = true;
    const std::string statement = "inbzOpenTut({topic:" + std::to_string(topic) + "});";
    runJavaScript(HtmlWindow::BioTut, statement);
    BZ_LOG(LOG_INFO, "openTut", "Sending tutorial topic to html window:" << statement);
}

void GameHandler::openCtr() {
    openPanel(bioTutPanel, now);
    bioTutShowsTopic = false;
    runJavaScript(HtmlWindow::BioTut, "inbzOpenCtr();");
    BZ_LOG(LOG_INFO, "openCtr", "Opening control help window:inbzOpenCtr();");
}

void GameHandler::openArezor() {
    openPanel(bioTutPanel, now);
    bioTutShowsTopic = false;
    runJavaScript(HtmlWindow::BioTut, "inbzOpenArezor();");
}

void GameHandler::openVideos() {
    openPanel(bioTutPanel, now);
    bioTutShowsTopic = false;
    runJavaScript(HtmlWindow::BioTut, "inbzOpenVideos();");
}

// Invites, tasks, line-up, match statistics and cue store all reset the aiming state as they open;
// of these, only tasks also shows the lobby mask.
void GameHandler::openInvites() {
    openPanel(invitesPanel, now);
    resetAimingState(true);
    BZ_LOG(LOG_INFO, "openInvites", "Opening Invites html window");
}

void GameHandler::openTasks() {
    openPanel(tasksPanel, now);
    resetAimingState(true);
    runJavaScript(HtmlWindow::Lobby, kShowLobbyMask);
    BZ_LOG(LOG_INFO, "openTasks", "Opening Tasks html window");
}

// Hides the panel and lifts the lobby mask that openTasks put up.
void PanelsState::closeTasks() {
    tasksPanel.visible = false;
    runJavaScript(HtmlWindow::Lobby, kHideLobbyMask);
}

void GameHandler::openLineUp() {
    openPanel(lineUpPanel, now);
    resetAimingState(true);
    runJavaScript(HtmlWindow::MatchStats, "inbzOpenLineUp();");
    BZ_LOG(LOG_INFO, "openLineUp", "Opening LineUp (Match Stats) html window");
}

void GameHandler::openMatchStats(int idx) {
    // Index 0 with the statistics minimized only opens the div in the bottom box: no panel opens
    // and the aiming state is kept.
    if (idx == 0 && matchStatsMinimized) {
        runJavaScript(HtmlWindow::BottomBox, "inbzOpenMatchStatsDiv();");
        BZ_LOG(LOG_INFO, "openMatchStats", "Opening Match Stats Div in BottomBox");
        return;
    }
    openPanel(lineUpPanel, now);
    resetAimingState(true);
    runJavaScript(HtmlWindow::MatchStats, "inbzOpenMatchStats({idx:" + std::to_string(idx) + "});");
    BZ_LOG(LOG_INFO, "openMatchStats", "Opening Match Stats html window");
}

void PanelsState::closeMatchStats() {
    lineUpPanel.visible = false;
    runJavaScript(HtmlWindow::MatchStats, "inbzCloseMatchStats();");
}

void GameHandler::openCueStore() {
    openPanel(cueStorePanel, now);
    resetAimingState(true);
    BZ_LOG(LOG_INFO, "openCueStore", "Opening Cue Store html window");
}

// The replays window shows from the next frame on; a running replay waits while it is open.
void GameHandler::openReplays() {
    replaysPanel.visible = true;
    replaysPanel.openedAt = now;
    // Pauses only a replay that is running and not already paused.
    if (replayMode && replayPlaying && !replayPaused) pauseReplay();
    resetAimingState(true);
    runJavaScript(HtmlWindow::Replays, std::string("inbzSetReplaySettings({ aimLinesShow:") +
                                           (replayAimLinesShow ? "true" : "false") + ",aimingProcessShow:" +
                                           (replayAimingProcessShow ? "true" : "false") + ",})");
    BZ_LOG(LOG_INFO, "openReplays", "Opening Replays html window");
}

void GameHandler::openNotice(const std::string& title, const std::string& text) {
    BZ_LOG(LOG_INFO, "openNotice", title << ": " << text);
    runJavaScript(HtmlWindow::Alerts, "inbzOpenNotice({title:" + jsQuoted(title) + ",text:" + jsQuoted(text) + ",});");
    alertsPanel.visible = true;
    // openedAt is set 0.2 after now, where the other openers use now itself.
    alertsPanel.openedAt = now + 0.2;
    alertShown = noticeAlert;
}

void PanelsState::closeSessionPanels() {
    // Fault mended: the Replays window (and any other) of a lost session came back over the next
    // login's lobby.
    bool closed = false;
    // closed is read before each slot is hidden, so it records whether any of them was visible.
    for (PanelSlot* slot : {&matchSettingsPanel, &myAccountPanel, &bioTutPanel, &peoplePanel, &invitesPanel,
                            &tasksPanel, &lineUpPanel, &cueStorePanel, &alertsPanel, &replaysPanel, &tutResultPanel}) {
        closed = closed || slot->visible;
        slot->visible = false;
    }
    bioTutShowsTopic = false;
    alertShown = 0;
    // The lobby stays masked only under the game settings.
    if (closed && !gameSettingsPanel.visible) runJavaScript(HtmlWindow::Lobby, kHideLobbyMask);
}

// Sends a paste input to the page of the given window.
void PanelsState::pasteIntoBrowser(HtmlWindow window) { sendPageInput(window, PageInput::Paste); }
