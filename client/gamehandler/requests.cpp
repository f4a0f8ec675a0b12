/*
 * Builds the client's outgoing requests and INFO messages and hands each to the request queue.
 * Table requests carry a message id and a table id; INFO messages take a fresh iid from the
 * connection handler, a code, two integers and two texts. Settings requests pack match values into
 * 16-bit slots, while preferences travel as key-value text written from a map. The logout request
 * also sets the connection handler's logout flags, which the rest of the client reads.
 */
#include "client/gamehandler/requests.h"

#include "client/gamehandler/game_handler.h"
#include "core/log.h"
#include "core/text.h"
#include "net/connection_handler.h"
#include "net/message.h"
#include "net/request_queue.h"
#include "core/page_script.h"

namespace {

// Shared by the enter, play, stop-play and exit requests: a new request of the given id, addressed
// to one table, queued as it is.
void sendTableReq(MessageId id, int tableId) {
    Message m = newRequest(id);
    m.tableId = tableId;
    queueRequest(m);
}

// Dereferences connectionHandler with no check, so a connection must exist; sendInfo checks before
// calling it, sendReplayPosition does not.
Message newInfo(InfoCode code, int32_t valueA, int32_t valueB, const std::string& textA, const std::string& textB) {
    return Message::initInfo(connectionHandler->nextIid(), code, valueA, valueB, textA, textB);
}

// The JavaScript spellings for the statements run in the pages.
const char* jsBool(bool value) { return value ? "true" : "false"; }

}  // namespace

// With no connection handler the message is dropped: nothing is queued or logged here.
void sendInfo(InfoCode code, int32_t valueA, int32_t valueB, const std::string& textA, const std::string& textB) {
    if (connectionHandler == nullptr) return;
    queueRequest(newInfo(code, valueA, valueB, textA, textB));
}

void sendEnterTableReq(GameHandler& gh, int tableId) {
    BZ_LOG(LOG_INFO, "sendEnterTableReq", "tableId=" << tableId);
    sendTableReq(MessageId::ENTER_TABLE_REQ, tableId);
}

void sendPlayTableReq(GameHandler& gh, int tableId) {
    BZ_LOG(LOG_INFO, "sendPlayTableReq", "tableId=" << tableId);
    sendTableReq(MessageId::PLAY_TABLE_REQ, tableId);
}

void sendStopPlayTableReq(GameHandler& gh) {
    BZ_LOG(LOG_INFO, "sendStopPlayTableReq", "");
    // Always the table the client is at now, read from the handler, not an id chosen by the
    // caller.
    sendTableReq(MessageId::STOP_PLAY_TABLE_REQ, gh.table.getId());
}

void sendExitTableReq(GameHandler& gh) {
    BZ_LOG(LOG_INFO, "sendExitTableReq", "");
    sendTableReq(MessageId::EXIT_TABLE_REQ, gh.table.getId());
}

void sendTableSettingsReq(GameHandler& gh, const MatchSettings& settings) {
    Message m = newRequest(MessageId::TABLE_SETTINGS_REQ);
    m.tableId = gh.table.getId();
    // The table's current name travels with the settings as their text.
    m.settingsText = gh.table.getName();
    // Each slot keeps the low 16 bits of its value.
    m.settings[SETTINGS_DIFFICULTY] = static_cast<uint16_t>(settings.difficulty);
    m.settings[SETTINGS_GAME_TYPE] = static_cast<uint16_t>(settings.gameType);
    m.settings[SETTINGS_MATCH_LENGTH] = static_cast<uint16_t>(settings.matchLength);
    m.settings[SETTINGS_AUTO_CONCEDE_LIMIT] = static_cast<uint16_t>(settings.autoConcedeLimit);
    m.settings[SETTINGS_SHOT_TIME_LIMIT] = static_cast<uint16_t>(settings.shotTimeLimit);
    // Privacy comes from the handler's own table privacy, not from the settings passed in.
    m.settings[SETTINGS_PRIVACY] = static_cast<uint16_t>(gh.tablePrivacy);
    // The server reads the arena as a signed 16-bit value widened to 32 bits.
    m.infoCode = static_cast<int16_t>(settings.arena);
    queueRequest(m);
}

// The same request built from the replay's header: replayTableType in the difficulty slot, and
// replayInfo[1], [2] and [4], the values seatReplayPlayers reads as game type, best-of and points
// behind, as game type, match length and auto-concede limit. Shot time and privacy go as 0.
void sendReplayTableSettingsReq(GameHandler& gh) {
    Message m = newRequest(MessageId::TABLE_SETTINGS_REQ);
    m.tableId = gh.table.getId();
    m.settingsText = gh.table.getName();
    m.settings[SETTINGS_DIFFICULTY] = static_cast<uint16_t>(gh.replayTableType);
    m.settings[SETTINGS_GAME_TYPE] = static_cast<uint16_t>(gh.replayInfo[1]);
    m.settings[SETTINGS_MATCH_LENGTH] = static_cast<uint16_t>(gh.replayInfo[2]);
    m.settings[SETTINGS_AUTO_CONCEDE_LIMIT] = static_cast<uint16_t>(gh.replayInfo[4]);
    m.settings[SETTINGS_SHOT_TIME_LIMIT] = 0;
    m.settings[SETTINGS_PRIVACY] = 0;
    // The table's arena, which seatReplayPlayers sets to 0 for a replay.
    m.infoCode = static_cast<int16_t>(gh.table.arena);
    queueRequest(m);
}

