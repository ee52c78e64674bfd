// The mix under load: sounds that start together (an intermission's start: the run's music, the
// level-up, the boat's horn, a volley and a hit) must not clip. Played through a real mixer on
// SDL's disk driver, the captured file is measured; the same clips summed as a plain mixer sums
// them show what the budget prevents.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "tests/support/EngineFixture.h"

namespace gw {
namespace {

struct Cue {
    const char* clip;
    float volume;  // as the Main scene plays it
    bool loop;
};

// What starts in the frame an intermission begins, at the scene's volumes.
const std::vector<Cue> kIntermissionStart = {
    {"sounds/music.json", 1.0f, true},   {"sounds/levelup.json", 0.8f, false}, {"sounds/boat.json", 0.7f, false},
    {"sounds/shoot.json", 0.35f, false}, {"sounds/hit.json", 1.0f, false},     {"sounds/gem_pickup.json", 0.8f, false},
};

double Dbfs(double peak) { return 20.0 * std::log10(std::max(1.0, peak) / 32767.0); }

// A plain mixer: every clip at its volume, summed sample by sample (before any clamp to 16 bits).
double PlainMixPeak(const std::vector<std::shared_ptr<AudioClip>>& clips, const std::vector<Cue>& cues) {
    size_t longest = 0;
    for (const auto& c : clips) longest = std::max(longest, c->samples().size());
    double peak = 0;
    for (size_t i = 0; i < longest; ++i) {
        double sum = 0;
        for (size_t k = 0; k < clips.size(); ++k) {
            const auto& s = clips[k]->samples();
            if (i < s.size()) sum += s[i] * std::floor(cues[k].volume * 128.0) / 128.0;
        }
        peak = std::max(peak, std::abs(sum));
    }
    return peak;
}

class MixHeadroomTest : public test::EngineFixture {
protected:
    void SetUp() override {
        file_ = std::filesystem::temp_directory_path() / ("gemwake_mix_" + std::to_string(::getpid()) + ".raw");
        const char* driver = std::getenv("SDL_AUDIODRIVER");
        oldDriver_ = driver ? driver : "";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
    }
    void TearDown() override {
        setenv("SDL_AUDIODRIVER", oldDriver_.c_str(), 1);
        std::filesystem::remove(file_);
    }
    std::vector<int16_t> Captured() const {
        std::ifstream in(file_, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<int16_t> s(bytes.size() / 2);
        std::memcpy(s.data(), bytes.data(), s.size() * 2);
        return s;
    }
    std::filesystem::path file_;
    std::string oldDriver_;
};

TEST_F(MixHeadroomTest, SoundsStartingTogetherStayBelowFullScale) {
    std::vector<std::shared_ptr<AudioClip>> clips;
    for (const Cue& c : kIntermissionStart) clips.push_back(AudioClip::Load(c.clip));
    const double plain = PlainMixPeak(clips, kIntermissionStart);
    EXPECT_GT(plain, 32767) << "a plain mix of these clips clips (" << Dbfs(plain) << " dBFS); the test shows nothing";

    {
        AudioSystem device(false, &clock());
        if (!device.deviceOpen()) GTEST_SKIP() << "no disk audio driver here";
        std::vector<AudioSource*> sources;
        for (size_t k = 0; k < clips.size(); ++k) {
            AudioSource& s = scene().CreateObject("Speaker" + std::to_string(k)).AddComponent<AudioSource>();
            s.playOnAwake = false;
            s.volume = kIntermissionStart[k].volume;
            sources.push_back(&s);
        }
        SDL_LockAudio();  // all in one mixer pass, as one frame starts them
        for (size_t k = 0; k < clips.size(); ++k)
            device.Play(*clips[k], *sources[k], 1.0f, kIntermissionStart[k].loop, false);
        SDL_UnlockAudio();
        EXPECT_GT(device.budgetedPeak(), AudioSystem::kCeiling);
        EXPECT_LT(device.mixGain(), 1.0f) << "over budget: everything is turned down";
        std::this_thread::sleep_for(std::chrono::milliseconds(900));
    }
    const std::vector<int16_t> captured = Captured();
    ASSERT_GT(captured.size(), 44100u) << "at least half a second of stereo";
    int peak = 0;
    for (int16_t v : captured) peak = std::max(peak, std::abs(static_cast<int>(v)));
    std::cout << "[ mix peak ] plain " << Dbfs(plain) << " dBFS, through the mixer " << Dbfs(peak) << " dBFS\n";
    EXPECT_LT(Dbfs(peak), -0.9) << "peak " << peak;
    EXPECT_GT(Dbfs(peak), -12.0) << "the sounds were heard, not silenced";
}

}  // namespace
}  // namespace gw
