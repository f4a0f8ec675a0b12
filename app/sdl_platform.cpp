/*
 * Implements the platform interface on SDL and the global main window; calls that need the window
 * do nothing when there is none. It also keeps the modifier keys as they were for the event being
 * handled. noteEventModifiers records each key event's mask, and eventPassDone takes SDL's live
 * state once the pass ends. eventModifiers answers from that record as soon as one exists.
 * Entering full screen notes whether the window was maximised, so that leaving it can maximise the
 * window again.
 */
#include "app/sdl_platform.h"

#include "app/shell_globals.h"
#include "app/window_size.h"
#include "core/log.h"

#include <SDL.h>

// SDL's modifier mask is handed out unchanged as the platform's, which only holds while these
// masks are equal.
static_assert(MOD_SHIFT == KMOD_SHIFT && MOD_CTRL == KMOD_CTRL && MOD_ALT == KMOD_ALT,
              "the platform's modifier masks are SDL's");

namespace {

// Until the first key event or pass end, nothing is recorded and eventModifiers asks SDL directly.
bool eventModifiersKnown = false;
uint16_t eventModifierBits = 0;

}  // namespace

void noteEventModifiers(const SDL_Event& event) {
    // Only key events carry a modifier mask; other events leave the last key event's record in
    // force.
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return;
    eventModifierBits = event.key.keysym.mod;
    eventModifiersKnown = true;
}

void eventPassDone() {
    // From here until the next key event is noted, answers match SDL's state as of this moment.
    eventModifierBits = static_cast<uint16_t>(SDL_GetModState());
    eventModifiersKnown = true;
}

uint16_t eventModifiers() {
    return eventModifiersKnown ? eventModifierBits : static_cast<uint16_t>(SDL_GetModState());
}

uint16_t SdlPlatform::modifierState() { return eventModifiers(); }

void SdlPlatform::releaseMouseCapture() {
    if (mainWindow != nullptr && (SDL_GetWindowFlags(mainWindow) & SDL_WINDOW_MOUSE_CAPTURE) != 0) {
        SDL_CaptureMouse(SDL_FALSE);
    }
}

void SdlPlatform::setRelativeMouseMode(bool on) { SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE); }

void SdlPlatform::showCursor(bool shown) { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }

void SdlPlatform::warpMouse(int x, int y) {
    if (mainWindow != nullptr) SDL_WarpMouseInWindow(mainWindow, x, y);
}

void SdlPlatform::mousePosition(int& x, int& y) { SDL_GetMouseState(&x, &y); }

void SdlPlatform::pushKeyPress(int key) {
    // The release reuses the press with only its type and state changed, so both carry the same
    // key and window id and read as one keystroke in the next pass.
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    event.key.windowID = mainWindow != nullptr ? SDL_GetWindowID(mainWindow) : 0;
    SDL_PushEvent(&event);
    event.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    SDL_PushEvent(&event);
}

void SdlPlatform::setWindowTitle(const std::string& title) {
    if (mainWindow != nullptr) SDL_SetWindowTitle(mainWindow, title.c_str());
}

void SdlPlatform::setFullscreen(FullscreenMode mode) {
    if (mainWindow == nullptr) return;
    // Read before the change: it decides whether the maximised state is recorded (only on entering
    // full screen) and whether leaving must maximise again.
    const bool wasFullScreen = isFullscreen();
    if (mode != FullscreenMode::Windowed && !wasFullScreen) {
        bool maximised = false;
        // The window system's answer wins; when it gives none, SDL's flag is used.
        maximisedBeforeFullScreen_ = realMaximised(mainWindow, maximised)
                                         ? maximised
                                         : (SDL_GetWindowFlags(mainWindow) & SDL_WINDOW_MAXIMIZED) != 0;
    }
    Uint32 flags = 0;
    if (mode == FullscreenMode::Desktop) flags = SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (mode == FullscreenMode::Exclusive) {
        // Exclusive mode asks for the mode closest to 1280x720 at 59 Hz, with any pixel format, on
        // the window's display (display 0 when unknown); without a match the current mode stays.
        SDL_DisplayMode wanted{SDL_PIXELFORMAT_UNKNOWN, 1280, 720, 59, nullptr};
        SDL_DisplayMode closest{};
        const int display = SDL_GetWindowDisplayIndex(mainWindow);
        if (SDL_GetClosestDisplayMode(display < 0 ? 0 : display, &wanted, &closest) != nullptr) {
            SDL_SetWindowDisplayMode(mainWindow, &closest);
        }
        flags = SDL_WINDOW_FULLSCREEN;
    }
    if (SDL_SetWindowFullscreen(mainWindow, flags) != 0) {
        BZ_LOG(LOG_ERROR, "setFullscreen", "Full-screen change refused: " << SDL_GetError());
        return;
    }
    // Mends a maximised window that came out of full screen at its plain windowed size: SDL forgets
    // the maximised state while in full screen.
    if (mode == FullscreenMode::Windowed && wasFullScreen && maximisedBeforeFullScreen_) {
        SDL_MaximizeWindow(mainWindow);
    }
}

bool SdlPlatform::isFullscreen() {
    // Mends full screen shown and saved on the request alone: SDL's flag records the request, the X
    // server what the window manager did with it (nothing, without one).
    bool fullScreen = false;
    // When the window system reports the state, that answer is final; otherwise SDL's flag
    // decides, which the desktop full-screen flag also sets.
    if (realFullScreen(mainWindow, fullScreen)) return fullScreen;
    return mainWindow != nullptr && (SDL_GetWindowFlags(mainWindow) & SDL_WINDOW_FULLSCREEN) != 0;
}