void sendLogout(GameHandler& gh) {
    // Logged before the connection check, so the attempt shows in the log even with no connection.
    BZ_LOG(LOG_INFO, "sendLogout", "Sending LOGOUT_REQ message to server");
    if (connectionHandler == nullptr) return;  // no connection: nothing to log out of
    // Before the request: the server may close the connection as soon as it has it.
    connectionHandler->logoutAsked = true;
    queueRequest(newRequest(MessageId::LOGOUT_REQ));
    runJavaScript(HtmlWindow::Login, "logout();");
    // The deadline first, so that no reader sees the flag with an old deadline. The two seconds
    // leave the sender thread time to put the logout on the wire before the disconnect.
    connectionHandler->logoutDeadline = gh.now + 2.0;
    connectionHandler->logoutPending = true;
}

void sendBioDataReq(const std::string& userName) { sendInfo(InfoCode::BIO_DATA_REQ, 0, 0, userName, ""); }

void sendUserFlagInfo(uint32_t value, uint32_t mask) {
    BZ_LOG(LOG_INFO, "sendUserFlagInfo", "Sending INFO_CODE_USER_FLAGS: value=" << value << ", mask=" << mask);
    sendInfo(InfoCode::USER_FLAGS, static_cast<int32_t>(value), static_cast<int32_t>(mask), "", "");
}

void sendLoginUserList(GameHandler& gh, const std::string& userList, const std::string& failedUserList) {
    // The log line is written even when sendInfo dropped the message for want of a connection.
    sendInfo(InfoCode::LOGIN_USER_LIST, 0, 0, userList, failedUserList);
    BZ_LOG(LOG_INFO, "sendLoginUserList", "Sent userList: " << userList << ", failedUserList: " << failedUserList);
}

void sendVersion(GameHandler& gh, const std::string& version) {
    sendInfo(InfoCode::VERSION, 0, 0, version, "");
    BZ_LOG(LOG_INFO, "sendVersion", "Sent version: " << version);
}

void sendMyAccount(GameHandler& gh, const AccountRecord& account) {
    // Two INFO messages: country and about-me first, then the five match preferences as one
    // key-value text.
    sendInfo(InfoCode::ACCOUNT_INFO, 0, 0, account.country, account.aboutMe);
    // The map orders the names, so the server always sees the same text for the same values.
    KeyValueMap preferences;
    setKeyValue(preferences, "tableType", account.prefTableType);
    setKeyValue(preferences, "bestOf", account.prefBestOf);
    setKeyValue(preferences, "maxPointsBehind", account.prefMaxPointsBehind);
    setKeyValue(preferences, "arena", account.prefArena);
    setKeyValue(preferences, "maxShotTime", account.prefMaxShotTime);
    sendInfo(InfoCode::USER_PREFERENCES, 0, 0, writeKeyValues(preferences, true), "");
}

// Stores the two replay display switches on the server as "1" or "0" and mirrors them into the
// Replays page, so server and page agree after one call.
void sendReplaySettings(GameHandler& gh) {
    KeyValueMap settings;
    setKeyValue(settings, "replayAiming", gh.replayAimLinesShow ? "1" : "0");
    setKeyValue(settings, "replayAimProc", gh.replayAimingProcessShow ? "1" : "0");
    sendInfo(InfoCode::USER_PREFERENCES, 0, 0, writeKeyValues(settings, true), "");
    runJavaScript(HtmlWindow::Replays, std::string("inbzSetReplaySettings({ aimLinesShow:") +
                                           jsBool(gh.replayAimLinesShow) +
                                           ",aimingProcessShow:" + jsBool(gh.replayAimingProcessShow) + ",})");
}

void sendReplayPosition(GameHandler& gh, int a, int b, int c, int d) {
    // a and b fill the INFO's two integers, c and d a two-element int list, in that order.
    Message m = newInfo(InfoCode::REPLAY_POSITION, a, b, "", "");
    m.intList = {c, d};
    queueRequest(m);
}

void sendReplaySaveReq(GameHandler& gh, const std::string& text) {
    // The text goes as the INFO's first text; the second stays empty.
    sendInfo(InfoCode::REPLAY_SAVE_REQ, 0, 0, text, "");
}
