/*
 * Asks the X server itself for a window's size and for the state its window manager keeps,
 * reaching the X display and window through SDL's window-manager info. x11Window gates every
 * query: without a window or off X11, each public call returns false before touching its outputs.
 * windowStateHolds reads _NET_WM_STATE once and checks that all wanted atoms are in it;
 * realFullScreen and realMaximised only choose the atoms.
 */
#include "app/window_size.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace {

// SDL_VERSION must fill info.version before SDL_GetWindowWMInfo is called; the result is true only
// when that call succeeds and the subsystem is X11.
bool x11Window(SDL_Window* window, SDL_SysWMinfo& info) {
    if (window == nullptr) return false;
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11;
}

// Whether the window's _NET_WM_STATE holds every one of the named atoms; false when the X server
// cannot say.
bool windowStateHolds(SDL_Window* window, std::initializer_list<const char*> names, bool& holds) {
    SDL_SysWMinfo info;
    if (!x11Window(window, info)) return false;
    Display* display = info.info.x11.display;
    holds = false;
    // Atoms nobody has made yet are on no window.
    const Atom state = XInternAtom(display, "_NET_WM_STATE", True);
    // With only_if_exists set, XInternAtom returns 0 for an atom no client has made, so no window
    // can carry it: the answer is known, holds stays false and the call succeeds.
    if (state == 0) return true;
    std::vector<Atom> wanted;
    for (const char* name : names) {
        const Atom atom = XInternAtom(display, name, True);
        // For maximised, one missing atom of the two is enough to answer false.
        if (atom == 0) return true;
        wanted.push_back(atom);
    }
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    // Reads at most 64 atoms of the state and leaves the property in place.
    if (XGetWindowProperty(display, info.info.x11.window, state, 0, 64, False, XA_ATOM, &type, &format, &count, &left,
                           &data) != Success) {
        return false;
    }
    // A window with no state property comes back with another type, so holds stays false while the
    // call still succeeds.
    if (type == XA_ATOM && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        holds = std::all_of(wanted.begin(), wanted.end(),
                            [&](Atom a) { return std::find(atoms, atoms + count, a) != atoms + count; });
    }
    // Data is freed whatever type came back.
    if (data != nullptr) XFree(data);
    return true;
}

}  // namespace

bool realWindowSize(SDL_Window* window, int& width, int& height) {
    SDL_SysWMinfo info;
    if (!x11Window(window, info)) return false;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0) return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

bool realFullScreen(SDL_Window* window, bool& fullScreen) {
    return windowStateHolds(window, {"_NET_WM_STATE_FULLSCREEN"}, fullScreen);
}

bool realMaximised(SDL_Window* window, bool& maximised) {
    return windowStateHolds(window, {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}, maximised);
}
