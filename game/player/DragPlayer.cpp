/*
 * Turns touches and pointer presses into movement of the character and decides what a hit costs. A
 * press starts the run if needed and records the gap between finger and character; later moves
 * keep that gap and pull the trail along. Bullets and the view test both end in KillPlayer, which
 * takes the trail, else a spare life, else the run. The trail is also the shop's currency, so a
 * purchase that empties it removes that protection. Timed effects are sequences over shared flags,
 * size and time scale; Die stops them and AfterDeathResume restores size, tint and slow motion.
 */
#include "game/player/DragPlayer.h"

#include <algorithm>
#include <cmath>

#include "engine/app/Engine.h"
#include "engine/audio/AudioSource.h"
#include "engine/scene/Fields.h"
#include "engine/scene/Methods.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/core/EngineError.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Text.h"
#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiPointer.h"
#include "game/common/Heading.h"
#include "game/common/Water.h"
#include "game/difficulty/ExperimentalDifficulty.h"
#include "game/player/AnimController.h"
#include "game/player/BulletClear.h"
#include "game/player/PlayerFeedback.h"
#include "game/progress/AudioController.h"
#include "game/progress/GameData.h"

using namespace gw;

namespace {

Camera& MainCamera() {
    Camera* cam = Camera::main();
    if (!cam) throw EngineError("no main camera");
    return *cam;
}

vec3 ScreenPointToWorld(vec2 screen) { return MainCamera().ScreenToWorld(vec3(screen, 0.0f)); }

// UI buttons see the same presses the game does; a press that goes to a menu button (level,
// music, unlock, skip) is that button's and must not also start the run.
bool PressGoesToUi(vec2 screen) {
    // A button that is not interactable counts as no button, and the press falls through to the
    // game.
    Selectable* s = UiPointer::SelectableAt(Engine::Get().scene(), screen);
    return s && s->interactable;
}

}  // namespace

void DragPlayer::Describe(Fields& f) {
    f("started", started);
    f("rb", rb);
    f("gemDistance", gemDistance);
    f("difficultyController", difficultyController);
    f("gameData", gameData);
    f("gemsCollected", gemsCollected);
    f("timeSlow", timeSlow);
    f("iFrames", iFrames);
    f("invincible", invincible);
    f("spriteRenderer", spriteRenderer);
    f("audioSource", audioSource);
    f("bulletClear", bulletClear);
    f("playerSprite", playerSprite);
    f("deathSound", deathSound);
    f("BGMusic", BGMusic);
    f("dead", dead);
    f("livesText", livesText);
    f("deathScreen", deathScreen);
    f("deathText", deathText);
    f("extraLives", extraLives);
    f("abilityDuration", abilityDuration);
    f("slowMotion", slowMotion);
    f("storedAbilities", storedAbilities);
    f("abilitySprites", abilitySprites);
    f("storedAbilityImages", storedAbilityImages);
    f("startingSize", startingSize);
    f("screenPoint", screenPoint);
    f("offset", offset);
    f("deltaX", deltaX);
    f("deltaY", deltaY);
}

void DragPlayer::Bind(Methods& m) {
    m("KillPlayer", &DragPlayer::KillPlayer);
    m("AfterDeathResume", &DragPlayer::AfterDeathResume);
    m("ResetPlayerPosition", &DragPlayer::ResetPlayerPosition);
    m("CollectGems", &DragPlayer::CollectGems);
    m("MakePurchase", &DragPlayer::MakePurchase);
    m("AssignAbilities", &DragPlayer::AssignAbilities);
    m("UseAbility", &DragPlayer::UseAbility);
    m("AbilityMinimize", &DragPlayer::AbilityMinimize);
    m("AbilitySlowMotion", &DragPlayer::AbilitySlowMotion);
    m("AbilityInvincibility", &DragPlayer::AbilityInvincibility);
    m("StartRun", &DragPlayer::StartRun);
    m("PostDamageInvincibility", &DragPlayer::PostDamageInvincibility);
    m("ShowDeathMenu", &DragPlayer::ShowDeathMenu);
}

