// Start, pump and end of the browser engine. The engine renders pages off screen in a browser that
// runs in its own processes; the program drives it from its main thread.
#pragma once

#include "ui/engine/ref_counted.h"
#include "ui/engine/web_client.h"
#include "ui/engine/web_types.h"

#include <chrono>
#include <string>

namespace bzweb {

// The engine never runs the program's executable as one of its processes, so this always answers
// -1: "not a sub-process, go on".
int ExecuteProcess(const MainArgs& args, RefPtr<WebApp> app);

// Starts the browser and waits until it answers. On failure error (when given) says why, a log line
// says the same, and the engine stays stopped. The calling thread becomes the engine's main thread.
bool Initialize(const MainArgs& args, const WebSettings& settings, RefPtr<WebApp> app, std::string* error = nullptr);

// One non-blocking round of the engine's work; every callback of the program's handlers runs inside
// it, on the main thread. Call it once per frame.
void DoMessageLoopWork();

// The moment the program began taking a frame's input events, told before it takes the first. The
// page texts written for a test driving the program from outside (BZ_PAGE_TEXT_DIR) are stamped with
// the last such moment before they were asked for: a text stamped at or after a moment comes after
// every input that had reached the program by then was handled. Main thread.
void NoteEventPassStart(std::chrono::system_clock::time_point begun);

// Where the page texts written for a test (BZ_PAGE_TEXT_DIR) learn what the player sees of each
// page: a page the program does not draw, or draws all hidden, shows nothing, and the parts of a page
// that others hide show neither their text nor their controls. Without it every page the program
// has not hidden is taken as seen whole. True when the engine writes page texts, so that the caller
// knows whether to keep what the answers need. Main thread.
bool SetPageSight(PageSightFn sight);

// Hands the page pixels decoded since the last round to their render handlers (the paint callback),
// so that a frame about to be drawn shows them. Main thread, outside DoMessageLoopWork.
void TakePagePaints();

// Closes every browser (OnBeforeClose), ends the browser's processes and removes its profile folder.
// A process that exits without it still leaves no browser behind: the browser ends when its pipe closes.
void Shutdown();

bool IsInitialized();

// True once a round of the engine's work has found the browser's process ended: its pages will do
// nothing more. Main thread.
bool BrowserEnded();

}  // namespace bzweb
