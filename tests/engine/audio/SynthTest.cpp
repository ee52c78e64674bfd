/*
 * Renders small JSON sound descriptions through Synth and judges the returned 16-bit samples by
 * measurement: length, zero crossings, peaks, mean, largest step and power at chosen frequencies.
 * Faulty descriptions come from a table that pairs a description with text its error message must
 * contain. File-based tests write their JSON to a temporary folder first, and one test renders the
 * sound files in the game's content folder under common loudness and click limits. Most checks
 * hold a measured value against a bound worked out from the description, so a changed oscillator
 * can pass without matching stored samples.
 */
#include "engine/audio/Synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "tests/support/CaseName.h"

namespace {

using gw::Synth;
using gw::SynthResult;
using nlohmann::json;

// A malformed literal throws json::parse_error, so a typo in a description shows up as a parse
// failure and not as a Synth error. BadCases() calls this while gtest is registering tests,
// outside any test body.
json J(const char* text) { return json::parse(text); }

// Wraps one voice in the smallest description that renders. json::array makes the one-element list
// explicit, because bare braces around a single json value can be taken as a copy of that value.
json OneVoice(double duration, json voice) {
    return json{{"duration", duration}, {"voices", json::array({std::move(voice)})}};
}

// Largest jump between neighbouring samples. The int16_t operands promote to int before the
// subtraction, so even -32768 to 32767, a step of 65535, does not overflow. Fewer than two samples
// give 0.
int MaxStep(const std::vector<int16_t>& s) {
    int m = 0;
    for (size_t i = 1; i < s.size(); ++i) m = std::max(m, std::abs(s[i] - s[i - 1]));
    return m;
}

// Average sample value, used to detect a DC offset. An empty render would divide 0 by 0 and give
// NaN, which fails an EXPECT_LT, so callers should establish that there are samples first.
double Mean(const std::vector<int16_t>& s) {
    double sum = 0;
    for (int16_t v : s) sum += v;
    return sum / static_cast<double>(s.size());
}

TEST(SynthTest, LengthIsDurationTimesRate) {
    struct Case {
        double duration;
        int rate;
    };
    // The third case does not come out whole: 0.3333 * 48000 = 15998.4, so the render must round
    // to 15998 samples. The last one is tiny, 0.001 * 8000 = 8 samples, and must still produce
    // output.
    for (const Case c : {Case{0.5, 44100}, Case{1.0, 22050}, Case{0.3333, 48000}, Case{0.001, 8000}}) {
        const SynthResult r = Synth::Render(OneVoice(c.duration, {{"wave", "sine"}, {"pitch", 440}}), c.rate);
        EXPECT_EQ(r.samples.size(), static_cast<size_t>(std::llround(c.duration * c.rate)))
            << c.duration << " s at " << c.rate;
        EXPECT_EQ(r.sampleRate, c.rate);
        EXPECT_EQ(r.channels, 1);
    }
}

// Counts sign changes as a measure of frequency. Samples that are exactly zero are skipped and
// leave prevSign alone, so a run such as 5, 0, -5 counts as one crossing and not as two or none.
TEST(SynthTest, SineHasTwoZeroCrossingsPerCycle) {
    const SynthResult r = Synth::Render(OneVoice(1.0, {{"wave", "sine"}, {"pitch", 440}, {"volume", 0.5}}));
    int crossings = 0;
    int prevSign = 0;
    for (int16_t s : r.samples) {
        const int sign = (s > 0) - (s < 0);
        if (sign != 0 && prevSign != 0 && sign != prevSign) ++crossings;
        if (sign != 0) prevSign = sign;
    }
    // 440 cycles in one second cross zero 880 times. The tolerance of 2 covers the ends of the
    // render, where a crossing may or may not have a nonzero sample on both sides.
    EXPECT_NEAR(crossings, 880, 2);
    // Volume 0.5 lands well inside the linear range of the soft clip.
    const auto [lo, hi] = std::minmax_element(r.samples.begin(), r.samples.end());
    // 0.5 * 32767 is 16383.5, so the peak must lie between about 16184 and 16583. A soft clip that
    // already bent the wave at half volume would fall below that.
    EXPECT_NEAR(*hi, 0.5 * 32767, 200);
    EXPECT_NEAR(*lo, -0.5 * 32767, 200);
}

// The voice starts at 0.1 s and lasts 0.3 s, so at 44100 Hz it covers samples 4410 up to but not
// including 17640. Both ways of writing an envelope, named stages and a list of [time, level]
// points, must keep to that window.
TEST(SynthTest, EnvelopeIsSilentOutsideTheVoice) {
    const int rate = 44100;
    const std::vector<json> envelopes = {
        J(R"({"attack": 0.02, "decay": 0.05, "sustain": 0.6, "release": 0.1})"),
        J(R"([[0, 0], [0.05, 1], [0.2, 0.5], [0.3, 0]])"),
    };
    for (const json& env : envelopes) {
        const json desc = OneVoice(
            1.0,
            {{"wave", "saw"}, {"pitch", 220}, {"volume", 1}, {"start", 0.1}, {"duration", 0.3}, {"envelope", env}});
        const SynthResult r = Synth::Render(desc, rate);
        ASSERT_EQ(r.samples.size(), size_t(rate));
        const auto begin = r.samples.begin();
        EXPECT_TRUE(std::all_of(begin, begin + rate / 10, [](int16_t s) { return s == 0; })) << env;
        // Exact zeros are required, not merely quiet samples. Multiplying before dividing keeps
        // the index whole: 4 * 44100 / 10 = 17640, the first sample after the voice.
        EXPECT_TRUE(std::all_of(begin + 4 * rate / 10, r.samples.end(), [](int16_t s) { return s == 0; })) << env;
        // Without this, a render that was silent throughout would pass the two checks above.
        EXPECT_TRUE(std::any_of(begin + rate / 10, begin + 4 * rate / 10, [](int16_t s) {
            return std::abs(s) > 10000;
        })) << env;
        // The release tapers: the last 10 ms of the voice are much quieter than its loudest part.
        int tail = 0;
        // Scans the last 441 samples of the voice. With 10 ms left, a straight fall from 0.5 at
        // 0.2 s to 0 at 0.3 s stands at 0.05, about 1640 of 32767, and a 0.1 s release from 0.6
        // stands at 0.06, about 1970. The limit of 4000 leaves room above both.
        for (auto it = begin + 4 * rate / 10 - rate / 100; it != begin + 4 * rate / 10; ++it)
            tail = std::max(tail, std::abs(*it));
        EXPECT_LT(tail, 4000) << env;
    }
}

// A plain +1/-1 square is high for the duty fraction and low for the rest, so at duty 0.1 it
// averages 0.1 - 0.9 = -0.8. The renderer has to remove that offset while keeping the width of the
// pulse, and the two expectations check these separately.
TEST(SynthTest, SquareDutyAndNoDc) {
    for (double duty : {0.1, 0.25, 0.5, 0.8}) {
        const SynthResult r =
            Synth::Render(OneVoice(1.0, {{"wave", "square"}, {"pitch", 100}, {"duty", duty}, {"volume", 0.5}}));
        const double mean = Mean(r.samples);
        // Compares with the mean instead of zero, so the width is measured correctly even if an
        // offset is present. At 100 Hz and 44100 samples a second one cycle is 441 samples, which
        // makes the tolerance of 0.01 about four samples per cycle.
        const auto high = std::count_if(r.samples.begin(), r.samples.end(), [&](int16_t s) { return s > mean; });
        EXPECT_NEAR(static_cast<double>(high) / r.samples.size(), duty, 0.01) << "duty " << duty;
        EXPECT_LT(std::abs(mean), 50.0) << "duty " << duty;  // zero-mean whatever the duty
    }
}

// The melody adds up to 1 + 1/3 + 2/3 + 3 + 1/3 + 5/3 = 7 beats. At tempo 97 that is 7 * 60 / 97 *
// 44100 = 190948.45 samples, so the total must be 190948. Rounding note by note could drift away
// from this, and so the notes have to be placed from the running beat count.
TEST(SynthTest, NotesLengthIsExactlyTheBeats) {
    struct Case {
        double tempo;
        int rate;
    };
    // Thirds of a beat at odd tempos make per-note rounding visible if it accumulated.
    const json notes = J(R"([["C4", 1], ["E4", 0.3333333333333333], ["rest", 0.6666666666666666],
                             ["G4", 3], ["F#3", 0.3333333333333333], ["Bb2", 1.6666666666666667, 0.5]])");
    for (const Case c : {Case{120, 44100}, Case{97, 44100}, Case{133, 22050}}) {
        // The noise voice is one note of 7 beats, as long as the whole melody, so the expected
        // length does not depend on which voice decides it.
        const json desc = {{"tempo", c.tempo},
                           {"voices", json::array({{{"wave", "triangle"}, {"notes", notes}},
                                                   {{"wave", "noise"}, {"notes", J(R"([["C9", 7]])")}}})}};
        const SynthResult r = Synth::Render(desc, c.rate);
        EXPECT_EQ(r.samples.size(), static_cast<size_t>(std::llround(7 * 60.0 / c.tempo * c.rate))) << c.tempo;
    }
}

