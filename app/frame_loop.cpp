/*
 * Runs the application one frame at a time on the main thread: runFrame draws or keeps the last
 * picture, updates the game, polls SDL events and passes each through handleEventBody and
 * routeToPage to a page or the game view, pumps the engine, drains the message queue, then steps
 * the page start-up, the resource loading, the away flag and the pacing before the swap. The pure
 * decisions (render size, routing, idle rule, leave warning) come from frame_rules. The loop fills
 * their inputs from the game handler and the ShellNeighbours it was given. prepare must run once
 * before the first runFrame, because it sets the tick marks that the start-up, loading and idle
 * steps compare against. drawWanted_ and inputThisFrame_ carry a request from one pass into the
 * next.
 */
#include "app/frame_loop.h"
#include "app/process_signals.h"

#include "app/sdl_platform.h"
#include "app/sdl_settings_window.h"
#include "app/shell_globals.h"
#include "client/gamehandler/game_handler.h"
#include "client/gamehandler/requests.h"
#include "client/gamehandler/state_change.h"
#include "core/app_status.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/page_script.h"
#include "net/connection_handler.h"

#include <malloc.h>
#include <optional>

// Polls once a second through setTimeout until the page defines loadingDone, then calls it, so it
// works even if the page's own script has not run yet.
const char* const LOADING_DONE_SCRIPT =
    "function loadingDoneCaller() {    if (typeof loadingDone !== 'undefined') {        loadingDone();    }"
    "    else {        setTimeout(loadingDoneCaller, 1000);    }};loadingDoneCaller();";

namespace {

// Tick comparisons by difference, so they hold across the wrap of the 32-bit counter.
bool reached(uint32_t now, uint32_t mark) { return static_cast<int32_t>(now - mark) >= 0; }

// In scaling mode 2 the hit tests and the bottom-area test use the pointer in render pixels; in
// any other mode they use window pixels.
bool usesRenderGrid() { return getGameHandler().gameSettings.scalingMode == 2; }

// The dialog panel shown in this window is open; GameSettings holds three of them.
bool panelOpen(const GameHandler& gh, HtmlWindow window) {
    // Windows with no dialog panel, such as Login, TopBox, StartMatch or CoinToss, fall to the
    // default and count as closed.
    switch (window) {
        case HtmlWindow::Alerts: return gh.alertsPanel.visible;
        case HtmlWindow::Replays: return gh.replaysPanel.visible;
        case HtmlWindow::CueStore: return gh.cueStorePanel.visible;
        case HtmlWindow::MatchStats: return gh.lineUpPanel.visible;
        case HtmlWindow::Tasks: return gh.tasksPanel.visible;
        case HtmlWindow::GameSettings:
            return gh.gameSettingsPanel.visible || gh.matchSettingsPanel.visible || gh.myAccountPanel.visible;
        case HtmlWindow::BioTut: return gh.bioTutPanel.visible;
        case HtmlWindow::Invites: return gh.invitesPanel.visible;
        case HtmlWindow::People: return gh.peoplePanel.visible;
        default: return false;
    }
}

}  // namespace

FrameLoop::FrameLoop(ShellNeighbours& neighbours, PacingClock& pacingClock)
    : neighbours_(neighbours), pacer_(pacingClock) {}

// With nowTicks 1000 the first page is due at 1000 + 2222 = 3222. previousReplayMode_ is taken now
// so the first frame does not report a replay-mode change. The pacer gets the display's refresh
// rate only when the window exists and SDL answers; otherwise the pacer keeps its own setting.
void FrameLoop::prepare(uint32_t nowTicks) {
    pageStartTime_ = nowTicks + PAGE_START_DELAY_MS;
    fps_.restart(nowTicks);
    lastInputTicks_ = nowTicks;
    loginStateTicks = nowTicks;
    previousReplayMode_ = getGameHandler().replayMode;
    SDL_DisplayMode mode{};
    if (mainWindow != nullptr && SDL_GetWindowDisplayMode(mainWindow, &mode) == 0) {
        pacer_.setDisplayRefreshHz(mode.refresh_rate);
    }
}

