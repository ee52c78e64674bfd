#pragma once
// A sound held in memory as 16-bit samples. Loaded from content: "sounds/x.json" is rendered by
// the synthesiser, "sounds/x.wav" read as a file. The mixer's own copy is made on first play
// while an audio device is open, so clips load (and report their length) without one.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct Mix_Chunk;

namespace gw {

class AudioClip {
public:
    // Throws ContentError naming the file when it is missing or bad.
    static std::shared_ptr<AudioClip> Load(const std::string& contentPath);
    // Interleaved samples (tests, generated sounds).
    static std::shared_ptr<AudioClip> FromSamples(std::string name, std::vector<int16_t> samples, int sampleRate,
                                                  int channels = 1, bool loop = false);

    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;
    ~AudioClip();

    const std::string& name() const { return name_; }
    const std::vector<int16_t>& samples() const { return samples_; }
    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    // Made as a loop (music): sources always loop it.
    bool loop() const { return loop_; }
    // Seconds.
    float length() const;

    // The mixer's chunk for the open device, made on first use; null when no device is open or
    // the mixer refuses it.
    Mix_Chunk* Chunk() const;

private:
    AudioClip(std::string name, std::vector<int16_t> samples, int rate, int channels, bool loop);
    std::string name_;
    std::vector<int16_t> samples_;
    int sampleRate_;
    int channels_;
    bool loop_;
    mutable Mix_Chunk* chunk_ = nullptr;
    mutable int chunkDevice_ = 0;  // device generation the chunk was converted for
};

}  // namespace gw
