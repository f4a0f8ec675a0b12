// The size and the full-screen state the window really has. SDL answers with what it last asked for
// or was told: a full-screen or maximise request that no window manager carried out leaves it
// claiming the size and the state it asked for (and sending events with them) while the window
// kept its own.
#pragma once

#include <SDL.h>

// The X server's answer; false without a window, off X11 (where SDL's events are taken as they
// are) or when the server does not answer.
bool realWindowSize(SDL_Window* window, int& width, int& height);

// Whether the window is in full screen by the X server's answer: its state as the window manager
// keeps it (_NET_WM_STATE holds _NET_WM_STATE_FULLSCREEN). False when it cannot say, as above.
bool realFullScreen(SDL_Window* window, bool& fullScreen);

// Whether the window manager holds the window maximised (_NET_WM_STATE holds both
// _NET_WM_STATE_MAXIMIZED_VERT and _NET_WM_STATE_MAXIMIZED_HORZ). False when it cannot say, as above.
bool realMaximised(SDL_Window* window, bool& maximised);