void DragPlayer::OnStart() {
    // The screen is portrait by construction (1080 x 1920 logical px).
    rb = GetComponent<Rigidbody2D>();
    spriteRenderer = GetComponent<SpriteRenderer>();
    audioSource = GetComponent<AudioSource>();
    GameObject& self = gameObject();
    // The wave is found by position: it has to sit on child 1, as the skin has to sit on child 0
    // for OnFrame. With fewer children the field keeps the reference it already holds.
    if (self.childCount() > 1) bulletClear = self.child(1).GetComponent<BulletClear>();
    // Enabling is what launches the wave, so it stays off until KillPlayer absorbs a hit.
    if (bulletClear) bulletClear->SetEnabled(false);
    // AfterDeathResume goes back to this size, since a death can cut AbilityMinimize off before it
    // restores the scale.
    startingSize = transform().localScale();
}

void DragPlayer::StartRun() {
    if (started) return;
    if (difficultyController) difficultyController->StartGame();
    // Set on every start, muted or not, because Die leaves the death sound in this same source.
    if (audioSource) audioSource->clip = BGMusic;
    PlayMusic();
    started = true;
}

void DragPlayer::PlayMusic() {
    GameObject* manager = Engine::Get().scene().FindWithTag("AudioManager");
    AudioController* audio = manager ? manager->GetComponent<AudioController>() : nullptr;
    // Without a manager or its controller the music counts as not muted.
    if (audio && audio->muteMusic) return;
    if (audioSource) audioSource->Play();
}

void DragPlayer::SetTouchPosition() {
    if (Input::touchCount() < 1) return;
    vec3 f = ScreenPointToWorld(Input::GetTouch(0).position);
    vec3 p = transform().position();
    // Finger minus character. With the finger at x 3 and the character at 1, deltaX is 2; a finger
    // moved to 4 then asks for 4 - 2 = 2, so the character moves by as much as the finger and
    // never jumps under it.
    deltaX = f.x - p.x;
    deltaY = f.y - p.y;
}

void DragPlayer::MoveTo(vec2 target) {
    if (rb) {
        // With a body this is only a request, carried out by the next physics step; without one
        // the transform moves at once and keeps its z.
        rb->MovePosition(target);
    } else {
        float z = transform().position().z;
        transform().SetPosition(vec3(target, z));
    }
}

void DragPlayer::OnFrame() {
    if (Input::touchCount() > 0) {
        const Touch& touch = Input::GetTouch(0);
        vec3 f = ScreenPointToWorld(touch.position);
        switch (touch.phase) {
            case TouchPhase::Began:
                // Buttons matter only before the run. A touch that begins during it clears the
                // flag and drags, even on top of a button.
                touchOnUi_ = !started && PressGoesToUi(touch.position);
                if (touchOnUi_) break;
                if (!started) StartRun();
                SetTouchPosition();
                // Finger down means normal speed unless slow motion is active; lifting it slows
                // the run to timeSlow below.
                Time::SetTimeScale(slowMotion ? timeSlow : 1.0f);
                break;
            case TouchPhase::Moved:
                if (dead || touchOnUi_) return;
                MoveTo(vec2(f.x - deltaX, f.y - deltaY));
                TrailFollow();
                break;
            case TouchPhase::Ended:
                if (started && !dead) Time::SetTimeScale(timeSlow);
                break;
            case TouchPhase::Stationary:
            case TouchPhase::Canceled:
                break;
        }
    }
    // Death can come while the clock is slowed, by a lifted finger or by slow motion, so the scale
    // is put back to 1 here.
    if (dead && Time::timeScale() < 1.0f) Time::SetTimeScale(1.0f);
    GameObject& self = gameObject();
    SpriteRenderer* skin = self.childCount() > 0 ? self.child(0).GetComponent<SpriteRenderer>() : nullptr;
    if (!skin) throw EngineError("the character's child 0 has no SpriteRenderer");
    // The test repeats while the skin is out of view; the dead and invincible checks in KillPlayer
    // make the extra calls do nothing.
    if (!VisibleFromCamera(*skin, MainCamera())) KillPlayer(kOffScreenDeath);
}

void DragPlayer::OnPointerDown() {
    pointerOnUi_ = !started && PressGoesToUi(Input::mousePosition());
    if (pointerOnUi_) return;
    // The pointer starts a run only in the scene named Main; the touch path has no such condition.
    if (!started && Engine::Get().scene().name() == "Main") StartRun();
    vec3 p = ScreenPointToWorld(Input::mousePosition());
    // Character minus pointer, the reverse of deltaX and deltaY, which is why OnPointerHeld adds
    // it where the touch path subtracts.
    offset = transform().position() - p;
    Time::SetTimeScale(slowMotion ? timeSlow : 1.0f);
}

