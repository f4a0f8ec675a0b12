// The events of a frame that change whose turn it is or where the cue ball lies: the answers to a
// foul, the end of the shot clock (told by the client on turn, or found on the lobby's own clock), a
// claim of the frame after it and the cue ball placed in hand.
#include "tools/testserver/local_lobby.h"

#include "core/text.h"
#include "physics/ball.h"

#include <algorithm>
#include <chrono>

bool LocalLobby::onTurnEvent(std::vector<OutgoingMessage>& out, TableListEntry& table, const std::string& user,
                             const TableEvent& event) {
    LocalFrame& frame = *games_[table.tableId].frame;
    const bool onTurn = frame.inPlay() && (frame.score().playerOn == 0 ? table.player1 : table.player2) == user;
    switch (event.type) {
        case TableEventType::BALL_PLACED:
            // Alone at the table the player sets up any position; in a match only the cue ball in
            // hand moves, by the player on turn, within the D.
            if (practice(table) && seatOf(table, user) >= 0) {
                frame.placeBall(event.ball, event.ballValues[0], event.ballValues[1]);
                return true;
            }
            return onTurn && event.ball == BALL_WHITE && frame.placeCueBallInHand(event.ballValues[0], event.ballValues[1]);
        case TableEventType::BALL_REMOVED:
            if (!practice(table) || seatOf(table, user) < 0) return false;
            frame.removeBall(event.ball);
            return true;
        case TableEventType::LIVE_AIM_START:
            if (event.ball >= 0) return true;
            // The player's own clock ran out (-1), or a claim of the frame (-2). Neither is an aim
            // for the others to draw.
            if (event.ball == -2) claimFrame(out, table, user);
            if (event.ball == -1) {
                // Mends the second time-out a client stopped past its clock gave once woken, when
                // the turn had come back to it meanwhile: its word is for the clock the lobby ran out.
                for (int seat : {0, 1})
                    if ((seat == 0 ? table.player1 : table.player2) == user && frame.takeLateTimeOut(seat)) return false;
                if (onTurn) giveTimeOut(out, table, false);
            }
            return false;
        case TableEventType::FOUL_PLAY_ON:
            return onTurn && frame.playOn();
        case TableEventType::FOUL_RETAKE:
            if (!onTurn || !frame.retake()) return false;
            rule(table, "");
            // The offender on turn first, so that the answer's notice names who plays.
            toTable(out, table.tableId, tableEvents({frame.status(), event}));
            return false;
        default:
            return true;
    }
}

void LocalLobby::giveTimeOut(std::vector<OutgoingMessage>& out, TableListEntry& table, bool late) {
    LocalFrame& frame = *games_[table.tableId].frame;
    const int striker = frame.score().playerOn;
    frame.timeOut(late);
    rule(table, "yt " + std::to_string(striker));
    toTable(out, table.tableId, tableEvents({frame.status()}));
    sendMatchStats(out, table);
}

std::vector<OutgoingMessage> LocalLobby::onTimer(int& nextMs) {
    std::vector<OutgoingMessage> out;
    nextMs = -1;
    for (TableListEntry& table : tables_) {
        LocalFrame& frame = *games_[table.tableId].frame;
        // Fault mended: a clock was judged only when a client spoke, so a stopped one's opponent waited for ever.
        if (frame.inPlay() && now_() >= frame.shotClockEnd()) giveTimeOut(out, table, true);
        if (!frame.inPlay() || frame.shotClockEnd() == LocalFrame::Clock::time_point::max()) continue;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(frame.shotClockEnd() - now_()).count();
        const int ms = static_cast<int>(std::clamp<long long>(left, 0, 24 * 3600 * 1000));
        nextMs = nextMs < 0 ? ms : std::min(nextMs, ms);
    }
    const int heartbeatMs = sendHeartbeats(out);
    if (heartbeatMs >= 0) nextMs = nextMs < 0 ? heartbeatMs : std::min(nextMs, heartbeatMs);
    return out;
}

void LocalLobby::rule(const TableListEntry& table, const std::string& event) {
    Game& game = games_[table.tableId];
    // Mends the replay that kept the turn and score of the stroke before a time-out or a retake.
    game.strokeMs += 1000;
    replays_.ruling(table.tableId, game.strokeMs, event, game.frame->status());
}

void LocalLobby::claimFrame(std::vector<OutgoingMessage>& out, TableListEntry& table, const std::string& user) {
    LocalFrame& frame = *games_[table.tableId].frame;
    const int seat = seatOf(table, user);
    // Practising, both clocks are the player's own: there is nobody to claim the frame from.
    if (!frame.inPlay() || seat < 0 || practice(table)) return;
    const int opponent = 1 - seat;
    const int on = frame.score().playerOn;
    // The opponent's clock has run out: either the time-out has been given (the claimer is on turn
    // and has not played since), or it has run out here while the opponent's client did not say so.
    const bool clockOut = on == opponent && frame.shotSecondsLeft() == 0;
    if (!(on == seat && frame.timedOut()) && !clockOut) {
        const std::string name = opponent == 0 ? table.player1 : table.player2;
        for (int connection : connectionsOf(user))
            out.push_back({connection, notice("Not claimed: " + escapeHtml(name) + "'s shot clock has not run out.",
                                              table.tableId)});
        return;
    }
    if (clockOut) {
        frame.timeOut();
        rule(table, "yt " + std::to_string(opponent));
    }
    frame.claim(seat);
    const TableEvent last = frame.status();
    replays_.end(table.tableId, last, "claim");
    toTable(out, table.tableId, tableEvents({last}));
    // The words the frame's replay shows for it.
    toTable(out, table.tableId, notice(escapeHtml(user) + " has claimed the frame.", table.tableId));
    sendMatchStats(out, table);
    frameOver(out, table);
}
