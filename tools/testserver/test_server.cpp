/*
 * Runs a loopback TCP server on a single thread that speaks the lobby's enciphered block protocol.
 * run polls a wake pipe, the listening socket and every open peer. acceptPeer adds a Peer and may
 * send HELLO. readPeer deciphers block by block and hands each whole message to handle, which
 * records it, drives the hello, status, challenge and login steps, and passes other messages to
 * the configured hooks. One mutex guards the peers, the config, the received list and the delayed
 * messages, so other threads can send, close and inspect while run works, and every write happens
 * under it. A peer's place in peers_ is its connection number, and peers are only marked closed,
 * never removed.
 */
#include "tools/testserver/test_server.h"

#include "net/connection.h"
#include "net/handshake.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Only the first 12 bytes of the first deciphered block are parsed as the header; its length field
// is read big-endian from bytes 2 to 5.
constexpr int32_t kHeaderSize = 12;  // version u16, length u32, id u16, iid u32

}  // namespace

// rxStage counts the receive keys: 0 the initial key, 1 the hello key after the first message, 2
// the login key. Broadcasts and the session hook reach only stage 2.
struct TestServer::Peer {
    int index = 0;
    int fd = -1;
    bool open = true;
    // Both ciphers start from the same pass phrase but change keys at different moments: tx just
    // after HELLO is written, rx after the first message is read.
    Cipher rx{STREAM_PASS_PHRASE};
    Cipher tx{STREAM_PASS_PHRASE};
    int rxStage = 0;
    std::vector<uint8_t> in;
    // The bytes of in before this count have been deciphered in place, and those after it are
    // still enciphered.
    size_t deciphered = 0;
    size_t announced = 0;  // the length of the message being read, from its header; 0 before it
    bool helloSent = false;
    bool helloReplied = false;
    bool statusRequested = false;
    std::string salt;
    std::string user;  // set once logged in
    // The iids of this peer's own HELLO, status, challenge and login outcome start at 100 and rise
    // by one each.
    uint32_t nextIid = 100;
};

TestServer::TestServer(TestServerConfig config) : config_(std::move(config)) {}

TestServer::~TestServer() {
    // The thread is joined and every descriptor closed before the members go.
    stop();
}

bool TestServer::start(uint16_t port) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return false;
    int yes = 1;
    // SO_REUSEADDR lets a new server bind the port while connections of an earlier one still
    // linger.
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof(address);
    // Both ends of the wake pipe are nonblocking, so wake never blocks on a full pipe and the
    // drain loop in run stops once it is empty. On any failure stop closes whatever was opened.
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) {
        stop();
        return false;
    }
    port_ = ntohs(address.sin_port);
    // Reset before the thread starts, so that run enters its loop.
    stopping_ = false;
    thread_ = std::thread(&TestServer::run, this);
    return true;
}

void TestServer::stop() {
    // Set first, so that run, woken below, leaves its loop instead of polling again.
    stopping_ = true;
    {
        // Every send holds the lock, a blocked one until its send timeout; those that come after
        // it fail on the shut-down sockets.
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& peer : peers_) {
            if (peer->fd >= 0) ::shutdown(peer->fd, SHUT_RDWR);
        }
    }
    wake();
    // Descriptors are closed only after the join, so a descriptor number cannot be reused while
    // run is still polling it.
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& peer : peers_) {
        if (peer->fd >= 0) ::close(peer->fd);
        peer->fd = -1;
        peer->open = false;
    }
    auto release = [](int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    };
    release(listenFd_);
    release(wakeFds_[0]);
    release(wakeFds_[1]);
    // Waiters in waitUntil check their conditions again against the closed peers.
    changed_.notify_all();
}

TestServerConfig TestServer::config() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return config_;
}

void TestServer::setConfig(const TestServerConfig& config) {
    std::lock_guard<std::mutex> lock(mutex_);
    config_ = config;
}

std::vector<TestServer::Received> TestServer::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // A copy is taken under the lock, so the caller reads it while the server thread goes on
    // appending.
    return received_;
}

