#include "game/course/ExperimentalPathing.h"

#include <cmath>

#include <algorithm>
#include <limits>

#include "engine/app/Engine.h"
#include "engine/scene/Fields.h"
#include "engine/scene/Methods.h"
#include "engine/math/Random.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/core/EngineError.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Text.h"
#include "game/course/GemBoatController.h"
#include "game/enemies/EnemySpawner.h"
#include "game/enemies/GhostController.h"
#include "game/player/AnimController.h"
#include "game/progress/CurrentRunMetrics.h"

using namespace gw;

namespace {

constexpr const char* kTurnName = "Turn";

TilemapRenderer& TileRenderer(GameObject& tile) {
    TilemapRenderer* r = tile.childCount() > 0 ? tile.child(0).GetComponent<TilemapRenderer>() : nullptr;
    if (!r) throw EngineError("course tile '" + tile.name() + "' has no TilemapRenderer on its first child");
    return *r;
}

}  // namespace

ExperimentalPathing::Corner ExperimentalPathing::CornerFor(Directions cur, int r) {
    bool odd = (r % 2) != 0;
    switch (cur) {
        case Directions::Up:
            return odd ? Corner{0, Directions::Right} : Corner{2, Directions::Left};
        case Directions::Down:
            return odd ? Corner{1, Directions::Right} : Corner{3, Directions::Left};
        case Directions::Left:
            return odd ? Corner{0, Directions::Down} : Corner{1, Directions::Up};
        case Directions::Right:
            return odd ? Corner{2, Directions::Down} : Corner{3, Directions::Up};
    }
    throw EngineError("unknown course direction " + std::to_string(static_cast<int>(cur)));
}

vec3 ExperimentalPathing::DirectionVector(Directions d) {
    switch (d) {
        case Directions::Up:
            return {0, 1, 0};
        case Directions::Down:
            return {0, -1, 0};
        case Directions::Left:
            return {-1, 0, 0};
        case Directions::Right:
            return {1, 0, 0};
    }
    return {0, 0, 0};
}

void ExperimentalPathing::Describe(Fields& f) {
    f("mainMenu", mainMenu);
    f("mainPath", mainPath);
    f("player", player);
    f("enemySpawner", enemySpawner);
    f("playerAnim", playerAnim);
    f("primaryPaths", primaryPaths);
    f("secondaryPaths", secondaryPaths);
    f("pathSpeed", pathSpeed);
    f("pathCount", pathCount);
    f("pathOffset", pathOffset);
    f("pathObjects", pathObjects);
    f("prepTurn", prepTurn);
    f("cornerSpawned", cornerSpawned);
    f("cornerLocation", cornerLocation);
    f("curDirection", curDirection);
    f("nextDirection", nextDirection);
    f("lastDirChange", lastDirChange);
    f("changeTimer", changeTimer);
    f("changeChance", changeChance);
    f("turnClearance", turnClearance);
    f("Intermission", Intermission);
    f("intermissionStarted", intermissionStarted);
    f("intermissionInfo", intermissionInfo);
    f("intermissionTimer", intermissionTimer);
    f("GemCollectors", GemCollectors);
    f("curGemCollector", curGemCollector);
    f("metrics", metrics);
}

void ExperimentalPathing::Bind(Methods& m) {
    m("ClearPathes", &ExperimentalPathing::ClearPathes);
    m("StartIntermission", &ExperimentalPathing::StartIntermission);
    m("GetIntermission", &ExperimentalPathing::GetIntermission);
    m("GetCurDirection", &ExperimentalPathing::GetCurDirection);
    m("PathSpeed", &ExperimentalPathing::PathSpeed);
    m("IntermissionTimer", &ExperimentalPathing::IntermissionTimer);
}

void ExperimentalPathing::OnEnable() { BuildCourse(); }

void ExperimentalPathing::OnDisable() { ClearPathes(); }

