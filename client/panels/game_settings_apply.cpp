/*
 * Turns a requested settings record into the live one. clampedGameSettings bounds its values, and
 * saveGameSettings asks the window for the display mode and saves the record with the mode the
 * window really has. It then pushes the rest to the scene, the spin widget, the pages, the swap
 * interval, the frame rate and the sound bank. kGameSettingsKeys names each field for
 * openGameSettingsStatement, which writes the record as one script call. When the window has not
 * reached the asked full-screen state, displayModeAwaited holds the wanted mode, and
 * followFullScreen saves again once the window matches it.
 */
#include "client/panels/game_settings_apply.h"

#include "client/gamehandler/game_handler.h"
#include "client/gamehandler/page_statements.h"
#include "core/app_status.h"
#include "core/log.h"
#include "core/platform.h"
#include "core/settings_window.h"
#include "core/sound_bank.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

// Keys and int members in the order the statement lists them. fps is a float and has no member
// pointer here; its nullptr tells openGameSettingsStatement to write it separately. The count 41
// matches the entries.
const GameSettingsKey kGameSettingsKeys[41] = {
    {"cueBallDesign", &GameSettings::cueBallDesign},
    {"ghostCueBall", &GameSettings::ghostCueBall},
    {"extendedCueBallLine", &GameSettings::extendedCueBallLine},
    {"whiteLines", &GameSettings::whiteLines},
    {"thickLines", &GameSettings::thickLines},
    {"qBallSize", &GameSettings::qBallSize},
    {"errorMargins", &GameSettings::errorMargins},
    {"aimingMode", &GameSettings::aimingMode},
    {"reverseAiming", &GameSettings::reverseAiming},
    {"mouseSensitivity", &GameSettings::mouseSensitivity},
    {"displayMode", &GameSettings::displayMode},
    {"arena", &GameSettings::arena},
    {"vsync", &GameSettings::vsync},
    {"fps", nullptr},
    {"antiAliasing", &GameSettings::antiAliasing},
    {"lightSources", &GameSettings::lightSources},
    {"scalingMode", &GameSettings::scalingMode},
    {"resolutionLimit", &GameSettings::resolutionLimit},
    {"aaResolutionLimit", &GameSettings::aaResolutionLimit},
    {"aaGraphicsDetails", &GameSettings::aaGraphicsDetails},
    {"displayFps", &GameSettings::displayFps},
    {"allSounds", &GameSettings::allSounds},
    {"ballSounds", &GameSettings::ballSounds},
    {"ballVolume", &GameSettings::ballVolume},
    {"refereeSounds", &GameSettings::refereeSounds},
    {"refereeVolume", &GameSettings::refereeVolume},
    {"crowdSounds", &GameSettings::crowdSounds},
    {"crowdVolume", &GameSettings::crowdVolume},
    {"kredBoxSounds", &GameSettings::kredBoxSounds},
    {"pmSounds", &GameSettings::pmSounds},
    {"friendSounds", &GameSettings::friendSounds},
    {"bigBreakBroadcasts", &GameSettings::bigBreakBroadcasts},
    {"tournamentBroadcasts", &GameSettings::tournamentBroadcasts},
    {"specloginBroadcasts", &GameSettings::specloginBroadcasts},
    {"tableChatUserInOut", &GameSettings::tableChatUserInOut},
    {"showLiveAimingIcons", &GameSettings::showLiveAimingIcons},
    {"ballsPotted", &GameSettings::ballsPotted},
    {"ballOn", &GameSettings::ballOn},
    {"friendChat", &GameSettings::friendChat},
    {"lobbyWidth", &GameSettings::lobbyWidth},
    {"qballTipSizeScaled", &GameSettings::qballTipSizeScaled},
};

// Works on its own copy. Each volume is held to 0–100 (150 becomes 100), fps to 0–1000 with NaN or
// infinity as 0, and anti-aliasing to 0–16. Negative resolution limits become 0, and other fields
// pass as given.
GameSettings clampedGameSettings(GameSettings s) {
    for (int GameSettings::*volume : {&GameSettings::ballVolume, &GameSettings::refereeVolume, &GameSettings::crowdVolume}) {
        s.*volume = std::clamp(s.*volume, 0, 100);
    }
    s.fps = std::isfinite(s.fps) ? std::clamp(s.fps, 0.0f, 1000.0f) : 0.0f;
    s.antiAliasing = std::clamp(s.antiAliasing, 0, 16);
    s.resolutionLimit = std::max(s.resolutionLimit, 0);
    s.aaResolutionLimit = std::max(s.aaResolutionLimit, 0);
    return s;
}

// Writes each key with ": ", its number and a comma, the last one included, as in
// inbzOpenGameSettings({cueBallDesign: 1,...,fps: 60,}); values are not quoted.
std::string openGameSettingsStatement(const GameSettings& settings) {
    std::ostringstream text;
    text << "inbzOpenGameSettings({";
    for (const GameSettingsKey& key : kGameSettingsKeys) {
        text << key.key << ": ";
        if (key.field != nullptr) {
            text << settings.*key.field;
        } else {
            text << double(settings.fps);
        }
        text << ",";
    }
    text << "});";
    return text.str();
}

// qBallSize 0 gives 128, 2 gives 256, and any other value 192.
int spinWidgetSizeFor(int qBallSize) { return qBallSize == 0 ? 128 : qBallSize == 2 ? 256 : 192; }