std::vector<Message> TestServer::receivedWithId(MessageId id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Message> found;
    for (const Received& record : received_) {
        if (record.message.id == id) found.push_back(record.message);
    }
    return found;
}

size_t TestServer::countReceived(MessageId id) const {
    return receivedWithId(id).size();
}

int TestServer::invalidCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return invalid_;
}

int TestServer::acceptedCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Every peer ever accepted counts, closed ones included.
    return static_cast<int>(peers_.size());
}

int TestServer::openCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    int count = 0;
    for (const auto& peer : peers_) count += peer->open ? 1 : 0;
    return count;
}

bool TestServer::isOpen(int connection) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connection >= 0 && connection < static_cast<int>(peers_.size()) && peers_[connection]->open;
}

bool TestServer::waitUntil(const std::function<bool()>& condition, int timeoutMs) const {
    // The deadline is four times timeoutMs: 250 gives up after one second. The condition runs
    // without the lock, because the conditions take it themselves; between checks the wait lasts
    // at most 5 ms, or until a change is notified.
    const auto deadline = std::chrono::steady_clock::now() + 4 * std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(5));
    }
}

bool TestServer::waitForMessages(MessageId id, size_t count, int timeoutMs) const {
    return waitUntil([&] { return countReceived(id) >= count; }, timeoutMs);
}

bool TestServer::waitForAccepted(int count, int timeoutMs) const {
    return waitUntil([&] { return acceptedCount() >= count; }, timeoutMs);
}

bool TestServer::waitForClosed(int connection, int timeoutMs) const {
    // A connection number not yet accepted keeps the wait going instead of counting as closed.
    return waitUntil([&] { return connection < acceptedCount() && !isOpen(connection); }, timeoutMs);
}

bool TestServer::sendMessage(int connection, Message message) {
    std::lock_guard<std::mutex> lock(mutex_);
    Peer* peer = findLocked(connection);
    return peer != nullptr && sendLocked(*peer, message);
}

bool TestServer::sendMessages(int connection, std::vector<Message> messages) {
    std::lock_guard<std::mutex> lock(mutex_);
    Peer* peer = findLocked(connection);
    if (peer == nullptr) return false;
    std::vector<uint8_t> bytes;
    // All messages are serialised into one buffer and written by a single writeLocked, so they are
    // enciphered and sent in order without a gap.
    for (Message& message : messages) {
        const Buffer& serialised = message.getBuffer(MESSAGE_BLOCK_SIZE);
        bytes.insert(bytes.end(), serialised.writeData, serialised.writeData + serialised.writeLength);
    }
    return writeLocked(*peer, std::move(bytes));
}

bool TestServer::sendPlainBytes(int connection, std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    Peer* peer = findLocked(connection);
    // These bytes are enciphered one whole block at a time like any message, and a trailing part
    // shorter than a block goes out as it is.
    return peer != nullptr && writeLocked(*peer, std::move(bytes));
}

bool TestServer::sendPartialThenClose(int connection, Message message, size_t byteCount) {
    std::lock_guard<std::mutex> lock(mutex_);
    Peer* peer = findLocked(connection);
    if (peer == nullptr) return false;
    const Buffer& serialised = message.getBuffer(MESSAGE_BLOCK_SIZE);
    std::vector<uint8_t> bytes(serialised.writeData, serialised.writeData + serialised.writeLength);
    // The whole message is enciphered but only its first byteCount bytes are sent; the peer is
    // closed either way, and the result reports only the write.
    bool written = writeLocked(*peer, std::move(bytes), byteCount);
    closePeerLocked(*peer);
    return written;
}

void TestServer::closeConnection(int connection) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Peer* peer = findLocked(connection)) closePeerLocked(*peer);
}

TestServer::Peer* TestServer::findLocked(int connection) {
    // Null for a number out of range and for a closed peer, so every sender skips closed
    // connections.
    if (connection < 0 || connection >= static_cast<int>(peers_.size())) return nullptr;
    Peer* peer = peers_[connection].get();
    return peer->open ? peer : nullptr;
}

