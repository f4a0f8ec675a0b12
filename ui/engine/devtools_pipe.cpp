/*
 * Runs the browser as a child process and carries NUL-terminated JSON messages both ways over a
 * Unix socket pair. BrowserProcess::Spawn starts the binary in a process group of its own, with
 * its end of the socket on descriptors 3 and 4, and hands back the other end; Reap later kills
 * that group and collects the exit status. DevToolsPipe owns the returned end on a thread of its
 * own: Send queues commands under outMutex_ and wakes the thread through an eventfd, Run polls the
 * socket and the eventfd, and ReadSome cuts what arrives into messages. Screencast frames are
 * acknowledged at once and handed to onFrame; other messages are parsed into inbox_, which callers
 * drain with WaitForMessages and TakeMessages.
 */
#include "ui/engine/devtools_pipe.h"

#include "core/log.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace bzweb {

namespace {

// Each read asks for up to 256 KiB.
constexpr size_t kReadChunk = 1 << 18;
// A message still without its terminating NUL once the buffer passes 64 MiB is thrown away.
constexpr size_t kMaxMessage = size_t(64) << 20;
// Reading stops after 8 MiB per poll round, so that queued commands and the stop signal are not
// held up by a browser that keeps writing.
constexpr size_t kMaxReadPerRound = size_t(8) << 20;
// A read buffer that a large frame grew past this is given back once no message as large has come
// for a while (the small replies and events go on meanwhile).
constexpr size_t kKeptReadBuffer = size_t(1) << 20;
constexpr std::chrono::milliseconds kReadBufferRelease{2000};
// Recognized only when a message begins with exactly this text, i.e. with the method as its first
// key.
constexpr const char kFramePrefix[] = "{\"method\":\"Page.screencastFrame\"";

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

// ---- the child

BrowserProcess::~BrowserProcess() {
    // A grace of 0: a browser still running when its owner goes is killed at once, along with its
    // process group.
    if (pid_ > 0) Reap(0);
}

// On success fd is the parent's non-blocking end of the socket, which the caller then owns; on
// failure error says why and no descriptor stays open.
bool BrowserProcess::Spawn(const std::string& binary, const std::vector<std::string>& args,
                           const std::string& stderrPath, int& fd, std::string& error) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        error = Errno("socketpair");
        return false;
    }
    // The child's end must not already sit on 3 or 4, or duplicating it there would keep close-on-exec.
    int child = fcntl(sv[1], F_DUPFD_CLOEXEC, 10);
    close(sv[1]);
    if (child < 0) {
        error = Errno("fcntl");
        close(sv[0]);
        return false;
    }

    // The strings behind argv belong to binary and args, which outlive the posix_spawn call.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child: no input, and standard output and standard error both appended to stderrPath,
    // or to /dev/null when none is given.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const char* logPath = stderrPath.empty() ? "/dev/null" : stderrPath.c_str();
    posix_spawn_file_actions_addopen(&actions, 1, logPath, O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // dup2 onto a different number clears close-on-exec, so the browser inherits the socket as 3
    // and 4, the descriptors that --remote-debugging-pipe reads commands from and writes replies
    // to.
    posix_spawn_file_actions_adddup2(&actions, child, 3);
    posix_spawn_file_actions_adddup2(&actions, child, 4);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A group of its own: a Ctrl+C in the terminal is the program's to handle, and the browser's
    // helper processes can be ended together.
    posix_spawnattr_setpgroup(&attr, 0);
    // The child starts with no blocked signals and with the default action for these, whatever
    // this program has blocked or set for itself.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGQUIT}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    int rc = posix_spawn(&pid, binary.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The child holds its own copies now; only sv[0] stays here.
    close(child);
    if (rc != 0) {
        error = "cannot start " + binary + ": " + std::strerror(rc);
        close(sv[0]);
        return false;
    }
    // pid_ and reaped_ are shared with Reap, which onClosed calls from the pipe's thread.
    std::lock_guard<std::mutex> lock(mutex_);
    pid_ = pid;
    reaped_ = false;
    // Run and ReadSome rely on reads and writes ending with EAGAIN rather than blocking.
    fcntl(sv[0], F_SETFL, fcntl(sv[0], F_GETFL) | O_NONBLOCK);
    fd = sv[0];
    return true;
}