void ExperimentalPathing::BuildCourse() {
    // The player may come later in the scene file and not be active yet.
    if (player) playerAnim = player->GetComponentInChildren<AnimController>(true);
    mainPath = At(primaryPaths, 0, "primaryPaths");
    // The inspector range of the original tool: fewer than 3 tiles leave no gem tile, more than 8
    // only cost draw calls.
    pathCount = std::clamp(pathCount, 3, 8);
    pathObjects.clear();
    curPaths.clear();
    curPaths.reserve(static_cast<size_t>(pathCount) + 2);  // the tiles, and a corner coming in as one goes
    vec3 up = transform().up();
    for (int i = 0; i < pathCount; ++i) {
        GameObject& tile = Instantiate(mainPath);
        tile.SetName("Vert");
        curPaths[&tile] = false;
        pathObjects.emplace_back(&tile);
        tile.transform().SetPosition(up * (static_cast<float>(i) * pathOffset));
    }
}

void ExperimentalPathing::OnFrame() {
    MovePath();
    PlayDirectionAnimation();
    if (!mainMenu && metrics) metrics->ChangeDistance(pathSpeed * Time::deltaTime());
}

void ExperimentalPathing::PlayDirectionAnimation() {
    AnimController* anim = playerAnim.Get();
    if (!anim || !anim->gameObject().activeInHierarchy()) return;
    switch (curDirection) {
        case Directions::Up:
            anim->Up();
            break;
        case Directions::Down:
            anim->Down();
            break;
        case Directions::Left:
            anim->Left();
            break;
        case Directions::Right:
            anim->Right();
            break;
    }
}

void ExperimentalPathing::MovePath() {
    // A long frame (up to the 1/3 s cap, at top speed) moves the course several units. It moves
    // in pieces no longer than kMaxMoveStep, each followed by the recycling and turn checks, so a
    // turn due part way through the frame happens there and the rest of the frame's distance runs
    // the new way; in one piece the corner could pass its turning window unseen.
    float distance = Time::deltaTime() * pathSpeed;
    if (!std::isfinite(distance)) distance = 0;  // a speed that is not a number moves nothing
    const int pieces = std::clamp(static_cast<int>(std::ceil(std::fabs(distance) / kMaxMoveStep)), 1, 1024);
    const float piece = distance / static_cast<float>(pieces);
    for (int k = 0; k < pieces; ++k) {
        const vec3 step = -DirectionVector(curDirection) * piece;
        if (step != vec3(0.0f))
            for (auto& ref : pathObjects)
                if (GameObject* t = ref.Get()) t->transform().Translate(step);
        Render();
    }
}

bool ExperimentalPathing::VisibleFromCamera(const RendererComponent& renderer, const Camera& camera) {
    // The box against the six planes of the view.
    return camera.IsVisible(renderer.bounds());
}

void ExperimentalPathing::Render() {
    Camera* cam = Camera::main();
    if (!cam) throw EngineError("the course needs a main camera");
    for (size_t i = 0; i < pathObjects.size();) {
        GameObject* t = pathObjects[i].Get();
        if (!t) {
            ++i;
            continue;
        }
        if (VisibleFromCamera(TileRenderer(*t), *cam)) {
            curPaths[t] = true;
            ++i;
            continue;
        }
        if (!curPaths[t]) {
            ++i;
            continue;
        }
        // Seen and gone: to the front of the course.
        GameObject* front = pathObjects.back().Get();
        if (front)
            t->transform().SetPosition(front->transform().position() + DirectionVector(curDirection) * pathOffset);
        GameObject* next = CheckTurns(t);
        // Take the tile out where it was (always index 0 on a course built upward) so no tile is
        // dropped or listed twice.
        pathObjects.erase(pathObjects.begin() + static_cast<long>(i));
        pathObjects.emplace_back(next);
        curPaths[next] = false;
        // A corner just laid: obelisks standing where the new stretch will run make way before it
        // comes.
        if (next->name() == kTurnName && enemySpawner) enemySpawner->ClearComingStretch();
        ApplyPendingTurn(*cam);
    }
    ApplyPendingTurn(*cam);
}