void TestServer::wake() {
    if (wakeFds_[1] >= 0) {
        char byte = 1;
        // One byte makes run's poll return. On a full pipe the write fails, and a wake is then
        // already pending.
        [[maybe_unused]] ssize_t ignored = ::write(wakeFds_[1], &byte, 1);
    }
}

void TestServer::notifyChange() {
    changed_.notify_all();
}

void TestServer::closePeerLocked(Peer& peer) {
    // A second close returns here, so the hook hears one LOGOUT_REQ for a logged-in peer.
    if (!peer.open) return;
    peer.open = false;
    if (!peer.user.empty()) runHookLocked(peer, Message(MessageId::LOGOUT_REQ));
    // The descriptor is released by the server thread, which may be polling it right now.
    ::shutdown(peer.fd, SHUT_RDWR);
    wake();
    notifyChange();
}

void TestServer::runHookLocked(Peer& peer, const Message& message) {
    // The hook's answers are sent at once or queued with their delay, under the lock the caller
    // already holds.
    if (config_.sessionHook) sendOutLocked(config_.sessionHook(peer.index, peer.user, message));
}

int TestServer::runTimerLocked() {
    int nextMs = -1;
    // The timer hook reports through nextMs when it wants to run next; -1, which stays when there
    // is no hook, means no deadline.
    if (config_.timerHook) sendOutLocked(config_.timerHook(nextMs));
    return nextMs;
}

void TestServer::sendOutLocked(std::vector<OutgoingMessage> messages) {
    for (OutgoingMessage& out : messages) {
        // A message with a delay waits in delayed_ for sendDueLocked. Others go now if their peer
        // is open and are dropped otherwise.
        if (out.delayMs > 0) {
            delayed_.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(out.delayMs), out.connection,
                                std::move(out.message)});
        } else if (Peer* target = findLocked(out.connection)) {
            sendLocked(*target, out.message);
        }
    }
}

// Sends the messages that are due, keeps the rest and returns the ms until the earliest remaining
// one, or -1 when none wait. A due message whose peer has closed is dropped.
int TestServer::sendDueLocked() {
    const auto now = std::chrono::steady_clock::now();
    auto next = std::chrono::steady_clock::time_point::max();
    std::vector<Delayed> waiting;
    for (Delayed& d : delayed_) {
        if (d.due > now) {
            next = std::min(next, d.due);
            waiting.push_back(std::move(d));
        } else if (Peer* target = findLocked(d.connection)) {
            sendLocked(*target, d.message);
        }
    }
    delayed_ = std::move(waiting);
    if (delayed_.empty()) return -1;
    // Rounded up, so that the wait never wakes just before the message is due.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
}

bool TestServer::writeLocked(Peer& peer, std::vector<uint8_t> plain, size_t limit) {
    if (!peer.open) return false;
    // Every whole block is enciphered in place before anything is sent, so a limit cuts the
    // enciphered stream, not the plain one.
    for (size_t at = 0; at + MESSAGE_BLOCK_SIZE <= plain.size(); at += MESSAGE_BLOCK_SIZE) {
        peer.tx.encryptBlock(plain.data() + at);
    }
    const size_t total = std::min(limit, plain.size());
    // With splitWrites the peer receives the bytes one at a time, with splitDelayMicros between
    // them.
    const size_t piece = config_.splitWrites ? 1 : total;
    for (size_t at = 0; at < total;) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE.
        ssize_t sent = ::send(peer.fd, plain.data() + at, std::min(piece, total - at), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        // Zero bytes or an error, including the two-second send timeout set at accept, ends the
        // write with false.
        if (sent <= 0) return false;
        at += static_cast<size_t>(sent);
        if (config_.splitWrites && at < total) std::this_thread::sleep_for(std::chrono::microseconds(config_.splitDelayMicros));
    }
    return true;
}

bool TestServer::sendLocked(Peer& peer, Message& message) {
    const Buffer& serialised = message.getBuffer(MESSAGE_BLOCK_SIZE);
    return writeLocked(peer, std::vector<uint8_t>(serialised.writeData, serialised.writeData + serialised.writeLength));
}

