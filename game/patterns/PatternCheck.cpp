#include "game/patterns/PatternCheck.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>

#include "engine/core/Content.h"
#include "engine/data/ObjectBuilder.h"
#include "engine/data/Settings.h"
#include "engine/scene/GameObject.h"
#include "game/patterns/BulletPattern.h"

namespace {

const char* FireName(int t) {
    static const char* names[] = {"Wait", "Fire", "CallFireTag", "StartRepeat", "EndRepeat"};
    return t >= 0 && t < 5 ? names[t] : "unknown";
}
const char* BulletName(int t) {
    static const char* names[] = {"Wait", "ChangeDirection",     "ChangeSpeed", "StartRepeat", "EndRepeat",
                                  "Fire", "VerticalChangeSpeed", "Deactivate"};
    return t >= 0 && t < 8 ? names[t] : "unknown";
}

struct Checker {
    const BulletPattern& p;
    const std::vector<PatternPool>& pools;
    std::vector<std::string> faults;

    void Add(const std::string& where, int action, const char* type, const std::string& what) {
        faults.push_back(fmt::format("{}, action {} ({}): {}", where, action + 1, type, what));
    }

    void CheckBulletTagIndex(const std::string& where, int j, const char* type, const BPAction& a) {
        int n = static_cast<int>(p.bulletTags.size());
        if (a.bulletTagIndex < 1 || a.bulletTagIndex > n)
            Add(where, j, type,
                fmt::format("bulletTagIndex {} is outside 1..{} (bullet tags count from 1)", a.bulletTagIndex, n));
        int d = static_cast<int>(a.direction);
        if (d < 0 || d > 3) Add(where, j, type, fmt::format("unknown direction {}", d));
    }

    void CheckRepeat(const std::string& where, int j, const char* type, const BPAction& a) {
        std::vector<float> ranks;
        for (auto& pool : pools) ranks.push_back(pool.rank);
        if (ranks.empty()) ranks.push_back(0);
        for (size_t r = 0; r < ranks.size(); ++r) {
            int n = a.Repeats(ranks[r]);
            if (n < 1) {
                Add(where, j, type,
                    fmt::format(
                        "repeat count {} is below 1{}", n,
                        pools.empty() ? std::string() : fmt::format(" at rank {} ({})", ranks[r], pools[r].scene)));
                return;
            }
        }
    }

    // Unmatched StartRepeat / EndRepeat in one list.
    template <class A>
    void CheckBlocks(const std::string& where, const std::vector<A>& actions, const char* (*name)(int)) {
        std::vector<int> open;
        for (int j = 0; j < static_cast<int>(actions.size()); ++j) {
            int t = static_cast<int>(actions[static_cast<size_t>(j)].type);
            if (t == 3)
                open.push_back(j);
            else if (t == 4) {
                if (open.empty())
                    Add(where, j, name(t), "EndRepeat outside any repeat block");
                else
                    open.pop_back();
            }
        }
        for (int j : open) Add(where, j, name(3), "StartRepeat has no matching EndRepeat");
    }

