// Mouse input of the game view: buttons start and end the aiming modes, shoot, nominate, move and
// remove balls, move the spin selector and drag the bars; motion drives the active drag; the wheel
// sets power or elevation while aiming and zooms otherwise.
#include "client/gamehandler/game_handler.h"

#include "core/app_status.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/platform.h"
#include "core/sound_bank.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

namespace {

// Orbit pitch and yaw and the aim angle are kept in degrees. Multiplying by this gives the radians
// that std::cos and std::sin take, and dividing by it turns asin and atan2 results back into
// degrees.
constexpr double kToRadians = 3.14159265358979323846 / 180;
// A press this soon after the previous button event is taken as part of it (a bounce or a double
// click), and a right click this soon does not nominate.
constexpr double kDebounceSeconds = 0.147;
// A right press nominates only when more than this has passed since the previous button event. A
// double click places the ghost ball only when more than this has passed since the aim was fixed.
constexpr double kNominationPauseSeconds = 0.5;
// Shown for 3000 when a release on the spin selector would shoot but cueClears rejects the current
// aim.
constexpr const char* kCueBlockedNotice = "The cue is blocked: raise it with Ctrl+wheel";

// Every button, release, aim and drag-sample time in this file comes from here, so differences
// between them are in seconds.
double clockNow() { return secondsSinceStart().seconds; }

// The moved eye and target become the camera; the HUD column and the listener follow.
void cameraFollows(GameHandler& gh, const double eye[3], const double target[3]) {
    // The HUD and the listener move only when installCamera accepts the new eye and target. On
    // refusal the old camera and listener stay.
    if (!gh.installCamera(eye, target, gh.lookAtUp)) return;
    gh.hudColumnDirty = true;
    getSoundBank().setListenerPosition(static_cast<float>(eye[0]), static_cast<float>(eye[1]),
                                       static_cast<float>(eye[2]));
}

// A camera looking straight down has no horizontal direction of its own: its up vector gives it.
constexpr double kStraightDownPitch = 89.99;

// Puts the eye at orbitDistance from the target at orbitPitch and orbitYaw.
void placeOrbitEye(GameHandler& gh) {
    // For example, distance 1000, pitch 30 and yaw 0 give an eye at target + (-866, 500, 0),
    // looking along +x. At pitch 90 the cosines vanish and the eye sits straight above the target.
    const double pitch = gh.orbitPitch * kToRadians, yaw = gh.orbitYaw * kToRadians;
    const double eye[3] = {gh.lookAtTarget[0] - gh.orbitDistance * std::cos(pitch) * std::cos(yaw),
                           gh.lookAtTarget[1] + gh.orbitDistance * std::sin(pitch),
                           gh.lookAtTarget[2] - gh.orbitDistance * std::cos(pitch) * std::sin(yaw)};
    // Seen from straight above, the eye's offset is too small to tell the view's yaw, which the
    // aiming reads: it stays that of the view.
    const float azimuth = gh.viewAzimuth;
    // Installing the camera may give viewAzimuth a new value. From pitch 89.99 up, the value saved
    // just before is put back.
    cameraFollows(gh, eye, gh.lookAtTarget);
    if (gh.orbitPitch >= kStraightDownPitch) gh.viewAzimuth = azimuth;
}

// The orbit starts from the camera in place, so the first zoom or turn moves it from where it is.
void seedOrbitFromCamera(GameHandler& gh) {
    // The offset from the target to the eye, which placeOrbitEye builds from distance, pitch and
    // yaw.
    const double d[3] = {gh.lookAtEye[0] - gh.lookAtTarget[0], gh.lookAtEye[1] - gh.lookAtTarget[1],
                         gh.lookAtEye[2] - gh.lookAtTarget[2]};
    const double distance = std::hypot(d[0], d[1], d[2]);
    // An eye on the target, or a NaN or infinite offset, leaves the orbit as it was, so the
    // divisions below never see zero.
    if (!(distance > 0) || !std::isfinite(distance)) return;
    gh.orbitDistance = distance;
    // The clamp keeps rounding from taking asin outside its domain. For example, d = (-866, 500,
    // 0) gives asin(0.5) = 30 degrees.
    gh.orbitPitch = std::asin(std::clamp(d[1] / distance, -1.0, 1.0)) / kToRadians;
    const double horizontal = std::hypot(d[0], d[2]);
    // Yaw is read from the negated offset, the direction from the eye to the target, so (-866,
    // 500, 0) gives 0, matching placeOrbitEye. A horizontal part under a millionth of the distance
    // falls back to the up vector's heading. If that is zero too, the yaw is kept.
    if (horizontal > 1e-6 * distance)
        gh.orbitYaw = std::atan2(-d[2], -d[0]) / kToRadians;
    else if (std::hypot(gh.lookAtUp[0], gh.lookAtUp[2]) > 0)
        gh.orbitYaw = std::atan2(gh.lookAtUp[2], gh.lookAtUp[0]) / kToRadians;
}

// Brings an angle into (-180, 180]. For example, 190 becomes -170 and -180 becomes 180.
double wrapYaw(double a) {
    while (a > 180) a -= 360;
    while (a <= -180) a += 360;
    return a;
}

bool validBall(int index) { return index >= 0 && index < kBallCount; }

// The press point is the reference for the spin widget's moves, and also where releasePointer puts
// the pointer back once a relative-mode drag ends.
void storePressPoint(GameHandler& gh, int x, int y) {
    gh.mouseDownX = gh.pointerReturnX = x;
    gh.mouseDownY = gh.pointerReturnY = y;
}

// Every drag starts with a fresh filter; aiming continued from a kept aim starts from its vector at
// a low gain so the aim does not jump.
void resetDragFilter(GameHandler& gh, bool keepAim) {
    gh.dragX = gh.dragZ = gh.prevDragX = gh.prevDragZ = 0;
    gh.dragGain = 1;
    gh.lastSampleTime = clockNow();
    if (keepAim) {
        // With the previous sample equal to the current one, the first motion's difference from it
        // starts at zero rather than at the whole saved vector.
        gh.dragX = gh.prevDragX = gh.savedDragX;
        gh.dragZ = gh.prevDragZ = gh.savedDragZ;
        gh.dragGain = 0.025;
    }
}

void startRelativeDrag(GameHandler& gh) {
    // In relative mode the drag reads motion without the pointer leaving the window. mouseCaptured
    // tells endDrags that releasePointer must undo it.
    platform().setRelativeMouseMode(true);
    gh.mouseCaptured = true;
}

// Drag aiming with this ball (own turn only). Started by a press, the release of that press is still
// to come and must not end the aim; started by a release (a click on the cue ball in hand, a double
// click on the cloth), the next release is the click that fixes the aim.
void startDragAiming(GameHandler& gh, int ball, int x, int y, bool pressHeld) {
    // Nothing happens off the user's live turn or for an index outside 0 to kBallCount - 1.
    if (!gh.isMyTurnLive() || !validBall(ball)) return;
    // Aiming continues from a kept aim when an aim was fixed (pointAiming) or the previous drag
    // had moved.
    const bool fromKeptAim = gh.pointAiming || gh.aimDragMoved;
    gh.aimBallIndex = ball;
    // Mends the fixing click taken for the release of a click already released: the spin ball's click fixed the aim.
    gh.aimDragPending = pressHeld ? 1 : 0;
    gh.dragStarted = gh.pointAiming ? 1 : (gh.aimDragMoved ? 1 : 0);
    // Each new aim starts with no side spin and a top spin of 80.
    gh.aim.sideSpin = 0;
    gh.aim.topSpin = 80;
    storePressPoint(gh, x, y);
    resetDragFilter(gh, fromKeptAim);
    startRelativeDrag(gh);
    gh.aimDragMode = 1;
    gh.pointAiming = 0;
    gh.aimShown = true;
    gh.aimDragMoved = false;
    // The start of the live aim is shared here. leftRelease later shares its fixing, and
    // rightRelease sends its end.
    shareLiveAimStart(gh, false);
    BZ_LOG(LOG_INFO, "mouseButton", "Aim begun: ball " << ball);
}

bool cameraDragRunning(const GameHandler& gh) { return gh.rotateDrag || gh.zoomDrag || gh.panDrag; }

// Seeding first makes dragStartYaw and dragStartPitch the current camera's angles, the bases
// cameraDragMotion subtracts the drag from.
void startRotate(GameHandler& gh, int x, int y) {
    seedOrbitFromCamera(gh);
    gh.dragStartYaw = gh.orbitYaw;
    gh.dragStartPitch = gh.orbitPitch;
    gh.rotateDrag = 1;
    storePressPoint(gh, x, y);
    resetDragFilter(gh, false);
    startRelativeDrag(gh);
}

// dragStartDistance is the base the zoom drag's vertical movement is subtracted from.
void startZoom(GameHandler& gh, int x, int y) {
    seedOrbitFromCamera(gh);
    gh.dragStartDistance = gh.orbitDistance;
    gh.zoomDrag = 1;
    storePressPoint(gh, x, y);
    resetDragFilter(gh, false);
    startRelativeDrag(gh);
}

// Only arms a pan: neither panDrag, which panMotion needs, nor relative mode is set here.
// panStartTarget and panStartEye are the bases panMotion offsets.
void armPan(GameHandler& gh, int x, int y) {
    seedOrbitFromCamera(gh);
    std::copy(std::begin(gh.lookAtTarget), std::end(gh.lookAtTarget), gh.panStartTarget);
    std::copy(std::begin(gh.lookAtEye), std::end(gh.lookAtEye), gh.panStartEye);
    gh.panArmed = true;
    storePressPoint(gh, x, y);
    resetDragFilter(gh, false);
}

// Only on the user's live turn. This only arms the drag: ballDragActive is not set here, and
// leftRelease on an armed ball starts aiming with pickedBall.
void armBallDrag(GameHandler& gh, int ball, bool shift, int x, int y) {
    if (!gh.isMyTurnLive()) return;
    gh.pickedBall = ball;
    gh.ballDragArmed = true;
    gh.ballDragWithShift = shift;
    storePressPoint(gh, x, y);
}

void applyPowerValue(GameHandler& gh, double value) {
    // The bar value is scaled by maxPower and rounded half up, then clamped. For example, 0.5 with
    // maxPower 75 gives int(38.0) = 38.
    gh.setShotPower(std::clamp(static_cast<double>(static_cast<int>(value * gh.maxPower + 0.5)), gh.minPower,
                               gh.maxPower));
    shareLiveAimMove(gh);
}

void applyElevationValue(GameHandler& gh, double value) {
    // Rounded like the power but not clamped here. updateAim then redraws the aim with the new
    // elevation.
    gh.aim.elevation = static_cast<int>(value * gh.maxElevation + 0.5);
    shareLiveAimMove(gh);
    gh.updateAim(gh.aimBallIndex);
}

void leftPress(GameHandler& gh, int x, int y, uint16_t mods) {
    const bool shift = mods & MOD_SHIFT, ctrl = mods & MOD_CTRL;
    // While an aim drag or power drag runs, or a camera drag together with a spin drag, further
    // left presses are ignored.
    if (gh.aimDragMode || gh.powerDrag || (cameraDragRunning(gh) && gh.spinDrag)) return;
    const bool myTurn = gh.isMyTurnLive();
    if (!gh.widgetDrag && !gh.shotSentWaiting) {
        // The spin selector answers only while a fixed aim with the cue ball (index 0) is shown.
        if (gh.aimBallIndex == 0 && gh.pointAiming && gh.aimShown) {
            const bool on = gh.setSpinFromSelector(x, y, !ctrl);
            if (!ctrl && on && myTurn) {
                gh.spinDrag = 1;
                return;
            }
        }
        const double power = gh.powerBarValue(x, y, false);
        if (power >= 0 && !shift && !ctrl && myTurn) {
            gh.powerDrag = 1;
            applyPowerValue(gh, power);
            return;
        }
        // Unlike a power bar hit, a hit on the elevation bar does not return. The press goes on to
        // the modifier and ball handling below.
        const double elevation = gh.elevationBarValue(x, y, false);
        if (elevation >= 0 && !shift && !ctrl && myTurn) {
            gh.elevationDrag = 1;
            applyElevationValue(gh, elevation);
        }
    }
    // The order decides the modifiers: Shift+Ctrl zooms, Shift alone turns the camera or names a
    // ball, Ctrl alone works the widget, a ball or the pan, and a plain press picks a ball.
    if (shift && ctrl) {
        if (!gh.inOverview) startZoom(gh, x, y);
        return;
    }
    if (shift) {
        const int ball = gh.pickBall(x, y);
        if (ball < 0) {
            if (!gh.inOverview && !gh.isArezorOn(6)) startRotate(gh, x, y);
        } else {
            // In isArezorOn(5) every ball is named "Snooker ball"; otherwise the ball's own name
            // is used, shown for 3000.
            gh.showNotice((gh.isArezorOn(5) ? std::string("Snooker") : gh.table.balls[ball].name) + " ball", 3000);
        }
        return;
    }
    if (ctrl) {
        if (cameraDragRunning(gh) || gh.widgetDrag) return;
        // A Ctrl press on the spin selector arms moving the widget itself. The stored press point
        // is spinWidgetMotion's first reference.
        if (gh.pointAiming && gh.aimBallIndex == 0 && !gh.shotSentWaiting && gh.setSpinFromSelector(x, y, false)) {
            gh.widgetDragArmed = true;
            storePressPoint(gh, x, y);
            return;
        }
        const int ball = gh.pickBall(x, y);
        // Only these players may Ctrl-drag a ball other than the white.
        const bool anyBall = gh.betaLobbyPlayer && gh.ballMovingEnabled;
        // A press on no ball, during a stroke, or on a ball the player may not drag arms a pan
        // instead, except in the overview.
        if (ball < 0 || gh.shotSentWaiting || (ball != BALL_WHITE && !anyBall)) {
            if (!gh.inOverview) armPan(gh, x, y);
        } else if (!gh.pointAiming && gh.liveStatus->ballInHand && myTurn) {
            armBallDrag(gh, ball, false, x, y);
        }
        return;
    }
    double tableX = 0, tableZ = 0;
    const int ball = gh.pickBall(x, y, &tableX, &tableZ);
    if (ball < 0) {
        BZ_LOG(LOG_INFO, "mouseButton", "Left press at " << x << "," << y << ": no ball at the table's " << tableX
                                                          << ";" << tableZ);
        if (gh.betaLobbyPlayer && gh.clickToRemoveMode) {
            gh.clickToRemoveMode = false;
            gh.showLocalNotice("\"Click balls to remove\" mode is OFF", gh.table.id);
        }
        return;
    }
    // mouseButton has already stamped this press, so this is the time since the previous button
    // event. For example, presses 0.1 s apart fall under 0.147 and do nothing.
    const double sinceLast = gh.lastButtonTime - gh.prevButtonTime;
    if (sinceLast < kDebounceSeconds || gh.shotSentWaiting || !myTurn) {
        const char* why = !myTurn ? "not the user's turn"
                          : gh.shotSentWaiting ? "a stroke is under way"
                                               : "too soon after the last button";
        BZ_LOG(LOG_INFO, "mouseButton", "Left press at " << x << "," << y << " on ball " << ball
                                                          << " does nothing: " << why << " (" << sinceLast << " s)");
        return;
    }
    // For these players any ball is movable unless lineUpNumber is 10, 11 or 12.
    const bool movable = gh.betaLobbyPlayer && gh.ballMovingEnabled && gh.lineUpNumber != 10 &&
                         gh.lineUpNumber != 11 && gh.lineUpNumber != 12;
    // Otherwise aiming starts with pressHeld set, so the release of this very press does not fix
    // the aim.
    if (movable || (ball == BALL_WHITE && gh.liveStatus->ballInHand))
        armBallDrag(gh, ball, false, x, y);
    else
        startDragAiming(gh, ball, x, y, true);
}

void middlePress(GameHandler& gh, int x, int y, uint16_t mods) {
    // In the first-person view the middle button does nothing. Otherwise Ctrl zooms, and Shift or
    // the overhead camera turns.
    if (gh.povMode) return;
    if (mods & MOD_CTRL) {
        if (!gh.inOverview) startZoom(gh, x, y);
    } else if ((gh.overheadCameraOn || (mods & MOD_SHIFT)) && !gh.inOverview && !gh.isArezorOn(6)) {
        startRotate(gh, x, y);
    }
}

void rightPress(GameHandler& gh, int x, int y, uint16_t mods) {
    // Cleared on each press so rightRelease sees only whether this press nominated.
    gh.nominationClick = false;
    const bool myTurn = gh.isMyTurnLive();
    const LiveStatus& s = *gh.liveStatus;
    if (myTurn && (s.ballOn == 0 || s.freeBall) && !gh.aimDragMode) {
        const int ball = gh.pickBall(x, y);
        // Index 0 and 1 never nominate, and indices above 9 are sent as 1. For example, a right
        // press on ball 12 sends 1.
        if (ball > 1 && gh.lastButtonTime - gh.prevButtonTime > kNominationPauseSeconds) {
            gh.nominationClick = true;
            sendNominatedBall(gh, ball <= 9 ? ball : 1);
            return;
        }
    }
    // Off the user's turn, a right press in the first-person view only leaves it.
    if (!myTurn && gh.povMode) {
        gh.leavePOVMode();
        return;
    }
    if (gh.aimDragMode || cameraDragRunning(gh)) return;
    const bool ctrl = mods & MOD_CTRL;
    if (gh.pointAiming && gh.aimBallIndex == 0 && gh.setSpinFromSelector(x, y, !ctrl)) {
        gh.widgetDragArmed = true;
        storePressPoint(gh, x, y);
    } else if ((gh.overheadCameraOn || (mods & MOD_SHIFT)) && !gh.inOverview) {
        armPan(gh, x, y);
    }
}

void leftRelease(GameHandler& gh, int x, int y, int clicks, uint16_t mods) {
    if (gh.aimDragMode) {
        // The first release after a press-started aim only clears the pending flag, so the aim
        // keeps following the pointer. The next click's release fixes it.
        if (gh.aimDragPending) {
            gh.aimDragPending = 0;
            return;
        }
        gh.aimDragMode = 0;
        gh.pointAiming = 1;
        gh.aimShown = true;
        gh.aimEndTime = clockNow();
        gh.aimDragMoved = false;
        // The fixed aim's drag vector is kept so a later aim can continue from it through
        // resetDragFilter.
        gh.savedDragX = gh.dragX;
        gh.savedDragZ = gh.dragZ;
        gh.leavePOVMode();
        shareLiveAimSet(gh, false);
        BZ_LOG(LOG_INFO, "mouseButton", "Aim fixed: ball " << gh.aimBallIndex);
        return;
    }
    // An armed ball drag ends here only if the picked ball is valid, on the table and no stroke is
    // waiting.
    if (gh.ballDragArmed && !gh.shotSentWaiting && validBall(gh.pickedBall) &&
        gh.table.balls[gh.pickedBall].onTable) {
        const int ball = gh.pickedBall;
        const Ball& b = gh.table.balls[ball];
        if (gh.betaLobbyPlayer && gh.clickToRemoveMode) {
            // Indices 0 and 1 are never removed.
            if (ball > 1) {
                BZ_LOG(LOG_INFO, "mouseButton", "BALL_REMOVED: BallBall=" << ball);
                sendBallRemoved(gh, ball);
            }
        } else if (!gh.liveStatus->ballInHand || gh.betaLobbyPlayer) {
            startDragAiming(gh, ball, x, y, false);
        } else if (!isInD(gh.table, b.x, b.z)) {
            gh.showNotice("Move the cue ball into the \"D\" to play!", 3000);
        } else {
            startDragAiming(gh, ball, x, y, false);
        }
        return;
    }
    // A double click on empty cloth with no modifiers, more than 0.5 s after the aim was fixed,
    // puts the ghost ball there if the position is valid, and aims from it.
    if (clicks == 2 && !(mods & (MOD_SHIFT | MOD_CTRL | MOD_ALT)) && clockNow() - gh.aimEndTime > kNominationPauseSeconds && !gh.shotSentWaiting) {
        double tx = 0, tz = 0;
        if (gh.pickBall(x, y, &tx, &tz) < 0) {
            Ball& ghost = gh.table.balls[BALL_GHOST];
            if (ghost.isValidPosition(true, tx, tz, (*gh.table.params)[103])) {
                ghost.x = tx;
                ghost.z = tz;
                ghost.onTable = true;
                gh.aimBallIndex = BALL_GHOST;
                startDragAiming(gh, BALL_GHOST, x, y, false);
                return;
            }
        }
    }
    // Releasing the spin drag shoots only while still on the selector, on the user's turn and at
    // least 0.147 s after the previous release.
    if (gh.spinDrag) {
        gh.spinDrag = 0;
        const bool ctrl = mods & MOD_CTRL;
        if (gh.setSpinFromSelector(x, y, !ctrl) && gh.isMyTurnLive() &&
            gh.lastReleaseTime - gh.prevReleaseTime >= kDebounceSeconds) {
            // A click that plays nothing must say why: the player sees the marker and expects a shot.
            if (gh.cueClears(gh.aim))
                gh.shoot(false);
            else
                gh.showNotice(kCueBlockedNotice, 3000);
        }
    }
}

void rightRelease(GameHandler& gh) {
    // Returns only off the user's turn while in the first-person view.
    if (!(gh.isMyTurnLive() || !gh.povMode)) return;
    // A right release cancels an aim, either dragged or fixed, only when no other drag, stroke or
    // nomination is in progress.
    if (!(gh.aimDragMode || gh.pointAiming) || cameraDragRunning(gh) || gh.spinDrag || gh.powerDrag ||
        gh.widgetDrag || gh.shotSentWaiting || gh.nominationClick)
        return;
    gh.leavePOVMode();
    // The aim is dropped completely and its end is sent, so the next aim starts afresh.
    gh.aimDragMode = gh.pointAiming = 0;
    gh.spinDrag = 0;
    gh.aimShown = false;
    gh.panArmed = gh.widgetDragArmed = gh.ballDragArmed = false;
    gh.aimDragMoved = false;
    sendLiveAimEnd(gh);
}

// Every release ends the drags; a relative-mode drag puts the pointer back where it was pressed.
void endDrags(GameHandler& gh) {
    gh.panArmed = gh.widgetDragArmed = gh.ballDragArmed = false;
    gh.rotateDrag = gh.panDrag = gh.zoomDrag = 0;
    gh.widgetDrag = gh.ballDragActive = false;
    gh.powerDrag = gh.elevationDrag = 0;
    // An aim drag outlives the releases that end other drags, so the pointer stays captured while
    // it runs.
    if (!gh.mouseCaptured || gh.aimDragMode) return;
    gh.releasePointer();
}

void zoomCamera(GameHandler& gh, int n) {
    if (gh.inOverview) return;
    seedOrbitFromCamera(gh);
    // Each wheel step moves the eye 100 units, kept within 270 to 10000. For example, distance
    // 1000 with n = 3 gives 700.
    gh.orbitDistance = std::clamp(gh.orbitDistance - 100.0 * n, 270.0, 10000.0);
    placeOrbitEye(gh);
}

// In the first-person view the pointer turns the aim and the camera's pitch on the own turn; the
// camera stays behind the ball it looks along.
void povMotion(GameHandler& gh) {
    const bool myTurn = gh.isMyTurnLive();
    if (myTurn) {
        const double r = gh.gameSettings.reverseAiming ? -1.0 : 1.0;
        // Each unit of horizontal drag turns the aim by 0.05 degrees, reversed by the setting. For
        // example, a difference of 20 turns it by -1 degree.
        gh.aim.aimAngle -= r * 0.05 * (gh.dragX - gh.prevDragX);
        while (gh.aim.aimAngle > 180) gh.aim.aimAngle -= 360;
        while (gh.aim.aimAngle <= -180) gh.aim.aimAngle += 360;
        // Vertical drag tilts the view by 0.01 degrees per unit, within 3 to 45.
        gh.povPitch = std::clamp(gh.povPitch - 0.01 * (gh.dragZ - gh.prevDragZ), 3.0, 45.0);
    }
    // The projection is rebuilt only when placePOVCamera reports success.
    if (gh.placePOVCamera()) gh.buildPOVProjection(0);
    if (myTurn) {
        gh.updateAim(gh.aimBallIndex);
        shareLiveAimMove(gh);
    } else {
        // Off the user's turn the first-person view shows the remote aim instead.
        gh.updateRemoteAim();
    }
}

void panMotion(GameHandler& gh) {
    // The orbit's yaw points into the view; the pointer's right is a quarter turn from it, so
    // the view follows the pointer along the screen whichever way it is turned.
    const double yaw = (gh.orbitYaw + 90) * kToRadians;
    // The drag vector is rotated by yaw + 90 and doubled. For example, with orbitYaw 0, dragX
    // moves the target along +z by twice its value.
    const double mx = 2 * gh.dragX * std::cos(yaw) - 2 * gh.dragZ * std::sin(yaw);
    const double mz = 2 * gh.dragX * std::sin(yaw) + 2 * gh.dragZ * std::cos(yaw);
    // The target is held within these x and z limits. The eye moves by the same clamped amount, so
    // the view's direction and height stay.
    const double tx = std::clamp(gh.panStartTarget[0] + mx, -1784.5, 1784.5);
    const double tz = std::clamp(gh.panStartTarget[2] + mz, -889.0, 889.0);
    const double eye[3] = {gh.panStartEye[0] + (tx - gh.panStartTarget[0]), gh.lookAtEye[1],
                           gh.panStartEye[2] + (tz - gh.panStartTarget[2])};
    const double target[3] = {tx, gh.lookAtTarget[1], tz};
    cameraFollows(gh, eye, target);
}

// The camera drags: turning, zooming and panning the orbit.
void cameraDragMotion(GameHandler& gh) {
    if (gh.rotateDrag) {
        // A quarter degree of yaw per unit of horizontal drag. For example, dragX 100 turns the
        // view 25 degrees from its start. Pitch changes only in the 3D view, by a tenth of a
        // degree per unit, within 0 to 90.
        gh.orbitYaw = wrapYaw(gh.dragStartYaw - 0.25 * gh.dragX);
        if (gh.in3DView) gh.orbitPitch = std::clamp(gh.dragStartPitch - gh.dragZ / 10, 0.0, 90.0);
        placeOrbitEye(gh);
    }
    if (gh.zoomDrag) {
        // Three units of distance per unit of vertical drag, within the wheel's range.
        gh.orbitDistance = std::clamp(gh.dragStartDistance - 3 * gh.dragZ, 270.0, 10000.0);
        placeOrbitEye(gh);
    }
    if (gh.panDrag) panMotion(gh);
}

void spinWidgetMotion(GameHandler& gh, int x, int y) {
    int wx = 0, wy = 0, size = 0;
    gh.getQBallWidgetPlacement(wx, wy, size);
    // The offsets count from the right and bottom edges, so a move right lowers X and a move up
    // raises Y. Using the larger of size and width keeps the clamp's range from going negative.
    const int width = std::max(size, gh.viewport[2]);
    const int moveX = x - gh.mouseDownX, moveY = gh.mouseDownY - y;
    gh.spinWidgetOffsetX = std::clamp(gh.spinWidgetOffsetX - moveX, 0, width - size);
    gh.spinWidgetOffsetY = std::clamp(gh.spinWidgetOffsetY + moveY, 0, std::max(0, gh.viewport[3] - size));
    // Moving the reference each time makes every call apply only the move since the last one.
    gh.mouseDownX = x;
    gh.mouseDownY = y;
}

// The dragged ball follows the pointer wherever it may stand; a ball taken from the D stays in it.
void ballDragMotion(GameHandler& gh, int x, int y) {
    double tx = 0, tz = 0;
    // The pointer is turned into viewport coordinates counted from the bottom before it is mapped
    // onto the table.
    gh.screenToTable(x - gh.viewport[0], gh.windowHeight - 1 - y - gh.viewport[1], tx, tz);
    Ball& ball = gh.table.balls[gh.pickedBall];
    bool allowed = ball.isValidPosition(true, tx, tz, (*gh.table.params)[103]);
    // For other players without Shift, a ball that has entered the D may not leave it again.
    if (allowed && !gh.betaLobbyPlayer && !gh.ballDragWithShift) {
        const bool inD = isInD(gh.table, tx, tz);
        if (gh.ballDragFromD && !inD) allowed = false;
        if (inD) gh.ballDragFromD = true;
    }
    // A refused position is skipped, and the ball stays at the last allowed one.
    if (!allowed) return;
    ball.x = tx;
    ball.z = tz;
    ball.onTable = true;
    BZ_LOG(LOG_INFO, "mouseMotion", "Ball " << gh.pickedBall << " moved to " << tx << ";" << tz);
    // Every accepted position is sent at once, so other players follow the drag.
    sendBallPlaced(gh, gh.pickedBall, tx, tz);
    gh.updateAim(gh.aimBallIndex);
}

}  // namespace