TEST(SynthTest, LoopSeamIsContinuous) {
    // Voices held right up to the loop point, the worst case for a click.
    const json desc = J(R"({
        "tempo": 120, "loop": true,
        "voices": [
            {"wave": "square", "volume": 0.6, "notes": [["C4", 2], ["G4", 2.0]]},
            {"wave": "saw", "volume": 0.6, "notes": [["E3", 2], ["A3", 2]]},
            {"wave": "noise", "volume": 0.3, "notes": [["C9", 2], ["C9", 2]]}
        ]})");
    // No rate is passed, so the length check below also pins the default of 44100. Four beats at
    // tempo 120 last 2 s.
    const SynthResult r = Synth::Render(desc);
    EXPECT_TRUE(r.loop);
    // ASSERT, because front(), back() and the fixed indexes further down need a render of this
    // length.
    ASSERT_EQ(r.samples.size(), size_t(2 * 44100));
    // Played back to back, last -> first must be no bigger a jump than the sound makes by itself,
    // and both ends sit at (nearly) silence.
    const int seam = std::abs(r.samples.front() - r.samples.back());
    // The bound is a quarter of the largest inner step, so the seam has to be clearly smaller than
    // the edges the square and saw make on their own.
    EXPECT_LE(seam, MaxStep(r.samples) / 4);
    EXPECT_LT(std::abs(r.samples.front()), 300);
    EXPECT_LT(std::abs(r.samples.back()), 300);
    // Same where every voice changes note inside the loop (at 1 s).
    const size_t b = 44100;
    EXPECT_LT(std::abs(r.samples[b - 1]), 1000);
    EXPECT_LT(std::abs(r.samples[b]), 1000);
}

