#include "engine/audio/AudioSystem.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/scene/GameObject.h"
#include "engine/time/Clock.h"

namespace gw {

namespace {
constexpr int kChannels = 32;
// A long session plays many thousands of sounds; the record keeps the recent ones.
constexpr size_t kMaxPlaybacks = 8192;
int g_openCount = 0;   // engines sharing the one mixer device
int g_generation = 0;  // of the device now open
int g_lastGeneration = 0;

// Rounded down, so a ducked mix never lands above its budget.
int MixVolume(float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME); }

// Slow motion's muffle, on the finished mix in the audio thread: a one-pole low-pass per channel.
std::atomic<float> g_muffle{0.0f};  // filter coefficient's complement: 0 = open, towards 1 = dull
float g_lowpassState[8] = {};

void MuffleMix(void*, Uint8* stream, int len) {
    const float m = g_muffle.load(std::memory_order_relaxed);
    int freq = 0, channels = 0;
    Uint16 format = 0;
    if (!Mix_QuerySpec(&freq, &format, &channels) || format != AUDIO_S16SYS || channels < 1 || channels > 8) return;
    if (m <= 0.0f) {
        for (float& s : g_lowpassState) s = 0.0f;
        return;
    }
    auto* samples = reinterpret_cast<int16_t*>(stream);
    const int n = len / static_cast<int>(sizeof(int16_t));
    const float a = 1.0f - m;  // averaging: never louder than what comes in
    for (int i = 0; i < n; ++i) {
        float& y = g_lowpassState[i % channels];
        y += a * (static_cast<float>(samples[i]) - y);
        samples[i] = static_cast<int16_t>(std::lround(std::clamp(y, -32768.0f, 32767.0f)));
    }
}

// How far slow motion turns the mix down and closes the filter, at full strength.
constexpr float kSlowGain = 0.6f;
constexpr float kSlowMuffle = 0.82f;  // about 1.3 kHz at 44.1 kHz
}  // namespace

int AudioSystem::DeviceGeneration() { return g_generation; }

double AudioSystem::Now() const { return clock_ ? clock_->realTime() : 0.0; }

AudioSystem::AudioSystem(bool headless, const Clock* clock) : headless_(headless), clock_(clock) {
    playbacks_.reserve(kMaxPlaybacks);  // the record's whole room at once: it never grows in play
    if (headless_) return;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Info("audio: no audio system ({}); running silent", SDL_GetError());
        return;
    }
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        Log::Info("audio: no audio device ({}); running silent", Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    deviceOpen_ = true;
    if (g_openCount++ == 0) g_generation = ++g_lastGeneration;
    Mix_AllocateChannels(kChannels);
    channelOwner_.assign(kChannels, 0);
    Mix_SetPostMix(MuffleMix, nullptr);
}

AudioSystem::~AudioSystem() {
    StopAll();
    if (!deviceOpen_) return;
    if (--g_openCount == 0) g_generation = 0;
    Mix_SetPostMix(nullptr, nullptr);
    g_muffle.store(0.0f);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool AudioSystem::Allowed(const AudioClip& clip, double now) const {
    if (clip.maxVoices() > 0) {
        const auto same =
            std::count_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.clip == clip.name(); });
        if (same >= clip.maxVoices()) return false;
    }
    if (clip.minInterval() <= 0) return true;
    for (const LastStart& l : lastStarts_)
        if (l.clip == clip.name()) return now - l.time >= clip.minInterval();
    return true;
}

std::string_view AudioSystem::Intern(std::string_view name) {
    auto it = names_.find(name);
    if (it == names_.end()) it = names_.emplace(name).first;
    return *it;
}

std::string_view AudioSystem::SourcePath(const AudioSource& source) {
    // Into a buffer that keeps its capacity between plays.
    pathScratch_.clear();
    source.gameObject().AppendPath(pathScratch_);
    return Intern(pathScratch_);
}

uint64_t AudioSystem::Play(const AudioClip& clip, AudioSource& source, float volumeScale, bool loop, bool oneShot) {
    Prune();
    const double now = Now();
    if (playbacks_.size() >= kMaxPlaybacks)
        playbacks_.erase(playbacks_.begin(), playbacks_.begin() + kMaxPlaybacks / 2);
    double gameTime = clock_ ? clock_->time() : 0.0;
    const std::string_view clipName = Intern(clip.name());
    Playback record{clipName, SourcePath(source), gameTime, loop, source.effectiveVolume() * volumeScale, oneShot};
    // Music and other loops are never refused: they start once and stay.
    if (!loop && !Allowed(clip, now)) {
        record.throttled = true;
        playbacks_.push_back(std::move(record));
        ++throttled_;
        return 0;
    }
    playbacks_.push_back(std::move(record));
    if (clip.minInterval() > 0) {
        auto it = std::find_if(lastStarts_.begin(), lastStarts_.end(),
                               [&](const LastStart& l) { return l.clip == clip.name(); });
        if (it == lastStarts_.end())
            lastStarts_.push_back({clipName, now});
        else
            it->time = now;
    }
    Voice v{nextVoice_++, -1,          now + clip.length() / (slow_ > 0.5f ? AudioClip::kSlowedRate : 1.0),
            loop,         volumeScale, &source,
            clipName,     clip.peak()};
    // The mixer thread waits while the new voice joins and everyone's share is set, so nothing
    // is mixed at the old shares in between.
    if (deviceOpen_) SDL_LockAudio();
    if (deviceOpen_) {
        // Loops (music) keep their speed: only what starts in slow motion sounds slowed.
        if (Mix_Chunk* chunk = clip.Chunk(!loop && slow_ > 0.5f)) {
            int ch = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
            if (ch >= 0 && ch < static_cast<int>(channelOwner_.size())) {
                Mix_Volume(ch, 0);  // Balance below gives it its share
                if (paused_) Mix_Pause(ch);
                // Whoever had this channel before has finished.
                voices_.erase(
                    std::remove_if(voices_.begin(), voices_.end(), [ch](const Voice& o) { return o.channel == ch; }),
                    voices_.end());
                channelOwner_[static_cast<size_t>(ch)] = v.id;
                v.channel = ch;
            } else if (ch < 0) {
                Log::Warning("audio: {} not heard: {}", clip.name(), Mix_GetError());
            }
        }
    }
    voices_.push_back(v);
    Balance();
    if (deviceOpen_) SDL_UnlockAudio();
    return v.id;
}

