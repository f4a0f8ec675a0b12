// Start of play, foul answers, concessions, reracks and aborts.
#include "dispatch/handlers.h"

#include "client/gamehandler/page_statements.h"
#include "client/gamehandler/state_change.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/sound_bank.h"
#include "core/text.h"
#include "net/connection_handler.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

// Plays the sound bank's referee clip number k at full volume (1.0f). k is only passed on to
// refereeClip, so its meaning lives in the sound bank.
void referee(int k) {
    SoundBank& sounds = getSoundBank();
    sounds.playRefereeSound(sounds.refereeClip(k), 1.0f);
}

// Logs the exact script text under the processMessage tag, after the given prefix, and then runs
// that text in the given window.
void runLogged(HtmlWindow window, const std::string& statement, const std::string& prefix) {
    BZ_LOG(LOG_INFO, "processMessage", prefix << statement);
    runJavaScript(window, statement);
}

// striker is the seat that won the toss, and onStartInfoEvent has already limited it to 0 or 1.
// This function tells the toss page whether the own seat won and names the opponent. It starts the
// striker's 20-second shot timer and stops the other seat's timer. Only the winner's client keeps
// the toss choice open afterwards.
void coinToss(GameHandler& gh, int striker) {
    BZ_LOG(LOG_INFO, "processMessage", "StartInfo::COIN_TOSS received");
    const int ownIndex = gh.getMySeat();
    const Table& table = gh.table;
    BZ_LOG(LOG_INFO, "processMessage",
           "ownIndex=" << ownIndex << ", te.striker=" << striker << ", player1=" << table.getPlayer(0)
                       << ", player2=" << table.getPlayer(1));
    // A viewer has a negative seat, so a viewer never counts as the winner, whatever the striker.
    const bool won = ownIndex >= 0 && striker == ownIndex;
    // The other seat's nick; an empty seat (or a striker outside 0..1) shows no name.
    const int other = won ? 1 - ownIndex : striker;
    const Player* opponent = other == 0 || other == 1 ? table.getPlayer(other) : nullptr;
    // escapeJsString keeps a quote in a nick from ending the JavaScript string early. JavaScript
    // accepts the trailing comma inside the object literal.
    runJavaScript(HtmlWindow::CoinToss, std::string("inbzCoinTossResult({iAmTheWinner: ") + (won ? "true" : "false") +
                                            ",opponentName: '" + escapeJsString(opponent ? opponent->nick : "") +
                                            "',});");
    // 1 - striker is the other seat: striker 0 stops seat 1's timer, and striker 1 stops seat 0's.
    // The 20 seconds are fixed here and do not follow the table's maxShotTime.
    runLogged(HtmlWindow::BottomBox,
              "inbzStartShotTimer({player: " + std::to_string(striker) +
                  ",timerSeconds: 20,});inbzStopShotTimer({player: " + std::to_string(1 - striker) +
                  ",timerSeconds: 20,});",
              "Started shot timer in BottomBox: ");
    gh.lastBreakScore = 0;
    const LiveStatus& s = *gh.liveStatus;
    // Level means equal frame scores above zero, for example 56-56. A score of 0-0 is not level,
    // so the toss of a fresh frame still reaches beginFrame below.
    const bool level = s.frameScore[0] > 0 && s.frameScore[0] == s.frameScore[1];
    if (level) referee(s.gameType == 6 ? 133 : 132);
    // Fault mended: the next frame's toss showed the last frame's score, result and time until its
    // start of play. A toss within a frame (in play, or standing level for the re-spotted black)
    // leaves the frame as it is.
    if (s.gameState != 1 && !level) gh.beginFrame();
    changeState(STATE_COIN_TOSS);
    // This is set after the state change. The loser's client leaves the choice closed.
    gh.coinTossChoiceOpen = won;
}