bool FrameLoop::runFrame() {
    GameHandler& gh = getGameHandler();
    // One tick for the whole pass, so every step of this frame compares against the same time.
    const uint32_t frameStart = SDL_GetTicks();
    gh.now = secondsSinceStart().seconds;
    const bool replayMode = gh.replayMode;
    // Only outside replay mode does the game clock follow the wall clock, truncated to
    // milliseconds: now = 12.3456 s gives 12345.
    if (!replayMode) gh.gameClockMs = static_cast<int>(gh.now * 1000.0);

    // Input handled in the last pass may show at once in the game view; a window event may have
    // uncovered the window; a loading step may have brought a model: those frames are drawn whole.
    neighbours_.takePagePixels();
    // drew tells whether a new picture was made, and later decides the swap and framesDrawn_.
    // drawWanted_ is used up here, so a request raised later in this pass (a window event, a
    // loading step) forces the next frame.
    const bool drew = neighbours_.drawFrame(drawWanted_ || inputThisFrame_);
    drawWanted_ = false;
    neighbours_.updateGame();

    // Cleared after drawFrame has read it, so the draw sees the previous pass's input and
    // updateAwayFlag sees this pass's.
    inputThisFrame_ = false;
    neighbours_.eventPassBegins();
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) handleEvent(event);
    eventPassDone();
    // A stop from outside ends the run in any state, as a confirmed quit does.
    if (stopSignalReceived() && appRunning) {
        BZ_LOG(LOG_INFO, "main", "Stop signal received, quitting");
        quit(true);
    }

    // logoutDeadline is compared with gh.now in seconds. The flag is cleared before the disconnect
    // so the forced close happens once.
    if (connectionHandler != nullptr && connectionHandler->logoutPending && gh.now > connectionHandler->logoutDeadline) {
        connectionHandler->logoutPending = false;
        connectionHandler->disconnect();
    }

    neighbours_.pumpEngine();
    // quit, or the engine pump, may have cleared the run flag. The rest of the pass is skipped.
    if (!appRunning) return false;

    gh.processMessageQueue();
    // Changes posted while the messages were handled take effect in this same frame, before the
    // pages' flags are read.
    applyPostedStateChanges();
    // True only in the first frame after replay mode flipped, because previousReplayMode_ is
    // updated at the end of each pass.
    neighbours_.actOnPageFlags(replayMode != previousReplayMode_);
    reportFrameRate(frameStart);

    if (appState == STATE_STARTUP) pageStartupStep(frameStart);
    // Called in every state. It returns at once during start-up and once loading has finished.
    loadingStep(frameStart);

    // The flag changes locally even without a connection. The server is told only when one exists.
    if (updateAwayFlag(gh.userFlags, lastInputTicks_, inputThisFrame_, frameStart) && connectionHandler != nullptr) {
        sendUserFlagInfo(static_cast<uint32_t>(gh.userFlags), USER_FLAG_AWAY);
    }

    if (pacing) {
        // Vsync counts only when the setting asks for it and the swap interval was actually set.
        const bool vsync = gh.gameSettings.vsync != 0 && swapIntervalTookEffect();
        const int64_t micros = pacer_.limitFrameRate(true, gh.maxFps, gh.fpsChanged, vsync, drew);
        // A negative result leaves the last average in place.
        if (micros >= 0) gh.averageFrameMicros = micros;
        // Vsync asked, but the interval could not be set or the frames came too fast for it.
        const bool unpaced = gh.gameSettings.vsync != 0 && !(vsync && pacer_.swapPaces());
        // swapUnpacedLogged_ holds the previous frame's value, so the line is logged once each
        // time pacing is lost, not every frame.
        if (unpaced && !swapUnpacedLogged_) {
            BZ_LOG(LOG_INFO, "main", "The swap does not pace the frames: paced to " << gh.maxFps << " fps instead");
        }
        swapUnpacedLogged_ = unpaced;
    }
    // Mends the idle core spent swapping the same picture every frame: a frame not drawn keeps the last one.
    if (drew && swap && mainWindow != nullptr) SDL_GL_SwapWindow(mainWindow);
    // Counted even when swap is off, so benchmarks still see how many passes drew.
    if (drew) ++framesDrawn_;

    previousReplayMode_ = replayMode;
    ++frames_;
    return true;
}