void GameHandler::releasePointer() {
    platform().setRelativeMouseMode(false);
    // Maps the drawable press point back to window pixels, the inverse of windowToDrawable. For
    // example, 800 in a 1600-wide drawable on an 800-wide window gives 400. The minimum of 2 keeps
    // the divisors from being zero.
    const int dw = std::max(2, drawableWidth), dh = std::max(2, drawableHeight);
    const int ww = windowWidth, wh = windowHeight;
    const int wx = static_cast<int>(0.5 + (ww - 1) * static_cast<double>(pointerReturnX) / (dw - 1));
    const int wy = static_cast<int>((wh - 1) * static_cast<double>(pointerReturnY + dh - wh) / (dh - 1) + 0.5);
    platform().warpMouse(wx, wy);
    platform().showCursor(true);
    mouseCaptured = false;
}

void CameraState::windowToDrawable(int wx, int wy, int& x, int& y) const {
    // The window's first and last pixels map onto the drawable's. For example, 799 in an 800-wide
    // window becomes 1599 in a 1600-wide drawable. A drawable size of zero or less falls back to
    // the window's, and then y equals wy.
    const int ww = std::max(2, windowWidth), wh = std::max(2, windowHeight);
    const int dw = drawableWidth > 0 ? drawableWidth : ww, dh = drawableHeight > 0 ? drawableHeight : wh;
    x = static_cast<int>((dw - 1) * static_cast<double>(wx) / (ww - 1) + 0.5);
    const int d = static_cast<int>(0.5 + (dh - 1) * static_cast<double>(wy) / (wh - 1));
    y = windowHeight + d - dh;
}

