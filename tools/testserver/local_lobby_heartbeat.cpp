// The heartbeat: each logged-in client is asked for an answer every few seconds. A client that
// answers one late has stalled, and the statuses sent meanwhile reached it all at once at its wake,
// each with a clock that ran on while it waited and that the client cannot tell; once it has
// answered the newest heartbeat, it is sent its table's status with the clocks of now.
#include "tools/testserver/local_lobby.h"

#include <chrono>

namespace {

// Longer than a client's busiest frame; a client answers at its next frame.
constexpr auto kLateAnswer = std::chrono::milliseconds(1500);
// The heartbeats kept unanswered: a client that answers none (or never at all) holds no more.
constexpr size_t kKeptHeartbeats = 64;

}  // namespace

int LocalLobby::sendHeartbeats(std::vector<OutgoingMessage>& out) {
    if (heartbeatMs_ <= 0) return -1;
    const LocalFrame::Clock::time_point now = now_();
    if (now >= nextHeartbeat_) {
        nextHeartbeat_ = now + std::chrono::milliseconds(heartbeatMs_);
        const Message ping = Message::initInfo(nextIid_++, InfoCode::HBPING, ++heartbeatNumber_, 0, "", "");
        for (auto& [connection, member] : members_) {
            // Before its first word the client may not read the login's key yet.
            if (!member.greeted) continue;
            member.heartbeats[heartbeatNumber_] = now;
            if (member.heartbeats.size() > kKeptHeartbeats) {
                member.heartbeats.erase(member.heartbeats.begin());
                member.behind = true;
            }
            out.push_back({connection, ping});
        }
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(nextHeartbeat_ - now).count();
    return static_cast<int>(std::max<long long>(left, 0));
}

void LocalLobby::onHeartbeatReply(std::vector<OutgoingMessage>& out, int connection, int32_t number) {
    auto found = members_.find(connection);
    if (found == members_.end()) return;
    Member& member = found->second;
    auto sent = member.heartbeats.find(number);
    if (sent == member.heartbeats.end()) return;  // answered already, or never sent
    if (now_() - sent->second > kLateAnswer) member.behind = true;
    // Answers come in order: the earlier ones are not coming any more.
    member.heartbeats.erase(member.heartbeats.begin(), std::next(sent));
    // Caught up once the newest has been answered: none is left unanswered.
    if (!member.heartbeats.empty() || !member.behind) return;
    member.behind = false;
    // Only a frame in play has clocks to bring up to date.
    TableListEntry* table = findTable(member.tableId);
    if (table == nullptr || !games_[table->tableId].frame->inPlay()) return;
    out.push_back({connection, tableEvents({tableStatus(*table)})});
}