// Waits up to graceMs, checking every 10 ms, for the browser to end by itself, then kills its
// group and collects it. A second call returns the status kept by the first, so onClosed and
// EndBrowser may both call it.
TerminationStatus BrowserProcess::Reap(int graceMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pid_ <= 0 || reaped_) return status_;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    for (;;) {
        siginfo_t info{};
        // WNOWAIT leaves the exited child uncollected, which keeps its process group id reserved
        // for the kill below.
        if (waitid(P_PID, pid_, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_) break;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The group id stays ours until the leader is collected, so this cannot hit a stranger.
    kill(-pid_, SIGKILL);
    int st = 0;
    pid_t r;
    do {
        r = waitpid(pid_, &st, 0);
    } while (r < 0 && errno == EINTR);
    reaped_ = true;
    // When waitpid failed rawStatus_ is 0, so exitText then says "exit status 0".
    rawStatus_ = r == pid_ ? st : 0;
    if (r != pid_) {
        status_ = TerminationStatus::AbnormalTermination;
    } else if (WIFSIGNALED(st)) {
        int sig = WTERMSIG(st);
        // A browser that outlived its grace dies of the SIGKILL above and counts as Killed; a
        // normal exit, whatever its code, counts as AbnormalTermination.
        status_ = (sig == SIGKILL || sig == SIGTERM || sig == SIGINT || sig == SIGHUP) ? TerminationStatus::Killed
                                                                                    : TerminationStatus::Crashed;
    } else {
        status_ = TerminationStatus::AbnormalTermination;
    }
    return status_;
}

std::string BrowserProcess::exitText() const {
    if (WIFSIGNALED(rawStatus_)) return "signal " + std::to_string(WTERMSIG(rawStatus_));
    return "exit status " + std::to_string(WEXITSTATUS(rawStatus_));
}

// ---- the pipe

DevToolsPipe::~DevToolsPipe() { Stop(); }

// Must follow a Stop when reused: it starts a new thread and overwrites fd_ and wakeFd_ without
// closing them.
bool DevToolsPipe::Start(int fd, Callbacks callbacks, std::string& error) {
    // Started again after Stop, for a new browser: nothing of the last one is kept.
    stop_ = false;
    closed_ = false;
    overflowed_ = false;
    out_.clear();
    outSent_ = 0;
    in_.clear();
    scanned_ = 0;
    {
        std::lock_guard<std::mutex> lock(inMutex_);
        inbox_.clear();
    }
    // Writes to this eventfd wake Run's poll for new commands or for stopping.
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        error = Errno("eventfd");
        return false;
    }
    fd_ = fd;
    callbacks_ = std::move(callbacks);
    thread_ = std::thread([this] { Run(); });
    return true;
}

// Ending the thread this way does not run onClosed; that callback is only for a browser that went
// away by itself.
void DevToolsPipe::Stop() {
    if (thread_.joinable()) {
        stop_ = true;
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    if (fd_ >= 0) close(fd_);
    if (wakeFd_ >= 0) close(wakeFd_);
    fd_ = wakeFd_ = -1;
}

// Queues one command, NUL-terminated as the pipe protocol wants, and wakes the thread to write it.
// Once overflowed_ is set every later message is dropped.
void DevToolsPipe::Send(std::string message) {
    {
        std::lock_guard<std::mutex> lock(outMutex_);
        if (overflowed_) return;
        // Everything sent: the buffer restarts at zero rather than growing.
        if (outSent_ == out_.size()) {
            out_.clear();
            outSent_ = 0;
        }
        size_t unsent = out_.size() - outSent_;
        // Only a backlog counts: a single message larger than kMaxUnsent is still queued when
        // nothing is pending. On overflow the message is dropped and Run, once woken, ends the
        // pipe as closed.
        if (unsent > 0 && unsent + message.size() + 1 > kMaxUnsent) {
            BZ_LOG(LOG_ERROR, "DevToolsPipe", "the browser has left " << unsent << " bytes of commands unread; taken as hung and stopped");
            overflowed_ = true;
        } else {
            out_ += message;
            out_ += '\0';
        }
    }
    uint64_t one = 1;
    if (wakeFd_ >= 0) {
        [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
    }
}

// An empty out simply takes inbox_'s storage by swapping; otherwise the messages are appended.
void DevToolsPipe::TakeMessages(std::vector<JsonValue>& out) {
    std::lock_guard<std::mutex> lock(inMutex_);
    if (out.empty()) {
        out.swap(inbox_);
    } else {
        for (auto& m : inbox_) out.push_back(std::move(m));
        inbox_.clear();
    }
}

// True only when messages are waiting; false on timeout, or on closure with an empty inbox.
bool DevToolsPipe::WaitForMessages(int timeoutMs) {
    std::unique_lock<std::mutex> lock(inMutex_);
    return inCv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !inbox_.empty() || closed_; }) &&
           !inbox_.empty();
}