void TestServer::run() {
    std::vector<pollfd> waiting;
    std::vector<int> owners;  // peer index per entry, -1 for the wake pipe and the listening socket
    // Each pass rebuilds the poll list, so peers accepted or closed since the last pass are picked
    // up, and this thread closes the descriptors of closed peers because it is the one that polls
    // them.
    while (!stopping_) {
        waiting.clear();
        owners.clear();
        // Entry 0 is always the wake pipe and entry 1 the listening socket. Peer entries start at
        // 2, and owners maps each one back to its peer.
        waiting.push_back({wakeFds_[0], POLLIN, 0});
        owners.push_back(-1);
        waiting.push_back({listenFd_, POLLIN, 0});
        owners.push_back(-1);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto& peer : peers_) {
                if (!peer->open && peer->fd >= 0) {
                    ::close(peer->fd);
                    peer->fd = -1;
                }
                if (peer->open) {
                    waiting.push_back({peer->fd, POLLIN, 0});
                    owners.push_back(peer->index);
                }
            }
        }
        int timeoutMs = -1;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The timer hook runs on every pass, after input as well as at its deadline. The poll
            // then waits for the sooner of its next run and the next delayed message, or without
            // limit when both are -1.
            const int timerMs = runTimerLocked();
            timeoutMs = sendDueLocked();
            if (timerMs >= 0 && (timeoutMs < 0 || timerMs < timeoutMs)) timeoutMs = timerMs;
        }
        // Any poll error other than EINTR ends the thread.
        if (::poll(waiting.data(), waiting.size(), timeoutMs) < 0 && errno != EINTR) break;
        if (waiting[0].revents != 0) {
            char drain[64];
            // The pipe is drained so that the next poll blocks again.
            while (::read(wakeFds_[0], drain, sizeof(drain)) > 0) {
            }
        }
        if (stopping_) break;
        if (waiting[1].revents & POLLIN) acceptPeer();
        for (size_t i = 2; i < waiting.size(); ++i) {
            if (waiting[i].revents == 0) continue;
            // Another thread may have closed the peer since the poll; its descriptor stays open
            // until the next pass, and it is skipped here.
            std::lock_guard<std::mutex> lock(mutex_);
            Peer& peer = *peers_[owners[i]];
            if (peer.open) readPeer(peer);
        }
    }
}

void TestServer::acceptPeer() {
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    int yes = 1;
    // TCP_NODELAY sends small messages without waiting to fill a packet.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
    // A client that stops reading must not hold a write (and with it the server) for ever.
    timeval sendTimeout{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof(sendTimeout));
    std::lock_guard<std::mutex> lock(mutex_);
    auto peer = std::make_unique<Peer>();
    peer->index = static_cast<int>(peers_.size());
    peer->fd = fd;
    peer->salt = config_.salt;
    Peer& added = *peer;
    peers_.push_back(std::move(peer));
    // HELLO is written under the initial key and tx switches to the hello key only afterwards, so
    // every later message to this peer is enciphered under that key.
    if (config_.sendHello) {
        Message hello(MessageId::HELLO, added.nextIid++);
        hello.sid = config_.sid;
        hello.salt = added.salt;
        sendLocked(added, hello);
        added.tx.setKey(helloKeyText(added.salt));
        added.helloSent = true;
    }
    notifyChange();
}