void DragPlayer::OnPointerHeld() {
    if (dead || pointerOnUi_) return;
    vec3 p = ScreenPointToWorld(Input::mousePosition()) + offset;
    MoveTo(vec2(p.x, p.y));
    TrailFollow();
}

void DragPlayer::TrailFollow() {
    // Each gem is pulled straight towards the one before it until gemDistance away. With the
    // leader at (0, 0), a gem at (0, -3) and distance 1, the gem lands on (0, -1) and becomes the
    // leader of the next.
    Transform* leader = &transform();
    for (auto& ref : gemsCollected) {
        GameObject* gem = ref.Get();
        if (!gem) continue;  // destroyed elsewhere; the next gem follows the last one that exists
        Transform& g = gem->transform();
        vec3 gp = g.position(), lp = leader->position();
        vec3 away = gp - lp;
        float len = glm::length(away);
        // A gem exactly on its leader has no direction: a zero vector avoids dividing by zero, and
        // the gem stays there with its rotation unchanged.
        vec3 u = len > 0.0f ? away / len : vec3(0.0f);
        // Forward stays +Z; up points at the leader.
        if (len > 0.0f) g.SetRotation(Heading::UpAlong(vec2(-u)));
        g.SetPosition(lp + gemDistance * u);
        leader = &g;
    }
}

bool DragPlayer::VisibleFromCamera(const SpriteRenderer& renderer, const Camera& camera) {
    // The box against the six planes of the view.
    return camera.IsVisible(renderer.bounds());
}

void DragPlayer::KillPlayer(std::string deathType) {
    if (dead || invincible) return;
    // One hit costs the whole trail, however long, and leaves extraLives alone. Without a trail,
    // extraLives 1 drops to 0 and the hit is survived; the next hit without a trail is fatal.
    if (gemsCollected.empty()) {
        if (extraLives < 1) {
            Die(deathType);
            return;
        }
        UpdateLives(-1);
    }
    if (bulletClear) bulletClear->SetEnabled(true);
    StartSequence(PostDamageInvincibility());
    // Shown and heard before the trail goes: the lost gems scatter from where they were.
    if (auto* feedback = GetComponent<PlayerFeedback>()) feedback->HitAbsorbed();
    while (DropFrontGem()) {}
    // Left out of view, the character would be hit again as soon as its invincibility ran out.
    if (deathType == kOffScreenDeath) ResetPlayerPosition();
}

void DragPlayer::HitByBullet() { KillPlayer(kBulletDeath); }

void DragPlayer::Die(const std::string& deathType) {
    dead = true;
    // Has to come before ShowDeathMenu starts, or the menu would be stopped with the rest. Effects
    // cut off here do not reach their restoring lines. invincible needs no reset, as KillPlayer
    // gets this far only while it is false.
    StopAllSequences();
    if (auto* anim = gameObject().GetComponentInChildren<AnimController>(true)) anim->Death();
    if (audioSource) {
        audioSource->clip = deathSound;
        audioSource->Play();
    }
    // The view test also runs before a run has started, so a death may have no run to report.
    if (started && difficultyController) difficultyController->PlayerDeath();
    // Holds the body in place until AfterDeathResume loosens it to FreezeRotation.
    if (rb) rb->constraints = Rigidbody2D::FreezeAll;
    StartSequence(ShowDeathMenu(deathType));
}

void DragPlayer::UpdateLives(int32_t amount) {
    extraLives += amount;
    if (livesText) livesText->text = std::to_string(extraLives);
}

Sequence DragPlayer::PostDamageInvincibility() {
    invincible = true;
    // Counted in game time, so it stretches with a slowed clock: 1 second at a time scale of 0.2
    // lasts 5 real seconds.
    co_await GameSeconds(iFrames);
    invincible = false;
}

