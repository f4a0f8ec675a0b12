/*
 * Plans the HTML overlays each app state shows, picks the render size for the scaling setting, and
 * builds, resizes and deletes the multisampled off-screen targets that scaling draws through.
 * FrameComposer::compose ties these together for each frame: keepTargets brings the targets in
 * line with the scaling mode, planOverlays lists the windows, and a digest of the picture is
 * compared with the one last composed, so draw runs only when the two differ or a draw is forced.
 * Inside draw, the scene may be drawn back from the kept picture, and then goes to the window
 * directly or through OffscreenSet::present. Every GL call here needs the context current, and
 * windowResized must follow each change of the window size.
 */
#include "app/frame_composition.h"

#include "app/screen_quad.h"
#include "app/shell_globals.h"
#include "client/gamehandler/game_handler.h"
#include "core/app_status.h"
#include "core/log.h"
#include "core/picture_key.h"
#include "render/gl_check.h"
#include "render/scene.h"
#include "render/shader.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

namespace {

// A dialog is drawn once its slot is visible and its opening time has come; a visible one not yet
// due is upcoming (kept live so its pixels are there when it opens).
bool due(const PanelSlot& slot, double now) { return slot.visible && now >= slot.openedAt; }

// Holds the inputs by reference, so it must not outlive the call that made it; the order of the
// calls made on it is the order of plan.order.
struct Planner {
    const OverlayInputs& in;
    OverlayPlan plan;

    void always(HtmlWindow w) { plan.order.push_back(w); }
    // Three outcomes: due goes into order, visible but not yet due goes into upcoming, and hidden
    // adds nothing.
    void dialog(HtmlWindow w, const PanelSlot& slot) {
        if (due(slot, in.now)) {
            plan.order.push_back(w);
        } else if (slot.visible) {
            plan.upcoming.push_back(w);
        }
    }
    // The settings window serves several panels; the bio/tutorial window only when none is due.
    void settingsOrBio(std::initializer_list<const PanelSlot*> settings, const PanelSlot& bio) {
        // any is true when at least one settings panel is due, pending when at least one is
        // visible. Example: game settings visible but opening in a second, account hidden: any
        // false, pending true, so GameSettings is upcoming and the bio panel is still checked.
        bool any = false, pending = false;
        for (const PanelSlot* slot : settings) {
            any = any || due(*slot, in.now);
            pending = pending || slot->visible;
        }
        // The panels share one window, so GameSettings is listed once however many are due, and
        // the bio window is left out even when its own slot is due.
        if (any) {
            plan.order.push_back(HtmlWindow::GameSettings);
            return;
        }
        if (pending) plan.upcoming.push_back(HtmlWindow::GameSettings);
        dialog(HtmlWindow::BioTut, bio);
    }
    void commonDialogs(const GameHandler& gh) {
        dialog(HtmlWindow::Tasks, gh.tasksPanel);
        dialog(HtmlWindow::MatchStats, gh.lineUpPanel);
        dialog(HtmlWindow::CueStore, gh.cueStorePanel);
        dialog(HtmlWindow::Replays, gh.replaysPanel);
        dialog(HtmlWindow::Alerts, gh.alertsPanel);
    }
};

}  // namespace

