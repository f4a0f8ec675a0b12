/*
 * Checks and scales every play call before the engine sees it. The five public play methods only
 * tag a SoundKind and pass it to request. request tests the id against the group of that kind,
 * then applies the all-sounds mute, then the kind's own mute and volume, and hands the clamped
 * level to the subclass's output. A file-scope pointer holds the installed bank, and getSoundBank
 * falls back to a static silent bank, so callers always get a usable reference.
 */
#include "core/sound_bank.h"

#include "core/log.h"

#include <algorithm>

namespace {

class SilentSoundBank : public SoundBank {
protected:
    // Discards every request; with default fields loadedClipCount is 0, so no id passes the group
    // check anyway.
    void output(SoundKind, int, float, float, float, float) override {}
};

SoundBank* installed = nullptr;

const char* kindName(SoundKind kind) {
    switch (kind) {
        case SoundKind::Ball: return "ball";
        case SoundKind::Crowd: return "crowd";
        case SoundKind::Referee: return "referee";
        case SoundKind::Friend: return "friend";
        case SoundKind::Plain: return "plain";
    }
    return "?";
}

}  // namespace

int SoundBank::refereeClip(int k) const {
    // Example: firstRefereeClip 24 and k 5 give 29, which is returned only when loadedClipCount
    // exceeds 29.
    if (firstRefereeClip < 0 || k < 0 || k >= SOUND_REFEREE_CLIPS) return -1;
    const int clip = firstRefereeClip + k;
    return clip < loadedClipCount ? clip : -1;
}

bool SoundBank::isRefereeClip(int clip) const {
    return firstRefereeClip >= 0 && clip >= firstRefereeClip && clip < firstRefereeClip + SOUND_REFEREE_CLIPS &&
           clip < loadedClipCount;
}

// Any loaded id outside the referee range counts, so an announcement played as a ball sound is
// refused.
bool SoundBank::isSingleClip(int clip) const {
    return clip >= 0 && clip < loadedClipCount && !isRefereeClip(clip);
}

void SoundBank::request(SoundKind kind, int clip, float volume, float x, float y, float z) {
    const bool valid = kind == SoundKind::Referee ? isRefereeClip(clip) : isSingleClip(clip);
    if (!valid) {
        // -1 is a sound that is not there: no audio device (said once as it failed to open), a file
        // that failed to load (said at its load), or sounds not loaded yet. Only another id is a
        // fault of its caller.
        if (clip != -1) {
            BZ_LOG(LOG_ERROR, "SoundBank", "No " << kindName(kind) << " clip " << clip << "; not played");
        }
        return;
    }
    if (all.muted) return;
    float scale = 1.0f;
    switch (kind) {
        case SoundKind::Ball:
            if (ball.muted) return;
            scale = ball.volume;
            break;
        case SoundKind::Crowd:
            if (crowd.muted) return;
            scale = crowd.volume;
            break;
        case SoundKind::Referee:
            if (referee.muted) return;
            scale = referee.volume;
            break;
        case SoundKind::Friend:
            if (friendMuted) return;
            break;
        case SoundKind::Plain:
            break;
    }
    // Example: volume 0.8 with crowd volume 0.5 gives 0.4; 2.0 with a category volume of 1.0 is
    // cut to 1.
    float level = volume * scale;
    level = level > 0.0f ? std::min(level, 1.0f) : 0.0f;  // NaN and negatives count as silence
    output(kind, clip, level, x, y, z);
}

void SoundBank::playBallSound(int clip, float volume, float x, float y, float z) {
    request(SoundKind::Ball, clip, volume, x, y, z);
}

void SoundBank::playCrowdSound(int clip, float volume, float x, float y, float z) {
    request(SoundKind::Crowd, clip, volume, x, y, z);
}

void SoundBank::playRefereeSound(int clip, float volume, float x, float y, float z) {
    request(SoundKind::Referee, clip, volume, x, y, z);
}

void SoundBank::playFriendSound(int clip, float volume, float x, float y, float z) {
    request(SoundKind::Friend, clip, volume, x, y, z);
}

void SoundBank::play(int clip, float volume, float x, float y, float z) {
    request(SoundKind::Plain, clip, volume, x, y, z);
}

SoundBank& getSoundBank() {
    static SilentSoundBank silent;
    return installed != nullptr ? *installed : silent;
}

// Returning the old pointer lets a caller put it back when its own bank goes away.
SoundBank* setSoundBank(SoundBank* bank) {
    SoundBank* previous = installed;
    installed = bank;
    return previous;
}