namespace {

// Only these display fields count, so a change elsewhere, such as a volume, announces no resize.
bool displayGroupDiffers(const GameSettings& a, const GameSettings& b) {
    // The float compares unequal when either is not a number, as a change should.
    return a.arena != b.arena || a.vsync != b.vsync || !(a.fps == b.fps) || a.antiAliasing != b.antiAliasing ||
           a.lightSources != b.lightSources || a.scalingMode != b.scalingMode ||
           a.resolutionLimit != b.resolutionLimit || a.aaResolutionLimit != b.aaResolutionLimit ||
           a.aaGraphicsDetails != b.aaGraphicsDetails;
}

// A zero flag mutes its group and any other value unmutes it; volumes of 0–100 become 0–1, so 75
// gives 0.75.
void applySoundSettings(const GameSettings& s) {
    SoundBank& bank = getSoundBank();
    bank.all.muted = s.allSounds == 0;
    bank.ball.muted = s.ballSounds == 0;
    bank.ball.volume = float(s.ballVolume) / 100.0f;
    bank.referee.muted = s.refereeSounds == 0;
    bank.referee.volume = float(s.refereeVolume) / 100.0f;
    bank.crowd.muted = s.crowdSounds == 0;
    bank.crowd.volume = float(s.crowdVolume) / 100.0f;
    bank.friendMuted = s.friendSounds == 0;
}

}  // namespace

// Takes the window's full-screen state into fullScreen and displayMode when either differs. It
// saves the record only when that state is the one a save is waiting for; -1 in displayModeAwaited
// means none is awaited.
void GameHandler::followFullScreen() {
    const bool now = platform().isFullscreen();
    const int mode = now ? 1 : 0;
    if (now == fullScreen && gameSettings.displayMode == mode) return;
    BZ_LOG(LOG_INFO, "followFullScreen", (now ? "The window is in full screen" : "The window is not in full screen"));
    fullScreen = now;
    gameSettings.displayMode = mode;
    if (displayModeAwaited != mode) return;
    displayModeAwaited = -1;
    saveGameSettingsPrefs(gameSettings);
}

void GameHandler::saveGameSettings(const GameSettings& requested) {
    BZ_LOG(LOG_INFO, "saveGameSettings", "");
    GameSettings s = clampedGameSettings(requested);  // a copy: the argument may be our own record
    // Mends the display mode kept and saved as asked, whatever the window did: the request goes
    // first, and the state the window has after it is the one kept.
    const bool wantFullScreen = s.displayMode == 1;
    if (wantFullScreen != platform().isFullscreen()) {
        platform().setFullscreen(wantFullScreen ? FullscreenMode::Desktop : FullscreenMode::Windowed);
    }
    fullScreen = platform().isFullscreen();
    // When the window has not followed the request, the wanted mode waits in displayModeAwaited so
    // followFullScreen saves once the window gets there; otherwise it is -1.
    displayModeAwaited = wantFullScreen != fullScreen ? (wantFullScreen ? 1 : 0) : -1;
    s.displayMode = fullScreen ? 1 : 0;
    saveGameSettingsPrefs(s);
    // Compared with the old record before that record is replaced.
    const bool resize = displayGroupDiffers(s, gameSettings);
    gameSettings = s;
    noteSceneEvent();
    if (resize) settingsWindow().announceResize();

    settingsWindow().applySceneSettings(s.lightSources == 1, s.cueBallDesign != 0 ? 1 : 0);
    spinWidgetSize = spinWidgetSizeFor(s.qBallSize);

    runInPages({HtmlWindow::BottomBox},
               std::string("if (typeof inbzSetShowLiveAimingIcons !== 'undefined') { inbzSetShowLiveAimingIcons({ enabled:") +
                   (s.showLiveAimingIcons == 1 ? "true" : "false") + " }); }");
    // The break shows only in a live game frame with ballsPotted on and a break from 1 up to the
    // player's frame score. playerOn is clamped to 0 or 1 so it can index frameScore. Example: a
    // break of 24 with a frame score of 30 shows, and a break of 0 does not.
    const bool inFrame = appState == STATE_GAME && liveStatus != nullptr && liveStatus->gameState == 1;
    const int breakScore = inFrame ? liveStatus->breakScore : 0;
    const int playerOn = inFrame ? std::clamp(liveStatus->playerOn, 0, 1) : 0;
    setShowBreak(inFrame && s.ballsPotted == 1 && breakScore >= 1 && breakScore <= liveStatus->frameScore[playerOn]);
    setShowBallOn(inFrame && s.ballOn == 1);

    const int interval = s.vsync == 1 ? 1 : 0;
    settingsWindow().setSwapInterval(interval);
    BZ_LOG(LOG_INFO, "saveGameSettings", "vsync setting: SDL_GL_SetSwapInterval(" << interval << ")");

    // An fps under 1, including the 0 that clamping leaves for NaN, means 60; fpsChanged is raised
    // only when the target changes.
    const double target = s.fps >= 1.0f ? double(s.fps) : 60.0;
    if (target != maxFps) {
        maxFps = target;
        fpsChanged = true;
    }
    applySoundSettings(s);
    runInPages({HtmlWindow::Lobby}, "if (typeof inbzSetLobbyWidth !== 'undefined') {    inbzSetLobbyWidth({        lobbyWidth:" +
                                        std::to_string(s.lobbyWidth) + "    });}");
}