// A state outside the cases gets an empty plan, so no overlay is drawn in it.
OverlayPlan planOverlays(const GameHandler& gh, const OverlayInputs& in) {
    Planner p{in, {}};
    switch (in.appState) {
        case STATE_STARTUP:
        case STATE_LOGIN:
        case STATE_CONNECTING:
            p.always(HtmlWindow::Login);
            break;
        case STATE_LOBBY:
            p.always(HtmlWindow::Lobby);
            p.always(HtmlWindow::TopBox);
            p.dialog(HtmlWindow::Invites, gh.invitesPanel);
            p.settingsOrBio({&gh.gameSettingsPanel, &gh.myAccountPanel}, gh.bioTutPanel);
            p.commonDialogs(gh);
            break;
        case STATE_TABLE:
            // Left out in the tutorial, in replays and while hidden; when present it is the first
            // entry of the order.
            if (!in.inTutorial && !in.replayMode && !in.startMatchHidden) p.always(HtmlWindow::StartMatch);
            p.always(HtmlWindow::BottomBox);
            p.always(HtmlWindow::TopBox);
            p.dialog(HtmlWindow::People, gh.peoplePanel);
            p.dialog(HtmlWindow::Invites, gh.invitesPanel);
            p.settingsOrBio({&gh.gameSettingsPanel, &gh.matchSettingsPanel, &gh.myAccountPanel}, gh.bioTutPanel);
            p.commonDialogs(gh);
            p.dialog(HtmlWindow::CoinToss, gh.tutResultPanel);  // the tutorial's result dialog
            break;
        case STATE_COIN_TOSS:
            p.always(HtmlWindow::BottomBox);
            p.always(HtmlWindow::TopBox);
            // The coin toss has no panel slot: it is built here as always visible, so it stays
            // upcoming until coinTossOpenTime and is drawn from then on.
            p.dialog(HtmlWindow::CoinToss, PanelSlot{true, gh.coinTossOpenTime});
            p.dialog(HtmlWindow::People, gh.peoplePanel);
            p.dialog(HtmlWindow::Invites, gh.invitesPanel);
            p.settingsOrBio({&gh.gameSettingsPanel, &gh.matchSettingsPanel, &gh.myAccountPanel}, gh.bioTutPanel);
            p.commonDialogs(gh);
            break;
        case STATE_GAME:
            p.always(HtmlWindow::BottomBox);
            p.always(HtmlWindow::TopBox);
            p.dialog(HtmlWindow::People, gh.peoplePanel);
            p.dialog(HtmlWindow::Invites, gh.invitesPanel);
            p.settingsOrBio({&gh.gameSettingsPanel, &gh.matchSettingsPanel}, gh.bioTutPanel);
            p.commonDialogs(gh);
            p.dialog(HtmlWindow::CoinToss, gh.tutResultPanel);  // the tutorial's result dialog
            break;
        default:
            break;
    }
    return p.plan;
}

// Keeps the window's aspect at a width of resolutionLimit, with the height never below 647.
// Example: 1920x1080, limit 1280: height 1280/1920*1080+0.5 = 720. For 2560x1080 the height would
// be 540, so it becomes 647 and the width 2560*647/1080+0.5 = 1534, more than the limit.
RenderSize renderSizeFor(int windowW, int windowH, int scalingMode, int resolutionLimit) {
    RenderSize size{windowW, windowH};
    // Scaling off, a limit no smaller than the window, or a limit or window width of zero or less
    // leave the window size unchanged.
    if (scalingMode == 0 || resolutionLimit >= windowW || resolutionLimit <= 0 || windowW <= 0) return size;
    size.width = resolutionLimit;
    size.height = static_cast<int>(static_cast<float>(resolutionLimit) / static_cast<float>(windowW) *
                                       static_cast<float>(windowH) +
                                   0.5f);
    if (size.height < 647) {
        size.height = 647;
        size.width = static_cast<int>(static_cast<float>(windowW) * (647.0f / static_cast<float>(windowH)) + 0.5f);
    }
    return size;
}

// Counts are kept per state and per window, so a state change does not restart them. Example:
// draws 67 and 134 of one window in one state return true.
bool OverlayRefreshCounter::countDraw(int appState, HtmlWindow window) {
    const int w = static_cast<int>(window);
    // A state or window outside the table returns false without counting.
    if (appState < 0 || appState >= static_cast<int>(counts_.size()) || w < 0 || w >= HTML_WINDOW_COUNT) return false;
    return ++counts_[appState][w] % 67 == 0;
}

// Example: requested 8, limits 4, 8 and 0: the zero limit is ignored and the result is 4. A
// request of 0 or 1 gives 1.
int clampSampleCount(int requested, int maxSamples, int maxColourSamples, int maxDepthSamples) {
    int samples = requested > 1 ? requested : 1;
    for (int limit : {maxSamples, maxColourSamples, maxDepthSamples}) {
        if (limit > 0) samples = std::min(samples, limit);
    }
    return std::max(samples, 1);
}