// The position of the loaded replay laid out on the practice table through ordinary requests.
void practiceFromReplay(GameHandler& gh) {
    // Shot n takes its game status from shot n-1 and its events from shot n itself, so n must
    // satisfy 1 <= n < shots. For example, with 5 shots n may be 1 to 4.
    const int n = gh.replayShotIndex;
    const int shots = static_cast<int>(gh.replayShots.size());
    if (n >= 1 && n < shots) {
        // Asks the server to remove every ball except ball 0. The loop below then places ball 0
        // again together with the rest.
        for (int b = 1; b < kBallCount; ++b)
            if (gh.table.balls[b].onTable) sendBallRemoved(gh, b);
        // The ball positions sent below are read after loadReplayShot(true). BALL_ORANGE is never
        // sent.
        gh.loadReplayShot(true);
        for (int b = 0; b < kBallCount; ++b)
            if (b != BALL_ORANGE && gh.table.balls[b].onTable)
                sendBallPlaced(gh, b, gh.table.balls[b].x, gh.table.balls[b].z);
        const ReplayStatus& v = gh.replayShots[n - 1].status;
        std::string command = "/set-game-status";
        // The argument order of /set-game-status is fixed by these index lists, not by the array
        // layout. The command carries 11 values from the list, then indices 12 to 21 (ten values),
        // then a count followed by that many values from index 29 on.
        for (int i : {5, 6, 7, 8, 9, 10, 37, 0, 11, 35, 36}) command += " " + std::to_string(v[i]);
        for (int i = 12; i <= 21; ++i) command += " " + std::to_string(v[i]);
        // The count is clamped to 0..6, so at most indices 29 to 34 are read. A stored 9 sends 6
        // values, and a negative count sends none.
        const int touching = std::clamp(v[28], 0, 6);
        command += " " + std::to_string(touching);
        for (int i = 0; i < touching; ++i) command += " " + std::to_string(v[29 + i]);
        gh.sendChatText(command, false, false);

        const std::vector<ReplayEvent>& events = gh.replayShots[n].events;
        const ReplayEvent* cue = nullptr;
        const ReplayEvent* stroke = nullptr;
        // Scans backwards for the latest cue-stroke event that has a stroke event somewhere after
        // it. A cue stroke with no later stroke is passed over and the scan goes on to earlier
        // events. If no pair exists, cue stays null and no aim is shown.
        for (size_t i = events.size(); i-- > 0 && !cue;) {
            if (events[i].kind != EV_CUE_STROKE) continue;
            for (size_t j = i + 1; j < events.size(); ++j)
                if (events[j].kind == EV_STROKE) {
                    stroke = &events[j];
                    break;
                }
            if (stroke) cue = &events[i];
        }
        if (cue) {
            gh.aimBallIndex = 0;
            // The aim takes its first value from the cue event and the other four from the stroke
            // event.
            gh.aim = AimParameters{cue->aim[0], stroke->aim[1], stroke->aim[2], stroke->aim[3], stroke->aim[4]};
            shareLiveAimStart(gh, true);
            // Dates the last send 1.25 s back, so the move sent next sees the previous send as
            // 1.25 s old.
            gh.lastLiveAimSent = secondsSinceStart().seconds - 0.25 - 1.0;
            shareLiveAimMove(gh);
            shareLiveAimSet(gh, true);
            gh.aimShown = true;
            gh.aimDragMoved = false;
            gh.aimDragMode = 0;
            gh.pointAiming = 1;
            // Every drag state is cleared, so the replayed aim starts with no drag in progress.
            gh.rotateDrag = gh.zoomDrag = gh.panDrag = gh.spinDrag = gh.powerDrag = gh.elevationDrag = 0;
            gh.remoteAimActive = false;
            gh.remoteAimShown = false;
            gh.betaLobbyPlayer = true;
        }
    } else {
        BZ_LOG(LOG_ERROR, "processMessage", "No replay shot to practise from: " << n << " of " << shots);
    }
    // These run whether or not a position was laid out, so an out-of-range shot index still ends
    // the pending replay setup.
    gh.shotSentWaiting = false;
    gh.replayTableSettingsPending = false;
    // The replay has given its position; nothing of it is left to show.
    gh.resetReplayData();
}

