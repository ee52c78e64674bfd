#pragma once
// The dragged character: relative drag control, the time scale that follows the finger, the gem
// trail, the off-screen test, hits, death and continue. Tagged "Player".
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/scene/Asset.h"
#include "engine/math/Math.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/sequence/Sequence.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/common/BulletTarget.h"

class ExperimentalDifficulty;
class GameData;
class BulletClear;

class DragPlayer : public gw::Component, public BulletTarget {
public:
    bool started = false;
    gw::Ref<gw::Rigidbody2D> rb;
    float gemDistance = 1.0f;
    gw::Ref<ExperimentalDifficulty> difficultyController;
    gw::Ref<GameData> gameData;
    std::vector<gw::Ref<gw::GameObject>> gemsCollected;  // the trail, nearest gem first
    float timeSlow = 0.2f;
    float iFrames = 1.0f;
    bool invincible = false;
    gw::Ref<gw::SpriteRenderer> spriteRenderer;
    gw::Ref<gw::AudioSource> audioSource;
    gw::Ref<BulletClear> bulletClear;
    gw::Ref<gw::SpriteRenderer> playerSprite;
    gw::Asset<gw::AudioClip> deathSound;
    gw::Asset<gw::AudioClip> BGMusic;
    bool dead = false;
    gw::Ref<gw::Text> livesText;
    gw::Ref<gw::GameObject> deathScreen;
    gw::Ref<gw::Text> deathText;
    int32_t extraLives = 0;
    float abilityDuration = 15.0f;
    bool slowMotion = false;
    std::vector<int32_t> storedAbilities{-1, -1};
    std::vector<gw::Asset<gw::Sprite>> abilitySprites;
    std::vector<gw::Ref<gw::Image>> storedAbilityImages{nullptr, nullptr};
    gw::vec3 startingSize{1, 1, 1};
    gw::vec3 screenPoint{0, 0, 0};
    gw::vec3 offset{0, 0, 0};
    float deltaX = 0;
    float deltaY = 0;

    // The death types KillPlayer knows, and the death menu's message for each.
    static constexpr const char* kBulletDeath = "Bullet";
    static constexpr const char* kOffScreenDeath = "Off Screen";
    static constexpr const char* kShotMessage = "You got shot!";
    static constexpr const char* kOffScreenMessage = "You couldn't Keep up!";

    bool Dead() const { return dead; }
    void SetDead(bool d) { dead = d; }
    int32_t ExtraLives() const { return extraLives; }
    void SetExtraLives(int32_t n) { extraLives = n; }

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void OnStart() override;
    // Two paths drag the body. The pointer path (OnPointerDown / OnPointerHeld) follows a press
    // that began on the character's collider, keeping the offset taken at the press; the touch
    // path (OnFrame) follows finger 0 wherever it went down, keeping deltaX / deltaY. A touch
    // drives the pointer too, so a finger on the character runs both in one frame. Pointer hooks
    // run before OnFrame, so the touch path's MovePosition is the later request and wins at the
    // next physics step (the last request before a step wins). That is the one to keep: it is
    // the relative drag of every touch, and ResetPlayerPosition re-bases its deltas when a hit
    // puts the character back in the middle, while the pointer path's offset still points at
    // the old spot. Otherwise both aim at the same point and the order does not show.
    void OnFrame() override;
    void OnPointerDown() override;
    void OnPointerHeld() override;

    // Shop and abilities. MakePurchase spends `purchaseAmt` trail gems (nearest first) and applies
    // item `itemID` (0 spare life, 1 minimize, 2 slow motion, 3 invincibility); it returns the
    // gems left in the trail, or -1 when the trail cannot pay (nothing changes then).
    int32_t MakePurchase(int32_t purchaseAmt, int32_t itemID);
    // Uses the ability in slot 0 and moves slot 1 up (the HUD's ability button).
    void UseAbility();
    // Gems in the trail that still exist.
    int32_t TrailGemCount() const;
    // Starts a run as the first touch would (a start button's click).
    void StartRun();

    void KillPlayer(std::string deathType);
    // A bullet's hit: KillPlayer("Bullet").
    void HitByBullet() override;
    void AfterDeathResume();
    void ResetPlayerPosition();
    void CollectGems();

    // True when the renderer's world box is wholly or partly inside the camera's view.
    static bool VisibleFromCamera(const gw::SpriteRenderer& renderer, const gw::Camera& camera);

private:
    // The finger (or the pointer) went down on the UI before a run: it drags nothing until it lifts,
    // or the character would jump under it with the deltas of an earlier press.
    bool touchOnUi_ = false;
    bool pointerOnUi_ = false;
    void PlayMusic();
    void SetTouchPosition();
    void MoveTo(gw::vec2 target);
    void TrailFollow();
    void UpdateLives(int32_t amount);
    // Takes the gem next to the character off the trail and destroys it; false if there is none.
    bool DropFrontGem();
    void Die(const std::string& deathType);
    void AssignAbilities(int32_t ability);
    gw::Image* SlotImage(size_t slot) const;
    gw::Asset<gw::Sprite> AbilitySprite(int32_t ability) const;
    // No sprite, fully transparent: how an empty slot looks.
    void ClearSlotImage(size_t slot);
    gw::Sequence AbilityMinimize();
    gw::Sequence AbilitySlowMotion();
    gw::Sequence AbilityInvincibility();
    gw::Sequence PostDamageInvincibility();
    gw::Sequence ShowDeathMenu(std::string s);
};
