/*
 * Turns a pattern file on disk into a checked template and detects later edits by comparing stamps
 * of existence, time and size. Load and Mark store the current stamp in seen_, and Changed
 * compares a new one with it, so a change is reported until one of them runs.
 */
#include "game/patterns/PatternLabFile.h"

#include <fmt/format.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "engine/core/Content.h"
#include "engine/core/ContentError.h"
#include "engine/data/ObjectBuilder.h"
#include "engine/scene/GameObject.h"
#include "game/patterns/BulletPattern.h"

namespace fs = std::filesystem;

PatternLabFile::PatternLabFile(std::string path) : path_(std::move(path)) {}

std::string PatternLabFile::DiskPath() const {
    return gw::Content::Exists(path_) ? gw::Content::FullPath(path_) : path_;
}

PatternLabFile::Stamp PatternLabFile::Now() const {
    Stamp s;
    std::error_code ec;
    const fs::path p = DiskPath();
    // A missing file or a folder gives the default stamp, so a file that appears or vanishes
    // counts as changed. The error_code overloads keep a file that disappears between these calls
    // from throwing.
    if (!fs::is_regular_file(p, ec)) return s;
    s.exists = true;
    s.time = static_cast<int64_t>(fs::last_write_time(p, ec).time_since_epoch().count());
    s.size = fs::file_size(p, ec);
    return s;
}

bool PatternLabFile::Changed() const { return !path_.empty() && Now() != seen_; }

void PatternLabFile::Mark() { seen_ = Now(); }

gw::TemplateRef PatternLabFile::Load(const std::vector<PatternPool>& pools) {
    // Stamped before reading, so a save that lands during the read differs from the stamp and is
    // picked up at the next look.
    Mark();
    if (path_.empty()) throw gw::ContentError("no pattern file named");
    const bool content = gw::Content::Exists(path_);
    gw::Json root = content ? gw::Content::ReadJson(path_) : gw::Content::ReadJsonFile(path_, path_);
    // A dry build is the engine's own check of types, fields and references, naming the object.
    std::shared_ptr<gw::Template> t = gw::Template::FromJson(std::move(root), path_);
    // This tree serves only the checks and is freed on return; the template is what callers
    // instantiate.
    std::unique_ptr<gw::GameObject> tree = gw::BuildTemplateTree(t->json(), path_);
    const BulletPattern* pattern = tree->GetComponent<BulletPattern>();
    if (!pattern) throw gw::ContentError(fmt::format("{}: no BulletPattern on its root object: not a pattern", path_));
    const std::vector<std::string> faults = CheckPattern(*pattern, pools);
    if (!faults.empty())
        throw gw::ContentError(fmt::format("{}: {}{}", path_, faults.front(),
                                           faults.size() > 1 ? fmt::format(" (and {} more)", faults.size() - 1) : ""));
    // Only a version that passed goes into the cache, where later look-ups by path find it.
    gw::AssetCache<gw::Template>::Put(path_, t);
    return gw::TemplateRef(std::move(t), path_);
}