// Twelve full-volume squares in phase sum to about 12 * 32767 = 393204, far past what int16_t
// holds. The single-voice render serves as the reference for the sign that each loud sample must
// have.
TEST(SynthTest, LoudMixSoftClipsWithoutWrapping) {
    json voices = json::array();
    for (int i = 0; i < 12; ++i) voices.push_back({{"wave", "square"}, {"pitch", 110}, {"volume", 1}});
    const SynthResult many = Synth::Render({{"duration", 0.5}, {"voices", voices}});
    const SynthResult one = Synth::Render(OneVoice(0.5, {{"wave", "square"}, {"pitch", 110}, {"volume", 1}}));
    ASSERT_EQ(many.samples.size(), one.samples.size());
    int peak = 0;
    for (size_t i = 0; i < many.samples.size(); ++i) {
        // An overflowing sum would flip sign; a soft clip keeps the waveform's sign.
        if (std::abs(one.samples[i]) > 1000) {
            // Samples where the single voice is within 1000 of zero are left out, since close to a
            // crossing rounding may put one render at zero and the other beside it. ASSERT stops
            // at the first wrong sample instead of reporting up to 22050 of them.
            ASSERT_EQ(many.samples[i] > 0, one.samples[i] > 0) << "sample " << i;
        }
        ASSERT_GE(many.samples[i], -32767) << "sample " << i;  // symmetric, never the lone -32768
        peak = std::max(peak, std::abs(int(many.samples[i])));
    }
    // The limiter must still use the range: 30000 is about 92 percent of full scale. Simply
    // dividing the mix down to a quiet level would avoid wrapping too, but would fail here.
    EXPECT_GT(peak, 30000);
}