void TestServer::readPeer(Peer& peer) {
    uint8_t chunk[16384];
    ssize_t n = ::recv(peer.fd, chunk, sizeof(chunk), MSG_DONTWAIT);
    // Nothing to read yet, or an interrupted call: the peer stays open.
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // Zero means the peer has closed its end; any other error closes the peer as well.
    if (n <= 0) {
        closePeerLocked(peer);
        return;
    }
    peer.in.insert(peer.in.end(), chunk, chunk + n);
    // Blocks are deciphered one at a time, because the client changes its key between two
    // messages: the blocks after a key-changing message need the next key. The header's length says
    // where a message ends, so its body is deciphered and parsed once, when all of it is there.
    while (peer.open) {
        if (peer.announced == 0) {
            // The first block is deciphered alone, to read the length before any block that might
            // need another key.
            if (peer.deciphered == 0) {
                if (peer.in.size() < size_t(MESSAGE_BLOCK_SIZE)) return;
                peer.rx.decryptBlock(peer.in.data());
                peer.deciphered = MESSAGE_BLOCK_SIZE;
            }
            Buffer header(peer.in.data(), kHeaderSize, MESSAGE_BLOCK_SIZE);
            const uint8_t* at = peer.in.data();
            const uint32_t length = (uint32_t(at[2]) << 24) | (uint32_t(at[3]) << 16) | (uint32_t(at[4]) << 8) | uint32_t(at[5]);
            // No client sends more than its peer can take in: a longer message is a hostile one.
            if (Message(header).invalid || length < uint32_t(MESSAGE_BLOCK_SIZE) || length % MESSAGE_BLOCK_SIZE != 0 ||
                length > uint32_t(CONNECTION_BUFFER_SIZE)) {
                ++invalid_;
                closePeerLocked(peer);
                return;
            }
            peer.announced = length;
        }
        // Only blocks that have fully arrived and still belong to this message are deciphered; a
        // partial message keeps its progress in deciphered for the next read.
        while (peer.deciphered < peer.announced && peer.deciphered + MESSAGE_BLOCK_SIZE <= peer.in.size()) {
            peer.rx.decryptBlock(peer.in.data() + peer.deciphered);
            peer.deciphered += MESSAGE_BLOCK_SIZE;
        }
        if (peer.deciphered < peer.announced) return;
        Buffer reader(peer.in.data(), static_cast<int32_t>(peer.announced), MESSAGE_BLOCK_SIZE);
        Message message(reader);
        // The parse has to use exactly the announced bytes; a parse that stops short, or yields no
        // id, counts as invalid and closes the peer.
        if (message.invalid || message.id == MessageId{} || size_t(message.consumed) != peer.announced) {
            ++invalid_;
            closePeerLocked(peer);
            return;
        }
        // The message leaves in before handle runs, because handle may change rx's key. The loop
        // then goes on with any further message already received, and stops if handle closed the
        // peer.
        peer.in.erase(peer.in.begin(), peer.in.begin() + std::ptrdiff_t(peer.announced));
        peer.deciphered = 0;
        peer.announced = 0;
        handle(peer, message);
    }
}

uint32_t TestServer::sendToAll(Message message) {
    std::lock_guard<std::mutex> lock(mutex_);
    return sendToAllLocked(message);
}

uint32_t TestServer::sendToAllLocked(Message& message) {
    // Every open, logged-in peer gets a copy under one shared iid, which is returned.
    const uint32_t iid = ++sharedIid_;
    for (auto& peer : peers_) {
        if (!peer->open || peer->rxStage != 2) continue;
        Message copy(message);
        copy.iid = iid;
        copy.serialize(MESSAGE_BLOCK_SIZE);  // a copy may carry the bytes of its original
        sendLocked(*peer, copy);
    }
    return iid;
}

void TestServer::sendStatusLocked(Peer& peer) {
    Message status(MessageId::SERVER_STATUS, peer.nextIid++);
    status.statusText = config_.statusText;
    status.lobbyName = config_.lobbyName;
    status.lobbyVersion = config_.lobbyVersion;
    status.maxUsers = config_.maxUsers;
    // A currentUsersNow function, when set, gives the live count instead of the fixed one.
    status.currentUsers = config_.currentUsersNow ? config_.currentUsersNow() : config_.currentUsers;
    status.servers = config_.furtherServers;
    sendLocked(peer, status);
}