void DevToolsPipe::Run() {
    bool peerClosed = false;
    while (!stop_) {
        bool wantWrite;
        {
            std::lock_guard<std::mutex> lock(outMutex_);
            wantWrite = outSent_ < out_.size();
        }
        // POLLOUT is asked for only while bytes are unsent, or poll would report a writable socket
        // at once and spin.
        pollfd fds[2] = {{fd_, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0}, {wakeFd_, POLLIN, 0}};
        // Without a large buffer to give back, poll waits with no timeout until the socket or the
        // eventfd has something.
        int timeoutMs = -1;
        if (in_.capacity() > kKeptReadBuffer) {
            const auto quiet = std::chrono::steady_clock::now() - lastLargeRead_;
            if (quiet >= kReadBufferRelease && in_.empty()) {
                // The pages are still: the frame that grew the buffer has long been decoded.
                std::string().swap(in_);
                scanned_ = 0;
                malloc_trim(0);
            } else {
                // Sleeps just until the 2000 ms quiet period would be over: after 1500 ms of
                // quiet, poll waits 500 ms more.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(kReadBufferRelease - quiet);
                timeoutMs = int(std::clamp<int64_t>(left.count(), 1, kReadBufferRelease.count()));
            }
        }
        const int ready = poll(fds, 2, timeoutMs);
        if (ready < 0) {
            if (errno == EINTR) continue;
            BZ_LOG(LOG_ERROR, "DevToolsPipe", "poll failed: " << std::strerror(errno));
            peerClosed = true;
            break;
        }
        // A timeout only brings the release check above round again.
        if (ready == 0) continue;
        if (fds[1].revents & POLLIN) {
            uint64_t v;
            [[maybe_unused]] ssize_t n = read(wakeFd_, &v, sizeof v);
        }
        // Set by Send: the browser is taken as hung, and the pipe ends as though it had closed.
        if (overflowed_) {
            peerClosed = true;
            break;
        }
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !ReadSome()) {
            peerClosed = true;
            break;
        }
        if ((fds[0].revents & POLLOUT) && !WriteSome()) {
            peerClosed = true;
            break;
        }
    }
    // Closure is announced in this order: waiters in WaitForMessages wake first, then onClosed
    // reaps the browser, then onMessages.
    if (peerClosed) {
        closed_ = true;
        inCv_.notify_all();
        if (callbacks_.onClosed) callbacks_.onClosed();
        if (callbacks_.onMessages) callbacks_.onMessages();
    }
}