    void Run() {
        const int nf = static_cast<int>(p.fireTags.size());
        if (nf == 0 || p.fireTags[0].actions.empty()) faults.push_back("fire tag 1 has no actions");
        for (int i = 0; i < nf; ++i) {
            std::string where = fmt::format("fire tag {}", i + 1);
            const auto& actions = p.fireTags[static_cast<size_t>(i)].actions;
            for (int j = 0; j < static_cast<int>(actions.size()); ++j) {
                const FireAction& a = actions[static_cast<size_t>(j)];
                int t = static_cast<int>(a.type);
                const char* type = FireName(t);
                switch (a.type) {
                    case FireActionType::Fire:
                        CheckBulletTagIndex(where, j, type, a);
                        break;
                    case FireActionType::CallFireTag:
                        if (a.fireTagIndex < 1 || a.fireTagIndex > nf)
                            Add(where, j, type,
                                fmt::format("fireTagIndex {} is outside 1..{} (fire tags count from 1)", a.fireTagIndex,
                                            nf));
                        break;
                    case FireActionType::StartRepeat:
                        CheckRepeat(where, j, type, a);
                        break;
                    case FireActionType::Wait:
                    case FireActionType::EndRepeat:
                        break;
                    default:
                        Add(where, j, type, fmt::format("unknown fire action type {}", t));
                }
            }
            CheckBlocks(where, actions, &FireName);
        }
        const int nb = static_cast<int>(p.bulletTags.size());
        for (int k = 0; k < nb; ++k) {
            const BulletTag& bt = p.bulletTags[static_cast<size_t>(k)];
            std::string where = fmt::format("bullet tag {}", k + 1);
            // One fault per tag however many scenes' pools are too small for it, against the smallest.
            std::string tooSmall;
            int smallest = -1;
            for (auto& pool : pools)
                if (bt.templateIndex < 0 || bt.templateIndex >= pool.templates) {
                    tooSmall += (tooSmall.empty() ? "" : ", ") + pool.scene;
                    if (smallest < 0 || pool.templates < smallest) smallest = pool.templates;
                }
            if (!tooSmall.empty())
                faults.push_back(
                    fmt::format("{}: templateIndex {} is outside 0..{} (the bullet templates of the pool in {})", where,
                                bt.templateIndex, smallest - 1, tooSmall));
            const auto& actions = *bt.actions;
            for (int j = 0; j < static_cast<int>(actions.size()); ++j) {
                const BulletAction& a = actions[static_cast<size_t>(j)];
                int t = static_cast<int>(a.type);
                const char* type = BulletName(t);
                switch (a.type) {
                    case BulletActionType::Fire:
                        CheckBulletTagIndex(where, j, type, a);
                        break;
                    case BulletActionType::StartRepeat:
                        CheckRepeat(where, j, type, a);
                        break;
                    case BulletActionType::ChangeDirection: {
                        int d = static_cast<int>(a.direction);
                        if (d < 0 || d > 3) Add(where, j, type, fmt::format("unknown direction {}", d));
                        break;
                    }
                    case BulletActionType::Wait:
                    case BulletActionType::ChangeSpeed:
                    case BulletActionType::VerticalChangeSpeed:
                    case BulletActionType::EndRepeat:
                    case BulletActionType::Deactivate:
                        break;
                    default:
                        Add(where, j, type, fmt::format("unknown bullet action type {}", t));
                }
            }
            CheckBlocks(where, actions, &BulletName);
        }
        CheckCallCycles();
        CheckShotChains();
    }

    // Fire tags run to their end and the language has no conditions: a call cycle never ends.
    void CheckCallCycles() {
        const int nf = static_cast<int>(p.fireTags.size());
        std::vector<int> state(static_cast<size_t>(nf), 0);  // 0 new, 1 on the path, 2 done
        std::function<void(int)> visit = [&](int i) {
            state[static_cast<size_t>(i)] = 1;
            const auto& actions = p.fireTags[static_cast<size_t>(i)].actions;
            for (int j = 0; j < static_cast<int>(actions.size()); ++j) {
                const FireAction& a = actions[static_cast<size_t>(j)];
                if (a.type != FireActionType::CallFireTag || a.fireTagIndex < 1 || a.fireTagIndex > nf) continue;
                int k = a.fireTagIndex - 1;
                if (p.fireTags[static_cast<size_t>(k)].actions.empty()) continue;
                if (state[static_cast<size_t>(k)] == 1)
                    Add(fmt::format("fire tag {}", i + 1), j, "CallFireTag",
                        fmt::format("calls fire tag {}, which is already running: the calls never end", k + 1));
                else if (state[static_cast<size_t>(k)] == 0)
                    visit(k);
            }
            state[static_cast<size_t>(i)] = 2;
        };
        for (int i = 0; i < nf; ++i)
            if (state[static_cast<size_t>(i)] == 0) visit(i);
    }

    // A bullet whose script fires, before any wait, a bullet whose script does the same...
    void CheckShotChains() {
        const int nb = static_cast<int>(p.bulletTags.size());
        auto waits = [](const BulletAction& a) {
            if (a.type == BulletActionType::Wait) return true;
            bool change = a.type == BulletActionType::ChangeDirection || a.type == BulletActionType::ChangeSpeed ||
                          a.type == BulletActionType::VerticalChangeSpeed;
            return change && a.waitForChange && (a.waitTime.x > 0 || a.randomWait);
        };
        std::vector<std::vector<std::pair<int, int>>> edges(static_cast<size_t>(nb));  // (target, action)
        for (int k = 0; k < nb; ++k) {
            const auto& actions = *p.bulletTags[static_cast<size_t>(k)].actions;
            for (int j = 0; j < static_cast<int>(actions.size()); ++j) {
                const BulletAction& a = actions[static_cast<size_t>(j)];
                if (waits(a) || a.type == BulletActionType::Deactivate) break;
                if (a.type == BulletActionType::Fire && a.bulletTagIndex >= 1 && a.bulletTagIndex <= nb)
                    edges[static_cast<size_t>(k)].push_back({a.bulletTagIndex - 1, j});
            }
        }
        std::vector<int> state(static_cast<size_t>(nb), 0);
        std::function<void(int)> visit = [&](int k) {
            state[static_cast<size_t>(k)] = 1;
            for (auto [m, j] : edges[static_cast<size_t>(k)]) {
                if (state[static_cast<size_t>(m)] == 1)
                    Add(fmt::format("bullet tag {}", k + 1), j, "Fire",
                        fmt::format(
                            "fires bullet tag {} before any wait, which fires again before any wait: an endless chain",
                            m + 1));
                else if (state[static_cast<size_t>(m)] == 0)
                    visit(m);
            }
            state[static_cast<size_t>(k)] = 2;
        };
        for (int k = 0; k < nb; ++k)
            if (state[static_cast<size_t>(k)] == 0) visit(k);
    }
};

void FindPools(const gw::Json& objects, const std::string& scene, std::vector<PatternPool>& out) {
    if (!objects.is_array()) return;
    for (const auto& o : objects) {
        if (!o.is_object()) continue;
        if (auto c = o.find("components"); c != o.end() && c->is_array())
            for (const auto& comp : *c)
                if (comp.is_object() && comp.value("type", "") == "BulletManager") {
                    PatternPool pool;
                    pool.scene = scene;
                    if (auto t = comp.find("bulletTemplates"); t != comp.end() && t->is_array())
                        pool.templates = static_cast<int>(t->size());
                    if (auto r = comp.find("rank"); r != comp.end() && r->is_number()) pool.rank = r->get<float>();
                    out.push_back(pool);
                }
        if (auto ch = o.find("children"); ch != o.end()) FindPools(*ch, scene, out);
    }
}

}  // namespace

