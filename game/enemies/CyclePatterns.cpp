/*
 * Places pattern objects under this object, one choice at a time. In enemy mode OnStart looks up
 * the difficulty and starts EnemyAttack, which picks a list by level and a random index in it,
 * then has ChangePattern place that pattern whenever none is left. In test mode OnFrame changes
 * the same two values, curDifficulty and patternIndex, from the keyboard and calls ChangePattern
 * itself. GetPattern reads both values, so they must be set before ChangePattern starts.
 */
#include "game/enemies/CyclePatterns.h"

#include "engine/scene/Methods.h"
#include "engine/input/Input.h"
#include "engine/math/Random.h"
#include "engine/scene/Scene.h"
#include "game/difficulty/ExperimentalDifficulty.h"
#include "game/enemies/EnemyController.h"
#include "game/enemies/ObeliskAnimation.h"

void CyclePatterns::Describe(gw::Fields& f) {
    // patternCount, curPattern, patternIndex and the references found at start are run-time
    // state: listed so the driver can read them, never set by our templates.
    f("isEnemy", isEnemy);
    f("patternCount", patternCount);
    f("maxPatterns", maxPatterns);
    f("curDifficulty", curDifficulty);
    f("curPattern", curPattern);
    f("patternIndex", patternIndex);
    f("beginnerPatterns", beginnerPatterns);
    f("easyPatterns", easyPatterns);
    f("medPatterns", medPatterns);
    f("hardPatterns", hardPatterns);
    f("expertPatterns", expertPatterns);
    f("enemy", enemy);
    f("arrowKeys", arrowKeys);
}

void CyclePatterns::Bind(gw::Methods& m) {
    m("EnemyAttack", &CyclePatterns::EnemyAttack);
    m("ChangePattern", &CyclePatterns::ChangePattern);
}

// Number 2 and any number outside 0 to 4 give the medium list, so there is a list for every value.
std::vector<gw::TemplateRef>& CyclePatterns::ListFor(int32_t d) {
    switch (d) {
        case 0:
            return beginnerPatterns;
        case 1:
            return easyPatterns;
        case 3:
            return hardPatterns;
        case 4:
            return expertPatterns;
        default:
            return medPatterns;
    }
}

const gw::TemplateRef& CyclePatterns::GetPattern() {
    return gw::At(ListFor(curDifficulty), patternIndex, "pattern list");
}

void CyclePatterns::OnStart() {
    if (!isEnemy) {
        StartSequence(ChangePattern());
        return;
    }
    gw::GameObject* dc = gameObject().scene()->FindWithTag("DifficultyController");
    difficulty = dc ? dc->GetComponent<ExperimentalDifficulty>() : nullptr;
    pathing = difficulty->pathController;
    ec = GetComponent<EnemyController>();
    enemy = &gameObject();
    StartSequence(EnemyAttack());
}

gw::Sequence CyclePatterns::EnemyAttack() {
    for (;;) {
        // Entered only while no pattern stands, so a new one is chosen after the last is gone.
        while (!curPattern) {
            int32_t level = difficulty->curLevel;
            // Enemy mode uses two of the five lists: level 19 still draws from the beginner list,
            // level 20 from the medium one.
            bool beginner = level < 20;
            curDifficulty = beginner ? 0 : 2;
            auto& list = beginner ? beginnerPatterns : medPatterns;
            patternIndex = gw::Random::Global().Range(0, static_cast<int>(list.size()));
            ++patternCount;
            // The count goes up before the pattern is placed. With maxPatterns at 2, the second
            // choice already lets the animation run on, while that pattern is still to play.
            if (patternCount >= maxPatterns) {
                // One list for every obelisk (each is made anew, the list is not): main thread only.
                static std::vector<ObeliskAnimation*> found;
                gameObject().GetComponentsInChildren(found);
                for (ObeliskAnimation* a : found) a->ContinueAnimation();
                found.clear();
            }
            // ChangePattern sets curPattern before its first wait, and the test after this call
            // counts on that.
            StartSequence(ChangePattern());
            if (!curPattern) break;  // the pattern could not be placed: try again next frame
        }
        // Reached whether or not a pattern was placed; without this wait the endless loop would
        // never give the frame back.
        co_await gw::NextFrame{};
    }
}

gw::Sequence CyclePatterns::ChangePattern() {
    gw::GameObject& p = gw::Instantiate(GetPattern(), &gameObject());
    curPattern = &p;
    // The pattern is centred on its parent in x and y but keeps the depth its template gives it.
    gw::vec3 lp = p.transform().localPosition();
    p.transform().SetLocalPosition({0, 0, lp.z});
    co_await gw::NextFrame{};
    // Tested again because the pattern may have gone during the frame's wait.
    if (curPattern && !curPattern->activeInHierarchy()) curPattern->SetActive(true);
}

void CyclePatterns::ApplyKey(Key key, int32_t& d, int32_t& index, int32_t n) {
    switch (key) {
        case Key::Up:
            d = (d + 1) % 5;
            break;
        case Key::Down:
            d = (d - 1) % 5;
            // The remainder of a negative number is not positive in C++: from 0, (0 - 1) % 5 is
            // -1, which becomes 4, the last list.
            if (d < 0) d = 4;
            break;
        case Key::Left:
            // An empty list leaves the index alone, as a remainder by zero is undefined.
            if (n > 0) {
                index = (index - 1) % n;
                if (index < 0) index = n - 1;
            }
            break;
        case Key::Right:
            if (n > 0) index = (index + 1) % n;
            break;
        case Key::None:
            break;
    }
}

void CyclePatterns::OnFrame() {
    if (isEnemy) return;
    using gw::Input;
    Key key = Key::None;
    auto pressed = [this](const char* letter, const char* arrow) {
        return Input::GetKeyDown(letter) || (arrowKeys && Input::GetKeyDown(arrow));
    };
    // One key counts per frame; when several go down together, the first in this order wins.
    if (pressed("W", "UpArrow"))
        key = Key::Up;
    else if (pressed("S", "DownArrow"))
        key = Key::Down;
    else if (pressed("A", "LeftArrow"))
        key = Key::Left;
    else if (pressed("D", "RightArrow"))
        key = Key::Right;
    if (key == Key::None) return;
    // Measured before the key is applied. Only Left and Right use the length, and they do not
    // change the list.
    int32_t n = static_cast<int32_t>(ListFor(curDifficulty).size());
    ApplyKey(key, curDifficulty, patternIndex, n);
    StartSequence(ChangePattern());
}
