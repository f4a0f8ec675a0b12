/*
 * Builds the replay texts of the local lobby's frames. begin opens a text for a table with the
 * players, the rules and the rack; stroke and ruling append timed records of the balls and the
 * status; end moves the finished text into the kept list under a new number. Every record writes
 * all balls and the whole status through replayBallRecords and replayStatusRecord, which clamp
 * most values to fixed ranges. The kept list is stored oldest first, and results and search read
 * it back newest first, as bio lines and as the JSON list of the Replays page.
 */
#include "tools/testserver/replay_store.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <sstream>

namespace {

// Names travel as single words in the text.
std::string word(std::string text) {
    // An empty name would leave no word at all and shift every field after it, so it is written as
    // a dash.
    if (text.empty()) return "-";
    // Each space, tab or newline becomes an underscore: "Red Fox" becomes "Red_Fox".
    for (char& c : text)
        if (std::isspace(static_cast<unsigned char>(c))) c = '_';
    return text;
}

std::string lower(std::string text) {
    // The unsigned cast keeps bytes of 128 and above from reaching tolower as negative values,
    // which it does not accept.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string nowText() {
    const std::time_t t = std::time(nullptr);
    std::tm parts{};
    // localtime_r gives the server's local time, and the 16 characters of the format fit the
    // 32-byte buffer with room to spare.
    localtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &parts);
    return text;
}

// A JSON string (the page reads the list as a JavaScript value).
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // Quotes and backslashes get a backslash in front of them.
        if (c == '"' || c == '\\') out += '\\';
        // Control characters are dropped, not escaped: a name holding a tab comes out without it.
        if (static_cast<unsigned char>(c) < 0x20) continue;
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string replayStatusRecord(const GameStatus& s) {
    std::ostringstream o;
    // The fields go in a fixed order, each clamped to its range: a frame score of 12000 is written
    // as 9999, and a playerOn of 2 as 1.
    o << "{ " << std::clamp(s.playerOn, 0, 1) << ' ' << std::clamp(s.maxShotTimeNow, 0, 90) << ' '
      << std::clamp(s.gameState, 0, 3) << ' ' << std::clamp(s.frameWonBy, -1, 1) << ' '
      << std::clamp(s.matchWonBy, -1, 1);
    for (int v : s.framesWon) o << ' ' << std::clamp(v, 0, 18);
    for (int v : s.frameScore) o << ' ' << std::clamp(v, 0, 9999);
    // Negative points and balls potted are written unclamped.
    for (int v : s.negativePoints) o << ' ' << v;
    o << ' ' << std::clamp(s.breakScore, 0, 9999);
    for (int v : s.ballsPotted) o << ' ' << v;
    // The four zeros here and the -1 below are written as they stand, whatever the status holds.
    o << " 0 0 0 0 " << std::clamp(s.scoreForPocketedBalls, 0, 16) << ' ' << std::clamp(s.penalty, 0, 10);
    o << " -1 " << std::clamp(s.ballOn, 0, 10) << ' ' << std::clamp(s.nominatedBall, -1, 10);
    // The nine flags follow in this order, each written as 0 or 1.
    for (bool flag : {s.ballInHand, s.respottedBlack, s.foul, s.freeBall, s.foulAndAMiss, s.timeout, s.warningTwoMisses,
                      s.frameAwardedThreeMisses, s.frameAwardedThreeTimeouts})
        o << ' ' << (flag ? 1 : 0);
    o << ' ' << std::clamp(s.concededBy, -1, 1) << ' ' << std::clamp(s.matchConcededBy, -1, 1) << " }";
    return o.str();
}

std::string replayBallRecords(const TableEvent& status) {
    std::ostringstream o;
    // Precision 10 keeps positions to ten significant digits instead of the stream's default of
    // six.
    o.precision(10);
    const auto& balls = status.balls();
    for (int i = 0; i < GAME_STATUS_BALLS; ++i) {
        const BallState& b = balls[i];
        // Ball 0 is written with its position and its four-part orientation, whether or not it is
        // on the table.
        if (i == 0) {
            const auto& q = b.orientation;
            o << "b 0 0 " << b.x << ' ' << b.z << ' ' << q[0] << ' ' << q[1] << ' ' << q[2] << ' ' << q[3] << ' ';
        } else if (b.onTable) {
            // A ball on the table gets its number, a 0, then x and z.
            o << "b " << i << " 0 " << b.x << ' ' << b.z << ' ';
        } else {
            // Three numbers with the height below the bed: off the table, in its pocket.
            o << "b " << i << ' ' << std::clamp(b.pocket, 0, 5) << ' ' << b.x << " -100 " << b.z << ' ';
        }
    }
    return o.str();
}

// Beginning at a table that already has an open frame replaces that frame, and its text is never
// kept.
void ReplayStore::begin(int tableId, const std::array<std::string, 2>& players, const TableEvent& rack) {
    StoredFrame frame;
    frame.players = players;
    frame.date = nowText();
    const GameStatus& s = rack.status();
    std::ostringstream o;
    // The header carries the players as single words, the date, the table id and the rules, then
    // the rack's balls and status.
    o << "v 1 t 2 s p " << word(players[0]) << ' ' << word(players[1]) << " i " << frame.date << " local " << tableId
      << ' ' << s.gameType << ' ' << s.bestOf << ' ' << s.maxShotTime << ' ' << s.maxPointsBehind << " 0 0 "
      << replayBallRecords(rack) << replayStatusRecord(s) << ' ';
    frame.text = o.str();
    open_[tableId] = std::move(frame);
}

