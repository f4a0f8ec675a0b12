// One frame at a table of the local lobby: its own physics table, racked at the start, on which
// every stroke is rolled from the same positions the clients have, then judged by the frame rules;
// the result goes back to the clients as a game status.
#pragma once

#include "net/table_event.h"
#include "tools/testserver/frame_rules.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Table;

// What a stroke did on the table: the first ball the cue ball touched and the balls that fell.
StrokeFacts rollStroke(Table& table, const AimParameters& aim);

class LocalFrame {
public:
    using Clock = std::chrono::steady_clock;
    // Where the frame reads the time: the steady clock, or a test's.
    using Now = std::function<Clock::time_point()>;

    LocalFrame();
    ~LocalFrame();
    LocalFrame(const LocalFrame&) = delete;
    LocalFrame& operator=(const LocalFrame&) = delete;

    // A new frame, freshly racked, with the breaker on turn.
    void start(const std::array<std::string, 2>& players, int breaker, int maxShotTime);
    bool inPlay() const { return inPlay_; }
    void stop() { inPlay_ = false; }
    // Every ball on its spot, as on a table nobody has played at, with the reds of a rack.
    void rack();
    // Every rack from now on holds this many reds (1..15): short frames to try things out.
    void setRedsInRack(int reds) { reds_ = std::clamp(reds, 1, 15); }
    void setClock(Now now) { now_ = now ? std::move(now) : Now(Clock::now); }
    // The seat concedes: the frame goes to the other seat.
    void concede(int seat);
    // The seat claims the frame after its opponent's shot clock ran out: the frame is that seat's.
    void claim(int seat);
    // The frame ends without a winner.
    void abort();
    // The reds laid out for a practice line-up (10 in a line between blue and pink, 11 the same, 12 two
    // lines beside the pink, 13 a ring around the black); the colours on their spots.
    void layOutLineUp(int lineUp);
    // Per seat: points scored, strokes played, strokes that potted (scored), fouls, the highest break.
    struct SeatFigures {
        int points = 0, strokes = 0, pots = 0, fouls = 0, highestBreak = 0;
        // The share of the strokes played that potted, in whole percent.
        int potSuccess() const { return strokes > 0 ? (200 * pots + strokes) / (2 * strokes) : 0; }
    };
    const std::array<SeatFigures, 2>& figures() const { return figures_; }
    const std::array<std::string, 2>& players() const { return players_; }
    const FrameScore& score() const { return frame_; }

    // The GAME_STATUS event of the frame as it stands.
    TableEvent status() const;
    // The whole seconds left on the shot clock of the player on turn: the clients start it at each
    // status, after a stroke once its balls have come to rest.
    int shotSecondsLeft() const;
    // When the shot clock of the player on turn runs out (never, without a limit).
    Clock::time_point shotClockEnd() const;
    // Rolls the stroke and judges it; the status after it.
    TableEvent playStroke(const TableEvent& shot);
    // How long the balls of the last stroke rolled, in seconds of table time.
    double lastRollSeconds() const { return lastRollSeconds_; }
    // A ball put on the table or taken off by a player (practice set-ups).
    void placeBall(int ball, double x, double z);
    void removeBall(int ball);
    // The cue ball on the first free place of a few in the D (the break, a cue ball in hand).
    void putCueBallInD();
    // The player on turn moves the cue ball in hand: only into the D, clear of the other balls.
    bool placeCueBallInHand(double x, double z);
    bool ballInHand() const { return ballInHand_; }

    // The answers to a foul, from the fouled player on turn: play on from here, or the offender
    // plays again from where the balls lie. False when no foul waits for an answer.
    bool playOn();
    bool retake();
    // The player on turn let the shot clock run out: said by that player's client, or found by the
    // lobby before the client said so (late), whose word for that clock may yet come.
    void timeOut(bool late = false);
    // The seat's client says its clock ran out, and it is the word the lobby had not waited for:
    // true once per time-out the lobby found, until the seat plays a stroke.
    bool takeLateTimeOut(int seat);
    // The last thing that changed the turn was a time-out: no stroke and no retake since.
    bool timedOut() const { return inPlay_ && timeout_; }
    // The score, the turn and the ball on of a position set up from elsewhere (a replay).
    void setState(const FrameScore& state, bool ballInHand);

    // For tests: put a ball where it is wanted before a stroke.
    Table& table() { return *table_; }
    FrameScore& frameScore() { return frame_; }

private:
    // Takes reds off the rack, leaving the rack's number of them: the rows of the triangle from the
    // back, each from the side of the break's cue ball (the apex only in a full rack).
    void keepReds();

    std::unique_ptr<Table> table_;
    FrameScore frame_;
    StrokeVerdict last_;
    std::array<std::string, 2> players_;
    int breaker_ = 0;
    int reds_ = 15;
    int maxShotTime_ = 60;
    bool inPlay_ = false;
    bool ballInHand_ = false;
    bool timeout_ = false;
    std::array<bool, 2> lateTimeOut_{};
    Now now_ = Clock::now;
    double lastRollSeconds_ = 0;
    int concededBy_ = -1;
    std::array<SeatFigures, 2> figures_{};
    std::array<int, 2> bestBreak_{};
    Clock::time_point frameStart_{};
    Clock::time_point breakStart_{};
    Clock::time_point shotClockStart_{};
};