// The text is taken by value because the sequence outlives its caller: after the wait, the string
// KillPlayer held is gone, and a reference to it would dangle.
Sequence DragPlayer::ShowDeathMenu(std::string s) {
    co_await RealSeconds(1);
    if (deathScreen) deathScreen->SetActive(true);
    if (!deathText) co_return;
    if (s == kOffScreenDeath)
        deathText->text = kOffScreenMessage;
    else if (s == kBulletDeath)
        deathText->text = kShotMessage;
}

void DragPlayer::ResetPlayerPosition() {
    int w = static_cast<int>(kLogicalWidth), h = static_cast<int>(kLogicalHeight);
    vec3 world = ScreenPointToWorld(vec2(static_cast<float>(w / 2), static_cast<float>(h / 2)));
    vec3 p = transform().position();
    // The middle of the screen can be water (the course runs off centre after some turns), and a
    // character put there would drown at once: it goes to the nearest stone in view instead.
    vec2 at(world.x, world.y);
    // A collider just activated again (the continue) has no shape in the world yet: half a unit.
    float r = 0.5f;
    if (const Collider* c = gameObject().GetComponent<Collider>()) {
        Bounds b = c->bounds();
        // The farthest the shape can reach from the character's position along an axis: the larger
        // half-size plus the collider's offset. Extents of 0.4 and an offset of 0.1 give 0.5.
        float fromShape = std::max(b.extents.x, b.extents.y) + glm::length(vec2(b.center) - vec2(p));
        if (fromShape > 0) r = fromShape;
    }
    // A quarter more than the radius, as a margin around the character: 0.5 becomes 0.625.
    const vec2 half(r * 1.25f);
    const Camera& cam = MainCamera();
    // The limit is the shorter half of the view less the box, so that the whole box stays in view:
    // a half-width of 5 leaves 5 - 0.625 = 4.375.
    at = Water::NearestDry(at, half, std::min(cam.halfExtents().x, cam.halfExtents().y) - half.x);
    transform().SetPosition(vec3(at.x, at.y, p.z));
    // A move requested earlier this frame would otherwise carry the body back at the next step.
    if (rb) rb->MovePosition(at);
    // Comes after the move, since the deltas are measured from the new position. With the old
    // ones, a finger still down would drag the character back to where it was hit.
    SetTouchPosition();
}

void DragPlayer::AfterDeathResume() {
    dead = false;
    // The next press then goes through StartRun again, which calls StartGame once more and puts
    // the music clip back.
    started = false;
    if (rb) rb->constraints = Rigidbody2D::FreezeRotation;
    transform().SetLocalScale(startingSize);
    if (playerSprite) playerSprite->color = Color::White();
    slowMotion = false;
    ResetPlayerPosition();
}

void DragPlayer::CollectGems() {
    // Saves after every gem taken off, so an empty trail saves nothing.
    while (DropFrontGem())
        if (gameData) gameData->SaveGame();
}

bool DragPlayer::DropFrontGem() {
    if (gemsCollected.empty()) return false;
    Ref<GameObject> gem = gemsCollected.front();
    // The entry goes even when its gem no longer exists, and the result is still true. Each call
    // shortens the list by one, which is what ends the loops that call this until it returns
    // false.
    gemsCollected.erase(gemsCollected.begin());
    if (GameObject* g = gem.Get()) Engine::Get().scene().Destroy(g);
    return true;
}

// ---- shop and abilities ------------------------------------------------------------------------

int32_t DragPlayer::TrailGemCount() const {
    return static_cast<int32_t>(std::count_if(gemsCollected.begin(), gemsCollected.end(),
                                              [](const Ref<GameObject>& g) { return static_cast<bool>(g); }));
}

int32_t DragPlayer::MakePurchase(int32_t purchaseAmt, int32_t itemID) {
    // Gems destroyed elsewhere are not there to pay with; a negative price is no price.
    std::erase_if(gemsCollected, [](const Ref<GameObject>& g) { return !g; });
    // Counted after the purge, so the price is compared with real gems only. With 5 gems and a
    // price of 3, gems are dropped while more than 2 remain, and 2 is returned.
    const int32_t n = static_cast<int32_t>(gemsCollected.size());
    if (purchaseAmt < 0 || n < purchaseAmt) return -1;
    while (static_cast<int32_t>(gemsCollected.size()) > n - purchaseAmt && DropFrontGem()) {}
    if (auto* feedback = GetComponent<PlayerFeedback>()) feedback->Purchased();
    // A spare life counts at once; items 1 to 3 are only stored and wait for UseAbility.
    if (itemID == 0)
        UpdateLives(1);
    else if (itemID >= 1 && itemID <= 3)
        AssignAbilities(itemID);
    return static_cast<int32_t>(gemsCollected.size());
}

