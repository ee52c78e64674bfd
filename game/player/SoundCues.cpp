/*
 * Plays a button sound when the first touch lands on an interactable control, and a volley sound
 * when the bullet count grows between frames. Both go through the AudioSource on this object and
 * are silent without an enabled one.
 */
#include "game/player/SoundCues.h"

#include "engine/app/Engine.h"
#include "engine/audio/AudioSource.h"
#include "engine/input/Input.h"
#include "engine/scene/Fields.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiPointer.h"
#include "game/patterns/BulletManager.h"

using namespace gw;

void SoundCues::Describe(Fields& f) {
    f("buttonSound", buttonSound);
    f("volleySound", volleySound);
    f("buttonVolume", buttonVolume);
    f("volleyVolume", volleyVolume);
}

void SoundCues::PlayClip(const Asset<AudioClip>& clip, float volume) {
    if (!clip) return;
    auto* source = GetComponent<AudioSource>();
    if (source && source->isActiveAndEnabled()) source->PlayOneShot(clip, volume);
}

void SoundCues::OnFrame() {
    if (Input::touchCount() > 0) {
        const Touch& touch = Input::GetTouch(0);
        if (touch.phase == TouchPhase::Began) {
            Selectable* s = UiPointer::SelectableAt(*gameObject().scene(), touch.position);
            if (s && s->interactable) PlayClip(buttonSound, buttonVolume);
        }
    }
    // More bullets in flight than a frame ago: something fired.
    const BulletManager* pool = BulletManager::instance.Get();
    const int32_t bullets = pool ? pool->bulletCount : 0;
    // Only a net rise is heard: going from 10 bullets to 12 plays the clip once, while an equal or
    // lower count plays nothing. The initial -1 keeps bullets already present on the first frame
    // silent.
    if (lastBullets_ >= 0 && bullets > lastBullets_) PlayClip(volleySound, volleyVolume);
    lastBullets_ = bullets;
}
