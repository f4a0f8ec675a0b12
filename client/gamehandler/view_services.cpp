// The camera and its projections, the viewport layout, the start view's ball layout and the cue's
// pulse: the pure maths the renderer and the controller share (no GL here).
#include "client/gamehandler/game_handler.h"
#include "core/log.h"
#include "core/platform.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
// Degrees per radian: multiplying radians by it gives degrees and dividing degrees by it gives
// radians, so 20.0 / kDegrees is 20° in radians.
constexpr double kDegrees = 180.0 / kPi;
// Table dimensions in world units; kHalfWidth and kHalfLength are halves of these two, and
// kThirdOfHalfLength is a third of kHalfLength.
constexpr double kTableLength = 3809.0;
constexpr double kTableWidth = 2018.0;
constexpr double kHalfWidth = 1009.0;
constexpr double kHalfLength = 1904.5;
constexpr double kThirdOfHalfLength = 634.8333333333334;
// The overhead eye heights add this, and buildOrthographicProjection subtracts it again, so
// extents are measured at this height.
constexpr double kRailTop = 37.0;
constexpr double kTargetHeight = 45.0;
// Pixel width kept free beside the table in the top views; the eyes are shifted by half of it, 16
// pixels, converted to table units.
constexpr int kHudColumn = 32;

// Shared selector, swapped and read atomically; it is nullptr until one is set.
std::atomic<GameHandler::CameraModeSelector> modeSelector{nullptr};

// A zero vector is left as it is instead of being divided by zero.
void normalize3(float v[3]) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length == 0) return;
    for (int i = 0; i < 3; ++i) v[i] /= length;
}

