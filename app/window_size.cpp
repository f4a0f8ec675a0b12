#include "app/window_size.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>

namespace {

bool x11Window(SDL_Window* window, SDL_SysWMinfo& info) {
    if (window == nullptr) return false;
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11;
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
    SDL_SysWMinfo info;
    if (!x11Window(window, info)) return false;
    Display* display = info.info.x11.display;
    fullScreen = false;
    // Atoms nobody has made yet are on no window.
    const Atom state = XInternAtom(display, "_NET_WM_STATE", True);
    const Atom full = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
    if (state == 0 || full == 0) return true;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, info.info.x11.window, state, 0, 64, False, XA_ATOM, &type, &format, &count, &left,
                           &data) != Success) {
        return false;
    }
    if (type == XA_ATOM && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) fullScreen = fullScreen || atoms[i] == full;
    }
    if (data != nullptr) XFree(data);
    return true;
}
