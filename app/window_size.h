// The size the window really has. SDL answers with the size it last asked for or was told: a
// full-screen or maximise request that no window manager carried out leaves it claiming the size
// it asked for (and sending events with it) while the window kept its own.
#pragma once

#include <SDL.h>

// On X11 the server's answer, elsewhere SDL's drawable size; false without a window or an answer.
bool realWindowSize(SDL_Window* window, int& width, int& height);
