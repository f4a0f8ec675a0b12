// Round trips of a small request and its echo over loopback through the whole enciphered path:
// serialise, pad, encipher, send, the server's decipher and echo, receive, decipher and parse.
#include "bench/bench_wait.h"
#include "client/gamehandler/state_change.h"
#include "client/gamehandler/game_handler.h"
#include "net/connection.h"
#include "net/connection_handler.h"
#include "net/handshake.h"
#include "net/lobby_servers.h"
#include "tools/testserver/test_server.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace {

class EchoCounter : public ConnectionListener {
public:
    bool loggedIn = false;
    int echoes = 0;

    void loginSuccess() override { loggedIn = true; }
    void loginFailed() override {}
    void serverInfo(std::string, std::string, std::string, uint32_t, uint32_t,
                    const std::vector<ServerAddress>&) override {}
    void messageReceived(const Message&) override { ++echoes; }
    void disconnected() override {}
};

TestServerConfig echoServerConfig() {
    TestServerConfig config;
    config.accounts = {{"bench", "secret"}};
    config.echo = true;
    return config;
}

Message smallRequest(uint32_t iid) {
    return Message::initInfo(iid, InfoCode::USER_FLAGS, 0, 7, "", "");
}

// The connection's own waits as long as the watchdog: on a busy machine the server thread may be
// slow to answer, which is not what these benchmarks judge.
class PatientConnections {
public:
    PatientConnections() {
        const int ms = static_cast<int>(std::chrono::milliseconds(bzbench::kWatchdog).count());
        netTimings().loginConnectMs = ms;
        netTimings().handshakeMs = ms;
    }
    ~PatientConnections() { netTimings().restoreDefaults(); }
};

// One connection driven directly on the benchmark's thread.
void BM_ConnectionRoundTrip(benchmark::State& state) {
    TestServer server(echoServerConfig());
    if (!server.start()) {
        state.SkipWithError("cannot listen on loopback");
        return;
    }
    const PatientConnections patient;
    EchoCounter listener;
    Connection connection("127.0.0.1", server.port(), "bench", "secret", &listener);
    connection.setKey(STREAM_PASS_PHRASE);
    connection.connect(false, static_cast<int>(std::chrono::milliseconds(bzbench::kWatchdog).count()));
    connection.send(Message(MessageId::SERVER_STATUS_REQ, 0));
    // Each step receives for at most a second; the connection closes when the login fails.
    const auto closed = [&] { return connection.isClosed() ? std::string("the connection closed") : std::string(); };
    std::string error = bzbench::waitFor(
        "the login",
        [&] {
            connection.processReceivedMessages();
            return listener.loggedIn;
        },
        closed, std::chrono::microseconds(0));
    if (!error.empty()) return state.SkipWithError(error.c_str());
    uint32_t iid = 5000;
    for (auto _ : state) {
        const int expected = listener.echoes + 1;
        connection.sendNow(smallRequest(++iid));
        while (listener.echoes < expected && !connection.isClosed()) connection.processReceivedMessages();
        if (listener.echoes < expected) {
            state.SkipWithError("a reply is missing: the connection closed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("round trips");
}
BENCHMARK(BM_ConnectionRoundTrip)->UseRealTime();

// The same through the handler: the outgoing queue, the sender thread, the receiver thread and
// the incoming queue.
void BM_HandlerRoundTrip(benchmark::State& state) {
    TestServer server(echoServerConfig());
    if (!server.start()) {
        state.SkipWithError("cannot listen on loopback");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(lobbyServersMutex);
        lobbyServers = {{"Bench Lobby", "127.0.0.1", server.port(), "", 1, 0, true}};
    }
    const PatientConnections patient;
    ConnectionHandler handler;
    ConnectionHandler* previous = connectionHandler;
    connectionHandler = &handler;
    auto finish = [&](const std::string& error) {
        if (!error.empty()) state.SkipWithError(error.c_str());
        handler.stopThreads();
        connectionHandler = previous;
        resetLobbyServers(DEFAULT_GAME_SERVER_HOST, DEFAULT_LOBBY_PORT);
    };
    // Every repetition logs in afresh: the lobby state that the one before reached must not pass
    // for this login.
    appState = STATE_LOGIN;
    handler.startThreads();
    handler.connectToServer("Bench Lobby", "bench", "secret", false);
    // The connect runs on a thread of its own, and the login outcome takes effect when the main
    // loop drains the incoming queue: the loop waits for both. A login that failed or whose
    // connection ended goes back to the login state once it has left it.
    bool left = false;
    std::string error = bzbench::waitFor(
        "the login",
        [&] {
            getGameHandler().processMessageQueue();
            left = left || appState.load() != STATE_LOGIN;
            return appState.load() == STATE_LOBBY;
        },
        [&] { return left && appState.load() == STATE_LOGIN ? std::string("the login failed") : std::string(); },
        std::chrono::milliseconds(1));
    if (!error.empty()) return finish(error);

    // Takes replies until the echo of iid; the echoes of earlier requests are passed over.
    Message echo;
    auto awaitEcho = [&](uint32_t iid) {
        return bzbench::waitFor(
            "the echo of a request",
            [&] {
                while (handler.takeIncoming(echo)) {
                    if (echo.iid == iid) return true;
                }
                std::this_thread::yield();
                return false;
            },
            [&] { return handler.isConnected() ? std::string() : std::string("the connection closed"); },
            std::chrono::microseconds(0));
    };
    // The session's own requests are echoed too; a marker's echo comes after all of theirs.
    const uint32_t marker = handler.nextIid();
    handler.sendMessage(smallRequest(marker));
    if (error = awaitEcho(marker); !error.empty()) return finish(error);
    for (auto _ : state) {
        const uint32_t iid = handler.nextIid();
        handler.sendMessage(smallRequest(iid));
        if (error = awaitEcho(iid); !error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("round trips, one in flight");
    finish("");
}
BENCHMARK(BM_HandlerRoundTrip)->UseRealTime();

}  // namespace
