/*
 * Holds global state for the title-bar window drag and the bottom-area animation, reaching the
 * window system through a replaceable WindowSystem. startWindowDrag arms a drag, and
 * updateWindowDrag makes it active after that event is handled. dragWindow moves the window once
 * the pointer passes the threshold, and the drag ends when checkMouseButtonsReleased finds no
 * button held. A change of the bottom bar's size starts a cosine ease of bottomAreaPixels, which
 * layoutBottomArea advances each frame while resizing the pages and the 3D viewport. The top-bar
 * page receives its height and insets as a script call.
 */
#include "app/window_layout.h"

#include "app/shell_globals.h"
#include "client/gamehandler/game_handler.h"
#include "core/clock.h"
#include "ui/html_windows.h"

#include <SDL.h>

#include <cmath>
#include <cstdlib>

WindowDrag windowDrag;
BottomAnimation bottomAnimation;

namespace {

// Only left, middle and right count as held; other buttons neither keep a drag going nor block a
// release.
constexpr uint32_t kButtonMask = SDL_BUTTON_LMASK | SDL_BUTTON_MMASK | SDL_BUTTON_RMASK;

WindowSystem sdlWindowSystem;
// Never null: setWindowSystem falls back to the SDL one.
WindowSystem* installed = &sdlWindowSystem;

void runInBottomBox(bool fullSize) {
    runJavaScript(HtmlWindow::BottomBox, std::string("inbzSetSize({isFullSize:") + (fullSize ? "true" : "false") + "});");
}

}  // namespace

uint32_t WindowSystem::globalMouseState(int& x, int& y) { return SDL_GetGlobalMouseState(&x, &y); }
void WindowSystem::windowPosition(int& x, int& y) {
    x = y = 0;
    if (mainWindow != nullptr) SDL_GetWindowPosition(mainWindow, &x, &y);
}
void WindowSystem::setWindowPosition(int x, int y) {
    if (mainWindow != nullptr) SDL_SetWindowPosition(mainWindow, x, y);
}
void WindowSystem::captureMouse(bool on) { SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE); }
uint32_t WindowSystem::windowFlags() { return mainWindow != nullptr ? SDL_GetWindowFlags(mainWindow) : 0; }
void WindowSystem::maximize() {
    if (mainWindow != nullptr) SDL_MaximizeWindow(mainWindow);
}
void WindowSystem::restore() {
    if (mainWindow != nullptr) SDL_RestoreWindow(mainWindow);
}

WindowSystem& windowSystem() { return *installed; }

WindowSystem* setWindowSystem(WindowSystem* system) {
    WindowSystem* previous = installed;
    installed = system != nullptr ? system : &sdlWindowSystem;
    return previous;
}

void beginWindowDragEvent() {
    windowDrag.armed = false;
    windowDrag.buttonsReleased = false;
}

void endWindowDragEvent() {
    // The drag state changes only when the handled event armed a drag or saw the release.
    if (windowDrag.armed || windowDrag.buttonsReleased) updateWindowDrag();
}

void startWindowDrag(bool gameViewHoldsMouse) {
    // Only one drag at a time, and none while the game view holds the mouse.
    if (windowDrag.active || gameViewHoldsMouse) return;
    windowDrag.armed = true;
    windowDrag.captureWindow = -1;
    windowSystem().captureMouse(true);
    // The start is taken in desktop coordinates, so moving the window under the pointer does not
    // change the measured offset.
    windowSystem().globalMouseState(windowDrag.startMouseX, windowDrag.startMouseY);
    windowSystem().windowPosition(windowDrag.startWindowX, windowDrag.startWindowY);
}

void updateWindowDrag() {
    if (windowDrag.armed) {
        // An armed drag becomes active only after its event has been handled, so the pressing
        // event itself never moves the window.
        windowDrag.armed = false;
        windowDrag.active = true;
    }
    if (windowDrag.buttonsReleased) {
        windowDrag.buttonsReleased = false;
        windowDrag.active = false;
        // Mends clicks on other windows taken by this one: a press that began a relative-mode drag
        // (an aim) hides the capture from the window's flags while SDL keeps it asked for, and takes
        // it again when the drag ends, so the window held the pointer with no button down.
        windowSystem().captureMouse(false);
    }
}