bool DevToolsPipe::ReadSome() {
    // One 256 KiB chunk per thread, reused by every call.
    static thread_local std::vector<char> chunk(kReadChunk);
    size_t total = 0;
    bool open = true;
    while (total < kMaxReadPerRound) {
        ssize_t n = read(fd_, chunk.data(), chunk.size());
        if (n > 0) {
            in_.append(chunk.data(), static_cast<size_t>(n));
            total += static_cast<size_t>(n);
            if (in_.size() > kKeptReadBuffer) lastLargeRead_ = std::chrono::steady_clock::now();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // The socket is drained for now; what was read is still split into messages below.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        open = false;  // end of file or a hard error: the browser is gone
        break;
    }

    size_t consumed = 0;
    size_t before;
    {
        std::lock_guard<std::mutex> lock(inMutex_);
        before = inbox_.size();
    }
    // scanned_ marks how far the buffer has already been searched, so a large message arriving
    // over many reads is not searched again from its start each round.
    for (;;) {
        size_t nul = in_.find('\0', scanned_);
        if (nul == std::string::npos) {
            scanned_ = in_.size();
            break;
        }
        Dispatch(consumed, nul);
        consumed = nul + 1;
        scanned_ = consumed;
    }
    if (consumed > 0) {
        in_.erase(0, consumed);
        scanned_ -= consumed;
    }
    // Only an unfinished message can remain here, as complete ones were erased just above.
    if (in_.size() > kMaxMessage) {
        BZ_LOG(LOG_ERROR, "DevToolsPipe", "message over " << kMaxMessage << " bytes dropped");
        in_.clear();
        scanned_ = 0;
    }
    bool fresh;
    {
        std::lock_guard<std::mutex> lock(inMutex_);
        fresh = inbox_.size() > before;
    }
    // onMessages fires only when inbox_ grew; frames reach their consumers through onFrame
    // instead.
    if (fresh) {
        inCv_.notify_all();
        if (callbacks_.onMessages) callbacks_.onMessages();
    }
    return open;
}

bool DevToolsPipe::WriteSome() {
    std::lock_guard<std::mutex> lock(outMutex_);
    while (outSent_ < out_.size()) {
        // MSG_NOSIGNAL: a browser that has gone away gives an error here rather than a SIGPIPE to
        // this program.
        ssize_t n = send(fd_, out_.data() + outSent_, out_.size() - outSent_, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            outSent_ += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        return false;
    }
    // After a partial send more than 1 MiB in, the bytes already sent are cut off so the buffer
    // does not keep them.
    if (outSent_ == out_.size()) {
        out_.clear();
        outSent_ = 0;
    } else if (outSent_ > (size_t(1) << 20)) {
        out_.erase(0, outSent_);
        outSent_ = 0;
    }
    return true;
}

void DevToolsPipe::Dispatch(size_t begin, size_t end) {
    const size_t prefixLen = sizeof(kFramePrefix) - 1;
    // A frame that HandleFrame cannot take apart falls back to a full parse and is delivered
    // through inbox_ like any other message.
    if (end - begin > prefixLen && in_.compare(begin, prefixLen, kFramePrefix) == 0 && HandleFrame(begin, end)) return;
    JsonValue v = JsonValue::parse(in_.data() + begin, in_.data() + end, nullptr, false);
    if (v.is_discarded() || !v.is_object()) {
        BZ_LOG(LOG_ERROR, "DevToolsPipe", "unreadable message from the browser");
        return;
    }
    std::lock_guard<std::mutex> lock(inMutex_);
    inbox_.push_back(std::move(v));
}

// A frame message is mostly its base64 image: parse only what is around it, acknowledge at once so
// that the browser can go on to the next frame, and leave the image to the decoders.
bool DevToolsPipe::HandleFrame(size_t begin, size_t end) {
    // The first "data" key after begin is taken as the image; base64 holds no quote, so the next
    // quote ends it.
    size_t key = in_.find("\"data\":\"", begin);
    if (key == std::string::npos || key >= end) return false;
    size_t dataStart = key + 8;
    size_t dataEnd = in_.find('"', dataStart);
    if (dataEnd == std::string::npos || dataEnd >= end) return false;
    // The message with its image cut out, e.g. {"method":…,"params":{"data":"","metadata":…},…},
    // is small enough to parse cheaply.
    std::string rest = in_.substr(begin, dataStart - begin);
    rest.append(in_, dataEnd, end - dataEnd);
    JsonValue v = JsonValue::parse(rest, nullptr, false);
    if (v.is_discarded() || !v.is_object()) return false;
    auto session = v.find("sessionId");
    auto params = v.find("params");
    if (session == v.end() || !session->is_string() || params == v.end() || !params->is_object()) return false;
    // Inside params, sessionId is the integer frame number that the acknowledgement must echo; the
    // outer sessionId names the target's session.
    auto frameNumber = params->find("sessionId");
    if (frameNumber == params->end() || !frameNumber->is_number_integer()) return false;

    JsonValue ack = {{"id", NextId()},
                     {"method", "Page.screencastFrameAck"},
                     {"params", {{"sessionId", frameNumber->get<int64_t>()}}},
                     {"sessionId", *session}};
    // Sent from the pipe's own thread: Send only queues and writes to the eventfd, so the next
    // poll round writes it.
    Send(ack.dump());
    // The consumer gets a copy of the whole message plus the offset and length of the base64 text
    // within it, because in_ is erased right after this round.
    if (callbacks_.onFrame) {
        callbacks_.onFrame(session->get<std::string>(), in_.substr(begin, end - begin), dataStart - begin,
                           dataEnd - dataStart);
    }
    return true;
}

}  // namespace bzweb