void ExperimentalPathing::ApplyPendingTurn(const Camera& cam) {
    GameObject* rear = pathObjects.empty() ? nullptr : pathObjects.front().Get();
    if (!rear || rear->name() != kTurnName || curDirection == nextDirection) return;
    // The rearmost corner turns the course. On the tall screen that happens as soon as it is
    // rearmost; across the narrow width its crossing is still off screen then, and turning there
    // would leave the new stretch out of view for good. So the turn waits until the crossing (the
    // path's width around the corner's centre) lies wholly inside the view along the old travel.
    // The corner comes toward the camera from ahead (positive along the travel), so once it is
    // that close it has reached the window, and one that is already past it (a long frame) turns
    // at once rather than never.
    if (DistanceToTurnWindow(*rear, cam) > 0) return;
    curDirection = nextDirection;
    PlayDirectionAnimation();
}

float ExperimentalPathing::TurnWindowAlong(const Camera& cam) const {
    vec2 half = cam.halfExtents();
    float halfView = DirectionVector(curDirection).x != 0 ? half.x : half.y - std::max(turnClearance, 0.0f);
    return halfView + 0.05f - PathHalfWidth();
}

float ExperimentalPathing::DistanceToTurnWindow(const GameObject& corner, const Camera& cam) const {
    vec3 offset = corner.transform().position() - cam.transform().position();
    return glm::dot(offset, DirectionVector(curDirection)) - TurnWindowAlong(cam);
}

float ExperimentalPathing::SecondsToTurn() const {
    constexpr float kNever = std::numeric_limits<float>::infinity();
    const Camera* cam = Camera::main();
    if (!cam || !cornerSpawned || curDirection == nextDirection) return kNever;
    for (const auto& ref : pathObjects) {
        const GameObject* t = ref.Get();
        if (!t || t->name() != kTurnName) continue;
        float distance = DistanceToTurnWindow(*t, *cam);
        if (distance <= 0) return 0;
        return pathSpeed > 0 ? distance / pathSpeed : kNever;
    }
    return kNever;
}

bool ExperimentalPathing::AcrossStretchAt(vec2 centre, vec2 half, vec3 crossing) const {
    const vec3 axis = DirectionVector(curDirection);
    const float across = std::abs(glm::dot(vec3(centre, 0) - crossing, axis));
    const float extent = axis.x != 0 ? half.x : half.y;
    return across < PathHalfWidth() + extent;
}

bool ExperimentalPathing::OnComingStretch(vec2 centre, vec2 half) const {
    const Camera* cam = Camera::main();
    if (!cam || !cornerSpawned || curDirection == nextDirection) return false;
    for (const auto& ref : pathObjects) {
        const GameObject* t = ref.Get();
        if (!t || t->name() != kTurnName) continue;
        // Until the turn the corner moves back along the travel; it turns the course once it has
        // come the distance to the turn window, and the new stretch runs through it there.
        const vec3 axis = DirectionVector(curDirection);
        return AcrossStretchAt(centre, half,
                               t->transform().position() - axis * std::max(DistanceToTurnWindow(*t, *cam), 0.0f));
    }
    return false;
}

bool ExperimentalPathing::OnTurnBand(vec2 centre, vec2 half) const {
    const Camera* cam = Camera::main();
    if (!cam) return false;
    return AcrossStretchAt(centre, half,
                           cam->transform().position() + DirectionVector(curDirection) * TurnWindowAlong(*cam));
}