namespace {

// All three driver limits are read, so one count fits both the colour texture and the
// depth-stencil storage.
int driverSampleCount(int requested) {
    GLint maxSamples = 0, maxColour = 0, maxDepth = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &maxColour);
    glGetIntegerv(GL_MAX_DEPTH_TEXTURE_SAMPLES, &maxDepth);
    BZ_GL_CHECK();
    return clampSampleCount(requested, maxSamples, maxColour, maxDepth);
}

}  // namespace

// Gives storage to objects already generated; reallocate calls it again on the same objects to
// change the size.
bool OffscreenSet::allocate(int width, int height, int requested) {
    samples = driverSampleCount(requested);
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFramebuffer);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, sceneColorTexture);
    // Fixed sample locations and the same sample count as the depth-stencil storage below; the
    // framebuffer check needs the attachments to agree.
    glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, GL_RGB, width, height, GL_TRUE);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, sceneColorTexture, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, sceneDepthStencil);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, sceneDepthStencil);
    BZ_GL_CHECK();
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!complete) BZ_LOG(LOG_ERROR, "main", "FRAMEBUFFER:: Framebuffer is not complete!");

    // The resolve target has a single sample and linear filtering, because present blits into it
    // and then stretches it over the window.
    glBindFramebuffer(GL_FRAMEBUFFER, resolveFramebuffer);
    glBindTexture(GL_TEXTURE_2D, resolveTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolveTexture, 0);
    BZ_GL_CHECK();
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        BZ_LOG(LOG_ERROR, "main", "FRAMEBUFFER:: Intermediate framebuffer is not complete!");
        complete = false;
    }
    // Ends with the window's framebuffer bound, whether it succeeded or not.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return complete;
}

// The shader is made on the first build only and is kept across destroy and later builds.
bool OffscreenSet::build(int width, int height, int requested) {
    if (screenShader_ == nullptr) {
        screenShader_ = new Shader(kScreenVertexPath, kScreenFragmentPath);  // kept for the whole run
    }
    buildScreenQuad(screenQuadVao, screenQuadVbo);
    glGenFramebuffers(1, &sceneFramebuffer);
    glGenTextures(1, &sceneColorTexture);
    glGenRenderbuffers(1, &sceneDepthStencil);
    glGenFramebuffers(1, &resolveFramebuffer);
    glGenTextures(1, &resolveTexture);
    BZ_GL_CHECK();
    if (!allocate(width, height, requested)) {
        // An incomplete target would leave the scene black: draw straight into the window instead.
        destroy();
        return false;
    }
    screenShader_->use();
    // Unit 0 matches the glActiveTexture(GL_TEXTURE0) in present.
    glUniform1i(glGetUniformLocation(screenShader_->id, "screenTexture"), 0);
    // use() changed the bound program, so the shared record is cleared and the model code binds
    // its own program again.
    modelShared().lastProgram = nullptr;
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFramebuffer);
    BZ_GL_CHECK();
    return true;
}

bool OffscreenSet::reallocate(int width, int height, int requested) {
    // No set means there is nothing to resize: false, and nothing is built.
    if (!present()) return false;
    if (allocate(width, height, requested)) return true;
    destroy();
    return false;
}

// Each id goes back to 0, so present() turns false and a second destroy deletes nothing. The
// screen shader stays.
void OffscreenSet::destroy() {
    auto textures = [](unsigned& id) {
        if (id != 0) glDeleteTextures(1, &id);
        id = 0;
    };
    auto framebuffers = [](unsigned& id) {
        if (id != 0) glDeleteFramebuffers(1, &id);
        id = 0;
    };
    textures(resolveTexture);
    framebuffers(resolveFramebuffer);
    if (sceneDepthStencil != 0) glDeleteRenderbuffers(1, &sceneDepthStencil);
    sceneDepthStencil = 0;
    textures(sceneColorTexture);
    framebuffers(sceneFramebuffer);
    if (screenQuadVbo != 0) glDeleteBuffers(1, &screenQuadVbo);
    screenQuadVbo = 0;
    if (screenQuadVao != 0) glDeleteVertexArrays(1, &screenQuadVao);
    screenQuadVao = 0;
    BZ_GL_CHECK();
}