void dragWindow() {
    int x = 0, y = 0;
    const uint32_t buttons = windowSystem().globalMouseState(x, y);
    // With no listed button down, the request and the threshold state are dropped, so the next
    // drag must be requested and pass the threshold again.
    if ((buttons & kButtonMask) == 0) {
        windowDrag.requested = false;
        windowDrag.moved = false;
        return;
    }
    if (!windowDrag.active) return;
    const int dx = x - windowDrag.startMouseX;
    const int dy = y - windowDrag.startMouseY;
    // Example: a pointer 3 px right and 2 px down leaves the window in place; at 4 px on either
    // axis, moved is set, and from then on every offset follows, even back under 4.
    if (!windowDrag.moved && std::abs(dx) < kDragThreshold && std::abs(dy) < kDragThreshold) return;
    windowDrag.moved = true;
    // The window is placed at its start plus the pointer's total offset, so missed motion events
    // cause no drift.
    windowSystem().setWindowPosition(windowDrag.startWindowX + dx, windowDrag.startWindowY + dy);
}

void noteMouseButton(int button, bool pressed) {
    // SDL numbers buttons from 1, and only 1 to 32 fit the mask; button 3 (right), for instance,
    // gives bit 1u << 2 = 4.
    if (button < 1 || button > 32) return;
    const uint32_t bit = 1u << (button - 1);  // SDL_BUTTON, unsigned
    windowDrag.heldButtons = pressed ? windowDrag.heldButtons | bit : windowDrag.heldButtons & ~bit;
}

uint32_t checkMouseButtonsReleased() {
    int x = 0, y = 0;
    const uint32_t buttons = windowSystem().globalMouseState(x, y);
    // Mends the next click sent to the page of the last one: on a slow client the desktop's state
    // at handling time already holds the next press, so the events decide as well.
    if ((buttons & kButtonMask) == 0 || (windowDrag.heldButtons & kButtonMask) == 0) windowDrag.buttonsReleased = true;
    return buttons;
}

void requestWindowDrag() {
    windowDrag.requested = true;
    windowDrag.moved = false;
}

void toggleMaximize() {
    if ((windowSystem().windowFlags() & SDL_WINDOW_MAXIMIZED) != 0) {
        windowSystem().restore();
    } else {
        windowSystem().maximize();
    }
}

int bottomAreaHeight(bool collapsed, bool replayMode, bool fullSize) {
    // Heights in pixels: collapsed gives 58 in replay or at full size, else 32; open gives 229 in
    // replay at either size, else 280 at full size or 130 at normal size.
    if (collapsed) return replayMode || fullSize ? 58 : 32;
    if (replayMode) return 229;
    return fullSize ? 280 : 130;
}

int bottomAreaHeight(const GameHandler& gh) {
    return bottomAreaHeight(gh.bottomBoxCollapsed, gh.replayMode, gh.bottomBoxFullSize);
}

void setBottomBoxFullSize(bool fromToggle, bool fullSize) {
    GameHandler& gh = getGameHandler();
    // The ease starts from the height shown now, so a change made mid-animation continues without
    // a jump.
    bottomAnimation.start = secondsSinceStart().seconds;
    bottomAnimation.startHeight = bottomAreaPixels;
    if (fullSize == gh.bottomBoxFullSize && !gh.bottomBoxCollapsed) {
        // The same size again folds the bar.
        gh.bottomBoxCollapsed = true;
        bottomAnimation.running = true;
        if (fromToggle) {
            gh.bottomBoxUserCollapsed = true;
            gh.bottomBoxUserFullSize = fullSize;
            if (gh.bottomBoxFullSize) runInBottomBox(true);
        }
    } else {
        // Traced: notice is false for the same size, and false when shrinking an open full-size
        // bar, which the page then learns of only when animateBottomBox finishes; every other size
        // change tells it now.
        const bool notice = fullSize == gh.bottomBoxFullSize ? false : !(gh.bottomBoxFullSize && !gh.bottomBoxCollapsed);
        gh.bottomBoxCollapsed = false;
        gh.bottomBoxFullSize = fullSize;
        if (fromToggle) {
            gh.bottomBoxUserCollapsed = false;
            gh.bottomBoxUserFullSize = fullSize;
        }
        bottomAnimation.running = true;
        if (fullSize || notice) runInBottomBox(fullSize);
    }
    runJavaScript(HtmlWindow::BottomBox, "inbzShowNotification(false);");
}

