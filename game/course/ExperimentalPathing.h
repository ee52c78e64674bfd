#pragma once
// The scrolling course: a fixed number of tiles laid end to end that move opposite to the
// direction of travel. A tile that has been seen and has left the camera view is moved to the
// front again; corners are laid at random so the course turns by quarter turns.
// Lives on the object tagged "PathController".
#include <cstdint>
#include <vector>

#include "engine/core/FlatMap.h"
#include "engine/data/Template.h"
#include "engine/math/Math.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/sequence/Sequence.h"
#include "engine/ui/Text.h"

class AnimController;
class CurrentRunMetrics;
class EnemySpawner;

class ExperimentalPathing : public gw::Component {
public:
    enum class Directions : int32_t { Up = 0, Down = 1, Left = 2, Right = 3 };
    // The longest move of the course between two recycling and turn checks, in world units: well
    // inside the window in which a corner's crossing lies wholly in view across the narrow width.
    static constexpr float kMaxMoveStep = 0.5f;

    // What a corner laid while travelling `cur` looks like, for a roll r.
    struct Corner {
        int templateIndex;  // into secondaryPaths
        Directions next;
    };
    static Corner CornerFor(Directions cur, int r);
    // Unit vector of a direction of travel.
    static gw::vec3 DirectionVector(Directions d);

    bool mainMenu = false;
    gw::TemplateRef mainPath;
    gw::Ref<gw::GameObject> player;
    gw::Ref<EnemySpawner> enemySpawner;
    gw::Ref<AnimController> playerAnim;
    std::vector<gw::TemplateRef> primaryPaths;    // 0 vertical straight, 1 horizontal straight
    std::vector<gw::TemplateRef> secondaryPaths;  // the four corners
    float pathSpeed = 5;
    int32_t pathCount = 6;
    float pathOffset = 30.72f;
    std::vector<gw::Ref<gw::GameObject>> pathObjects;  // oldest tile first
    gw::FlatMap<gw::GameObject*, bool> curPaths;       // seen flags
    bool prepTurn = true;
    bool cornerSpawned = false;
    int32_t cornerLocation = 0;
    Directions curDirection = Directions::Up;
    Directions nextDirection = Directions::Left;
    float lastDirChange = 0;
    float changeTimer = 3;
    float changeChance = 25;
    // How far inside the top and bottom of the view a turn of vertical travel waits for its
    // crossing, in world units: the new stretch then runs clear of the HUD there.
    float turnClearance = 0;
    bool Intermission = false;
    bool intermissionStarted = false;
    gw::Ref<gw::GameObject> intermissionInfo;
    gw::Ref<gw::Text> intermissionTimer;
    std::vector<gw::Ref<gw::GameObject>> GemCollectors;
    gw::Ref<gw::GameObject> curGemCollector;
    gw::Ref<CurrentRunMetrics> metrics;

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void OnEnable() override;
    void OnDisable() override;
    void OnFrame() override;

    float PathSpeed() { return pathSpeed; }
    void SetPathSpeed(float s) { pathSpeed = s; }
    Directions GetCurDirection() { return curDirection; }
    gw::Transform* GetGemPath();
    void ClearPathes();
    bool GetIntermission() { return Intermission; }
    // Game seconds at the current speed before the corner already laid turns the course (0 when
    // it is due now); infinity when no turn is coming or the course stands still.
    float SecondsToTurn() const;
    // Whether a box (centre and half extents, in world units) lies across the stretch the course
    // takes after the turn already laid: the band, the path's width, through the place where the
    // corner's crossing will be when the course turns. False when no turn is coming.
    bool OnComingStretch(gw::vec2 centre, gw::vec2 half) const;
    // Whether a box lies across the band where any turn from the current travel lays its new
    // stretch: the turn window sits at a fixed place in the view, so a box there is crossed by the
    // next turn whichever way it goes, laid or not.
    bool OnTurnBand(gw::vec2 centre, gw::vec2 half) const;
    void StartIntermission();

    // True when the renderer's world box is wholly or partly inside the camera's view.
    static bool VisibleFromCamera(const gw::RendererComponent& renderer, const gw::Camera& camera);

private:
    float PathHalfWidth() const { return pathOffset / 8; }  // two of the tile's eight cells
    void BuildCourse();
    void MovePath();
    void Render();
    // Turns the course once the corner is the rearmost tile and its crossing is wholly in view.
    void ApplyPendingTurn(const gw::Camera& cam);
    // How much further, along the travel, the corner moves before its crossing reaches the place
    // where the course turns (0 or less: it is there).
    float DistanceToTurnWindow(const gw::GameObject& corner, const gw::Camera& cam) const;
    // Where, along the travel from the camera, the crossing of a corner stands when it turns the course.
    float TurnWindowAlong(const gw::Camera& cam) const;
    // Whether a box lies across the new stretch of a turn whose crossing is at `crossing`.
    bool AcrossStretchAt(gw::vec2 centre, gw::vec2 half, gw::vec3 crossing) const;
    gw::GameObject* CheckTurns(gw::GameObject* path);
    void PlayDirectionAnimation();
    gw::Sequence IntermissionTimer(float t);
    void SpawnIntermissionBoat();
};