void GameHandler::handleMouseEvent(const SDL_Event& event) {
    int x = 0, y = 0;
    switch (event.type) {
    // SDL_QUIT comes through here too and stops the application.
    case SDL_QUIT: appRunning = false; break;
    case SDL_MOUSEMOTION:
        windowToDrawable(event.motion.x, event.motion.y, x, y);
        mouseMotion(x, y, event.motion.xrel, event.motion.yrel);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        windowToDrawable(event.button.x, event.button.y, x, y);
        mouseButton(event.button.button, event.button.state == SDL_PRESSED, x, y, event.button.clicks);
        break;
    // A flipped wheel has its steps negated in mouseWheel.
    case SDL_MOUSEWHEEL: mouseWheel(event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED, event.wheel.x, event.wheel.y); break;
    default: break;
    }
}

void GameHandler::mouseButton(int button, bool pressed, int x, int y, int clicks) {
    const double t = clockNow();
    // The times are stamped before the handlers run, so leftPress and rightPress measure the gap
    // to this very event.
    prevButtonTime = lastButtonTime;
    lastButtonTime = t;
    if (!pressed) {
        prevReleaseTime = lastReleaseTime;
        lastReleaseTime = t;
    }
    const uint16_t mods = platform().modifierState();
    if (pressed) {
        if (button == SDL_BUTTON_LEFT) leftPress(*this, x, y, mods);
        else if (button == SDL_BUTTON_MIDDLE) middlePress(*this, x, y, mods);
        else if (button == SDL_BUTTON_RIGHT) rightPress(*this, x, y, mods);
        // Presses keep every drag. Only a release ends them.
        return;
    }
    if (button == SDL_BUTTON_LEFT) leftRelease(*this, x, y, clicks, mods);
    else if (button == SDL_BUTTON_RIGHT) rightRelease(*this);
    // endDrags runs after the release handlers, which still read the drag flags it clears.
    endDrags(*this);
}