Image* DragPlayer::SlotImage(size_t slot) const {
    // A HUD without slot images still keeps the store.
    return slot < storedAbilityImages.size() ? storedAbilityImages[slot].Get() : nullptr;
}

// The ability number is the index as it stands, so ability 3 needs a fourth entry in the list.
Asset<Sprite> DragPlayer::AbilitySprite(int32_t ability) const { return At(abilitySprites, ability, "abilitySprites"); }

void DragPlayer::ClearSlotImage(size_t slot) {
    if (Image* i = SlotImage(slot)) {
        i->sprite = nullptr;
        i->color = Color::Clear();
    }
}

void DragPlayer::AssignAbilities(int32_t ability) {
    // A list of another length is brought to two slots, with -1 marking an empty one; the code
    // below indexes both without checking.
    if (storedAbilities.size() != 2) storedAbilities.resize(2, -1);
    for (size_t slot = 0; slot < 2; ++slot) {
        // Slot 0 fills first, so slot 1 is occupied only behind an occupied slot 0. UseAbility
        // looks at slot 0 alone and relies on this.
        if (storedAbilities[slot] != -1) continue;
        storedAbilities[slot] = ability;
        if (Image* i = SlotImage(slot)) {
            i->sprite = AbilitySprite(ability);
            i->color = Color::White();
        }
        return;
    }
    // Both full: the oldest goes; the images keep their tints.
    storedAbilities[0] = storedAbilities[1];
    // Storing 3 into slots 1 and 2 leaves 2 and 3.
    storedAbilities[1] = ability;
    Image* first = SlotImage(0);
    Image* second = SlotImage(1);
    // The first image has to take over the second's sprite before the second gets the new one.
    if (first && second) first->sprite = second->sprite;
    if (second) second->sprite = AbilitySprite(ability);
}

void DragPlayer::UseAbility() {
    if (storedAbilities.size() != 2) storedAbilities.resize(2, -1);
    switch (storedAbilities[0]) {
        case 3:
            StartSequence(AbilityInvincibility());
            break;
        case 2:
            StartSequence(AbilitySlowMotion());
            break;
        case 1:
            StartSequence(AbilityMinimize());
            break;
        default:
            break;  // an empty slot starts nothing
    }
    // From slots 3 and 1, invincibility starts and the slots become 1 and -1: the first image
    // shows ability 1 and the second is cleared.
    storedAbilities[0] = storedAbilities[1];
    storedAbilities[1] = -1;
    if (storedAbilities[0] == -1)
        ClearSlotImage(0);
    else if (Image* i = SlotImage(0))
        i->sprite = AbilitySprite(storedAbilities[0]);
    ClearSlotImage(1);
}

Sequence DragPlayer::AbilityMinimize() {
    const vec3 before = transform().localScale();
    // The size is relative to the current one: a scale of 1 becomes 0.6 for abilityDuration real
    // seconds, then returns to the value read above.
    transform().SetLocalScale(0.6f * before);
    co_await RealSeconds(abilityDuration);
    transform().SetLocalScale(before);
}

Sequence DragPlayer::AbilitySlowMotion() {
    // The flag makes later presses choose timeSlow too; otherwise the next finger down would end
    // the effect by setting the scale to 1.
    slowMotion = true;
    Time::SetTimeScale(timeSlow);
    // Game time again: 15 seconds at a scale of 0.2 take 75 real ones, whereas the other two
    // abilities wait in real time.
    co_await GameSeconds(abilityDuration);
    slowMotion = false;
    // With the finger lifted the game stays slowed, as it always is then.
    if (Input::touchCount() > 0) Time::SetTimeScale(1.0f);
}

Sequence DragPlayer::AbilityInvincibility() {
    invincible = true;
    if (playerSprite) playerSprite->color = Color(0.5f, 0.5f, 0.5f, 1.0f);
    co_await RealSeconds(abilityDuration);
    invincible = false;
    if (playerSprite) playerSprite->color = Color::White();
}