// The two noise voices are what make the seed matter. Rendering the same description twice also
// shows that no generator state is carried from one call into the next.
TEST(SynthTest, RendersAreDeterministicAndSeeded) {
    json desc = J(R"({"duration": 0.3, "voices": [
        {"wave": "noise", "volume": 0.8},
        {"wave": "noise", "volume": 0.4, "pitch": 2000, "lowpass": 3000},
        {"wave": "sine", "pitch": {"from": 300, "to": 900, "curve": "exponential"}, "vibrato": {"rate": 6, "depth": 1}}
    ]})");
    const SynthResult a = Synth::Render(desc);
    const SynthResult b = Synth::Render(desc);
    EXPECT_EQ(a.samples, b.samples);
    desc["seed"] = 1;  // the default seed, written out
    EXPECT_EQ(Synth::Render(desc).samples, a.samples);
    desc["seed"] = 2;
    // Passes as soon as one sample differs, or the length does.
    EXPECT_NE(Synth::Render(desc).samples, a.samples);
}

// One faulty description and the part of the error message it must produce. The name becomes part
// of the gtest name through gw::test::ByName, and gtest rejects duplicates, so the names must stay
// distinct.
struct BadCase {
    const char* name;
    json desc;
    const char* expected;  // must appear in the message
};

// gtest finds this by argument-dependent lookup and uses it to print the parameter. The NaN and
// infinity rows show null here, because JSON has no such numbers and dump() writes null for them.
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name << ": " << c.desc.dump() << " fails with \"" << c.expected << '"';
}