float AudioSystem::Level(const Voice& v) {
    const AudioSource* s = v.source.Get();
    return s ? s->effectiveVolume() * v.volumeScale : 0.0f;
}

void AudioSystem::Balance() {
    float budget = 0;
    for (const Voice& v : voices_) budget += v.peak * std::clamp(Level(v), 0.0f, 1.0f);
    budget_ = budget;
    const float duck = budget > kCeiling ? kCeiling / budget : 1.0f;
    mixGain_ = duck * (1.0f - (1.0f - kSlowGain) * slow_);
    for (const Voice& v : voices_) ApplyVolume(v);
}

void AudioSystem::ApplyVolume(const Voice& v) const {
    if (v.channel >= 0 && channelOwner_[static_cast<size_t>(v.channel)] == v.id)
        Mix_Volume(v.channel, MixVolume(Level(v) * mixGain_));
}

void AudioSystem::SetSlowMotion(float amount) {
    amount = std::isfinite(amount) ? std::clamp(amount, 0.0f, 1.0f) : 0.0f;
    if (amount == slow_) return;
    slow_ = amount;
    if (deviceOpen_) g_muffle.store(kSlowMuffle * amount, std::memory_order_relaxed);
    Balance();
}

void AudioSystem::Halt(const Voice& v) {
    if (v.channel >= 0 && channelOwner_[static_cast<size_t>(v.channel)] == v.id) {
        Mix_HaltChannel(v.channel);
        channelOwner_[static_cast<size_t>(v.channel)] = 0;
    }
}

void AudioSystem::Stop(uint64_t voice) {
    auto it = std::find_if(voices_.begin(), voices_.end(), [voice](const Voice& v) { return v.id == voice; });
    if (it == voices_.end()) return;
    Halt(*it);
    voices_.erase(it);
    Balance();
}

void AudioSystem::StopSource(const AudioSource& source) {
    const AudioSource* s = &source;
    auto gone = [&](const Voice& v) {
        AudioSource* owner = v.source.Get();
        if (owner && owner != s) return false;
        Halt(v);
        return true;
    };
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(), gone), voices_.end());
    Balance();
}

void AudioSystem::StopAll() {
    for (const Voice& v : voices_) Halt(v);
    voices_.clear();
}

bool AudioSystem::Finished(const Voice& v, double now) const {
    if (v.channel >= 0) return channelOwner_[static_cast<size_t>(v.channel)] != v.id || !Mix_Playing(v.channel);
    return !v.loop && now >= v.endReal;
}

bool AudioSystem::IsPlaying(uint64_t voice) const {
    double now = Now();
    for (const Voice& v : voices_)
        if (v.id == voice) return !Finished(v, now);
    return false;
}

void AudioSystem::Pause(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    if (!deviceOpen_) return;
    int n = Mix_AllocateChannels(-1);
    if (paused) {
        // Remember what the game had paused itself, so coming back resumes only ours.
        channelsPausedBefore_.clear();
        for (int c = 0; c < n; ++c)
            if (Mix_Paused(c)) channelsPausedBefore_.push_back(c);
        musicPausedBefore_ = Mix_PausedMusic() != 0;
        Mix_Pause(-1);
        Mix_PauseMusic();
    } else {
        for (int c = 0; c < n; ++c)
            if (std::find(channelsPausedBefore_.begin(), channelsPausedBefore_.end(), c) == channelsPausedBefore_.end())
                Mix_Resume(c);
        if (!musicPausedBefore_) Mix_ResumeMusic();
    }
}

void AudioSystem::Prune() {
    double now = Now();
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return Finished(v, now); }),
                  voices_.end());
    // A clip that has not started for a while needs no memory of it.
    std::erase_if(lastStarts_, [now](const LastStart& l) { return now - l.time > 10.0; });
}

void AudioSystem::SourceVolumeChanged(const AudioSource&) {
    // One louder voice may push the whole mix over its budget.
    Balance();
}

}  // namespace gw
