#include "engine/audio/AudioSystem.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>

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

int MixVolume(float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f); }
}  // namespace

int AudioSystem::DeviceGeneration() { return g_generation; }

double AudioSystem::Now() const { return clock_ ? clock_->realTime() : 0.0; }

AudioSystem::AudioSystem(bool headless, const Clock* clock) : headless_(headless), clock_(clock) {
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
}

AudioSystem::~AudioSystem() {
    StopAll();
    if (!deviceOpen_) return;
    if (--g_openCount == 0) g_generation = 0;
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

uint64_t AudioSystem::Play(const AudioClip& clip, AudioSource& source, float volumeScale, bool loop, bool oneShot) {
    Prune();
    Voice v{nextVoice_++, -1, Now() + clip.length(), loop, volumeScale, &source};
    if (playbacks_.size() >= kMaxPlaybacks)
        playbacks_.erase(playbacks_.begin(), playbacks_.begin() + kMaxPlaybacks / 2);
    double gameTime = clock_ ? clock_->time() : 0.0;
    playbacks_.push_back(
        {clip.name(), source.gameObject().Path(), gameTime, loop, source.effectiveVolume() * volumeScale, oneShot});
    if (deviceOpen_) {
        if (Mix_Chunk* chunk = clip.Chunk()) {
            int ch = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
            if (ch >= 0 && ch < static_cast<int>(channelOwner_.size())) {
                Mix_Volume(ch, MixVolume(source.effectiveVolume() * volumeScale));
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
    return v.id;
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
}

void AudioSystem::SourceVolumeChanged(const AudioSource& source) {
    for (const Voice& v : voices_)
        if (v.channel >= 0 && v.source.Get() == &source && channelOwner_[static_cast<size_t>(v.channel)] == v.id)
            Mix_Volume(v.channel, MixVolume(source.effectiveVolume() * v.volumeScale));
}

}  // namespace gw