void OffscreenSet::present(int x, int y, int w, int h, int windowW, int windowH, float clearGrey) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, sceneFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer);
    glViewport(0, 0, windowW, windowH);
    // Source and destination rectangles are equal, as a blit out of a multisampled target
    // requires; the blit resolves the samples.
    glBlitFramebuffer(x, y, x + w, y + h, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The window is cleared to clearGrey first: draw passes 0.0 in mode 1 and 1.0 in mode 2.
    glClearColor(clearGrey, clearGrey, clearGrey, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The full-window quad must not be depth-tested against the scene; the test is switched back
    // on for the frames after.
    glDisable(GL_DEPTH_TEST);
    screenShader_->use();
    modelShared().lastProgram = nullptr;
    glBindVertexArray(screenQuadVao);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, resolveTexture);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
    glEnable(GL_DEPTH_TEST);
    BZ_GL_CHECK();
}

// Builds when the set is absent, scaling is on and no build has failed; a failed build falls back
// to the window size, and changed is still true. Turning scaling off clears the failure, so
// turning it on again tries once more.
bool FrameComposer::keepTargets(GameHandler& gh) {
    const int mode = gh.gameSettings.scalingMode;
    bool changed = false;
    if (!offscreen_.present() && mode != 0 && !buildFailed_) {
        const RenderSize size = renderSizeFor(windowWidth, windowHeight, mode, gh.gameSettings.resolutionLimit);
        renderWidth = size.width;
        renderHeight = size.height;
        changed = true;
        if (!offscreen_.build(renderWidth, renderHeight, gh.gameSettings.antiAliasing)) {
            buildFailed_ = true;
            renderWidth = windowWidth;
            renderHeight = windowHeight;
        }
    } else if (mode == 0) {
        buildFailed_ = false;
    }
    // Scaling off with the set still there: render at window size and delete it.
    if (offscreen_.present() && mode == 0) {
        renderWidth = windowWidth;
        renderHeight = windowHeight;
        offscreen_.destroy();
        changed = true;
    }
    return changed;
}

std::optional<uint64_t> FrameComposer::pictureKey(const GameHandler& gh, const OverlayInputs& in,
                                                  const OverlayPlan& plan) {
    // Without the watchers, or while a part changes, there is no digest, and compose draws the
    // frame.
    if (!sceneState_ || !overlayState_) return std::nullopt;
    PictureKey key;
    // The scene counts only from STATE_TABLE upward, the states in which draw draws it.
    const bool table = in.appState >= static_cast<int>(STATE_TABLE);
    if (table) {
        const PictureState scene = sceneState_();
        if (scene.changing) return std::nullopt;
        key.add(scene.key);
    }
    const PictureState overlays = overlayState_(plan);
    if (overlays.changing) return std::nullopt;
    key.add(overlays.key).add(in.appState).add(gh.gameSettings.scalingMode).add(offscreen_.present());
    key.add(windowWidth).add(windowHeight).add(renderWidth).add(renderHeight);
    for (HtmlWindow window : plan.order) key.add(window);
    // Separator: order {A, B} with nothing upcoming and order {A} with B upcoming then give
    // different digests.
    key.add(HTML_WINDOW_COUNT);
    for (HtmlWindow window : plan.upcoming) key.add(window);
    return key.value();
}

bool FrameComposer::compose(GameHandler& gh, const OverlayInputs& in, bool mustDraw) {
    const bool targetsChanged = keepTargets(gh);
    // The kept picture was drawn at the old size or into the old target.
    if (targetsChanged) kept_.forget();
    // Bound before updateShot, so GL work done there goes into the scene target, or into the
    // window when the set is absent (id 0).
    glBindFramebuffer(GL_FRAMEBUFFER, offscreen_.sceneFramebuffer);
    gh.updateShot();
    const OverlayPlan plan = planOverlays(gh, in);
    // Mends the idle core spent drawing the same picture again every frame.
    const bool unchanged = !mustDraw && !targetsChanged && composedKey_ && pictureKey(gh, in, plan) == composedKey_;
    if (!unchanged) {
        // A frame that must be drawn (input, a window event) draws the scene too: whatever it
        // changed shows even where the scene's digest does not see it.
        draw(gh, in, plan, !mustDraw && !targetsChanged);
        // Taken after drawing: the passes settle what they derive (the HUD's column, the aim's blend).
        composedKey_ = pictureKey(gh, in, plan);
    }
    // Mends the lost paint that stayed on an idle window: a frame kept counts as one shown, so the
    // whole repaint still comes every 67th frame.
    for (HtmlWindow window : plan.order) {
        if (refresh_.countDraw(in.appState, window)) repaint_(window);
    }
    return !unchanged;
}

