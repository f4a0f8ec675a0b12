// The local lobby as its command starts it (baizeron-lobby), spoken to by a protocol client over
// loopback: what the program sets up beyond the lobby's own rules, its heartbeat.
#include "dispatch/lobby_clients.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <thread>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The program in a process group of its own, ended at the test's end; its output is read from a pipe
// that stays open while it runs, so that nothing it writes later ends it.
class LobbyProgram {
public:
    ~LobbyProgram() { stop(); }

    // Starts it on three ports in a row, below the kernel's ephemeral ones (where another test's
    // connection may take one at any moment) and below the spans of the end-to-end runs' lobbies,
    // other ports while another program holds one. Returns the first port once all three listen,
    // else 0 with what it said in `said`.
    uint16_t start() {
        int low = 32768;
        std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low;
        std::mt19937 random(std::random_device{}());
        for (int attempt = 0; attempt < 5; ++attempt) {
            const int first = low - 10000 + static_cast<int>(random() % 1990);
            if (first <= 1024) break;
            if (listening(first)) return static_cast<uint16_t>(first);
            stop();
        }
        return 0;
    }

    void stop() {
        if (output_ >= 0) close(output_);
        output_ = -1;
        if (pid_ <= 0) return;
        kill(-pid_, SIGTERM);
        const auto deadline = Clock::now() + 10s;
        while (waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (Clock::now() >= deadline) {
                kill(-pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
        pid_ = 0;
    }

    std::string said;

private:
    // Whether the program started on first listens on its ports: it says so, or ends.
    bool listening(int first) {
        int out[2];
        if (pipe(out) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        const std::string port = std::to_string(first);
        char* argv[] = {const_cast<char*>(BZ_LOBBY_PROGRAM), const_cast<char*>("--port"), const_cast<char*>(port.c_str()),
                        nullptr};
        const int rc = posix_spawn(&pid_, BZ_LOBBY_PROGRAM, &actions, &attr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        close(out[1]);
        output_ = out[0];
        if (rc != 0) {
            said = "cannot start " BZ_LOBBY_PROGRAM;
            pid_ = 0;
            return false;
        }
        // Its lines until the third lobby listens or it ends; generous for a loaded machine.
        said.clear();
        const auto deadline = Clock::now() + 30s;
        pollfd readable{output_, POLLIN, 0};
        char text[512];
        while (said.find("New Lobby on") == std::string::npos && Clock::now() < deadline && poll(&readable, 1, 100) >= 0) {
            if (!(readable.revents & (POLLIN | POLLHUP))) continue;
            const ssize_t n = read(output_, text, sizeof text);
            if (n <= 0) break;
            said.append(text, static_cast<size_t>(n));
        }
        return said.find("New Lobby on") != std::string::npos;
    }

    pid_t pid_ = 0;
    int output_ = -1;
};

class LobbyProgramTest : public bztest::LobbyClients {};

// The program turns the heartbeat on: a client logged in is sent one about every 2 s. The second
// comes at least 2 s after the login, since the first came after it; each comes well within the
// bounds of a loaded machine.
TEST_F(LobbyProgramTest, ALoggedInClientIsSentAHeartbeatEveryTwoSeconds) {
    LobbyProgram program;
    const uint16_t port = program.start();
    ASSERT_NE(port, 0) << "the lobby program does not listen: " << program.said;
    const auto asked = Clock::now();
    bztest::Client& ann = logIn("ann", port);
    const auto beats = [&](size_t n) { return until([&] { return ann.info(InfoCode::HBPING).size() >= n; }); };
    ASSERT_TRUE(beats(1)) << "no heartbeat";
    ASSERT_TRUE(beats(2)) << "no second heartbeat";
    const auto second = Clock::now();
    EXPECT_GE(second - asked, 1900ms) << "heartbeats come faster than every 2 s";
}

}  // namespace
