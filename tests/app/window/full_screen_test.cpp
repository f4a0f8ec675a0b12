// F11 in the client's own window under a virtual display, without a window manager and with a light
// one: the layout follows the size the window really has (without a manager a full-screen request
// leaves the window as it was, whatever SDL says of it), and F11 again goes back to the window.
#include "app/frame_loop.h"
#include "app/main_window.h"
#include "app/sdl_platform.h"
#include "app/shell_globals.h"
#include "app/window_size.h"
#include "client/gamehandler/game_handler.h"
#include "core/app_status.h"
#include "core/page_script.h"
#include "net/connection_handler.h"

#include "display_leak_check.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <thread>
#include <utility>

// Last: the X headers define names (None, Bool) that the test framework's headers use.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace {

using Size = std::pair<int, int>;

// A window manager has announced itself on the display's root window.
bool windowManagerRuns() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format, &items,
                       &left, &data);
    const bool found = items == 1;
    if (data != nullptr) XFree(data);
    XCloseDisplay(display);
    return found;
}

// Whether a condition holds within a generous ceiling; false also when it cannot any more.
bool within(double seconds, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The shell with the game controller's keys: F11 goes through the client's own handling.
class KeysToTheGame : public ShellNeighbours {
public:
    bool keyDown(SDL_Keycode key, int x, int y) override { return getGameHandler().keyDown(key, x, y); }
};

class FullScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetShellGlobals();
        connectionHandler = new ConnectionHandler();
        setPageScriptSink(&pages);
        previousPlatform = setPlatform(&sdl);
        appRunning = true;
        appState = STATE_LOBBY;
        resourcesLoaded = true;
        getGameHandler().fullScreen = false;
    }
    void TearDown() override {
        if (context != nullptr) closeMainWindow(context);
        setPlatform(previousPlatform);
        setPageScriptSink(nullptr);
        delete connectionHandler;
        connectionHandler = nullptr;
        if (manager > 0) {
            kill(manager, SIGTERM);
            waitpid(manager, nullptr, 0);
        }
    }

    // A light window manager on this display, once it has announced itself.
    void startWindowManager() {
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&quiet, 1, 2);
        char name[] = "openbox", option[] = "--sm-disable";
        char* argv[] = {name, option, nullptr};
        const int failed = posix_spawnp(&manager, name, &quiet, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&quiet);
        ASSERT_EQ(failed, 0) << "openbox is not installed: Debian package openbox brings it (tools/setup.sh)";
        const auto ended = [this] {
            if (waitpid(manager, nullptr, WNOHANG) == 0) return false;
            manager = 0;  // reaped
            return true;
        };
        ASSERT_TRUE(within(60, [&] { return windowManagerRuns() || ended(); }));
        ASSERT_GT(manager, 0) << "openbox ended before it managed the display";
    }

    void openWindow() {
        std::string error;
        ASSERT_EQ(openMainWindow(0, context, error), WindowResult::Opened) << error;
        loop.pacing = false;
        loop.prepare(SDL_GetTicks());
        SDL_DisplayMode desktop{};
        ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0) << SDL_GetError();
        screen = {desktop.w, desktop.h};
    }

    static Size real() {
        Size size{0, 0};
        realWindowSize(mainWindow, size.first, size.second);
        return size;
    }
    static Size laidOut() { return {windowWidth, windowHeight}; }

    // Frames run until the condition holds after a frame, within a generous ceiling.
    bool framesUntil(double seconds, const std::function<bool()>& done) {
        return within(seconds, [&] { return loop.runFrame() && done(); });
    }
    // Every event the window system has sent so far has been handled.
    static bool settled() {
        SDL_PumpEvents();
        return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 0;
    }
    // F11 as typed, handled once the client's full-screen state is the one wanted.
    bool f11(bool fullScreen) {
        sdl.pushKeyPress(SDLK_F11);
        return framesUntil(30, [&] { return getGameHandler().fullScreen == fullScreen; });
    }

    RecordingPageScriptSink pages;
    SdlPlatform sdl;
    Platform* previousPlatform = nullptr;
    SDL_GLContext context = nullptr;
    pid_t manager = 0;
    Size screen{0, 0};
    KeysToTheGame neighbours;
    MonotonicPacingClock clock;
    FrameLoop loop{neighbours, clock};
};

TEST_F(FullScreenTest, WithoutAWindowManagerTheLayoutKeepsTheSizeTheWindowKept) {
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_TRUE(framesUntil(30, settled));
    const Size start = real();
    EXPECT_EQ(start, Size(1024, 647));
    EXPECT_EQ(laidOut(), start);

    ASSERT_TRUE(f11(true));
    ASSERT_TRUE(framesUntil(30, settled));
    EXPECT_EQ(real(), start);
    EXPECT_EQ(laidOut(), start);

    ASSERT_TRUE(f11(false));
    ASSERT_TRUE(framesUntil(30, settled));
    EXPECT_EQ(real(), start);
    EXPECT_EQ(laidOut(), start);
}

TEST_F(FullScreenTest, WithAWindowManagerTheLayoutFollowsTheWindowIntoFullScreenAndBack) {
    ASSERT_NO_FATAL_FAILURE(startWindowManager());
    ASSERT_NO_FATAL_FAILURE(openWindow());
    // The manager maximises the window as it opens.
    ASSERT_TRUE(framesUntil(60, [&] { return real().first == screen.first && laidOut() == real(); }))
        << real().first << "x" << real().second << " laid out at " << windowWidth << "x" << windowHeight;

    ASSERT_TRUE(f11(true));
    ASSERT_TRUE(framesUntil(60, [&] { return laidOut() == screen && real() == screen; }))
        << real().first << "x" << real().second << " laid out at " << windowWidth << "x" << windowHeight;

    ASSERT_TRUE(f11(false));
    ASSERT_TRUE(framesUntil(60, [&] { return real().second < screen.second && laidOut() == real(); }))
        << real().first << "x" << real().second << " laid out at " << windowWidth << "x" << windowHeight;
}

}  // namespace
