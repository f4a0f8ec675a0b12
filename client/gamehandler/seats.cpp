/*
 * Answers who sits where and whose turn it is by comparing each seat's player nick with the
 * connection's user name; the Live variants answer false throughout replay mode. Also picks
 * variants from the last incoming iid, reads the Arezor string, sets the beta-lobby flag, keeps a
 * bitmask of pages with a focused text field and pushes the seats' names to the bottom box.
 */
#include "client/gamehandler/game_handler.h"
#include "client/gamehandler/page_statements.h"
#include "core/app_status.h"
#include "core/log.h"
#include "core/text.h"
#include "net/connection_handler.h"

namespace {

// Returned by reference when there is no connection, so it needs static storage.
const std::string kNoNick;

const char* const kBetaLobby = "Beta Development Lobby";

// Takes the focus from whatever element of the page has it; the page's own focus report follows.
const char* const kEndTypingStatement = "if (document.activeElement) document.activeElement.blur();";

}  // namespace

const std::string& TableState::ownNick() const {
    return connectionHandler != nullptr ? connectionHandler->userName : kNoNick;
}

// True only with both a player in the seat and a connection; the nick must match exactly.
bool TableState::seatHoldsMe(int seat) const {
    const Player* player = table.getPlayer(seat);
    return player != nullptr && connectionHandler != nullptr && player->nick == ownNick();
}

bool TableState::isInPlay() const { return liveStatus->gameState == 1; }

// A playerOn outside 0 and 1 is nobody's turn. With the user in both seats, isMyTurn and
// isOpponentsTurn are both true.
bool TableState::isMyTurn() const {
    const int on = liveStatus->playerOn;
    return isInPlay() && (on == 0 || on == 1) && seatHoldsMe(on);
}

bool TableState::isOpponentsTurn() const {
    const int on = liveStatus->playerOn;
    return isInPlay() && (on == 0 || on == 1) && seatHoldsMe(1 - on);
}

bool GameHandler::isMyTurnLive() const { return !replayMode && isMyTurn(); }

bool GameHandler::isOpponentsTurnLive() const { return !replayMode && isOpponentsTurn(); }

bool GameHandler::amISeated() const {
    return !replayMode && isTableState(appState.load()) && (seatHoldsMe(0) || seatHoldsMe(1));
}

// -1 both when no frame is in play and when the user holds no seat.
int TableState::getMySeatInPlay() const { return isInPlay() ? getMySeat() : -1; }

int TableState::getMySeat() const {
    // Seat 0 is checked first, so a user in both seats gets 0.
    if (seatHoldsMe(0)) return 0;
    if (seatHoldsMe(1)) return 1;
    return -1;
}

bool TableState::hasPlayerFlag64(const Player* player) { return player != nullptr && (player->userType & 0x40) != 0; }

int TableState::maxBreak() const {
    // Any game type not listed, unknown ones included, gets 147.
    switch (liveStatus->gameType) {
        case 2: return 107;
        case 3: return 75;
        case 4: return 51;
        case 5: return 35;
        case 6: return 210;
        default: return 147;
    }
}

// Same last incoming iid, same variant; n of 0 returns 0 instead of dividing by zero. Example: iid
// 17, n 5 gives 2.
unsigned TableState::pickVariant(unsigned n) const {
    if (n == 0) return 0;
    const unsigned iid = connectionHandler != nullptr ? connectionHandler->lastIncomingIid.load() : 0;
    return iid % n;
}

int SessionState::firstArezor() const {
    // Stops at the shorter of kArezorCount and the string; the default string has seven
    // characters, so only 0 to 6 are seen until the server replaces it.
    for (int i = 0; i < kArezorCount && i < static_cast<int>(arezors.size()); ++i) {
        if (arezors[i] == '1') return i;
    }
    return -1;
}

bool SessionState::isArezorOn(int n) const {
    // The own 0x40 user-type bit turns every Arezor off, whatever the string holds.
    if (hasOwnFlag64()) return false;
    return n >= 0 && n < static_cast<int>(arezors.size()) && arezors[n] == '1';
}

void GameHandler::checkBetaLobby() {
    // Tutorials leave the flag as it was. In the beta lobby one seat suffices; elsewhere the user
    // must hold both seats.
    if (inTutorial) return;
    const bool inPlay = isInPlay();
    if (lobbyName == kBetaLobby) {
        betaLobbyPlayer = inPlay && (seatHoldsMe(0) || seatHoldsMe(1));
    } else {
        betaLobbyPlayer = inPlay && seatHoldsMe(0) && seatHoldsMe(1);
    }
}

void PanelsState::closeReplays() { replaysPanel.visible = false; }

void PanelsState::setChatTextEmpty(bool empty) { chatTextEmpty = empty; }

void PanelsState::setPageTextFocus(HtmlWindow window, bool focused) {
    const int index = static_cast<int>(window);
    // Returns early unless the state differs, so the XOR always moves the bit to match focused and
    // repeated reports are logged once.
    if (index < 0 || index >= HTML_WINDOW_COUNT || pageHasTextFocus(window) == focused) return;
    pageTextFocus ^= 1u << index;
    BZ_LOG(LOG_DEBUG, "setPageTextFocus",
           htmlWindowName(window) << (focused ? ": a text field has the focus" : ": no text field has the focus"));
}

bool PanelsState::pageHasTextFocus(HtmlWindow window) const {
    const int index = static_cast<int>(window);
    return index >= 0 && index < HTML_WINDOW_COUNT && (pageTextFocus & (1u << index)) != 0;
}

void PanelsState::endTypingOutside(std::optional<HtmlWindow> pressedPage) {
    for (int index = 0; index < HTML_WINDOW_COUNT; ++index) {
        const auto window = static_cast<HtmlWindow>(index);
        // Every page with a focused text field is blurred except pressedPage; with no page given,
        // all are.
        if (window == pressedPage || !pageHasTextFocus(window)) continue;
        runJavaScript(window, kEndTypingStatement);
        // The page reports the lost focus too, but a key pressed before its report arrives is
        // already no longer typed.
        setPageTextFocus(window, false);
    }
}

void GameHandler::showSeats() {
    // Between frames only, copies the seat players into liveStatus, sends the escaped nicks to the
    // bottom box, an empty seat as an empty name, and refreshes the start buttons.
    if (liveStatus->gameState == 1) return;  // the players of a frame in play stay
    liveStatus->players[0] = table.getPlayer(0);
    liveStatus->players[1] = table.getPlayer(1);
    const auto nick = [this](int seat) {
        const Player* player = table.getPlayer(seat);
        return escapeJsString(player ? player->nick : std::string());
    };
    const std::string statement = "inbzUpdatePlayerNames({player1: '" + nick(0) + "',player2: '" + nick(1) + "',});";
    runInPages({HtmlWindow::BottomBox}, statement);
    BZ_LOG(LOG_INFO, "processMessage", "'" << statement << "'");
    updateStartMatchButtons(-1);
}