void GameHandler::mouseMotion(int x, int y, int dx, int dy) {
    const uint16_t mods = platform().modifierState();
    // The drag is accumulated before anything below reads dragX and dragZ.
    captureMouse(x, y);
    updateCursorOverSpinSelector(x, y, !(mods & MOD_CTRL));
    accumulateDrag(x, y, dx, dy);

    // In the first-person view the pointer aims through povMotion instead of aimFromDrag.
    if (povMode) {
        povMotion(*this);
    } else if (aimDragMode) {
        aimFromDrag();
    }
    cameraDragMotion(*this);
    if (widgetDrag) spinWidgetMotion(*this, x, y);
    if (ballDragActive && validBall(pickedBall)) ballDragMotion(*this, x, y);
    if (powerDrag) applyPowerValue(*this, powerBarValue(x, y, true));
    if (elevationDrag) {
        const double value = elevationBarValue(x, y, true);
        // A negative elevation bar value is not applied.
        if (value >= 0) applyElevationValue(*this, value);
    }
}

void GameHandler::mouseWheel(bool flipped, int x, int y) {
    int n = flipped ? -y : y;
    if (n == 0) return;
    const uint16_t mods = platform().modifierState();
    const bool shift = mods & MOD_SHIFT, ctrl = mods & MOD_CTRL;
    if (aimDragMode || pointAiming) {
        if (ctrl) {
            // While aiming, Ctrl+wheel moves the elevation one step per notch (five with Shift),
            // within 0 to maxElevation. Otherwise the wheel moves the power four per notch (one
            // with Shift).
            aim.elevation = std::clamp(aim.elevation + (shift ? 5 * n : n), 0.0, maxElevation);
            shareLiveAimMove(*this);
            updateAim(aimBallIndex);
        } else {
            const double old = aim.power;
            setShotPower(std::clamp(old + (shift ? n : 4 * n), minPower, maxPower));
            shareLiveAimMove(*this);
            // The drag vector is scaled with the power so they keep matching. For example, 40 to
            // 44 scales it by 1.1. A power of zero is skipped to avoid dividing by it.
            if (old > 0) {
                dragX *= aim.power / old;
                dragZ *= aim.power / old;
            }
        }
        return;
    }
    const bool myTurn = isMyTurnLive();
    // With the overhead camera, a plain wheel zooms and Shift+Ctrl narrows or widens the field of
    // view by one degree per notch, within 1 to 40. Otherwise only Shift zooms.
    if (overheadCameraOn) {
        if (!shift && !ctrl) {
            if (!povMode || myTurn) zoomCamera(*this, n);
        } else if (shift && ctrl && (!povMode || (myTurn && !replayMode))) {
            fieldOfViewDegrees = std::clamp(fieldOfViewDegrees - n, 1.0, 40.0);
            if (viewport[2] > 0 && viewport[3] > 0) updateFieldOfView(viewport[2], viewport[3]);
        }
    } else if (shift && !ctrl) {
        zoomCamera(*this, n);
    }
}

void GameHandler::keyUp(int key) {
    // keysHeld follows the order w, a, s, d.
    static constexpr int kKeys[4] = {'w', 'a', 's', 'd'};
    for (int i = 0; i < 4; ++i) {
        if (key != kKeys[i]) continue;
        keysHeld[i] = false;
        const uint16_t mods = platform().modifierState();
        // Releasing a or d without Shift or Ctrl in the user's own first-person view stops the
        // side step and stamps its time.
        if ((key == 'a' || key == 'd') && !(mods & (MOD_SHIFT | MOD_CTRL)) && povMode && isMyTurnLive()) {
            povSideStep = 0;
            povSideStepTime = now;
        }
    }
}
