/*
 * Drives AudioSource through the fixture's engine, whose audio system has no device open. Starts
 * are still recorded in playbacks(), and a voice lasts its clip's length in stepped engine time,
 * so the tests neither sound nor wait. Most clips are silence built in memory, with the content
 * loader checked separately. The last test builds an AudioSystem of its own that tries for a
 * device, and is skipped when there is none.
 */
#include <gtest/gtest.h>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/ContentError.h"
#include "engine/scene/FieldAccess.h"
#include "engine/scene/Methods.h"
#include "tests/support/EngineFixture.h"

namespace gw {
namespace {

// One second of silence at 8 kHz.
Asset<AudioClip> Second(const std::string& name = "sounds/test_second.wav") {
    // 8000 samples at 8000 per second make exactly 1 s, so a clip spans four of the 0.25 s steps
    // used below.
    return Asset<AudioClip>(AudioClip::FromSamples(name, std::vector<int16_t>(8000, 0), 8000), name);
}

class AudioSourceTest : public test::EngineFixture {
protected:
    // Clearing the record here lets the tests count playbacks from index 0, whatever was started
    // while the engine was set up.
    AudioSourceTest() : speaker(scene().CreateObject("Speaker")) { audio().ClearPlaybacks(); }
    AudioSystem& audio() { return engine.audio(); }
    // The component is enabled as soon as it is added to the active speaker, before the clip is
    // assigned. Play on awake therefore finds nothing to start, and a test has to call Play
    // itself.
    AudioSource& AddSource(Asset<AudioClip> clip, bool loop = false) {
        AudioSource& s = speaker.AddComponent<AudioSource>();
        s.clip = std::move(clip);
        s.loop = loop;
        return s;
    }
    GameObject& speaker;
};

TEST_F(AudioSourceTest, PlayIsRecordedHeadlessAndLastsTheClipsLength) {
    ASSERT_FALSE(audio().deviceOpen());
    AudioSource& s = AddSource(Second());
    Step(3, 0.25);
    EXPECT_TRUE(audio().playbacks().empty()) << "playOnAwake had no clip when the source was enabled";
    s.volume = 0.5f;
    s.Play();
    ASSERT_EQ(audio().playbacks().size(), 1u);
    const Playback& p = audio().playbacks()[0];
    EXPECT_EQ(p.clip, "sounds/test_second.wav");
    EXPECT_EQ(p.source, "Speaker");
    // Three steps of 0.25 s came before Play, so the start is stamped 0.75 in engine time.
    EXPECT_DOUBLE_EQ(p.time, 0.75);
    EXPECT_FALSE(p.loop);
    EXPECT_FLOAT_EQ(p.volume, 0.5f);
    EXPECT_TRUE(s.isPlaying());
    Step(3, 0.25);
    EXPECT_TRUE(s.isPlaying());
    // The first three steps left the 1 s clip at 0.75 s; these two take it to 1.25 s, past its
    // end.
    Step(2, 0.25);
    EXPECT_FALSE(s.isPlaying()) << "silent playback ends after the clip's length";
    EXPECT_EQ(s.plays, 1);
    s.PlayOneShot(Second("sounds/test_shot.wav"));
    EXPECT_EQ(s.plays, 2) << "every start counts";
    EXPECT_EQ(FieldAccess::Read(s, "plays"), 2) << "readable by name (the driver)";
    // A source deeper in the tree is named by its whole path.
    GameObject& horn = scene().CreateObject("Horn", &scene().CreateObject("Band", &speaker));
    horn.AddComponent<AudioSource>().PlayOneShot(Second("sounds/test_shot.wav"));
    EXPECT_EQ(audio().playbacks().back().source, "Speaker/Band/Horn");
    EXPECT_EQ(audio().playbacks().back().source, horn.Path());
}

TEST_F(AudioSourceTest, LoopPlaysUntilStopped) {
    AudioSource& s = AddSource(Second(), true);
    s.Play();
    // 5 s, five times the clip's length, so only looping can keep it playing.
    Step(20, 0.25);
    EXPECT_TRUE(s.isPlaying());
    InvokeMethod(s, "Stop");
    EXPECT_FALSE(s.isPlaying());
    InvokeMethod(s, "Play");
    // One record for each of the two starts; stopping adds none.
    ASSERT_EQ(audio().playbacks().size(), 2u);
    EXPECT_TRUE(audio().playbacks()[1].loop);
    EXPECT_TRUE(s.isPlaying());
    // Play again restarts rather than layering: one voice.
    s.Play();
    EXPECT_EQ(audio().voiceCount(), 1u);
}

TEST_F(AudioSourceTest, OneShotsLayerWithoutTouchingTheSourcesClip) {
    AudioSource& s = AddSource(Second(), true);
    s.Play();
    s.PlayOneShot(Second("sounds/test_shot.wav"));
    s.PlayOneShot(Second("sounds/test_shot.wav"), 0.5f);
    ASSERT_EQ(audio().playbacks().size(), 3u);
    EXPECT_TRUE(audio().playbacks()[2].oneShot);
    EXPECT_FLOAT_EQ(audio().playbacks()[2].volume, 0.5f);
    EXPECT_EQ(audio().voiceCount(), 3u);
    // Stop ends the voice of the source's own clip and leaves both one-shots running, so three
    // voices become two. Those one-shots do not make isPlaying true.
    s.Stop();
    EXPECT_EQ(audio().voiceCount(), 2u);
    EXPECT_FALSE(s.isPlaying());

    // Finished one-shots are forgotten: a long game does not pile them up.
    s.Play();
    // Each round steps 1.25 s, longer than the 1 s shot, so every shot is over before the next
    // begins. If finished voices were kept, the count would climb to 101.
    for (int i = 0; i < 100; ++i) {
        s.PlayOneShot(Second("sounds/test_shot.wav"));
        Step(5, 0.25);
    }
    EXPECT_LE(audio().voiceCount(), 2u) << "the looping clip and at most the last one-shot";
    EXPECT_TRUE(s.isPlaying());
}

TEST_F(AudioSourceTest, PlayOnAwakeAndDisablingStopsEverything) {
    GameObject& o = scene().CreateObject("Music");
    // Switched off before the source is added, so that clip, loop and mute are all in place when
    // it is first enabled. Play on awake then has a clip to start.
    o.SetActive(false);
    AudioSource& s = o.AddComponent<AudioSource>();
    s.clip = Second();
    s.loop = true;
    s.mute = true;
    EXPECT_TRUE(audio().playbacks().empty());
    o.SetActive(true);
    ASSERT_EQ(audio().playbacks().size(), 1u);
    EXPECT_EQ(audio().playbacks()[0].source, "Music");
    EXPECT_FLOAT_EQ(audio().playbacks()[0].volume, 0.0f) << "muted, still recorded";
    EXPECT_TRUE(s.isPlaying());
    s.PlayOneShot(Second());
    // Unlike Stop, deactivating the object ends its one-shots as well as its clip, which brings
    // the voice count to zero.
    o.SetActive(false);
    EXPECT_EQ(audio().voiceCount(), 0u);
    s.Play();  // inactive: refused with a warning, not recorded
    // The two records are the start on awake and the one-shot.
    EXPECT_EQ(audio().playbacks().size(), 2u);
}

TEST_F(AudioSourceTest, SynthesisedClipLoadsFromContent) {
    auto clip = AudioClip::Load("sounds/button.json");
    EXPECT_GT(clip->length(), 0.0f);
    EXPECT_EQ(clip->channels(), 1);
    EXPECT_EQ(clip->sampleRate(), 44100);
    EXPECT_TRUE(AudioClip::Load("sounds/music.json")->loop());
    try {
        AudioClip::Load("sounds/none.json");
        FAIL();
    } catch (const ContentError& e) {
        // The whole message is compared, so the path must appear as it was passed to Load, not as
        // a full path on disk.
        EXPECT_EQ(std::string(e.what()), "sounds/none.json: cannot open file");
    }
    EXPECT_THROW(AudioClip::Load("sounds/button.mp3"), ContentError);
}

TEST_F(AudioSourceTest, RealDeviceWhenThereIsOne) {
    // Window mode on the dummy audio driver: the mixer opens and plays for real.
    AudioSystem device(false);
    if (!device.deviceOpen()) GTEST_SKIP() << "no audio device here";
    EXPECT_NE(AudioSystem::DeviceGeneration(), 0);
    AudioSource& s = AddSource(Second(), true);
    // Looped, so the voice cannot run out in real time between the checks. The returned id is what
    // IsPlaying and Stop take.
    uint64_t v = device.Play(*s.clip, s, 1.0f, true, false);
    EXPECT_NE(s.clip->Chunk(), nullptr);
    EXPECT_TRUE(device.IsPlaying(v));
    device.Pause(true);
    EXPECT_TRUE(device.IsPlaying(v)) << "paused, not finished";
    device.Pause(false);
    device.Stop(v);
    EXPECT_FALSE(device.IsPlaying(v));
    EXPECT_EQ(device.playbacks().size(), 1u);
}

}  // namespace
}  // namespace gw