// Target, size and sample count are part of the digest, so a picture kept from another target or
// size never matches.
std::optional<uint64_t> FrameComposer::keptSceneKey(unsigned target, int width, int height) {
    if (!sceneState_) return std::nullopt;
    const PictureState scene = sceneState_();
    if (scene.changing) return std::nullopt;
    PictureKey key;
    key.add(scene.key).add(target).add(width).add(height).add(offscreen_.samples);
    return key.value();
}

void FrameComposer::draw(GameHandler& gh, const OverlayInputs& in, const OverlayPlan& plan, bool mayKeep) {
    const int mode = gh.gameSettings.scalingMode;
    const bool set = offscreen_.present();
    const bool table = in.appState >= static_cast<int>(STATE_TABLE);
    // Mode 2 sends everything off-screen; mode 1 only the scene, and only in the table states.
    // Target 0 is the window.
    const bool offscreenScene = set && (mode == 2 || (mode == 1 && table));
    const unsigned target = offscreenScene ? offscreen_.sceneFramebuffer : 0;
    const int targetWidth = offscreenScene ? renderWidth : windowWidth;
    const int targetHeight = offscreenScene ? renderHeight : windowHeight;
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, targetWidth, targetHeight);
    // Mends the core spent drawing an unchanged scene again for every repaint of a page over it (a
    // running shot clock repaints five times a second): the kept picture covers the whole target,
    // cleared parts included, so nothing is cleared under it.
    const std::optional<uint64_t> keptKey =
        table && mayKeep ? keptSceneKey(target, targetWidth, targetHeight) : std::nullopt;
    // Only in the table states and when compose allowed it; otherwise the scene is cleared and
    // drawn again.
    const bool kept = keptKey && kept_.holds(*keptKey);
    if (!kept) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    BZ_GL_CHECK();

    if (table) {
        if (kept) {
            kept_.draw();
        } else {
            scene_();
            ++scenesDrawn_;
            // Taken after drawing, as the frame's digest is: the passes settle what they derive.
            const std::optional<uint64_t> key = keptSceneKey(target, targetWidth, targetHeight);
            // A scene that changes by itself is not kept, so the next frame does not show a stale
            // picture.
            if (key) {
                kept_.take(target, targetWidth, targetHeight, *key);
            } else {
                kept_.forget();
            }
        }
        // Mode 1: only the game viewport's rectangle is resolved and stretched, over a black
        // window, before the overlays; present leaves the window bound, so they go straight into
        // it.
        if (set && mode == 1) {
            offscreen_.present(gh.viewport[0], gh.viewport[1], gh.viewport[2], gh.viewport[3], windowWidth,
                               windowHeight, 0.0f);
        }
    }

    overlays_(plan);

    // Mode 2: the overlays went into the off-screen target too, and the whole render area is
    // stretched over a white clear.
    if (set && mode == 2) offscreen_.present(0, 0, renderWidth, renderHeight, windowWidth, windowHeight, 1.0f);
    glFlush();
    BZ_GL_CHECK();
}

// A failed build may work at the new size, so the failure is cleared. The stored digest and the
// kept scene no longer match the window, so the next compose draws in full.
void FrameComposer::windowResized(GameHandler& gh) {
    buildFailed_ = false;
    composedKey_.reset();
    kept_.forget();
    // No set: the next keepTargets builds one at the new size if scaling is on.
    if (!offscreen_.present()) return;
    const RenderSize size = renderSizeFor(windowWidth, windowHeight, gh.gameSettings.scalingMode,
                                          gh.gameSettings.resolutionLimit);
    renderWidth = size.width;
    renderHeight = size.height;
    // On failure the set has been deleted and buildFailed_ stays false, so the next keepTargets
    // tries a fresh build.
    if (!offscreen_.reallocate(renderWidth, renderHeight, gh.gameSettings.antiAliasing)) {
        renderWidth = windowWidth;
        renderHeight = windowHeight;
    }
}