std::vector<std::string> CheckPattern(const BulletPattern& pattern, const std::vector<PatternPool>& pools) {
    Checker c{pattern, pools, {}};
    c.Run();
    return c.faults;
}

std::vector<PatternPool> FindPatternPools() {
    std::vector<PatternPool> pools;
    std::vector<std::string> scenes;
    try {
        scenes = gw::Settings::Load().scenes();
    } catch (const std::exception&) {}
    for (const std::string& name : scenes) {
        std::string path = "scenes/" + name + ".json";
        if (!gw::Content::Exists(path)) continue;
        try {
            gw::Json j = gw::Content::ReadJson(path);
            if (auto o = j.find("objects"); o != j.end()) FindPools(*o, "scene " + name, pools);
        } catch (const std::exception&) {
            // A broken scene is the scene loader's to report.
        }
    }
    return pools;
}

int RunPatternCheck(const std::vector<std::string>& paths, std::ostream& out) {
    namespace fs = std::filesystem;
    // What to read, and how messages name it. Paths given here are the user's own: an absolute
    // one is read where it is, anything else inside the content folder.
    struct File {
        std::string path, name;
    };
    std::vector<File> files;
    std::vector<std::string> roots;
    for (const std::string& p : paths)
        if (!p.empty()) roots.push_back(p);
    if (roots.empty()) roots.push_back("templates/patterns");
    int faults = 0;
    for (const std::string& p : roots) {
        std::string full;
        try {
            full = p.front() == '/' ? p : gw::Content::FullPath(p);
        } catch (const std::exception& e) {
            out << e.what() << "\n";
            ++faults;
            continue;
        }
        std::error_code ec;
        if (fs::is_directory(full, ec)) {
            std::vector<std::string> found;
            for (auto& e : fs::recursive_directory_iterator(full, ec))
                if (e.is_regular_file() && e.path().extension() == ".json") found.push_back(e.path().string());
            std::sort(found.begin(), found.end());
            if (found.empty()) {
                out << p << ": no pattern files here\n";
                ++faults;
            }
            for (const std::string& f : found) files.push_back({f, f});
        } else {
            files.push_back({full, p});
        }
    }
    std::vector<PatternPool> pools = FindPatternPools();
    if (pools.empty()) out << "note: no scene in the build list has a BulletManager; template indices not checked\n";
    for (const auto& [path, file] : files) {
        try {
            gw::Json j = gw::Content::ReadJsonFile(path, file);
            std::unique_ptr<gw::GameObject> tree = gw::BuildTemplateTree(j, file);
            std::vector<BulletPattern*> patterns = tree->GetComponentsInChildren<BulletPattern>(true);
            if (patterns.empty()) {
                out << file << ": no BulletPattern component\n";
                ++faults;
            }
            for (BulletPattern* bp : patterns) {
                std::string where =
                    &bp->gameObject() == tree.get() ? file : file + ": object '" + bp->gameObject().Path() + "'";
                for (const std::string& f : CheckPattern(*bp, pools)) {
                    out << where << ": " << f << "\n";
                    ++faults;
                }
            }
        } catch (const std::exception& e) {
            out << e.what() << "\n";
            ++faults;
        }
    }
    out << fmt::format("{} pattern file(s) checked, {} fault(s)\n", files.size(), faults);
    return faults == 0 ? 0 : 1;
}