// Every call counts a frame, but only once a three-second window has passed does it log, store
// measuredFps and tell TopBox. The drawn-frame and scene counts are logged as differences since
// the previous report.
void FrameLoop::reportFrameRate(uint32_t frameStart) {
    float fps = 0.0f;
    if (!fps_.countFrame(frameStart, fps)) return;
    GameHandler& gh = getGameHandler();
    BZ_LOG(LOG_INFO, "main", "FPS: " << fps);
    // What the passes cost lies in the frames drawn, and most in those that drew the scene.
    const uint64_t scenes = neighbours_.scenesDrawn();
    BZ_LOG(LOG_INFO, "main", "Drawn since the last rate: " << framesDrawn_ - reportedFramesDrawn_ << " frames, "
                                                          << scenes - reportedScenesDrawn_ << " with the scene");
    reportedFramesDrawn_ = framesDrawn_;
    reportedScenesDrawn_ = scenes;
    gh.measuredFps = fps;
    if (fpsReportedInState(appState)) {
        // Before the lobby nothing is sent. With the rate display off, the statement still goes
        // out, carrying 0.
        runJavaScript(HtmlWindow::TopBox, fpsStatement(fps, gh.gameSettings.displayFps != 0));
    }
}

void FrameLoop::pageStartupStep(uint32_t frameStart) {
    // The start report is taken only once the delay has passed, thanks to the short-circuit. Each
    // report loads one pending page, and an empty name means all are loaded.
    if (!reached(frameStart, pageStartTime_) || !neighbours_.takePageStartedReport()) return;
    const std::string page = neighbours_.loadFirstPendingPage();
    if (!page.empty()) {
        BZ_LOG(LOG_INFO, "main", "Time= " << frameStart << ": Loading browser window: " << page);
        return;
    }
    BZ_LOG(LOG_INFO, "main", "Time= " << frameStart << ": Loaded all browser windows");
    changeState(STATE_LOGIN);
    // Loading is measured from here: login at tick 5000 lets loading begin at 8000.
    loginStateTicks = frameStart;
}

void FrameLoop::loadingStep(uint32_t frameStart) {
    // From the login state on, in every state until done: a quick login must not stop the loading
    // half way and leave the scene without its models.
    if (resourcesLoaded || appState == STATE_STARTUP || !reached(frameStart, loginStateTicks + LOADING_DELAY_MS)) {
        return;
    }
    drawWanted_ = true;
    // A false return means more remains, and the next frame takes the next step.
    if (!neighbours_.loadResourcesStep()) return;
    resourcesLoaded = true;
    // What the loading decoded and uploaded (model files, images, vertices) is freed but would stay
    // in the allocator's heap: give it back to the system.
    malloc_trim(0);
    // The settings are applied only after every resource is loaded.
    neighbours_.applyGameSettings();
    BZ_LOG(LOG_INFO, "main", "Calling loadingDone() to switch to login page at " << SDL_GetTicks());
    runJavaScript(HtmlWindow::Login, LOADING_DONE_SCRIPT);
}

// Both grids are kept because routing picks one by scaling mode. With a window 1920 wide and a
// render 1280 wide, x 960 becomes 1279 * 960 / 1919 + 0.5 → 640.
void FrameLoop::storePointer(int x, int y) {
    pointerWindowX = x;
    pointerWindowY = y;
    pointerRenderX = windowToRender(x, windowWidth, renderWidth);
    pointerRenderY = windowToRender(y, windowHeight, renderHeight);
}

// windowDragEvent and windowDragEventDone bracket the routing of each event.
void FrameLoop::handleEvent(const SDL_Event& event) {
    // Input and window events may change the scene in ways its digest does not see.
    getGameHandler().noteSceneEvent();
    noteEventModifiers(event);
    neighbours_.windowDragEvent(event);
    handleEventBody(event);
    neighbours_.windowDragEventDone();
}