std::vector<BadCase> BadCases() {
    // JSON text cannot hold NaN or infinity, so the rows that use them build the json value in
    // code. They need their own check in the renderer: NaN compares false with both ends of a
    // range, so a test for "below the minimum or above the maximum" would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A row quotes as much of the message as it wants fixed. Text that ends at the colon, such as
    // "voices[0].pitch.to:", pins the field and leaves the wording free. In the row for notes that
    // are too long, 100 + 21 beats at tempo 60 make 121 s, the same length that the plain duration
    // row rejects.
    return {
        {"unknown wave",
         J(R"({"duration": 1, "voices": [{"wave": "sine", "pitch": 440}, {"wave": "sqare", "pitch": 440}]})"),
         R"(voices[1].wave: unknown wave "sqare" (expected sine, square, triangle, saw, noise))"},
        {"missing wave", J(R"({"duration": 1, "voices": [{"pitch": 440}]})"), "voices[0].wave: missing"},
        {"zero duration", J(R"({"duration": 0, "voices": [{"wave": "sine", "pitch": 440}]})"),
         "duration: 0 is out of range"},
        {"long duration", J(R"({"duration": 121, "voices": [{"wave": "sine", "pitch": 440}]})"),
         "duration: 121 is out of range"},
        {"no duration", J(R"({"voices": [{"wave": "sine", "pitch": 440}]})"), "duration: missing"},
        {"nan duration",
         {{"duration", nan}, {"voices", J(R"([{"wave": "sine", "pitch": 440}])")}},
         "duration: must be a finite"},
        {"string duration", J(R"({"duration": "1s", "voices": [{"wave": "sine", "pitch": 440}]})"),
         "duration: must be a number"},
        {"pitch too high", J(R"({"duration": 1, "voices": [{"wave": "sine", "pitch": 25000}]})"),
         "voices[0].pitch: 25000 is out of range"},
        {"pitch too low", J(R"({"duration": 1, "voices": [{"wave": "sine", "pitch": 0.5}]})"),
         "voices[0].pitch: 0.5 is out of range"},
        {"infinite pitch",
         {{"duration", 1}, {"voices", {{{"wave", "sine"}, {"pitch", inf}}}}},
         "voices[0].pitch: must be a finite"},
        {"missing pitch", J(R"({"duration": 1, "voices": [{"wave": "saw"}]})"), "voices[0].pitch: missing"},
        {"glide to 0 Hz", J(R"({"duration": 1, "voices": [{"wave": "sine", "pitch": {"from": 440, "to": 0}}]})"),
         "voices[0].pitch.to:"},
        {"bad curve",
         J(R"({"duration": 1, "voices": [{"wave": "sine", "pitch": {"from": 440, "to": 220, "curve": "log"}}]})"),
         R"(voices[0].pitch.curve: unknown curve "log")"},
        {"pitch point", J(R"({"duration": 1, "voices": [{"wave": "sine", "pitch": [[0, 440], [0.5, -3]]}]})"),
         "voices[0].pitch[1][1]:"},
        {"loud voice", J(R"({"duration": 1, "voices": [{"wave": "sine", "pitch": 440, "volume": 1.5}]})"),
         "voices[0].volume: 1.5"},
        {"negative master", J(R"({"duration": 1, "volume": -0.1, "voices": [{"wave": "sine", "pitch": 440}]})"),
         "volume: -0.1"},
        {"sustain above 1",
         J(R"({"duration": 1, "voices": [{"wave": "sine", "pitch": 440, "envelope": {"sustain": 2}}]})"),
         "voices[0].envelope.sustain: 2"},
        {"envelope typo",
         J(R"({"duration": 1, "voices": [{"wave": "sine", "pitch": 440, "envelope": {"atack": 0.1}}]})"),
         "voices[0].envelope.atack: unknown field"},
        {"envelope time order",
         J(R"({"duration": 1, "voices": [{"wave": "sine", "pitch": 440, "envelope": [[0.5, 1], [0.2, 0]]}]})"),
         "voices[0].envelope[1][0]: times must not decrease"},
        {"duty on sine", J(R"({"duration": 1, "voices": [{"wave": "sine", "pitch": 440, "duty": 0.3}]})"),
         "voices[0].duty:"},
        {"duty of 1", J(R"({"duration": 1, "voices": [{"wave": "square", "pitch": 440, "duty": 1}]})"),
         "voices[0].duty: 1 is out"},
        {"voice typo", J(R"({"duration": 1, "voices": [{"wave": "sine", "pitch": 440, "voluem": 0.5}]})"),
         "voices[0].voluem: unknown field"},
        {"no voices", J(R"({"duration": 1, "voices": []})"), "voices: needs at least one voice"},
        {"voice not object", J(R"({"duration": 1, "voices": [3]})"), "voices[0]: must be an object"},
        {"start after end", J(R"({"duration": 1, "voices": [{"wave": "sine", "pitch": 440, "start": 1}]})"),
         "voices[0].start:"},
        {"bad note", J(R"({"tempo": 120, "voices": [{"wave": "sine", "notes": [["C4", 1], ["H4", 1]]}]})"),
         R"(voices[0].notes[1][0]: unknown note "H4")"},
        {"note octave", J(R"({"tempo": 120, "voices": [{"wave": "sine", "notes": [["C#", 1]]}]})"),
         "voices[0].notes[0][0]: unknown note"},
        {"negative beats", J(R"({"tempo": 120, "voices": [{"wave": "sine", "notes": [["C4", -1]]}]})"),
         "voices[0].notes[0][1]:"},
        {"note shape", J(R"({"tempo": 120, "voices": [{"wave": "sine", "notes": ["C4"]}]})"),
         "voices[0].notes[0]: must be [name, beats]"},
        {"velocity", J(R"({"tempo": 120, "voices": [{"wave": "sine", "notes": [["C4", 1, 3]]}]})"),
         "voices[0].notes[0][2]: 3"},
        {"notes without tempo", J(R"({"voices": [{"wave": "sine", "notes": [["C4", 1]]}]})"), "tempo: missing"},
        {"tempo zero", J(R"({"tempo": 0, "voices": [{"wave": "sine", "notes": [["C4", 1]]}]})"),
         "tempo: 0 is out of range"},
        {"duration with notes",
         J(R"({"tempo": 120, "duration": 2, "voices": [{"wave": "sine", "notes": [["C4", 1]]}]})"),
         "duration: not allowed with notes"},
        {"pitch with notes", J(R"({"tempo": 120, "voices": [{"wave": "sine", "pitch": 440, "notes": [["C4", 1]]}]})"),
         "voices[0].pitch: not allowed with notes"},
        {"notes too long", J(R"({"tempo": 60, "voices": [{"wave": "sine", "notes": [["C4", 100], ["D4", 21]]}]})"),
         "voices[0].notes: lasts 121 s"},
        {"loop not bool", J(R"({"duration": 1, "loop": "yes", "voices": [{"wave": "sine", "pitch": 440}]})"),
         "loop: must be true or false"},
        {"negative seed", J(R"({"duration": 1, "seed": -1, "voices": [{"wave": "noise"}]})"),
         "seed: must be a whole number"},
        {"vibrato depth", J(R"({"duration": 1, "voices": [{"wave": "sine", "pitch": 440, "vibrato": {"depth": 20}}]})"),
         "voices[0].vibrato.depth: 20"},
        {"not an object", J(R"([1, 2])"), "top level"},
    };
}

class SynthBadDescription : public ::testing::TestWithParam<BadCase> {};

// FAIL() records the failure and returns, so the handler does not see it. An exception of another
// kind, such as one of the json library's own, which do not derive from std::runtime_error,
// escapes the handler and is reported by gtest as a failure.
TEST_P(SynthBadDescription, ThrowsNamingTheField) {
    const BadCase& c = GetParam();
    try {
        Synth::Render(c.desc);
        FAIL() << "no error for " << c.desc;
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << "message: " << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SynthBadDescription, ::testing::ValuesIn(BadCases()), gw::test::ByName{});

// Gives each test a folder named after it, so tests of this fixture do not see one another's files
// even when they run side by side. TearDown deletes the folder with its contents, also after a
// failed assertion.
class SynthFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("synth_test_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = (dir / name).string();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the path is handed to the renderer.
        std::ofstream(path) << text;
        return path;
    }

    // Turns the outcome into a string that can be compared directly. A render that unexpectedly
    // succeeds yields "(no error)", which then appears in the failure message.
    static std::string ErrorOf(const std::string& path) {
        try {
            Synth::RenderFile(path);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "(no error)";
    }

    std::filesystem::path dir;
};

TEST_F(SynthFileTest, ErrorsNameTheFileAndField) {
    const std::string bad =
        Write("levelup.json", R"({"duration": 1, "voices": [{"wave": "sine", "pitch": 440}, {"wave": "sqare"}]})");
    // The whole message is fixed here: the path, then a colon, then the same text that Render
    // gives. The second voice also lacks a pitch, so this shows that the wave is reported before
    // the missing pitch.
    EXPECT_EQ(ErrorOf(bad),
              bad + R"(: voices[1].wave: unknown wave "sqare" (expected sine, square, triangle, saw, noise))");
    const std::string broken = Write("broken.json", R"({"duration": 1, "voices": [)");
    // rfind with position 0 can match only at the very start, which makes it a "starts with" test.
    // The rest of the message comes from the parser or the system and is left open.
    EXPECT_EQ(ErrorOf(broken).rfind(broken + ": invalid JSON", 0), 0u) << ErrorOf(broken);
    const std::string missing = (dir / "missing.json").string();
    EXPECT_EQ(ErrorOf(missing).rfind(missing + ":", 0), 0u) << ErrorOf(missing);
}

TEST_F(SynthFileTest, FileRendersLikeTheDescription) {
    const char* text =
        R"({"duration": 0.2, "voices": [{"wave": "noise", "volume": 0.3}, {"wave": "sine", "pitch": 660}]})";
    // The noise voice makes this cover seeding as well. Passing 22050 to both calls shows that
    // RenderFile hands the rate on: 0.2 s is 4410 samples there, but 8820 at the default rate.
    EXPECT_EQ(Synth::RenderFile(Write("a.json", text), 22050).samples, Synth::Render(json::parse(text), 22050).samples);
}

// Builds a result by hand, without rendering, so the bytes are known. Five 16-bit samples make 10
// bytes of data after a 44-byte header. The channel count is left at its default, which the header
// must give as 1.
TEST(SynthTest, WavHeaderDescribesTheSamples) {
    SynthResult r;
    r.sampleRate = 22050;
    r.samples = {0, 1, -1, 32767, -32767};
    const std::vector<uint8_t> wav = Synth::ToWav(r);
    ASSERT_EQ(wav.size(), 44u + 10u);
    // Reads four bytes in little-endian order. Each byte is widened to uint32_t first, since a
    // plain byte promotes to int and shifting a large one left by 24 would reach the sign bit.
    auto u32 = [&](size_t at) {
        return uint32_t(wav[at]) | uint32_t(wav[at + 1]) << 8 | uint32_t(wav[at + 2]) << 16 |
               uint32_t(wav[at + 3]) << 24;
    };
    auto u16 = [&](size_t at) { return uint16_t(wav[at] | wav[at + 1] << 8); };
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // The RIFF size leaves out the first 8 bytes of the file: 54 - 8 = 46.
    EXPECT_EQ(u32(4), 36u + 10u);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1u);  // PCM
    EXPECT_EQ(u16(22), 1u);  // mono
    EXPECT_EQ(u32(24), 22050u);
    // 22050 samples a second * 1 channel * 2 bytes.
    EXPECT_EQ(u32(28), 44100u);  // byte rate
    EXPECT_EQ(u16(34), 16u);
    EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
    EXPECT_EQ(u32(40), 10u);
    EXPECT_EQ(int16_t(u16(44 + 6)), 32767);
    // The fifth sample starts at 44 + 4 * 2. Read unsigned, its bytes give 32769, and the cast to
    // int16_t brings back -32767.
    EXPECT_EQ(int16_t(u16(44 + 8)), -32767);
}

// Runs on whatever .json files lie directly in the sounds folder, so a new sound is covered as
// soon as it is added. An ASSERT that fails ends the whole test, and the files after it are then
// not looked at.
TEST(SynthContentTest, EverySoundRendersCleanly) {
    const std::filesystem::path soundsDir = std::filesystem::path(GEMWAKE_CONTENT_DIR) / "sounds";
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(soundsDir)) {
        if (entry.path().extension() != ".json") continue;
        const std::string name = entry.path().filename().string();
        found.insert(name);
        // Adds the file name to any failure reported during this pass of the loop.
        SCOPED_TRACE(name);
        SynthResult r;
        ASSERT_NO_THROW(r = Synth::RenderFile(entry.path().string()));
        ASSERT_FALSE(r.samples.empty());
        int peak = 0;
        for (int16_t s : r.samples) peak = std::max(peak, std::abs(int(s)));
        EXPECT_GT(peak, 1000);                                // audible
        EXPECT_LT(peak, 32000);                               // headroom below full scale
        // 0.005 * 32767 allows a mean of about 164 either way.
        EXPECT_LT(std::abs(Mean(r.samples)), 0.005 * 32767);  // no DC
        EXPECT_LT(std::abs(r.samples.front()), 300);          // starts and ends without a click
        EXPECT_LT(std::abs(r.samples.back()), 300);
    }
    // Guards the loop above, which would pass without checking anything if the folder held no
    // sounds. A sound that is renamed or removed has to be changed in this list too.
    for (const char* expected : {"levelup.json", "death.json", "music.json", "gem_pickup.json", "hit.json",
                                 "button.json", "purchase.json", "boat.json", "ghost.json", "shoot.json"}) {
        EXPECT_TRUE(found.count(expected)) << expected << " missing from " << soundsDir;
    }
    EXPECT_TRUE(Synth::RenderFile((soundsDir / "music.json").string()).loop);
}

}  // namespace

