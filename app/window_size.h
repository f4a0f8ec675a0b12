// The size the window really has. SDL answers with the size it last asked for or was told: a
// full-screen or maximise request that no window manager carried out leaves it claiming the size
// it asked for (and sending events with it) while the window kept its own.
#pragma once

#include <SDL.h>

// The X server's answer; false without a window, off X11 (where SDL's events are taken as they
// are) or when the server does not answer.
bool realWindowSize(SDL_Window* window, int& width, int& height);