GameObject* ExperimentalPathing::CheckTurns(GameObject* path) {
    vec3 p = path->transform().position();
    quat r = path->transform().rotation();
    if (prepTurn) {
        Corner c = CornerFor(curDirection, Random::Global().Range(0, 100));
        const TemplateRef& corner = At(secondaryPaths, c.templateIndex, "secondaryPaths");
        curPaths.erase(path);
        Engine::Get().scene().Destroy(path);
        GameObject& tile = InstantiateNamed(corner, kTurnName, p, r);
        nextDirection = c.next;
        mainPath = (mainPath == At(primaryPaths, 0, "primaryPaths")) ? At(primaryPaths, 1, "primaryPaths")
                                                                     : At(primaryPaths, 0, "primaryPaths");
        curPaths[&tile] = false;
        prepTurn = false;
        cornerSpawned = true;
        return &tile;
    }
    if (cornerSpawned) {
        if (path->name() == kTurnName) {
            cornerSpawned = false;
            lastDirChange = static_cast<float>(Time::time());
            if (Intermission) StartSequence(IntermissionTimer(15));
        }
        GameObject* front = pathObjects.back().Get();
        vec3 q = (front ? front->transform().position() : p) + DirectionVector(nextDirection) * pathOffset;
        TemplateRef straight = mainPath;
        curPaths.erase(path);
        Engine::Get().scene().Destroy(path);
        GameObject& tile = Instantiate(straight, q, r);
        tile.SetName("Horizontal");
        curPaths[&tile] = false;
        return &tile;
    }
    if (Time::time() > static_cast<double>(lastDirChange) + changeTimer) {
        int roll = Random::Global().Range(0, 100);
        if (changeChance < static_cast<float>(roll) && !Intermission) prepTurn = true;
    }
    return path;
}

Transform* ExperimentalPathing::GetGemPath() { return &At(pathObjects, 2, "pathObjects")->transform(); }

void ExperimentalPathing::ClearPathes() {
    for (auto& ref : pathObjects)
        if (GameObject* t = ref.Get()) Engine::Get().scene().Destroy(t);
    curPaths.clear();
}

void ExperimentalPathing::StartIntermission() {
    if (prepTurn) prepTurn = false;
    // Parts of the scene that are not there (a menu backdrop course) are left out.
    if (enemySpawner) enemySpawner->StopEnemies();
    Intermission = true;
    if (!cornerSpawned) StartSequence(IntermissionTimer(15));
}

Sequence ExperimentalPathing::IntermissionTimer(float t) {
    intermissionStarted = true;
    SpawnIntermissionBoat();
    float remaining = t;
    bool entered = false, exited = false;
    while (remaining > 0) {
        GameObject* ghostObject = Engine::Get().scene().FindWithTag("Ghost");
        GhostController* ghost = ghostObject ? ghostObject->GetComponent<GhostController>() : nullptr;
        remaining -= Time::deltaTime();
        if (remaining < 7 && !entered) {
            if (ghost) ghost->StartSequence(ghost->EnterScreenSequence());
            entered = true;
        } else if (remaining < 2 && !exited) {
            if (ghost) ghost->StartSequence(ghost->ExitScreenSequence());
            exited = true;
        }
        co_await NextFrame{};
    }
    if (curGemCollector)
        if (auto* boat = curGemCollector->GetComponent<GemBoatController>()) boat->StartFinish();
    if (intermissionInfo) intermissionInfo->SetActive(false);
    Intermission = false;
    intermissionStarted = false;
    if (enemySpawner) enemySpawner->StartEnemies();
}

void ExperimentalPathing::SpawnIntermissionBoat() {
    int index = -1;
    GameObject* tile1 = pathObjects.size() > 1 ? pathObjects[1].Get() : nullptr;
    float x = tile1 ? tile1->transform().position().x : 0.0f;
    switch (curDirection) {
        case Directions::Up:
            index = x > 0 ? 3 : 5;
            break;
        case Directions::Down:
            index = x > 0 ? 2 : 4;
            break;
        case Directions::Left:
            index = 0;
            break;
        case Directions::Right:
            index = 1;
            break;
    }
    if (index < 0 || index >= static_cast<int>(GemCollectors.size())) return;
    GameObject* boat = GemCollectors[static_cast<size_t>(index)].Get();
    if (!boat) return;
    boat->SetActive(true);
    curGemCollector = boat;
}
