#pragma once
// The audio device (SDL2_mixer) and a record of every playback, heard or not.
//
// In a window the mixer is opened (44.1 kHz stereo) if the machine has an audio device; if it
// cannot be, the game runs silent and says so once. Headless runs never open it. Either way each
// playback is recorded (playbacks()), and a voice that is not heard still "plays" for its clip's
// length of real time, so isPlaying behaves the same with and without sound.
//
// The mix never clips: every voice is budgeted at its clip's peak times its volume, and when the
// voices together would pass kCeiling all of them are turned down by the same factor (ducked)
// until some end. A clip starts at most as often as its limits allow (AudioClip::minInterval,
// maxVoices); a start it refuses is recorded as throttled and not heard. Slow motion
// (SetSlowMotion) makes the whole mix softer and muffled, and sounds started in it play slower.
// None of this reads or changes anything the game simulates.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/core/EngineSystem.h"
#include "engine/scene/Object.h"

namespace gw {

class AudioClip;
class AudioSource;
class Clock;

// The clip's and the source's names are kept once by the audio system (a playback copies no
// string), valid as long as the system is.
struct Playback {
    std::string_view clip;    // content path
    std::string_view source;  // object path of the playing source
    double time = 0;          // game time when it started
    bool loop = false;
    float volume = 1;  // at the start
    bool oneShot = false;
    bool throttled = false;  // refused by the clip's limits: not heard
};

class AudioSystem : public EngineSystem {
public:
    // `clock` (may be null: every time reads 0) dates the playbacks and times unheard voices; it
    // must outlive the system.
    explicit AudioSystem(bool headless, const Clock* clock = nullptr);
    ~AudioSystem() override;

    bool deviceOpen() const { return deviceOpen_; }
    // Non-zero while a mixer device is open; changes with every newly opened device, so clips
    // know when their converted copy is stale.
    static int DeviceGeneration();

    // Starts a voice of `source` (its object path and volume) and records it. Returns its id.
    uint64_t Play(const AudioClip& clip, AudioSource& source, float volumeScale, bool loop, bool oneShot);
    void Stop(uint64_t voice);
    // Every voice of a source (it was disabled or removed).
    void StopSource(const AudioSource& source);
    void StopAll();
    bool IsPlaying(uint64_t voice) const;

    // The app losing and regaining focus: every channel pauses, nothing is forgotten; coming back
    // resumes only what the pause stopped.
    void Pause(bool paused);
    bool paused() const { return paused_; }

    // The most recent playbacks (the oldest half is dropped past 8192), oldest first.
    const std::vector<Playback>& playbacks() const { return playbacks_; }
    void ClearPlaybacks() { playbacks_.clear(); }
    size_t voiceCount() const { return voices_.size(); }

    // A source's volume or mute changed: its playing voices follow.
    void SourceVolumeChanged(const AudioSource& source);
    // Forgets finished voices (also done on every Play, so the list stays as long as what plays).
    void BeginFrame() override {
        Prune();
        Balance();
    }

    // Full scale is 1; the budgeted peak of the mix stays at or below this (-1 dBFS).
    static constexpr float kCeiling = 0.89f;
    // The factor every voice is turned down by now (1: no ducking), slow motion included.
    float mixGain() const { return mixGain_; }
    // What the voices playing now would peak at together, before ducking.
    float budgetedPeak() const { return budget_; }

    // 0 (normal) .. 1 (fully slowed): softer, muffled, and new sounds play slower.
    void SetSlowMotion(float amount);
    float slowMotion() const { return slow_; }
    // Starts refused by clip limits since the system was made.
    size_t throttledCount() const { return throttled_; }
    void SceneUnloading(Scene&) override { StopAll(); }

private:
    struct Voice {
        uint64_t id;
        int channel;     // mixer channel, -1 when not heard
        double endReal;  // real time the unheard voice ends (loops never do)
        bool loop;
        float volumeScale;
        Ref<AudioSource> source;
        std::string_view clip;  // content path: voices of one clip are counted against its cap
        float peak;             // the clip's
    };
    // Whether the clip's limits let it start now.
    bool Allowed(const AudioClip& clip, double now) const;
    // Recomputes the ducking factor and hands every heard voice its volume.
    void Balance();
    void ApplyVolume(const Voice& v) const;
    // The voice's volume before ducking (its source's, times the play's scale).
    static float Level(const Voice& v);
    bool Finished(const Voice& v, double now) const;
    double Now() const;
    void Prune();
    void Halt(const Voice& v);

    bool headless_;
    const Clock* clock_;
    bool deviceOpen_ = false;
    bool paused_ = false;
    std::vector<int> channelsPausedBefore_;  // by the game itself, when the app went away
    bool musicPausedBefore_ = false;
    uint64_t nextVoice_ = 1;
    std::vector<Voice> voices_;
    std::vector<uint64_t> channelOwner_;  // voice id per mixer channel
    std::vector<Playback> playbacks_;
    struct LastStart {
        std::string_view clip;
        double time;
    };
    // The one kept copy of a clip's or a source's name (see Playback).
    std::string_view Intern(std::string_view name);
    // The source's object path, as GameObject::Path() spells it, without a new string.
    std::string_view SourcePath(const AudioSource& source);
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    // Every name a playback named so far: few (the clips, and the objects that play them).
    std::unordered_set<std::string, NameHash, std::equal_to<>> names_;
    std::string pathScratch_;
    std::vector<LastStart> lastStarts_;  // real time each clip last started
    float mixGain_ = 1;
    float budget_ = 0;
    float slow_ = 0;
    size_t throttled_ = 0;
};

}  // namespace gw