// Checks the login against the accounts (a newcomer gets one when newcomers are let in) and, when
// it passes, switches both directions to the login's key.
void TestServer::loginLocked(Peer& peer, const Message& request) {
    // The first character of the nick is dropped to get the name. An empty nick gives the empty
    // name, which never counts as a newcomer.
    const std::string user = request.nick.empty() ? "" : request.nick.substr(1);
    auto account = config_.accounts.find(user);
    // A newcomer is a name with no account while a newcomer password is set.
    const bool newcomer = account == config_.accounts.end() && !config_.newcomerPassword.empty() && !user.empty();
    std::string response;
    bool accepted = false;
    if (account != config_.accounts.end() || newcomer) {
        response = challengeResponseFor(config_.challenge, newcomer ? config_.newcomerPassword : account->second);
        // Accepted only when the request's pwd equals passwordDigest over the peer's salt, the
        // name and the challenge response.
        accepted = request.pwd == passwordDigest(peer.salt, user, response);
    }
    // A newcomer who passes gets an account with the newcomer password, and later logins find it.
    if (accepted && newcomer) config_.accounts[user] = config_.newcomerPassword;
    Message outcome(accepted ? MessageId::LOGIN_OK : MessageId::LOGIN_FAILED, peer.nextIid++);
    // The outcome is sent under the old key, and both directions switch to the login key only
    // after it.
    sendLocked(peer, outcome);
    if (!accepted) return;
    const std::string keyText = loginKeyText(peer.salt, user, response);
    peer.tx.setKey(keyText);
    peer.rx.setKey(keyText);
    peer.rxStage = 2;
    peer.user = user;
    runHookLocked(peer, Message(MessageId::LOGIN_OK));
}

void TestServer::otherMessageLocked(Peer& peer, const Message& message) {
    if (peer.rxStage == 2) runHookLocked(peer, message);
    // Messages with an id of 1000 or more are echoed at any stage, after the hook has run.
    if (config_.echo && static_cast<uint16_t>(message.id) >= 1000) {
        Message echo(message);
        sendLocked(peer, echo);
    }
}

void TestServer::handle(Peer& peer, Message& message) {
    // Every parsed message is recorded with the stage it arrived under before anything answers it.
    received_.push_back({peer.index, peer.rxStage, message});
    notifyChange();
    // The client sends exactly one message, the status request, under the first key.
    if (peer.rxStage == 0 && peer.helloSent) {
        peer.rx.setKey(helloKeyText(peer.salt));
        peer.rxStage = 1;
    }
    // With stallAfterHello, status requests, HELLO_REPLY and LOGIN_REQ are recorded but get no
    // answer.
    const bool answering = !config_.stallAfterHello;
    switch (message.id) {
        case MessageId::SERVER_STATUS_REQ:
            peer.statusRequested = true;
            // Nothing may follow HELLO before its reply: the client deciphers on arrival.
            if (answering && peer.helloReplied && config_.answerStatus) sendStatusLocked(peer);
            break;
        case MessageId::HELLO_REPLY:
            peer.helloReplied = true;
            if (!answering) break;
            // Whichever of the status request and HELLO_REPLY comes second sends the status.
            if (peer.statusRequested && config_.answerStatus) sendStatusLocked(peer);
            if (config_.sendChallenge) {
                Message challenge(MessageId::LOGIN_CHALLENGE, peer.nextIid++);
                challenge.salt = config_.challenge;
                sendLocked(peer, challenge);
            }
            break;
        case MessageId::LOGIN_REQ:
            if (answering) loginLocked(peer, message);
            break;
        case MessageId::NO_LOGIN:
            if (config_.closeAfterNoLogin) closePeerLocked(peer);
            break;
        case MessageId::LOGOUT_REQ:
            if (config_.closeOnLogout) closePeerLocked(peer);
            break;
        case MessageId::TABLE_EVENT: {
            if (!config_.tableRelay) {
                otherMessageLocked(peer, message);
                break;
            }
            // The event goes to every open, logged-in peer, the sender included.
            Message relayed(message);
            sendToAllLocked(relayed);
            for (const TableEvent& e : message.events) {
                // Each SHOT event adds a broadcast of what the shotResult hook returns, unless
                // that is empty.
                if (e.type != TableEventType::SHOT || !config_.shotResult) continue;
                Message result(MessageId::TABLE_EVENT);
                result.events = config_.shotResult(e);
                if (!result.events.empty()) sendToAllLocked(result);
            }
            break;
        }
        default:
            otherMessageLocked(peer, message);
            break;
    }
}