void animateBottomBox() {
    const GameHandler& gh = getGameHandler();
    double t = secondsSinceStart().seconds - bottomAnimation.start;
    // Past the duration, t is clamped so the last frame lands exactly on the target, and the page
    // is told the final size once.
    if (t >= kBottomAnimationSeconds) {
        bottomAnimation.running = false;
        runInBottomBox(gh.bottomBoxFullSize);
        t = kBottomAnimationSeconds;
    }
    const int target = bottomAreaHeight(gh);
    // Example: easing from 130 to 280 at t = 0.2 gives (1 - cos(pi/2)) * 150 * 0.5 = 75, so the
    // area is 205.
    const double eased = (1.0 - std::cos(M_PI * t / kBottomAnimationSeconds)) * (target - bottomAnimation.startHeight) * 0.5;
    // Rounded to nearest (not toward zero), so that a shrinking area also ends exactly on the target.
    bottomAreaPixels = bottomAnimation.startHeight + static_cast<int>(std::floor(eased + 0.5));
}

void layoutBottomArea(bool replayModeChanged, const std::function<void()>& setViewport) {
    // A frame with no animation and no replay-mode change leaves the layout untouched.
    if (!bottomAnimation.running && !replayModeChanged) return;
    // A replay-mode change jumps to the new target; if an animation is also running,
    // animateBottomBox replaces this with its eased value.
    if (replayModeChanged) bottomAreaPixels = bottomAreaHeight(getGameHandler());
    if (bottomAnimation.running) animateBottomBox();
    resizeHtmlWindow(HtmlWindow::BottomBox, -1, -1, bottomAreaPixels);
    if (setViewport) setViewport();
    if (bottomAnimation.running) return;
    // The other pages follow once the height has settled.
    for (const HtmlWindowInfo& info : htmlWindowTable()) {
        if (info.window != HtmlWindow::BottomBox) resizeHtmlWindow(info.window, -1, -1, bottomAreaPixels);
    }
    sendTopBoxSizeAndPlace();
}

void setSceneViewport(GameHandler& gameHandler) {
    gameHandler.setViewport(windowWidth, windowHeight, renderWidth, renderHeight, topAreaHeight, bottomAreaPixels);
}

TopBoxPlace topBoxSizeAndPlace(int scalingMode, int windowW, int windowH, int renderW, int renderH, int bottomArea) {
    double wc = windowW, hc = windowH, bc = bottomArea, m = 1.0;
    double margin = 32;
    // Mode 2 measures the table in render pixels. Mode 1 also converts the bottom area into render
    // pixels and scales the results back by m. Any other mode uses window pixels.
    if (scalingMode == 2) {
        wc = renderW;
        hc = renderH;
    } else if (scalingMode == 1) {
        wc = renderW;
        hc = renderH;
        // Example: a window 2000 wide, a render 1000 wide and a bottom area of 130 give bc = 65
        // and m = 2.
        bc = static_cast<int>(static_cast<float>(renderW) / static_cast<float>(windowW) * static_cast<float>(bottomArea));
        m = static_cast<double>(windowW) / static_cast<double>(renderW);
        margin = static_cast<int>(32 * m);
    }
    // The scale fits a 3809 by 2018 area into the width less 32 and the height above the bottom
    // area, taking whichever is tighter.
    const double s = std::min((wc - 32) / 3809.0, (hc - bc) / 2018.0);
    const double scaled = s * m;
    TopBoxPlace place;
    // Example, mode 0, window 1920x1080, bottom 130: s is about 0.4708, giving height 56 and
    // tableWidth 1888 - 1793 = 95. Then left = int(47.5 + 56 + 69) = 172 and right = 204.
    place.height = static_cast<int>(120 * scaled);
    const double tableWidth = static_cast<int>(m * (wc - 32)) - static_cast<int>(3809 * scaled);
    place.left = static_cast<int>(tableWidth * 0.5 + place.height + static_cast<int>(147 * scaled));
    place.right = place.left + static_cast<int>(margin);
    return place;
}

std::string topBoxPlaceStatement(const TopBoxPlace& place) {
    // The guard skips the call while the top-bar page has not defined the function yet.
    return "if (typeof inbzSizeAndPlace !== 'undefined') { inbzSizeAndPlace({height: " + std::to_string(place.height) +
           ",left: " + std::to_string(place.left) + ",right: " + std::to_string(place.right) + "}); }";
}

void sendTopBoxSizeAndPlace() {
    const TopBoxPlace place = topBoxSizeAndPlace(getGameHandler().gameSettings.scalingMode, windowWidth, windowHeight,
                                                 renderWidth, renderHeight, bottomAreaPixels);
    runJavaScript(HtmlWindow::TopBox, topBoxPlaceStatement(place));
}

void layoutForState(AppState from, AppState to) {
    // Records the tick of the move from start-up to login.
    if (from == STATE_STARTUP && to == STATE_LOGIN) loginStateTicks = SDL_GetTicks();
    if (isTableState(to)) sendTopBoxSizeAndPlace();
}
