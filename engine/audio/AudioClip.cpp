/*
 * Turns a sound in the content folder into 16-bit samples in memory, then into mixer chunks when a
 * device is open to play them. Load picks the reader by file ending, and both readers end in
 * FromSamples, which checks the format before a clip is made. Chunk converts the samples on demand
 * and keeps one result for normal and one for slowed playback, each tied to the device generation
 * it was made for.
 */
#include "engine/audio/AudioClip.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/Synth.h"
#include "engine/core/Content.h"
#include "engine/core/ContentError.h"

namespace gw {

namespace {

bool EndsWith(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Any WAV SDL reads, as interleaved 16-bit samples at its own rate and channel count.
std::shared_ptr<AudioClip> LoadWav(const std::string& contentPath) {
    SDL_AudioSpec spec;
    Uint8* buffer = nullptr;
    Uint32 bytes = 0;
    if (!SDL_LoadWAV(Content::FullPath(contentPath).c_str(), &spec, &buffer, &bytes))
        throw ContentError(contentPath + ": cannot read sound: " + SDL_GetError());
    SDL_AudioCVT cvt;
    // Only the sample format changes; channels and rate stay as in the file. The result is 1 when
    // a conversion is needed, 0 when the samples are already 16-bit and negative on failure.
    int rc = SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS, spec.channels, spec.freq);
    if (rc < 0) {
        SDL_FreeWAV(buffer);
        throw ContentError(contentPath + ": unsupported sample format: " + SDL_GetError());
    }
    // SDL converts in place, so the buffer must hold the largest intermediate size, len_mult times
    // the input.
    std::vector<Uint8> work(static_cast<size_t>(bytes) * static_cast<size_t>(cvt.len_mult > 0 ? cvt.len_mult : 1));
    std::memcpy(work.data(), buffer, bytes);
    SDL_FreeWAV(buffer);
    cvt.buf = work.data();
    cvt.len = static_cast<int>(bytes);
    if (rc == 1 && SDL_ConvertAudio(&cvt) != 0)
        throw ContentError(contentPath + ": cannot convert sound: " + SDL_GetError());
    // After a conversion the length is len_cvt, not the buffer's size: 1000 bytes of 8-bit sound
    // become 2000 bytes, or 1000 samples.
    size_t outBytes = rc == 1 ? static_cast<size_t>(cvt.len_cvt) : bytes;
    std::vector<int16_t> samples(outBytes / sizeof(int16_t));
    std::memcpy(samples.data(), work.data(), samples.size() * sizeof(int16_t));
    return AudioClip::FromSamples(contentPath, std::move(samples), spec.freq, spec.channels);
}

}  // namespace

AudioClip::AudioClip(std::string name, std::vector<int16_t> samples, int rate, int channels, bool loop)
    : name_(std::move(name)), samples_(std::move(samples)), sampleRate_(rate), channels_(channels), loop_(loop) {
    int m = 0;
    // Widened to int first, because the magnitude of -32768 does not fit in 16 bits; the cap below
    // brings that case back to 1.
    for (int16_t s : samples_) m = std::max(m, std::abs(static_cast<int>(s)));
    peak_ = std::min(1.0f, static_cast<float>(m) / 32767.0f);
}

AudioClip::~AudioClip() {
    for (Prepared& p : chunks_)
        if (p.chunk) Mix_FreeChunk(p.chunk);
}

void AudioClip::SetPlayLimits(double minInterval, int maxVoices) {
    minInterval_ = std::max(0.0, minInterval);
    maxVoices_ = std::max(0, maxVoices);
}

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, std::vector<int16_t> samples, int sampleRate,
                                                  int channels, bool loop) {
    // length() divides by both figures, so neither may be zero.
    if (sampleRate <= 0 || channels <= 0) throw ContentError(name + ": bad sample rate or channel count");
    return std::shared_ptr<AudioClip>(new AudioClip(std::move(name), std::move(samples), sampleRate, channels, loop));
}

std::shared_ptr<AudioClip> AudioClip::Load(const std::string& contentPath) {
    if (EndsWith(contentPath, ".json")) {
        if (!Content::Exists(contentPath)) throw ContentError(contentPath + ": cannot open file");
        SynthResult r;
        try {
            r = Synth::RenderFile(Content::FullPath(contentPath));
        } catch (const std::runtime_error& e) {
            // The synthesiser names the full path; name the content path instead.
            std::string m = e.what();
            std::string full = Content::FullPath(contentPath);
            if (m.rfind(full, 0) == 0) m = contentPath + m.substr(full.size());
            throw ContentError(m);
        }
        auto clip = FromSamples(contentPath, std::move(r.samples), r.sampleRate, r.channels, r.loop);
        // A negative maxVoices selects the default cap, while 0 is kept and means no cap.
        clip->SetPlayLimits(r.minInterval, r.maxVoices < 0 ? kDefaultMaxVoices : r.maxVoices);
        return clip;
    }
    if (EndsWith(contentPath, ".wav")) return LoadWav(contentPath);
    throw ContentError(contentPath + ": not a sound (expected a .json description or a .wav file)");
}

float AudioClip::length() const {
    // The sample count covers all channels: 88200 samples in stereo at 44100 Hz last 88200 / 2 /
    // 44100 = 1 second.
    return static_cast<float>(static_cast<double>(samples_.size()) / channels_ / sampleRate_);
}

Mix_Chunk* AudioClip::Chunk(bool slowed) const {
    int device = AudioSystem::DeviceGeneration();
    if (device == 0) return nullptr;
    Prepared& p = chunks_[slowed ? 1 : 0];
    // A chunk is in the format of the device it was converted for, so one from an earlier
    // generation is freed and made again.
    if (p.chunk && p.device == device) return p.chunk;
    if (p.chunk) Mix_FreeChunk(p.chunk);
    p.chunk = nullptr;
    p.device = device;
    // Through an in-memory WAV so the mixer converts to the device's format and rate. Slowed is
    // the same samples declared at a lower rate: the mixer's conversion stretches them.
    SynthResult r;
    r.samples = samples_;
    // At 44100 Hz the slowed copy is declared as 33075 Hz, so one second of sound lasts about 1.33
    // seconds.
    r.sampleRate = slowed ? std::max(1, static_cast<int>(std::lround(sampleRate_ * kSlowedRate))) : sampleRate_;
    r.channels = channels_;
    std::vector<uint8_t> wav = Synth::ToWav(r);
    p.chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1);
    // The slot stays null after a failure, so the next call tries again.
    if (!p.chunk) Log::Warning("audio: cannot prepare {}: {}", name_, Mix_GetError());
    return p.chunk;
}

}  // namespace gw
