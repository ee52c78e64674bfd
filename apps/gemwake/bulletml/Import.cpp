#include "apps/gemwake/bulletml/Import.h"

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <ostream>

#include "engine/data/ObjectBuilder.h"
#include "engine/scene/GameObject.h"
#include "game/patterns/BulletPattern.h"
#include "game/patterns/PatternCheck.h"

namespace bulletml {

namespace {

// The faults our own loader and checker find in a converted pattern (none, unless the converter
// is wrong).
std::vector<std::string> Verify(const nlohmann::ordered_json& pattern, const std::string& name) {
    std::vector<std::string> faults;
    try {
        std::unique_ptr<gw::GameObject> tree = gw::BuildTemplateTree(gw::Json::parse(pattern.dump()), name);
        auto patterns = tree->GetComponentsInChildren<BulletPattern>(true);
        if (patterns.empty()) faults.push_back("no BulletPattern");
        for (BulletPattern* bp : patterns)
            for (const std::string& f : CheckPattern(*bp, {})) faults.push_back(f);
    } catch (const std::exception& e) {
        faults.push_back(e.what());
    }
    return faults;
}

bool WriteFile(const std::string& path, const std::string& text, std::string& error) {
    // Written beside and moved into place, so a failed write never leaves half a pattern.
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            error = "cannot be written";
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        error = ec.message();
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

}  // namespace

Conversion ImportFile(const std::string& path) {
    Document doc;
    std::string error;
    if (!doc.Load(path, error)) {
        Conversion c;
        c.refusals.push_back(Refusal{"", 0, error, "xml"});
        return c;
    }
    std::filesystem::path p(path);
    return Converter::Convert(doc.root(), p.stem().string(), p.filename().string());
}

int RunImport(const std::string& path, const std::string& outPath, std::ostream& messages, std::ostream& patternOut) {
    Conversion c = ImportFile(path);
    for (const Refusal& r : c.refusals) {
        if (r.element.empty())
            messages << fmt::format("{}: {} [{}]\n", path, r.reason, r.kind);
        else
            messages << fmt::format("{}:{}: <{}>: {} [{}]\n", path, r.line, r.element, r.reason, r.kind);
    }
    if (!c.ok()) {
        messages << fmt::format("{}: not converted ({} refusal(s))\n", path, c.refusals.size());
        return 1;
    }
    std::vector<std::string> faults = Verify(c.pattern, path);
    if (!faults.empty()) {
        for (const std::string& f : faults)
            messages << fmt::format("{}: the converted pattern is faulty: {}\n", path, f);
        return 1;
    }
    for (const std::string& n : c.notes) messages << fmt::format("{}: note: {}\n", path, n);
    std::string text = c.pattern.dump(1) + "\n";
    if (outPath.empty()) {
        patternOut << text;
    } else {
        std::string error;
        if (!WriteFile(outPath, text, error)) {
            messages << fmt::format("{}: {}\n", outPath, error);
            return 1;
        }
    }
    messages << fmt::format("{}: converted: {} top action(s), {} fire tag(s), {} bullet tag(s){}\n", path, c.tops,
                            c.fireTags, c.bulletTags, outPath.empty() ? "" : " -> " + outPath);
    return 0;
}

}  // namespace bulletml