// A case that returns ends the event there. A case that breaks hands it to the page with
// mouseEvent false. Mouse events always go to routeToPage with mouseEvent true. Key-up is always
// forwarded, but key-down only when keyDown did not take it.
void FrameLoop::handleEventBody(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            quit();
            return;
        case SDL_WINDOWEVENT:
            drawWanted_ = true;
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                BZ_LOG(LOG_INFO, "handleEvent", "Keyboard focus gained");
            } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                BZ_LOG(LOG_INFO, "handleEvent", "Keyboard focus lost");
            }
            neighbours_.followWindowState();
            // A size event that changed the layout stays here. Any other window event still
            // reaches a page.
            if (followWindowSize(event.window)) return;
            break;
        case SDL_KEYDOWN:
            inputThisFrame_ = true;
            if (neighbours_.keyDown(event.key.keysym.sym, pointerRenderX, pointerRenderY)) return;
            break;
        case SDL_KEYUP:
            inputThisFrame_ = true;
            neighbours_.keyUp(event.key.keysym.sym, pointerRenderX, pointerRenderY);
            break;
        case SDL_TEXTINPUT: {
            // The KMOD_ masks cover both the left and right keys.
            const uint16_t mods = eventModifiers();
            if (swallowTextInput(event.text.text, (mods & KMOD_CTRL) != 0, (mods & KMOD_SHIFT) != 0,
                                 (mods & KMOD_ALT) != 0)) {
                return;
            }
            break;
        }
        case SDL_MOUSEMOTION:
            inputThisFrame_ = true;
            storePointer(event.motion.x, event.motion.y);
            routeToPage(event, true);
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            inputThisFrame_ = true;
            storePointer(event.button.x, event.button.y);
            routeToPage(event, true);
            return;
        case SDL_MOUSEWHEEL:
            inputThisFrame_ = true;
            routeToPage(event, true);
            return;
        default:
            break;
    }
    routeToPage(event, false);
}

// Gathers everything routeEvent reads for one event. The pointer used is the one stored by the
// last motion or button event, so a keyboard or wheel event is placed at the last known pointer.
void FrameLoop::routeToPage(const SDL_Event& event, bool mouseEvent) {
    GameHandler& gh = getGameHandler();
    const GameInputFlags flags = neighbours_.gameInputFlags();
    const MouseCapture capture = neighbours_.mouseCapture();
    const bool renderGrid = usesRenderGrid();
    const int gridX = renderGrid ? pointerRenderX : pointerWindowX;
    const int gridY = renderGrid ? pointerRenderY : pointerWindowY;
    const int gridHeight = renderGrid ? renderHeight : windowHeight;

    RouteInput in;
    in.state = appState;
    in.mouseEvent = mouseEvent;
    in.coinTossPrompt = flags.coinTossPrompt;
    in.alertsOpen = panelOpen(gh, HtmlWindow::Alerts);
    in.replaysOpen = panelOpen(gh, HtmlWindow::Replays);
    in.cueStoreOpen = panelOpen(gh, HtmlWindow::CueStore);
    in.matchStatsOpen = panelOpen(gh, HtmlWindow::MatchStats);
    in.tasksOpen = panelOpen(gh, HtmlWindow::Tasks);
    in.settingsPanelOpen = panelOpen(gh, HtmlWindow::GameSettings);
    in.bioTutOpen = panelOpen(gh, HtmlWindow::BioTut);
    in.invitesOpen = panelOpen(gh, HtmlWindow::Invites);
    in.peopleOpen = panelOpen(gh, HtmlWindow::People);
    in.inTutorial = gh.inTutorial;
    in.replayMode = gh.replayMode;
    in.startMatchHidden = flags.startMatchHidden;
    in.mouseCaptured = capture.captured;
    in.captureWindow = capture.window;
    // Hit tests are made only for mouse events. Keyboard events leave these false.
    in.overStartMatch = mouseEvent && neighbours_.isMouseOver(HtmlWindow::StartMatch, gridX, gridY);
    in.overCoinToss = mouseEvent && neighbours_.isMouseOver(HtmlWindow::CoinToss, gridX, gridY);
    in.gameViewCaptured = flags.gameViewCaptured;
    in.povMode = gh.povMode;
    // True when the pointer lies within the last bottomAreaPixels rows of the grid in use.
    in.inBottomArea = gridY >= gridHeight - bottomAreaPixels;

    // routeEvent updates previousToStartMatch_ itself, so the table state remembers which page had
    // the previous event.
    const EventRoute route = routeEvent(in, previousToStartMatch_);
    if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) {
        BZ_LOG(LOG_INFO, "routeToPage", clickRouteText(event.type == SDL_MOUSEBUTTONDOWN, event.button.button,
                                                       event.button.x, event.button.y, route));
    }
    if (event.type == SDL_MOUSEBUTTONDOWN) {
        // A press outside a page's text field ends the typing in it, in the scene as in a page.
        const bool onPage = !route.toGameView && neighbours_.isMouseOver(route.window, gridX, gridY);
        gh.endTypingOutside(onPage ? std::optional<HtmlWindow>(route.window) : std::nullopt);
    }
    // StartMatch is told the pointer left before the event goes anywhere else.
    if (route.leaveStartMatch) neighbours_.pointerLeftPage(HtmlWindow::StartMatch);
    if (route.toGameView) {
        neighbours_.gameViewMouseEvent(event);
        return;
    }
    // Both the grid in use and the window size go to the page, so it can map the event's
    // coordinates.
    PageInputGeometry geometry;
    geometry.gridWidth = renderGrid ? renderWidth : windowWidth;
    geometry.gridHeight = gridHeight;
    geometry.windowWidth = windowWidth;
    geometry.windowHeight = windowHeight;
    neighbours_.sendToPage(route.window, event, geometry);
}