// Sets the player on turn and enters the game state every time. Everything after the early return
// runs only at the very start of a match: announcements, stopping the timers, and the line-up or
// replay practice.
void startOfPlay(GameHandler& gh, int striker) {
    // Mends the frame before's break and winner carried on: its break called again, the next winner unannounced.
    gh.resetFrameData();
    LiveStatus& s = *gh.liveStatus;
    s.playerOn = striker;
    changeState(STATE_GAME);
    // Any frame won or any point scored means a match already under way, so nothing more is
    // announced. For example, frames 1-0 return here.
    if (s.framesWon[0] != 0 || s.framesWon[1] != 0 || s.frameScore[0] != 0 || s.frameScore[1] != 0) return;
    const Player* first = gh.table.getPlayer(0);
    // single covers the tutorial and the case where one Player object holds both seats, which
    // updateOwnTable arranges when both seat names are the same.
    const bool single = gh.inTutorial || (first != nullptr && first == gh.table.getPlayer(1));
    if (single) {
        gh.lastBreakScore = 0;
        if (gh.replayMode) return;
    } else {
        // In replay mode, only the first replay shot announces the match; later shots only reset
        // the break score.
        if (gh.replayMode && gh.replayShotIndex != 1) {
            gh.lastBreakScore = 0;
            return;
        }
        if (s.bestOf == 1) {
            referee(0);
        } else {
            static const int openings[3] = {1, 36, 72};
            // % 3 keeps the index within 0..2 whatever pickVariant returns.
            referee(openings[gh.pickVariant(3) % 3]);
        }
        referee(s.playerOn != 0 ? 112 : 111);
        // The two extra clips play only for a shot time from 1 to 89. A shot time of 0, or of 90
        // and above, plays neither.
        if (s.maxShotTime >= 1 && s.maxShotTime <= 89) {
            referee(121);
            referee(122);
        }
        gh.lastBreakScore = 0;
        if (gh.replayMode) return;
    }
    const int ownIndex = gh.getMySeat();
    // Only a seated user (any seat but -1) gets the start page's call. Viewers skip it.
    if (ownIndex != -1) {
        BZ_LOG(LOG_INFO, "processMessage", "'asPlayerTwoPlayersNoStart();'");
        runJavaScript(HtmlWindow::StartMatch, "asPlayerTwoPlayersNoStart();");
    }
    runLogged(HtmlWindow::BottomBox, "inbzStopShotTimer({player: 0,});inbzStopShotTimer({player: 1,});",
              "Started shot timer in BottomBox: ");
    // alone is the own user sitting in both seats outside the tutorial.
    const bool alone = ownIndex != -1 && first != nullptr && first == gh.table.getPlayer(1) && !gh.inTutorial;
    if (alone && !gh.replayTableSettingsPending) {
        // Line-up numbers 11 and 12 open no line-up. Pending replay settings skip this branch and
        // lay out the replay position instead.
        if (gh.lineUpNumber != 11 && gh.lineUpNumber != 12) gh.openLineUp();
        return;
    }
    if (gh.replayTableSettingsPending) practiceFromReplay(gh);
}

// openCall is pasted into the script followed by "();", so it must be a bare function name. The
// dialog opens 500 ms later. The same text shows as a 5-second notice and as a local chat line for
// this table.
void showWarning(GameHandler& gh, const char* openCall, const std::string& text) {
    runJavaScript(HtmlWindow::BottomBox, std::string("setTimeout(function(){") + openCall + "();}, 500);");
    gh.showNotice(text, 5000);
    const Message line = Message::initChat(0, 1, ChatClass::LOCAL_NOTICE, 0, "", gh.table.getId(), text, "", "", "", "");
    gh.displayChatMessage(line, false);
    referee(121);
}

void timeoutWarning(GameHandler& gh) {
    showWarning(gh, "inbzTimeoutWarningOpen",
                "Warning! Two timeouts already! Another timeout and you will lose the frame!");
}

}  // namespace

void onStartInfoEvent(GameHandler& gh, const TableEvent& event) {
    // The toss and the start name a seat: any other number would be negated or counted on from.
    const int kind = static_cast<int>(event.startInfo);
    // For example, kind 4 with value 2 is logged and dropped before striker or startInfo change.
    if ((kind == 3 || kind == 4) && event.value != 0 && event.value != 1) {
        BZ_LOG(LOG_ERROR, "processMessage", "StartInfo " << kind << " for seat " << event.value << " ignored");
        return;
    }
    LiveStatus& s = *gh.liveStatus;
    // Stored before the switch, so the handlers see the new values. An unknown kind is stored too,
    // and then only logged.
    s.striker = event.value;
    s.startInfo = static_cast<uint16_t>(event.startInfo);
    switch (static_cast<int>(event.startInfo)) {
        case 0:
        case 1:
        case 2: gh.updateStartMatchButtons(-1); break;
        case 3: coinToss(gh, event.value); break;
        case 4: startOfPlay(gh, event.value); break;
        default:
            BZ_LOG(LOG_ERROR, "processMessage", "Unhandled StartInfo: " << static_cast<int>(event.startInfo));
            break;
    }
}

