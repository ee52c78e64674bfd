/*
 * Builds a scene with a bullet pool, a player to aim at and an enemy, steps it at 60 frames a
 * second and turns what the pool's bullets do into Path records. Fly pins the random ranges
 * through PinDraws, starts the pattern on the enemy after the first frame and scans the pool after
 * every frame. Bullet objects are reused, so two maps keyed by their address tell one flight from
 * the next. The run clears the shared log and sets the static Bullet::viewTest, so two runs must
 * not overlap.
 */
#include "apps/gemwake/bulletml/Flight.h"

#include <map>

#include "apps/gemwake/bulletml/Converter.h"
#include "engine/app/Engine.h"
#include "engine/app/EngineComponents.h"
#include "engine/core/Log.h"
#include "engine/data/Template.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "game/GameComponents.h"
#include "game/patterns/Bullet.h"
#include "game/patterns/BulletManager.h"
#include "game/patterns/BulletPattern.h"

namespace bulletml {

namespace {

using Json = nlohmann::ordered_json;

// Where the pattern stands; the player below it as FlightSetup says.
const gw::vec3 kOrigin{0, 4.5f, 0};

const char* const kBulletTemplates[] = {
    "templates/bullets/small_magenta.json", "templates/bullets/small_cyan.json", "templates/bullets/small_amber.json",
    "templates/bullets/large_magenta.json", "templates/bullets/large_cyan.json", "templates/bullets/large_amber.json",
    "templates/bullets/long_magenta.json",  "templates/bullets/long_cyan.json",  "templates/bullets/long_amber.json"};

bool AlwaysSeen(Bullet&) { return true; }

void Walk(Json& j, double draw) {
    if (j.is_array()) {
        for (Json& e : j) Walk(e, draw);
        return;
    }
    if (!j.is_object()) return;
    for (const char* field : {"waitTime", "angle", "speed"}) {
        // The flag names do not simply repeat the field names: "waitTime" goes with "randomWait".
        std::string flag = std::string("random") + (field[0] == 'w' ? "Wait" : field[0] == 'a' ? "Angle" : "Speed");
        if (j.value(flag, false) && j.contains(field)) {
            Json& v = j[field];
            // With its flag set, a field must be an array of two numbers. Only the first is
            // rewritten, and the flag is dropped: [2, 6] at draw 0.25 becomes [3, 6], no longer
            // marked random.
            double lo = v[0].get<double>(), hi = v[1].get<double>();
            v[0] = lo + (hi - lo) * draw;
            j.erase(flag);
        }
    }
    if (j.contains("type") && j["type"] == "BulletPattern") j["waitBeforeRepeating"] = 1e9;
    for (auto& [k, v] : j.items()) Walk(v, draw);
}

}  // namespace

Json PinDraws(Json pattern, double draw) {
    Walk(pattern, draw);
    return pattern;
}

Flight Fly(const Json& pattern, const FlightSetup& setup) {
    Flight out;
    gw::RegisterEngineComponents();
    RegisterGameComponents();
    gw::Log::Clear();
    gw::Engine engine;
    engine.ResetScene("BulletML");
    Bullet::viewTest = &AlwaysSeen;
    // A destructor puts the view test back to null, so this also happens when something below
    // throws.
    struct Restore {
        ~Restore() { Bullet::viewTest = nullptr; }
    } restore;

    gw::Scene& scene = engine.scene();
    gw::GameObject& poolObject = scene.CreateObject("Pool");
    // The pool stays inactive until its templates, player and rank are set, so it is not switched
    // on half filled.
    poolObject.SetActive(false);
    BulletManager& pool = poolObject.AddComponent<BulletManager>();
    for (const char* path : kBulletTemplates) pool.bulletTemplates.emplace_back(gw::Template::Load(path), path);
    gw::GameObject& player = scene.CreateObject("Player");
    player.SetTag("Player");
    // BulletML's y runs down the screen and the scene's runs up, hence the minus: a targetY of 260
    // puts the player below the pattern.
    player.transform().SetPosition(
        kOrigin + gw::vec3(static_cast<float>(setup.targetX * kUnit), static_cast<float>(-setup.targetY * kUnit), 0));
    pool.player = &player;
    pool.rank = setup.rank;
    poolObject.SetActive(true);

    Json pinned = PinDraws(pattern, setup.draw);
    // Going through text carries the pattern from ordered_json over to gw::Json.
    gw::TemplateRef t(gw::Template::FromJson(gw::Json::parse(pinned.dump()), "imported.json"), "imported.json");
    gw::GameObject& enemy = scene.CreateObject("Enemy");
    enemy.transform().SetPosition(kOrigin);

    std::map<const Bullet*, size_t> current;  // bullets in flight and their paths
    // An age below the one noted a frame earlier gives reuse away: 1.2 and then 0.1 means that the
    // old flight ended. Its path is closed and a new one opened in the same frame, so one's `died`
    // equals the other's `born`.
    std::map<const Bullet*, float> lastLifetime;
    const double dt = 1.0 / 60.0;
    for (int f = 0; f < setup.frames; ++f) {
        // The pattern starts on frame 0, as an obelisk's does from a frame's sequences: what it
        // does before its first wait counts for that frame, and its waits count from its time.
        engine.Frame(dt);
        if (f == 0) gw::Instantiate(t, &enemy);
        for (auto& list : pool.bullets)
            for (auto& ref : list.bl) {
                Bullet* b = ref.Get();
                if (!b) continue;
                auto it = current.find(b);
                bool flying = b->InFlight();
                // A bullet back in the pool, or fired again since (its age started over).
                if (it != current.end() && (!flying || b->lifetime < lastLifetime[b])) {
                    out.bullets[it->second].died = f;
                    current.erase(it);
                    it = current.end();
                }
                if (!flying) continue;
                if (it == current.end()) {
                    Path np;
                    np.born = f;
                    out.bullets.push_back(np);
                    it = current.emplace(b, out.bullets.size() - 1).first;
                }
                gw::vec3 w = b->transform().position() - kOrigin;
                // One sample is added per scanned frame in flight, starting in the frame of birth,
                // so x[0] belongs to frame `born`.
                out.bullets[it->second].x.push_back(w.x / kUnit);
                out.bullets[it->second].y.push_back(-w.y / kUnit);
                lastLifetime[b] = b->lifetime;
            }
    }
    out.errors = gw::Log::CountErrors();
    for (const auto& line : gw::Log::All())
        if (out.firstError.empty() && line.level == gw::LogLevel::Error) out.firstError = line.text;
    return out;
}

}  // namespace bulletml
