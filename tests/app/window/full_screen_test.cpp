// F11 and the settings' display mode in the client's own window under a virtual display, without a
// window manager and with a light one: the layout follows the size the window really has, and the
// display mode shown and saved is the state the window has (without a manager a full-screen request
// leaves the window as it was, whatever SDL says of it); F11 again goes back to the window as it was
// (a maximised one maximised).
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
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <utility>

#include <SDL_syswm.h>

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
    bool keyDown(SDL_Keycode key, int x, int y) override {
        const bool taken = getGameHandler().keyDown(key, x, y);
        if (key == SDLK_F11) ++f11Handled;
        return taken;
    }
    int f11Handled = 0;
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
        GameHandler& gh = getGameHandler();
        gh.fullScreen = false;
        gh.displayModeAwaited = -1;
        gh.gameSettings = GameSettings{};
        prefs = std::filesystem::temp_directory_path() /
                ("bz-full-screen-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(prefs);
        previousPrefPath = gh.prefPath;
        gh.prefPath = prefs.string() + "/";
    }
    void TearDown() override {
        getGameHandler().prefPath = previousPrefPath;
        std::filesystem::remove_all(prefs);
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
    // F11 as typed, once the client has handled it and the events it brought so far.
    bool f11() {
        const int before = neighbours.f11Handled;
        sdl.pushKeyPress(SDLK_F11);
        return framesUntil(30, [&] { return neighbours.f11Handled > before; }) && framesUntil(30, settled);
    }
    // The Settings window's Save, with what it shows and with the display mode changed.
    static void saveSettings(int displayMode) {
        GameSettings s = getGameHandler().gameSettings;
        s.displayMode = displayMode;
        getGameHandler().saveGameSettings(s);
    }
    // Display -> Window as the Settings window shows it when it opens.
    int shown() {
        pages.clear();
        getGameHandler().openGameSettings();
        const std::vector<std::string> opened = pages.statementsStartingWith(HtmlWindow::GameSettings, "inbzOpenGameSettings(");
        if (opened.size() != 1) return -1;
        const size_t at = opened[0].find("displayMode: ");
        return at == std::string::npos ? -1 : std::atoi(opened[0].c_str() + at + 13);
    }
    // The display mode a restart would read from the preferences.
    static int saved() {
        GameSettings s;
        s.displayMode = -1;
        getGameHandler().loadGameSettingsPrefs(s);
        return s.displayMode;
    }
    // What a window manager's own key does: asks it to take the window out of full screen.
    static void managerLeavesFullScreen() {
        Display* display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_EQ(SDL_GetWindowWMInfo(mainWindow, &info), SDL_TRUE);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = info.info.x11.window;
        event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 0;  // remove
        event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
        event.xclient.data.l[3] = 2;  // from a pager or a key of the manager's, not the program
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        XCloseDisplay(display);
    }

    RecordingPageScriptSink pages;
    SdlPlatform sdl;
    Platform* previousPlatform = nullptr;
    SDL_GLContext context = nullptr;
    pid_t manager = 0;
    Size screen{0, 0};
    std::filesystem::path prefs;
    std::string previousPrefPath;
    KeysToTheGame neighbours;
    MonotonicPacingClock clock;
    FrameLoop loop{neighbours, clock};
};

TEST_F(FullScreenTest, WithoutAWindowManagerTheWindowKeepsItsSizeAndIsShownAndSavedAsAWindow) {
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_TRUE(framesUntil(30, settled));
    const Size start = real();
    EXPECT_EQ(start, Size(1024, 647));
    EXPECT_EQ(laidOut(), start);
    EXPECT_EQ(shown(), 0);

    ASSERT_TRUE(f11());
    EXPECT_EQ(real(), start);
    EXPECT_EQ(laidOut(), start);
    EXPECT_FALSE(getGameHandler().fullScreen);
    EXPECT_EQ(shown(), 0);
    saveSettings(shown());
    EXPECT_EQ(saved(), 0);

    // Full screen asked for in the settings (or by the preferences at start-up) stays a request.
    saveSettings(1);
    ASSERT_TRUE(framesUntil(30, settled));
    EXPECT_EQ(real(), start);
    EXPECT_EQ(shown(), 0);
    EXPECT_EQ(saved(), 0);

    ASSERT_TRUE(f11());
    EXPECT_EQ(real(), start);
    EXPECT_EQ(laidOut(), start);
    EXPECT_EQ(shown(), 0);
}

TEST_F(FullScreenTest, WithAWindowManagerTheWindowGoesIntoFullScreenAndBackAndIsShownAndSavedSo) {
    ASSERT_NO_FATAL_FAILURE(startWindowManager());
    ASSERT_NO_FATAL_FAILURE(openWindow());
    const auto in = [&] { return getGameHandler().fullScreen && laidOut() == screen && real() == screen; };
    const auto out = [&] { return !getGameHandler().fullScreen && real().second < screen.second && laidOut() == real(); };
    const auto sizes = [&] {
        return std::to_string(real().first) + "x" + std::to_string(real().second) + " laid out at " +
               std::to_string(windowWidth) + "x" + std::to_string(windowHeight);
    };
    // The manager maximises the window as it opens.
    ASSERT_TRUE(framesUntil(60, [&] { return real().first == screen.first && laidOut() == real(); })) << sizes();
    EXPECT_EQ(shown(), 0);
    const Size maximised = real();

    ASSERT_TRUE(f11());
    ASSERT_TRUE(framesUntil(60, in)) << sizes();
    EXPECT_EQ(shown(), 1);
    saveSettings(shown());
    EXPECT_EQ(saved(), 1);

    // Out of full screen the window is maximised again, as it was before.
    ASSERT_TRUE(f11());
    ASSERT_TRUE(framesUntil(60, [&] { return out() && real() == maximised; })) << sizes();
    EXPECT_EQ(shown(), 0);

    // Asked for in the settings, full screen is saved once the window has it, however late.
    saveSettings(1);
    ASSERT_TRUE(framesUntil(60, in)) << sizes();
    EXPECT_EQ(shown(), 1);
    EXPECT_EQ(saved(), 1);

    // The manager ends it by itself: the window is shown as a window from then on.
    ASSERT_NO_FATAL_FAILURE(managerLeavesFullScreen());
    ASSERT_TRUE(framesUntil(60, out)) << sizes();
    EXPECT_EQ(shown(), 0);
}

}  // namespace