namespace {

// Power of `s` at `hz` (Goertzel over the whole render, Hann-windowed), relative units.
double PowerAt(const std::vector<int16_t>& s, double hz, int rate) {
    // The angle in radians that the probed frequency advances per sample.
    const double w = 2.0 * 3.14159265358979323846 * hz / rate;
    const double coeff = 2.0 * std::cos(w);
    double a = 0, b = 0;
    const size_t n = s.size();
    for (size_t i = 0; i < n; ++i) {
        // The window fades the render to zero at both ends. Without it, the abrupt ends would
        // spread the strong partials over the spectrum and hide the weak fold-back being measured.
        // Dividing by n - 1 needs at least two samples.
        const double hann = 0.5 - 0.5 * std::cos(2.0 * 3.14159265358979323846 * i / (n - 1));
        // A two-step recurrence that resonates at hz; a holds the previous value and b the one
        // before that.
        const double x = s[i] * hann + coeff * a - b;
        b = a;
        a = x;
    }
    // Gives the squared magnitude from the last two states without complex arithmetic. Its scale
    // depends on the length of the render, so only ratios between powers of the same render mean
    // anything.
    return a * a + b * b - coeff * a * b;
}

struct AliasCase {
    std::string name;
    const char* wave;
    double worstDb;  // loudest fold-back allowed, below the fundamental (a naive oscillator: about
                     // -18 dB for square and saw, -38 dB for triangle)
};

class SynthAliasing : public ::testing::TestWithParam<AliasCase> {};

// A 3.1 kHz note: its harmonics from the 8th lie past Nyquist (22.05 kHz); a naive oscillator
// folds them back between the real ones, where no partial belongs.
TEST_P(SynthAliasing, HighNotesDoNotFoldBack) {
    const AliasCase& c = GetParam();
    constexpr int kRate = 44100;
    constexpr double kF0 = 3100;
    const SynthResult r = Synth::Render(OneVoice(0.5, {{"wave", c.wave}, {"pitch", kF0}, {"volume", 0.5}}), kRate);
    const double fundamental = PowerAt(r.samples, kF0, kRate);
    // Far below any level a rendered partial would give, so the first finite value replaces it.
    double worst = -1000;
    for (int k = 8; k <= 20; ++k) {
        // Finds where harmonic k lands after sampling. For k = 8, 24800 Hz is past 22050 and
        // mirrors to 44100 - 24800 = 19300. For k = 15, 46500 Hz wraps to 2400. Over k = 8 to 20
        // these frequencies stay at least 700 Hz away from the real harmonics, so changing kF0 or
        // kRate means checking that again.
        double alias = std::fmod(k * kF0, kRate);
        if (alias > kRate / 2.0) alias = kRate - alias;
        // The factor is 10 and not 20 because PowerAt returns power. A level of -30 dB is thus one
        // thousandth of the fundamental's power.
        worst = std::max(worst, 10.0 * std::log10(PowerAt(r.samples, alias, kRate) / fundamental));
    }
    EXPECT_LT(worst, c.worstDb) << c.wave << ": loudest fold-back " << worst << " dB";
}

INSTANTIATE_TEST_SUITE_P(Table, SynthAliasing,
                         ::testing::Values(AliasCase{"Square", "square", -30}, AliasCase{"Saw", "saw", -26},
                                           AliasCase{"Triangle", "triangle", -48}),
                         gw::test::ByName{});

TEST(SynthTest, PartialsPastNyquistAreSilent) {
    // At 22.05 kHz, a 15 kHz sine would fold back to 7.05 kHz at full strength.
    const SynthResult r = Synth::Render(OneVoice(0.2, {{"wave", "sine"}, {"pitch", 15000}, {"volume", 0.8}}), 22050);
    EXPECT_LT(*std::max_element(r.samples.begin(), r.samples.end()), 100);
    // The control case: 8 kHz lies under the 11025 Hz limit of this rate, so it must come through
    // at near its full 0.8 * 32767 = 26214. It shows that the silence above is due to the pitch
    // and not to the rate or the waveform.
    const SynthResult below = Synth::Render(OneVoice(0.2, {{"wave", "sine"}, {"pitch", 8000}, {"volume", 0.8}}), 22050);
    EXPECT_GT(*std::max_element(below.samples.begin(), below.samples.end()), 20000) << "well below it: untouched";
}

// Both limits are playback settings that Render only carries from the description into the result.
// A maxVoices that is not given comes back as -1, so callers can tell it from a stated limit,
// while a stated 0 or a negative interval is refused.
TEST(SynthTest, PlayLimitsAreReadAndChecked) {
    const SynthResult r =
        Synth::Render(J(R"({"duration": 0.1, "minInterval": 0.08, "maxVoices": 3, "voices": [{"wave": "noise"}]})"));
    EXPECT_DOUBLE_EQ(r.minInterval, 0.08);
    EXPECT_EQ(r.maxVoices, 3);
    EXPECT_EQ(Synth::Render(OneVoice(0.1, {{"wave", "noise"}})).maxVoices, -1) << "not given";
    EXPECT_THROW(Synth::Render(J(R"({"duration": 0.1, "maxVoices": 0, "voices": [{"wave": "noise"}]})")),
                 std::runtime_error);
    EXPECT_THROW(Synth::Render(J(R"({"duration": 0.1, "minInterval": -1, "voices": [{"wave": "noise"}]})")),
                 std::runtime_error);
}

}  // namespace
