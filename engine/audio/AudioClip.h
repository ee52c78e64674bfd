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
    // Largest sample magnitude, 0..1: what the mixer budgets for this clip.
    float peak() const { return peak_; }

    // How often the clip may start: at least `minInterval` real seconds after its last start and
    // at most `maxVoices` copies at once (0: no cap). A dense screen asks for more than is pleasant.
    double minInterval() const { return minInterval_; }
    int maxVoices() const { return maxVoices_; }
    void SetPlayLimits(double minInterval, int maxVoices);

    // The mixer's chunk for the open device, made on first use; null when no device is open or
    // the mixer refuses it. `slowed`: the clip played at kSlowedRate, lower and longer (sounds
    // started while the game runs in slow motion).
    Mix_Chunk* Chunk(bool slowed = false) const;
    static constexpr double kSlowedRate = 0.75;
    // Copies of one clip at once when its description names no cap.
    static constexpr int kDefaultMaxVoices = 8;

private:
    AudioClip(std::string name, std::vector<int16_t> samples, int rate, int channels, bool loop);
    std::string name_;
    std::vector<int16_t> samples_;
    int sampleRate_;
    int channels_;
    bool loop_;
    float peak_ = 0;
    double minInterval_ = 0;
    int maxVoices_ = kDefaultMaxVoices;
    struct Prepared {
        Mix_Chunk* chunk = nullptr;
        int device = 0;  // device generation the chunk was converted for
    };
    mutable Prepared chunks_[2];  // as written, slowed
};

}  // namespace gw
