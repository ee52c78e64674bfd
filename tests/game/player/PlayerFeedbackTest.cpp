// What a player sees and hears of the character: the hit flash and the blink after it, the lost
// trail scattering, the hit and purchase sounds, and slow motion's wash and softer sound that
// leave the moment the finger is back.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/ui/Image.h"
#include "game/difficulty/ExperimentalDifficulty.h"
#include "game/player/GemScatter.h"
#include "game/player/LevelUpBanner.h"
#include "game/player/PlayerFeedback.h"
#include "game/progress/AudioController.h"
#include "tests/game/player/PlayerFixture.h"

namespace {

using player_test::PlayerTest;

// The path is handed over a second time to be kept with the clip, since the tests tell sounds
// apart by path.
gw::Asset<gw::AudioClip> Clip(const char* path) { return gw::Asset<gw::AudioClip>(gw::AudioClip::Load(path), path); }

class PlayerFeedbackTest : public PlayerTest {
protected:
    PlayerFeedbackTest() {
        gw::GameObject& p = player->gameObject();
        auto& source = p.AddComponent<gw::AudioSource>();
        // The source must not start by itself, or its playback would mix with those the tests wait
        // for.
        source.playOnAwake = false;
        player->audioSource = &source;  // set-up ran before the source was there
        feedback = &p.AddComponent<PlayerFeedback>();
        feedback->hitFlash = gw::Asset<gw::AnimationClip>(gw::AnimationClip::Load("animations/hit_flash.json"),
                                                          "animations/hit_flash.json");
        feedback->hitSound = Clip("sounds/hit.json");
        feedback->purchaseSound = Clip("sounds/purchase.json");
        tint = &scene().CreateObject("SlowTint").AddComponent<gw::Image>();
        feedback->slowTint = tint;
        // Playbacks recorded while the scene was built are dropped, so the counts in the tests
        // start from zero.
        engine.audio().ClearPlaybacks();
        Step();
    }
    // Gems are added behind any that are already in the trail. They get a coloured sprite of their
    // own, so there is something to see when they scatter.
    void Trail(int n) {
        for (int i = 0; i < n; ++i) {
            gw::GameObject& g = Gem({0.0f, -1.0f - i, 0.0f});
            g.AddComponent<gw::SpriteRenderer>().color = gw::Color(0.2f, 0.9f, 0.4f, 1);
            player->gemsCollected.push_back(&g);
        }
    }
    int Plays(const std::string& clip) {
        int n = 0;
        // The condition adds 1 for each playback of this clip that was really let through;
        // throttled requests are in the list too but do not count as heard.
        for (const gw::Playback& p : engine.audio().playbacks()) n += p.clip == clip && !p.throttled;
        return n;
    }
    std::vector<gw::GameObject*> Shards() {
        std::vector<gw::GameObject*> out;
        scene().ForEachObject([&](gw::GameObject& o) {
            // Shards are told from other objects by their GemScatter component, and those already
            // destroyed are left out.
            if (o.GetComponent<GemScatter>() && !o.IsDestroyed()) out.push_back(&o);
        });
        return out;
    }
    PlayerFeedback* feedback = nullptr;
    gw::Image* tint = nullptr;
};

TEST_F(PlayerFeedbackTest, AbsorbedHitFlashesThenBlinksUntilTheInvincibilityEnds) {
    Trail(3);
    // The length is fixed at one second because the waits below are laid out inside it.
    player->iFrames = 1.0f;
    player->KillPlayer(DragPlayer::kBulletDeath);
    Step();
    EXPECT_TRUE(feedback->flashing());
    // The clip's first key: red.
    EXPECT_FLOAT_EQ(skinSprite->color.r, 1.0f);
    EXPECT_FLOAT_EQ(skinSprite->color.g, 0.3f);
    Step(6);  // 0.1 s in: back to white for a beat
    EXPECT_FLOAT_EQ(skinSprite->color.g, 1.0f);

    // Seven frames and this wait make about 0.52 seconds. The 20 frames after it end near 0.85,
    // still before the invincibility runs out.
    RealSeconds(0.4);  // past the flash, inside the second of invincibility
    EXPECT_FALSE(feedback->flashing());
    ASSERT_TRUE(player->invincible);
    std::set<float> alphas;
    for (int i = 0; i < 20; ++i) {
        Step();
        alphas.insert(skinSprite->color.a);
        EXPECT_FLOAT_EQ(skinSprite->color.g, 1.0f) << "the blink dims, it does not tint";
    }
    // The set must hold exactly two values: a third would mean a fade, and a single one would mean
    // no blink within the third of a second watched.
    EXPECT_EQ(alphas, (std::set<float>{feedback->blinkAlpha, 1.0f})) << "it blinks";

    // This brings the total to about 1.45 seconds, past the end of the invincibility, and the
    // sprite must have its full alpha back.
    RealSeconds(0.6);
    EXPECT_FALSE(player->invincible);
    EXPECT_FALSE(feedback->blinking());
    EXPECT_EQ(skinSprite->color, gw::Color::White()) << "left as it was";
}

TEST_F(PlayerFeedbackTest, ColourSetMeanwhileIsKept) {
    Trail(1);
    player->KillPlayer(DragPlayer::kBulletDeath);
    Step(3);
    // The invincibility ability turns the character gray while the flash plays.
    const gw::Color gray(0.5f, 0.5f, 0.5f, 1);
    // The colour is changed three frames in, while the flash is still red. Red is 1.0 in the clip,
    // so tinting gives 1.0 x 0.5 = 0.5, whereas replacing the gray would give 1.0.
    skinSprite->color = gray;
    Step();
    EXPECT_FLOAT_EQ(skinSprite->color.r, 0.5f) << "the flash tints the gray, it does not replace it";
    RealSeconds(1.2);
    // What is put back at the end is the colour set during the flash, not the one seen when it
    // began.
    EXPECT_EQ(skinSprite->color, gray);
}

TEST_F(PlayerFeedbackTest, LostGemsScatterAwayAndAreGone) {
    Trail(3);
    std::vector<gw::vec3> was;
    // The positions are noted before the hit because the hit empties the trail they are read from.
    for (auto& g : player->gemsCollected) was.push_back(g->transform().position());
    const gw::vec3 centre = player->transform().position();
    player->KillPlayer(DragPlayer::kBulletDeath);
    EXPECT_TRUE(player->gemsCollected.empty());
    std::vector<gw::GameObject*> shards = Shards();
    // No frame has run since the hit, so the shards exist at once and still lie where the gems
    // were. The count is asserted because the loops below pair shards and old positions by index.
    ASSERT_EQ(shards.size(), 3u);
    for (size_t i = 0; i < shards.size(); ++i)
        EXPECT_NEAR(glm::distance(shards[i]->transform().position(), was[i]), 0.0f, 1e-5f) << "from where it was";
    // Within 0.2 seconds each shard must be at least 0.3 farther from the character than its gem
    // was.
    Step(12);
    for (size_t i = 0; i < shards.size(); ++i)
        EXPECT_GT(glm::distance(shards[i]->transform().position(), centre), glm::distance(was[i], centre) + 0.3f)
            << "shard " << i << " flies away from the character";
    RealSeconds(feedback->scatterTime + 0.1);
    // The shards are searched for again instead of using the old pointers, whose objects are
    // expected to be gone.
    EXPECT_TRUE(Shards().empty());
}

TEST_F(PlayerFeedbackTest, HitAndPurchaseAreHeardDeathIsNotAHit) {
    Trail(4);
    player->KillPlayer(DragPlayer::kBulletDeath);
    EXPECT_EQ(Plays("sounds/hit.json"), 1);
    player->KillPlayer(DragPlayer::kBulletDeath);
    EXPECT_EQ(Plays("sounds/hit.json"), 1) << "ignored while invincible";
    // The invincibility from the first hit has to run out here, because the last hit in this test
    // must count.
    RealSeconds(1.2);
    Trail(3);
    // Three gems cannot pay a price of 5, so the call returns -1 and nothing is heard; a price of
    // 2 is within reach.
    EXPECT_EQ(player->MakePurchase(5, 1), -1);
    EXPECT_EQ(Plays("sounds/purchase.json"), 0) << "a purchase the trail cannot pay is silent";
    EXPECT_EQ(player->MakePurchase(2, 1), 1);
    EXPECT_EQ(Plays("sounds/purchase.json"), 1);
    // Any gem left in the trail would absorb the next hit, and this one has to kill.
    player->gemsCollected.clear();
    player->KillPlayer(DragPlayer::kBulletDeath);
    EXPECT_TRUE(player->dead);
    EXPECT_EQ(Plays("sounds/hit.json"), 1) << "a death has its own sound";
}

TEST_F(PlayerFeedbackTest, SlowMotionWashesInAndLeavesAtOnceOnTouch) {
    player->started = true;
    Touch(gw::TouchPhase::Began, {0, 0});
    Touch(gw::TouchPhase::Ended, {0, 0});
    ASSERT_FLOAT_EQ(gw::Time::timeScale(), player->timeSlow);
    Step();
    // After a single frame the wash must be on its way: above zero, but not yet at its full
    // strength.
    const float early = tint->color.a;
    EXPECT_GT(early, 0.0f);
    EXPECT_LT(early, feedback->slowTintAlpha) << "it washes in";
    // The wait is in real time. Half a second of game time at the slowed scale would take far
    // longer.
    RealSeconds(0.5);
    EXPECT_FLOAT_EQ(tint->color.a, feedback->slowTintAlpha);
    EXPECT_FLOAT_EQ(engine.audio().slowMotion(), 1.0f);
    EXPECT_LT(engine.audio().mixGain(), 1.0f) << "softer";

    Touch(gw::TouchPhase::Began, {0, 0});
    EXPECT_FLOAT_EQ(gw::Time::timeScale(), 1.0f);
    // No frame is stepped between the touch and these checks, so any fade-out of the wash or the
    // sound would fail here.
    EXPECT_FLOAT_EQ(tint->color.a, 0.0f) << "gone in the frame of the touch";
    EXPECT_FLOAT_EQ(engine.audio().slowMotion(), 0.0f);
    EXPECT_FLOAT_EQ(engine.audio().mixGain(), 1.0f);
}

class MusicTest : public PlayerFeedbackTest {
protected:
    MusicTest() {
        gw::GameObject& m = scene().CreateObject("AudioManager");
        m.SetTag("AudioManager");
        // The manager is off until its menu music is set, so the controller has its clip when it
        // starts.
        m.SetActive(false);
        m.AddComponent<gw::AudioSource>().playOnAwake = false;
        controller = &m.AddComponent<AudioController>();
        controller->menuMusic = Clip("sounds/menu_music.json");
        m.SetActive(true);
        player->BGMusic = Clip("sounds/music.json");
        player->deathSound = Clip("sounds/death.json");
        Step();
    }
    AudioController* controller = nullptr;
};

TEST_F(MusicTest, MenuMusicPlaysOutsideARunAndFollowsTheSwitch) {
    EXPECT_TRUE(controller->menuMusicPlaying()) << "from the scene's start: intro and menu";
    // Each call flips the switch: the first mutes the music and the second brings it back.
    controller->SetMuteMusic();
    EXPECT_FALSE(controller->menuMusicPlaying()) << "silenced at once";
    controller->SetMuteMusic();
    EXPECT_TRUE(controller->menuMusicPlaying());
    player->StartRun();
    Step();
    EXPECT_FALSE(controller->menuMusicPlaying()) << "the run's music takes over";
    EXPECT_TRUE(player->audioSource->isPlaying());
    // The path is checked as well, because a source that is playing could still hold another clip.
    EXPECT_EQ(player->audioSource->clip.path(), "sounds/music.json");
}

TEST_F(MusicTest, DeathSoundHandsTheMusicBack) {
    player->StartRun();
    Step();
    player->KillPlayer(DragPlayer::kBulletDeath);
    Step();
    EXPECT_FALSE(controller->menuMusicPlaying()) << "the death sound has its moment";
    // The wait is taken from the clip itself, so the test still holds if the death sound changes
    // length.
    RealSeconds(player->deathSound->length() + 0.1);
    EXPECT_TRUE(controller->menuMusicPlaying()) << "and the music comes back under the death menu";
    player->AfterDeathResume();
    player->StartRun();
    // A second run after a continue must silence the menu music again, just as the first one did.
    Step();
    EXPECT_FALSE(controller->menuMusicPlaying());
}

TEST_F(MusicTest, MutedStaysSilentThroughDeath) {
    // The mute is set before the run, so neither the start of the run nor the death may bring the
    // menu music back.
    controller->SetMuteMusic();
    player->StartRun();
    Step();
    player->KillPlayer(DragPlayer::kBulletDeath);
    RealSeconds(1.5);
    EXPECT_FALSE(controller->menuMusicPlaying());
}

// This fixture needs no character: the tests write the difficulty's numbers by hand and watch what
// the banner makes of them.
class LevelUpBannerTest : public gw::test::EngineFixture {
protected:
    LevelUpBannerTest() {
        gw::GameObject& d = scene().CreateObject("Difficulty");
        d.SetActive(false);
        difficulty = &d.AddComponent<ExperimentalDifficulty>();
        // The difficulty is kept from running, so the level changes only when a test writes it.
        difficulty->SetEnabled(false);
        gw::GameObject& b = scene().CreateObject("Banner");
        ribbon = &scene().CreateObject("Ribbon", &b);
        ribbon->AddComponent<gw::UiRect>().sizeDelta = {600, 150};
        image = &ribbon->AddComponent<gw::Image>();
        caption = &scene().CreateObject("Caption", ribbon).AddComponent<gw::Text>();
        caption->fontSize = 80;
        ribbon->SetActive(false);
        // The banner sits on the parent and not on the ribbon it switches, so it keeps running
        // while the ribbon is off.
        banner = &b.AddComponent<LevelUpBanner>();
        banner->difficulty = difficulty;
        banner->ribbon = ribbon;
        banner->caption = caption;
        Step();
    }
    ExperimentalDifficulty* difficulty;
    LevelUpBanner* banner;
    gw::GameObject* ribbon;
    gw::Image* image;
    gw::Text* caption;
};

TEST_F(LevelUpBannerTest, ALevelRaiseHasItsMomentAChosenStartLevelDoesNot) {
    // The level changes here without clearedLevels going up, and that must not show the ribbon.
    difficulty->curLevel = 15;  // the menu's start level
    Step(10);
    EXPECT_FALSE(ribbon->activeSelf());
    difficulty->curLevel = 16;
    // The increase in clearedLevels marks the level as earned in play; the number shown is still
    // taken from curLevel.
    difficulty->clearedLevels += 1;
    Step();
    ASSERT_TRUE(ribbon->activeSelf());
    EXPECT_EQ(caption->text, "LEVEL 16");
    EXPECT_GT(caption->fontSize, 80.0f) << "it pops in large";
    // Half a second is enough for the caption to shrink back to 80, while the ribbon is still held
    // at full alpha.
    Step(30);
    EXPECT_FLOAT_EQ(caption->fontSize, 80.0f) << "and settles";
    EXPECT_FLOAT_EQ(image->color.a, 1.0f);
    // Both times are turned into frames at 60 a second, with two spare for the part lost in
    // rounding down.
    Step(static_cast<int>((banner->holdTime + banner->fadeTime) * 60) + 2);
    EXPECT_FALSE(ribbon->activeSelf());
    EXPECT_FLOAT_EQ(caption->fontSize, 80.0f) << "left as the scene made it";
}

}  // namespace