void onFoulAnswerEvent(GameHandler& gh, const TableEvent& event) {
    runLogged(HtmlWindow::BottomBox, "inbzTimeoutProlongDecidingStop();", "Stopped timeout prolong deciding in BB: ");
    const LiveStatus& s = *gh.liveStatus;
    const Player* onTurn = s.playerOn == 0 || s.playerOn == 1 ? gh.table.getPlayer(s.playerOn) : nullptr;
    // The seat is widened to 64 bits before the +1, so no value overflows. Seat 0 is shown as
    // "Player 1".
    gh.showNotice((onTurn ? onTurn->nick : "Player " + std::to_string(int64_t{s.playerOn} + 1)) + " to play", 3000);
    const bool myTurn = gh.isMyTurnLive();
    // Only the last decimal digit is tested, so counts of 2, 12, 22 and so on all warn.
    const bool timeoutCase = myTurn && s.timeoutCount % 10 == 2;
    // On play-on, clip 108 plays only for the seat on turn. The shot starts even after a timeout
    // warning.
    if (event.type == TableEventType::FOUL_PLAY_ON) {
        if (gh.getMySeat() == s.playerOn) referee(108);
        if (timeoutCase) timeoutWarning(gh);
        runJavaScript(HtmlWindow::BottomBox, "inbzShotStarted();");
        return;
    }
    if (myTurn) {
        gh.aimDragMoved = true;
        referee(108);
    }
    // The miss warning comes before the timeout warning. Either warning replaces inbzShotStarted.
    if (myTurn && s.warningTwoMisses) {
        showWarning(gh, "inbzMissRuleWarningOpen",
                    "Warning! Two misses already! If you miss again, you will lose the frame!");
        return;
    }
    if (timeoutCase) {
        timeoutWarning(gh);
        return;
    }
    runJavaScript(HtmlWindow::BottomBox, "inbzShotStarted();");
}

void onFrameConcededEvent(GameHandler& gh, const TableEvent& event) {
    gh.setConcedeState(event.value);
    referee(130);
    gh.lineUpShotFlag = false;
}

void onRerackOrAbortEvent(GameHandler& gh, const TableEvent& event) {
    // Only the other player of the frame is asked; a seat outside 0..1 asks nobody.
    const int other = event.value == 0 || event.value == 1 ? 1 - event.value : -2;
    switch (event.type) {
        case TableEventType::RERACK_REQUESTED:
            BZ_LOG(LOG_INFO, "processMessage", "Received RERACK_REQUESTED table event");
            if (gh.getMySeatInPlay() == other) runJavaScript(HtmlWindow::BottomBox, "inbzRerackRequested();");
            break;
        // Only the aiming state is reset here.
        case TableEventType::RERACK_ACCEPTED: gh.resetAimingState(false); break;
        case TableEventType::ABORT_REQUESTED:
            BZ_LOG(LOG_INFO, "processMessage", "Received ABORT_REQUESTED table event");
            if (gh.getMySeatInPlay() == other) runJavaScript(HtmlWindow::BottomBox, "inbzAbortionRequested();");
            break;
        case TableEventType::ABORT_ACCEPTED: {
            gh.resetAimingState(false);
            gh.lineUpShotFlag = false;
            // Fault mended: neither player was told the frame was aborted. The words are those the
            // replay shows for the event, in the chat too, where they stay.
            const Player* p = event.value == 0 || event.value == 1 ? gh.table.getPlayer(event.value) : nullptr;
            // The nick is used when the seat is 0 or 1. Otherwise the text falls back to the seat
            // plus one, widened first, so value 7 reads "Player 8".
            const std::string told =
                (p ? p->nick : "Player " + std::to_string(int64_t{event.value} + 1)) + " has agreed to abort the game.";
            gh.showNotice(told, 3000);
            gh.showLocalNotice(told, gh.table.getId());
            break;
        }
        default: onUnhandledTableEvent(gh, event); break;
    }
}

void onUnhandledTableEvent(GameHandler&, const TableEvent& event) {
    BZ_LOG(LOG_ERROR, "processMessage", "Unhandled table event: " << static_cast<int>(event.type));
}