// With the leave warning due, the Alerts dialog opens and the quit is dropped: appRunning stays
// set and the loop goes on. Otherwise a logout is sent when a connection exists, and runFrame ends
// after the engine pump.
void FrameLoop::quit(bool withoutWarning) {
    GameHandler& gh = getGameHandler();
    if (!withoutWarning && quitNeedsLeaveWarning(appState, gh.replayMode, gh.table.getPlayer(0), gh.table.getPlayer(1), gh.ownNick())) {
        runJavaScript(HtmlWindow::Alerts, "inbzOpenLeaveWarning();");
        gh.alertsPanel.visible = true;
        gh.alertsPanel.openedAt = gh.now + 0.2;
        return;
    }
    if (connectionHandler != nullptr) sendLogout(gh);
    appRunning = false;
}

// The size from neighbours_ is preferred. The event's data is used only for a size event. A size
// below 1020 x 647 is ignored and the event goes on to a page. Example: a move event at the
// unchanged 1920 x 1080 changes nothing, while a size event at that same size lays out again and
// is taken.
bool FrameLoop::followWindowSize(const SDL_WindowEvent& event) {
    const bool sizeEvent = event.event == SDL_WINDOWEVENT_SIZE_CHANGED;
    int width = 0, height = 0;
    // Mends a layout at a full-screen size that the window never took (no window manager).
    if (!neighbours_.windowSize(width, height)) {
        if (!sizeEvent) return false;
        width = event.data1;
        height = event.data2;
    }
    if (width < MIN_WINDOW_WIDTH || height < MIN_WINDOW_HEIGHT) return false;
    // A size event always lays out again: the settings announce one to apply the render size.
    if (!sizeEvent && width == windowWidth && height == windowHeight) return false;
    resize(width, height);
    return sizeEvent;
}

// Example: a 1920 x 1080 window in scaling mode 1 with limit 1280 renders at 1280 x 720.
// refitCameraOnResize applies to one layout only, because it is cleared after setViewport reads
// it.
void FrameLoop::resize(int width, int height) {
    const GameSettings& settings = getGameHandler().gameSettings;
    windowWidth = width;
    windowHeight = height;
    BZ_LOG(LOG_INFO, "resize", "Window laid out at " << width << " x " << height);
    const PixelSize render = renderSizeFor({width, height}, settings.scalingMode, settings.resolutionLimit);
    renderWidth = render.width;
    renderHeight = render.height;
    neighbours_.windowResized();
    neighbours_.setViewport(refitCameraOnResize);
    refitCameraOnResize = false;
    neighbours_.resizePages();
}