// Right-handed a × b; out must not alias a or b, because a[0] and a[1] are read again after out[0]
// and out[1] are written.
void cross3(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

void set3(double v[3], double x, double y, double z) {
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

}  // namespace

// Returns the selector it replaces, so a caller can put it back.
CameraState::CameraModeSelector CameraState::setCameraModeSelector(CameraModeSelector selector) {
    return modeSelector.exchange(selector);
}

CameraState::CameraModeSelector CameraState::cameraModeSelector() { return modeSelector.load(); }

// Stores the eye, the unit direction to the target and the unit up, which is not made
// perpendicular to front. Right is front × up, and yaw and pitch come from front in degrees.
// Example: an eye straight above the target with up (0,0,-1) gives front (0,-1,0) and pitch -90.
// Yaw then comes through the up vector: atan2(-1,0) = -90.
void CameraState::setLookAt(Camera& camera, const double eye[3], const double target[3], const double up[3]) {
    for (int i = 0; i < 3; ++i) {
        camera.position[i] = static_cast<float>(eye[i]);
        camera.front[i] = static_cast<float>(target[i] - eye[i]);
        camera.up[i] = static_cast<float>(up[i]);
    }
    normalize3(camera.front);
    normalize3(camera.up);
    cross3(camera.front, camera.up, camera.right);
    normalize3(camera.right);
    const float* f = camera.front;
    // Straight down (or up) the front has no heading: the up vector gives it.
    camera.yaw = (f[0] == 0 && f[2] == 0) ? static_cast<float>(std::atan2(camera.up[2], camera.up[0]) * kDegrees)
                                          : static_cast<float>(std::atan2(f[2], f[0]) * kDegrees);
    camera.pitch = static_cast<float>(std::atan2(f[1], std::sqrt(f[0] * f[0] + f[2] * f[2])) * kDegrees);
}

// Copies the three lookAt vectors into the camera; the preset and overhead setters fill those
// vectors first.
void CameraState::applyLookAt() { setLookAt(camera, lookAtEye, lookAtTarget, lookAtUp); }

// Fits the table from straight above into the viewport beside the HUD column. s is table units per
// pixel over the width left after the column, and the eye rises until it covers both the width
// term at l and the vertical term m.
void CameraState::setOverheadCamera() {
    const double w = viewport[2], h = viewport[3];
    // No fit without room beside the HUD column.
    if (w <= kHudColumn || h <= 0) return;
    double l = 0, m = 0;
    const double tan20 = std::tan(20.0 / kDegrees);
    // A landscape viewport takes the vertical field from the aspect and fits the table's half
    // width vertically into m. A portrait one keeps the fixed vertical field and derives the
    // horizontal one.
    if (h < w) {
        fieldOfViewY = static_cast<float>(2 * std::atan(h / w * tan20));
        fieldOfViewX = 0.6981317f;
        m = kHalfWidth / std::tan(fieldOfViewY / 2.0);
        l = tan20;
    } else {
        fieldOfViewY = 0.6981317f;
        fieldOfViewX = static_cast<float>(2 * std::atan(w / h * tan20));
        l = std::tan(fieldOfViewX / 2.0);
        m = 2772.204716229714;
    }
    const double s = kTableLength / (w - kHudColumn);
    // Example: at 1312 × 800, s = 3809 / 1280 ≈ 2.976. The width term is 656 · 2.976 / 0.364 ≈
    // 5363 and m ≈ 1009 / 0.222 ≈ 4547, so the eye sits at 5363 + 37 = 5400.
    const double height = std::max(w / 2 * s / l, m) + kRailTop;
    // Eye and target are moved along x by 16 pixels in table units, half the HUD column, so the
    // table centres in the space beside the column.
    set3(lookAtEye, 16 * s, height, 0);
    set3(lookAtTarget, 16 * s, kTargetHeight, 0);
    set3(lookAtUp, 0, 0, -1);
    applyLookAt();
    // The top view is orthographic, and its matrix needs the eye height just set.
    perspectiveProjection = false;
    buildOrthographicProjection();
    updateViewParameters();
    // With the eye straight above the target, updateViewParameters finds atan2(0,0) = 0, so the
    // view's 90 is put in after it runs.
    viewAzimuth = 90.0f;
}

void CameraState::refitDefaultCamera() {
    // Mends a resize that changed the view: the camera from above replaced the overview (whose narrow
    // field of view then zoomed it in), the free 3D view, the first-person view or another preset.
    if (inOverview || in3DView || povMode || cameraPreset != PRESET_OVERHEAD) return;
    setOverheadCamera();
}

// Stores the preset even when the viewport is too small to move the camera. Under isArezorOn(6)
// the preset is forced to PRESET_OVERHEAD_REVERSED, and any value past PRESET_BAULK_END becomes
// PRESET_OVERHEAD.
void GameHandler::setCameraPreset(unsigned preset) {
    if (isArezorOn(6)) preset = PRESET_OVERHEAD_REVERSED;
    if (preset > PRESET_BAULK_END) preset = PRESET_OVERHEAD;
    cameraPreset = static_cast<int>(preset);
    const double w = viewport[2], h = viewport[3];
    if (w <= kHudColumn || h <= 0) return;
    // dx and dz are table units per pixel when the length or the width fills the room beside the
    // HUD column.
    const double dx = kTableLength / (w - kHudColumn), dz = kTableWidth / (w - kHudColumn);
    const double tx = std::tan(fieldOfViewX / 2.0), ty = std::tan(fieldOfViewY / 2.0);
    double yaw = 90;
    // The two top views differ only in sign: the reversed one mirrors x and the up vector and
    // turns the yaw to -90.
    if (preset <= PRESET_OVERHEAD_REVERSED) {
        const double sign = preset == PRESET_OVERHEAD ? 1 : -1;
        const double height = std::max(w / 2 * dx / tx, kHalfWidth / ty) + kRailTop;
        set3(lookAtEye, sign * 16 * dx, height, 0);
        set3(lookAtTarget, sign * 16 * dx, kTargetHeight, 0);
        set3(lookAtUp, 0, 0, -sign);
        yaw = 90 * sign;
    } else {
        // End and centre views look down with up along +x. b is the height that fits the width
        // across, and fit is the height that fits a third of the half length vertically. Each
        // preset step from PRESET_CENTRE moves the centre by 2 · 634.83 ≈ 1269.67 along x.
        const double b = w / 2 * dz / tx;
        const double fit = kThirdOfHalfLength / ty;
        double centre = (static_cast<int>(preset) - PRESET_CENTRE) * 2 * kThirdOfHalfLength;
        // A wide view of an end third is moved in so that it stops at the table's end.
        if (b > fit && preset == PRESET_BLACK_END) centre = h / 2 * dz - kHalfLength;
        if (b > fit && preset == PRESET_BAULK_END) centre = kHalfLength - h / 2 * dz;
        const double height = std::max(b, fit) + kRailTop;
        set3(lookAtEye, centre, height, 16 * dz);
        set3(lookAtTarget, centre, kTargetHeight, 16 * dz);
        set3(lookAtUp, 1, 0, 0);
        yaw = 180;
    }
    applyLookAt();
    perspectiveProjection = false;
    // The old yaw is kept before updateViewParameters overwrites viewAzimuth, so a captured drag
    // can be turned by the change. Example: going from the top view to the reversed one turns 90
    // into -90 and rotates the drag vectors by 180°.
    const float oldYaw = viewAzimuth;
    updateViewParameters();
    viewAzimuth = static_cast<float>(yaw);
    if (oldYaw != viewAzimuth && mouseCaptured) rotateDragVectors(oldYaw, viewAzimuth);
    // Built last, once the eye height and both fields are final.
    buildOrthographicProjection();
}

// Non-positive sizes leave both fields and the camera as they were.
void GameHandler::updateFieldOfView(int width, int height) {
    if (width <= 0 || height <= 0) return;
    const double w = width, h = height;
    // Only the overview uses a fixed narrow vertical field, with the horizontal one taken from the
    // aspect.
    if (inOverview && !in3DView) {
        fieldOfViewY = 0.16648696f;
        fieldOfViewX = static_cast<float>(2 * std::atan(w / h * 0.0834362942063575));
    } else {
        const double f = fieldOfViewDegrees / kDegrees;
        // fieldOfViewDegrees applies to the longer side. Example: 40° at 1600 × 900 keeps 40°
        // across and gives 2·atan(tan 20° · 0.5625) ≈ 23.1° vertically.
        if (h < w) {
            fieldOfViewX = static_cast<float>(f);
            fieldOfViewY = static_cast<float>(2 * std::atan(std::tan(f / 2) * h / w));
        } else {
            fieldOfViewY = static_cast<float>(f);
            fieldOfViewX = static_cast<float>(2 * std::atan(w / h * std::tan(f / 2)));
        }
        // The first-person camera keeps its place and takes the new field of view.
        if (povMode) {
            if (placePOVCamera()) buildPOVProjection(0);
        } else if (!in3DView) {
            // Re-fits the stored top or end preset to the new fields; a negative stored preset is
            // taken as 0.
            setCameraPreset(static_cast<unsigned>(std::max(cameraPreset, 0)));
        }
    }
    // Set for every valid size, whichever camera is in use.
    hudColumnDirty = true;
}

void GameHandler::setViewport(int windowW, int windowH, int drawableW, int drawableH, int topHeight,
                              int bottomHeight) {
    // The first-person camera is built for the old viewport: it is left, and set up again below.
    const bool wasPOV = povMode;
    leavePOVMode();
    windowWidth = windowW;
    windowHeight = windowH;
    drawableWidth = drawableW;
    drawableHeight = drawableH;
    int bottom = bottomHeight;
    // With scalingMode 1 the bottom height is in window units and is scaled to drawable pixels.
    // Example: 100 at window width 1280 and drawable width 2560 becomes 200.
    if (gameSettings.scalingMode == 1 && windowW > 0) {
        bottom = static_cast<int>(static_cast<double>(bottomHeight) * drawableW / windowW);
    }
    viewport[0] = 0;
    // The scene starts above the bottom area and spans the full drawable width.
    viewport[1] = bottom;
    viewport[2] = drawableW;
    // Never negative: a bottom area taller than the window leaves an empty scene, not a bad viewport.
    viewport[3] = std::max(0, drawableH - topHeight - bottom);
    // An empty viewport skips the field-of-view update, and with it the camera refit.
    if (viewport[2] > 0 && viewport[3] > 0) updateFieldOfView(viewport[2], viewport[3]);
    // Only the user's own aim is taken up again, as a drag aim by the mouse in relative mode.
    if (!wasPOV || povMode || !isMyTurnLive()) return;
    // The pointer is freed from capture, hidden and put into relative mode with drag aiming before
    // switchPOVMode runs.
    platform().releaseMouseCapture();
    platform().showCursor(false);
    platform().setRelativeMouseMode(true);
    mouseCaptured = true;
    aimDragMode = 1;
    switchPOVMode();
}

// Gives the azimuth and elevation of the eye as seen from the target, in degrees. Azimuth is
// atan2(dz, dx) and elevation is asin(dy / distance). The ratio is clamped against rounding past
// ±1 and taken as 0 when eye and target coincide. Example: an eye 100 straight above gives azimuth
// 0 and elevation 90.
void CameraState::updateViewParameters() {
    const double d[3] = {lookAtEye[0] - lookAtTarget[0], lookAtEye[1] - lookAtTarget[1],
                         lookAtEye[2] - lookAtTarget[2]};
    const double distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    viewAzimuth = static_cast<float>(std::atan2(d[2], d[0]) * kDegrees);
    const double q = distance > 0 ? std::clamp(d[1] / distance, -1.0, 1.0) : 0.0;
    viewElevation = static_cast<float>(std::asin(q) * kDegrees);
}

// Turns both drag vectors about the vertical axis by oldYaw − newYaw, with sine and cosine rounded
// through float. Example: 90 to -90 gives a = 180°, c ≈ -1 and s ≈ 0, so each (x, z) becomes about
// (-x, -z).
void AimingState::rotateDragVectors(float oldYaw, float newYaw) {
    const double a = (oldYaw - newYaw) / kDegrees;
    const double c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
    auto turn = [&](double& x, double& z) {
        const double nx = x * c - z * s;
        z = x * s + z * c;
        x = nx;
    };
    turn(savedDragX, savedDragZ);
    turn(dragX, dragZ);
}

// Builds a column-major perspective matrix with the aspect from the viewport, or 1 when either
// side is empty; projection[11] = -1 puts -z into w. Example: a vertical field of 23.1° at 16:9
// gives t ≈ 0.204, projection[5] ≈ 4.89 and projection[0] ≈ 2.75.
void CameraState::buildPerspectiveProjection() {
    const double aspect = viewport[3] > 0 && viewport[2] > 0 ? static_cast<double>(viewport[2]) / viewport[3] : 1.0;
    const double t = std::tan(fieldOfViewY / 2.0);
    // A zero or broken field of view keeps the last matrix: nothing infinite reaches GL.
    if (!(t > 0) || !std::isfinite(t)) {
        // The flag is still set, so the mode changes even though the matrix does not.
        perspectiveProjection = true;
        return;
    }
    std::fill(std::begin(projection), std::end(projection), 0.0f);
    projection[0] = static_cast<float>(1 / (aspect * t));
    projection[5] = static_cast<float>(1 / t);
    projection[10] = -1.0010005f;
    projection[11] = -1.0f;
    projection[14] = -20.010006f;
    perspectiveProjection = true;
}

// Builds a symmetric column-major box whose half-extents are the eye's height above the rail top
// times the half-field tangents. When setCameraPreset's width term wins, d = w/2·dx/tx, so right =
// w/2·dx: half the viewport width in table units.
void CameraState::buildOrthographicProjection() {
    const double d = lookAtEye[1] - kRailTop;
    const double right = d * std::tan(fieldOfViewX / 2.0), left = -right;
    const double top = d * std::tan(fieldOfViewY / 2.0), bottom = -top;
    // An eye at or below the rail top, or no field of view, has no extent: keep the last matrix.
    if (!(right > 0 && top > 0) || !std::isfinite(right) || !std::isfinite(top)) {
        perspectiveProjection = false;
        return;
    }
    std::fill(std::begin(projection), std::end(projection), 0.0f);
    projection[0] = static_cast<float>(2 / (right - left));
    projection[5] = static_cast<float>(2 / (top - bottom));
    projection[10] = -0.0001f;
    // Left and right, and top and bottom, are opposites, so projection[12] and projection[13] come
    // out 0.
    projection[12] = static_cast<float>(-(right + left) / (right - left));
    projection[13] = static_cast<float>(-(top + bottom) / (top - bottom));
    projection[14] = -1.0f;
    projection[15] = 1.0f;
    perspectiveProjection = false;
}

// Gives the view matrix of the current camera by passing it to lookAt.
void CameraState::viewMatrix(float out[16]) const { lookAt(camera, out); }

// Builds a column-major view matrix. s = front × up, normalized, u = s × front, and the last
// column moves the eye to the origin. front is used as given, so it must already be unit length,
// as setLookAt leaves it.
void CameraState::lookAt(const Camera& view, float out[16]) {
    const float* f = view.front;
    float s[3], u[3];
    cross3(f, view.up, s);
    normalize3(s);
    cross3(s, f, u);
    const float* p = view.position;
    const float column[16] = {s[0], u[0], -f[0], 0, s[1], u[1], -f[1], 0, s[2], u[2], -f[2], 0,
                              -(s[0] * p[0] + s[1] * p[1] + s[2] * p[2]), -(u[0] * p[0] + u[1] * p[1] + u[2] * p[2]),
                              f[0] * p[0] + f[1] * p[1] + f[2] * p[2], 1};
    std::copy(std::begin(column), std::end(column), out);
}

// Stores each listed ball's spot, then its value: indexes 0 and 1 score 0, 2 to 8 their own index,
// 9 scores 10 and any higher index 1.
void TableState::initBallPositions() {
    BZ_LOG(LOG_DEBUG, "init", "initBallPositions");
    struct Spot {
        int id;
        double x, z;
    };
    const Spot spots[] = {{BALL_WHITE, 1755.625, -105}, {BALL_YELLOW, 1047.5, -292}, {BALL_GREEN, 1047.5, 292},
                          {BALL_BROWN, 1047.5, 0},      {BALL_BLUE, 0, 0},           {BALL_PINK, -892.25, 0},
                          {BALL_BLACK, -1460.5, 0},     {BALL_ORANGE, -446.125, 0},  {BALL_PURPLE, 523.75, 0}};
    for (const Spot& spot : spots) {
        table.balls[spot.id].spotX = spot.x;
        table.balls[spot.id].spotZ = spot.z;
    }
    for (int i = 0; i < kBallCount; ++i) table.balls[i].value = i <= 1 ? 0 : i <= 8 ? i : i == 9 ? 10 : 1;
    // The live status is reset before the pockets are cleared, so every ball ends with pocket -1
    // whatever setupBalls set.
    resetLiveStatusForStartView();
    for (Ball& ball : table.balls) ball.pocket = -1;
}

// Requires liveStatus to be set. Its balls are bound to the table's only when none are bound, and
// it is then passed to table.setupBalls.
void TableState::resetLiveStatusForStartView() {
    LiveStatus& status = *liveStatus;
    status.gameState = 1;
    status.gameType = 1;
    status.bestOf = 3;
    status.playerOn = 0;
    status.nominatedBall = 0;
    status.frameWonBy = -1;
    status.matchWonBy = -1;
    status.framesWon[0] = status.framesWon[1] = 0;
    status.frameScore[0] = status.frameScore[1] = 0;
    status.breakScore = 0;
    std::fill(std::begin(status.ballsPotted), std::end(status.ballsPotted), 0);
    status.statusMarkers.clear();
    status.touchingBalls.clear();
    if (status.balls == nullptr) status.balls = table.balls;
    table.setupBalls(status);
}

// Returns a fraction in [0, 1) of a cycle whose period shortens with power: 360 / 180 = 2 at zero
// power and 360 / 420 ≈ 0.857 at maxPower. floor keeps a negative phase in range too.
double GameHandler::pulsePhase(double t) const {
    const double period = 360.0 / ((4 * aim.power / maxPower + 3) * 60);
    const double phase = pulsePhaseOffset + t / period;
    return phase - std::floor(phase);
}

// Piecewise cosine of e around c, with span a and depth b; an a that is not positive, or not a
// number, gives 3.
double CameraState::cueStrokeOffset(double a, double b, double c, double e) {
    constexpr double twoPi = 2 * kPi;
    if (!(a > 0)) return 3;
    // The pieces meet. At e = c − 4a/3 the first and second both give 3, and at e = c − a/3 the
    // second and third both give 3 + 2b. At e = c the third gives cos(π/2)·(2b+3) = 0 and the
    // fourth gives cos(π/4)·0.5858 − 0.4142 ≈ 0.
    if (e < c - 4 * a / 3) return 3 + b - b * std::cos(twoPi * (e - (c - 10 * a / 3)) / a);
    if (e < c - a / 3) return 3 + b - b * std::cos(twoPi * (e - (c - 4 * a / 3)) / (2 * a));
    if (e <= c) return std::cos(twoPi * (e - (c - a / 3)) / (4 * a / 3)) * (2 * b + 3);
    return (std::cos(twoPi * (e - (c - a / 6)) / (8 * a / 6)) * 0.5857864376269049 - 0.41421356237309515) *
           (2 * b + 3) / 2;
}