void ReplayStore::stroke(int tableId, const AimParameters& aim, int ms, const TableEvent& after) {
    // A stroke at a table with no open frame (never begun, or already ended or dropped) is
    // ignored.
    auto found = open_.find(tableId);
    if (found == open_.end()) return;
    StoredFrame& frame = found->second;
    std::ostringstream o;
    o.precision(10);
    o << "T " << ms << " s 0 " << aim.aimAngle << ' ' << aim.power << ' ' << aim.topSpin << ' ' << aim.sideSpin << ' '
      << aim.elevation << ' ' << replayBallRecords(after) << replayStatusRecord(after.status()) << ' ';
    frame.text += o.str();
    ++frame.strokes;
    frame.lastMs = ms;
    // Cleared so that end can close a frame whose last record is a stroke with the status alone.
    frame.endsOnRuling = false;
}

void ReplayStore::ruling(int tableId, int ms, const std::string& event, const TableEvent& after) {
    auto found = open_.find(tableId);
    if (found == open_.end()) return;
    // The ball records mark the shot as changed, so the status after them closes it instead of
    // passing as an event of the next stroke. No retake token: its reader puts the balls back to
    // before the stroke, where here the offender plays on from where they lie.
    StoredFrame& frame = found->second;
    // An empty event adds no token: "T 5000 " is followed straight by the ball records.
    frame.text += "T " + std::to_string(ms) + " " + (event.empty() ? "" : event + " ") + replayBallRecords(after) +
                  replayStatusRecord(after.status()) + " ";
    frame.lastMs = ms;
    frame.endsOnRuling = true;
}

void ReplayStore::end(int tableId, const TableEvent& last, const std::string& event) {
    auto found = open_.find(tableId);
    if (found == open_.end()) return;
    // The frame leaves open_ before anything else, so a second end for the same table finds
    // nothing and returns.
    StoredFrame frame = std::move(found->second);
    open_.erase(found);
    const GameStatus& s = last.status();
    const std::string status = replayStatusRecord(s) + " ";
    // The token is the given event; otherwise "c N" when the status says seat N conceded;
    // otherwise empty. A concession by seat 1 with no event gives "c 1".
    const std::string token = !event.empty() ? event : s.concededBy >= 0 ? "c " + std::to_string(s.concededBy) : "";
    // Fault mended: a frame that ended without a stroke (a concession) replayed to the status before
    // its end, frames tally and shot clock included. A record's status shows after its stroke or once
    // the record after it loads: the end is a record of its own, and one more record follows it.
    if (frame.endsOnRuling || !token.empty()) {
        const std::string balls = replayBallRecords(last);
        // Example: last record at 42000 ms and a claim give "T 43000 claim", balls and status,
        // then "T 44000" with the same balls and status again.
        frame.text += "T " + std::to_string(frame.lastMs + 1000) + " ";
        if (!token.empty()) frame.text += token + " ";
        frame.text += balls + status + "T " + std::to_string(frame.lastMs + 2000) + " " + balls + status;
    } else {
        // After a stroke, with no token to write, the final status is only appended to that
        // stroke's record.
        frame.text += status;
    }
    frame.score = s.frameScore;
    frame.wonBy = s.frameWonBy;
    // Numbers start at 1 and only rise; a dropped frame takes none.
    frame.id = nextId_++;
    kept_.push_back(std::move(frame));
}

const StoredFrame* ReplayStore::find(int id) const {
    // A linear scan of every kept frame, returning null when no frame has that number.
    for (const StoredFrame& frame : kept_)
        if (frame.id == id) return &frame;
    return nullptr;
}

std::vector<std::string> ReplayStore::results(const std::string& user) const {
    std::vector<std::string> lines;
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
        const StoredFrame& f = *it;
        if (f.players[0] != user && f.players[1] != user) continue;
        std::string line = f.date + ", " + f.players[0] + " " + std::to_string(f.score[0]) + "-" +
                           std::to_string(f.score[1]) + " " + f.players[1];
        // Both seats under one name mark practice, which shows no result, and a wonBy outside 0
        // and 1 leaves the line without one.
        if (f.players[0] == f.players[1]) {
            line += ", practice";
        } else if (f.wonBy == 0 || f.wonBy == 1) {
            line += f.players[f.wonBy] == user ? ", won" : ", lost";
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string ReplayStore::search(const std::string& query) const {
    const std::string wanted = lower(query);
    std::string list = "[";
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
        const StoredFrame& f = *it;
        // With an empty query every frame matches; otherwise the case-folded query has to appear
        // inside either case-folded name.
        const bool match = wanted.empty() || lower(f.players[0]).find(wanted) != std::string::npos ||
                           lower(f.players[1]).find(wanted) != std::string::npos;
        if (!match) continue;
        // The list holds only "[" until its first entry, so a comma goes before every entry but
        // the first.
        if (list.size() > 1) list += ",";
        // Frame N is named "f/N.1" in objid.
        list += "{\"objid\":" + quoted("f/" + std::to_string(f.id) + ".1") + ",\"players\":[" + quoted(f.players[0]) +
                "," + quoted(f.players[1]) + "],\"date\":" + quoted(f.date) + "}";
    }
    return list + "]";
}
