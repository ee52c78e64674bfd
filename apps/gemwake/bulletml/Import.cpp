/*
 * Takes a BulletML file to a pattern file and reports what stands in the way. ImportFile loads and
 * converts; RunImport prints the refusals, has Verify build the result as a template tree and
 * check it, and writes it only when both stages find nothing. Verify traces a checker message back
 * to the document through bulletLines and topLines, whose outer index must follow the order in
 * which the BulletPattern components are found.
 */
#include "apps/gemwake/bulletml/Import.h"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "engine/data/ObjectBuilder.h"
#include "engine/scene/GameObject.h"
#include "game/patterns/BulletPattern.h"
#include "game/patterns/PatternCheck.h"

namespace bulletml {

namespace {

// The faults our own loader and checker find in a converted pattern, each with the document line
// of the top action or bullet it names (0 when it names neither).
struct Fault {
    int line = 0;
    std::string element, what;
};
// An exception while building or checking becomes a fault without an element, so the caller has
// one list to look at.
std::vector<Fault> Verify(const Conversion& c, const std::string& name) {
    std::vector<Fault> faults;
    try {
        std::unique_ptr<gw::GameObject> tree = gw::BuildTemplateTree(gw::Json::parse(c.pattern.dump()), name);
        auto patterns = tree->GetComponentsInChildren<BulletPattern>(true);
        if (patterns.empty()) faults.push_back({0, "", "no BulletPattern"});
        for (size_t i = 0; i < patterns.size(); ++i)
            for (const std::string& f : CheckPattern(*patterns[i], {})) {
                Fault fault{0, "", f};
                // The place is read out of the message text, so this depends on its wording. Tags
                // count from 1: "bullet tag 3" in pattern 0 takes bulletLines[0][2]. A message
                // that fits neither form, or a tag out of range, keeps an empty element and is
                // printed without a line.
                int k = 0;
                if (std::sscanf(f.c_str(), "bullet tag %d", &k) == 1 && i < c.bulletLines.size() && k >= 1 &&
                    static_cast<size_t>(k) <= c.bulletLines[i].size())
                    fault.line = c.bulletLines[i][static_cast<size_t>(k) - 1], fault.element = "bullet";
                else if (f.rfind("fire tag", 0) == 0 && i < c.topLines.size())
                    fault.line = c.topLines[i], fault.element = "action";
                faults.push_back(fault);
            }
    } catch (const std::exception& e) {
        faults.push_back({0, "", e.what()});
    }
    return faults;
}

bool WriteFile(const std::string& path, const std::string& text, std::string& error) {
    // Written beside and moved into place, so a failed write never leaves half a pattern.
    std::string tmp = path + ".tmp";
    {
        // The inner block closes the stream before the rename.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        // A failed open or write leaves the stream in a failed state, so this one test covers them
        // as well.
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
        // The message is taken first because the removal below reuses `ec`.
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
        // The empty element makes RunImport print this refusal without a line of its own; Parse
        // has already put one into the message.
        c.refusals.push_back(Refusal{"", 0, error, "xml"});
        return c;
    }
    std::filesystem::path p(path);
    // For "waves/spiral.xml" the converter gets "spiral" and "spiral.xml".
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
    // What the checker finds would fly otherwise than in BulletML (a volley past the per-frame
    // budget is spread over frames): refused like the rest, by the element it comes from.
    std::vector<Fault> faults = Verify(c, path);
    if (!faults.empty()) {
        for (const Fault& f : faults)
            if (f.element.empty())
                messages << fmt::format("{}: the converted pattern is faulty: {} [checker]\n", path, f.what);
            else
                messages << fmt::format("{}:{}: <{}>: converted, it would not fly as written: {} [checker]\n", path,
                                        f.line, f.element, f.what);
        messages << fmt::format("{}: not converted ({} fault(s) in the converted pattern)\n", path, faults.size());
        return 1;
    }
    for (const std::string& n : c.notes) messages << fmt::format("{}: note: {}\n", path, n);
    std::string text = c.pattern.dump(1) + "\n";
    // The pattern and the messages use separate streams, so the pattern can be redirected without
    // notes mixed into it.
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
