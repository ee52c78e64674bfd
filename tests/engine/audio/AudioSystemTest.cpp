// The audio system's rules that hold with or without a device: how often a clip may start, and
// how the mix is budgeted and ducked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "tests/support/CaseName.h"
#include "tests/support/EngineFixture.h"

namespace gw {
namespace {

// A tenth of a second at 8 kHz, peaking at `peak` of full scale.
std::shared_ptr<AudioClip> Blip(const std::string& name, float peak = 0.5f) {
    // 800 samples at 8000 per second last 0.1 s.
    std::vector<int16_t> s(800, 0);
    // One sample is enough to set the clip's peak. The cast drops the fraction, so 0.5 becomes
    // 16383, a hair under half scale.
    s[10] = static_cast<int16_t>(peak * 32767);
    return AudioClip::FromSamples(name, std::move(s), 8000);
}

class AudioSystemTest : public test::EngineFixture {};

struct ThrottleCase {
    std::string name;
    // Least time in seconds between two heard starts of the clip; 0 sets no limit, and the same
    // goes for maxVoices.
    double minInterval;
    int maxVoices;
    std::vector<double> starts;  // real seconds at which the clip is asked to start
    // One entry for each start. The check runs over this list, so a shorter one would leave the
    // last starts unchecked.
    std::vector<bool> heard;
};

// The fixture already brings GoogleTest's Test base, so the parameter is added through
// WithParamInterface; TestWithParam would bring that base in a second time.
class AudioThrottle : public test::EngineFixture, public ::testing::WithParamInterface<ThrottleCase> {};

TEST_P(AudioThrottle, ClipLimitsDecideWhatIsHeard) {
    const ThrottleCase& c = GetParam();
    AudioSystem& audio = engine.audio();
    audio.ClearPlaybacks();
    auto clip = Blip("sounds/blip.wav");
    clip->SetPlayLimits(c.minInterval, c.maxVoices);
    AudioSource& s = scene().CreateObject("Speaker").AddComponent<AudioSource>();
    double now = 0;
    for (double at : c.starts) {
        // Frames of 10 ms until the start's time; the clip lasts 100 ms.
        while (now + 1e-9 < at) {
            Step(1, 0.01);
            now += 0.01;
        }
        s.PlayOneShot(Asset<AudioClip>(clip, clip->name()), 1.0f);
    }
    ASSERT_EQ(audio.playbacks().size(), c.starts.size()) << "refused starts are recorded too";
    for (size_t i = 0; i < c.heard.size(); ++i)
        EXPECT_EQ(!audio.playbacks()[i].throttled, c.heard[i]) << "start " << i << " at " << c.starts[i] << " s";
}

// The interval runs from the last start that was heard: with 0.05, the refused start at 0.02 does
// not delay the one at 0.05, while 0.06 comes only 0.01 after it and is refused. With a cap of
// two, the voices from 0 still play at 0.05 but ended at 0.1, so 0.12 is heard. With both limits,
// 0.04 satisfies the interval but meets a voice still playing.
INSTANTIATE_TEST_SUITE_P(
    Table, AudioThrottle,
    ::testing::Values(
        ThrottleCase{"NoLimitsHearsEverything", 0, 0, {0, 0, 0, 0}, {true, true, true, true}},
        ThrottleCase{"IntervalRefusesTooSoon", 0.05, 0, {0, 0.02, 0.05, 0.06, 0.2}, {true, false, true, false, true}},
        ThrottleCase{"CapCountsVoicesStillPlaying", 0, 2, {0, 0, 0, 0.05, 0.12}, {true, true, false, false, true}},
        ThrottleCase{"BothLimits", 0.03, 1, {0, 0.04, 0.11, 0.12}, {true, false, true, false}}),
    test::ByName{});

TEST_F(AudioSystemTest, LoopsAreNeverRefused) {
    AudioSystem& audio = engine.audio();
    auto clip = Blip("sounds/loop.wav");
    // These limits would refuse the second start twice over if it did not loop: it comes well
    // within 10 s, and the one voice allowed is already playing.
    clip->SetPlayLimits(10, 1);
    AudioSource& a = scene().CreateObject("A").AddComponent<AudioSource>();
    AudioSource& b = scene().CreateObject("B").AddComponent<AudioSource>();
    EXPECT_NE(audio.Play(*clip, a, 1, true, false), 0u);
    EXPECT_NE(audio.Play(*clip, b, 1, true, false), 0u) << "music starts once and must start";
    EXPECT_EQ(audio.throttledCount(), 0u);
}

struct BudgetCase {
    std::string name;
    std::vector<float> peaks;    // of each clip playing
    std::vector<float> volumes;  // its source's volume
    // 0 is normal speed and 1 is full slow motion, which lowers the gain to 0.6 even when the
    // voices are under the ceiling.
    float slow;
    // Sum of each clip's peak times its source's volume, before the gain is applied.
    float budget;
    float gain;
};

class AudioBudget : public test::EngineFixture, public ::testing::WithParamInterface<BudgetCase> {};

TEST_P(AudioBudget, VoicesTogetherAreDuckedUnderTheCeiling) {
    const BudgetCase& c = GetParam();
    AudioSystem& audio = engine.audio();
    audio.SetSlowMotion(c.slow);
    std::vector<std::shared_ptr<AudioClip>> clips;
    for (size_t i = 0; i < c.peaks.size(); ++i) {
        clips.push_back(Blip("sounds/c" + std::to_string(i) + ".wav", c.peaks[i]));
        AudioSource& s = scene().CreateObject("S" + std::to_string(i)).AddComponent<AudioSource>();
        s.volume = c.volumes[i];
        // Looping voices are exempt from the start limits and do not end, so every clip of the
        // case counts towards the budget.
        audio.Play(*clips.back(), s, 1, true, false);
    }
    // Turning a peak into a 16-bit sample loses up to 1/32767, about 0.00003, per voice; the
    // tolerance covers that for all the voices of a case.
    EXPECT_NEAR(audio.budgetedPeak(), c.budget, 2e-4f);
    EXPECT_NEAR(audio.mixGain(), c.gain, 1e-3f);
    EXPECT_LE(audio.budgetedPeak() * audio.mixGain(), AudioSystem::kCeiling + 1e-4f);
    audio.SetSlowMotion(0);
}

// In the loud case the budget is 0.8 + 0.6 + 0.5 * 0.8 = 1.8, so the gain is 0.89 / 1.8, about
// 0.49. The quiet pair comes to 0.25 + 0.15 = 0.4, under the ceiling, and keeps a gain of 1.
INSTANTIATE_TEST_SUITE_P(
    Table, AudioBudget,
    ::testing::Values(BudgetCase{"OneVoiceUnderTheCeiling", {0.5f}, {1}, 0, 0.5f, 1},
                      BudgetCase{"QuietVoicesAddUp", {0.5f, 0.5f}, {0.5f, 0.3f}, 0, 0.4f, 1},
                      BudgetCase{"TooLoudTogetherIsDucked", {0.8f, 0.6f, 0.5f}, {1, 1, 0.8f}, 0, 1.8f, 0.89f / 1.8f},
                      BudgetCase{"MutedVoicesCostNothing", {0.9f, 0.9f}, {1, 0}, 0, 0.9f, 0.89f / 0.9f},
                      BudgetCase{"SlowMotionIsSofter", {0.5f}, {1}, 1, 0.5f, 0.6f}),
    test::ByName{});

TEST_F(AudioSystemTest, EndingVoicesGiveTheGainBack) {
    AudioSystem& audio = engine.audio();
    auto loud = Blip("sounds/loud.wav", 0.8f);
    auto music = Blip("sounds/music.wav", 0.8f);
    AudioSource& s = scene().CreateObject("S").AddComponent<AudioSource>();
    audio.Play(*music, s, 1, true, false);
    // Both together budget 1.6, well over the ceiling, so the gain drops. Once the one-shot ends,
    // the music's 0.8 fits by itself and the gain returns to 1.
    audio.Play(*loud, s, 1, false, true);
    EXPECT_LT(audio.mixGain(), 1.0f);
    Step(20, 0.01);  // the one-shot (0.1 s) is over
    EXPECT_FLOAT_EQ(audio.mixGain(), 1.0f);
}

}  // namespace
}  // namespace gw
