// bulletml_crosscheck FILE.xml...: runs each BulletML file through Debian's libbulletml (a bare
// mover at 60 frames a second) and, converted, through our interpreter in a headless scene, and
// lays the bullets side by side: how many there are on every frame, and where each one is.
//
// Bullets are paired by the frame they were fired in, then nearest first. A pair agrees while
// its distance stays within the tolerance: two frames of the fastest travel of any bullet so far
// (a bullet fired from a moving one starts where its firer is, lag included) plus one unit. Our bullets move at the
// physics step (50 a second), not once a frame: one starts moving at the first step after it is fired, up to 1.2 frames
// after libbulletml's, and the changes of speed and heading it runs are stepped the same way (up to another 0.8 frame
// of travel); the one unit covers rounding (float positions, kUnit).
//
// Random values are pinned (libbulletml's $rand and our ranges read the same fraction), and
// files that use rank or random values run at rank 0 and 1 and at two draws.
#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>

#include "apps/bulletml-crosscheck/Reference.h"
#include "apps/gemwake/bulletml/Flight.h"
#include "apps/gemwake/bulletml/Import.h"

namespace {

struct Verdict {
    bool agree = true;
    std::string why;
    double worst = 0;    // largest distance over tolerance
    double worstAt = 0;  // that distance, BulletML units
    size_t refBullets = 0, ourBullets = 0;
};

// Distance over tolerance of two paths over the frames both cover, the largest. `fastest[f]` is
// the fastest travel of any libbulletml bullet up to frame f: a bullet fired from a moving one
// inherits its firer's lag.
double PairError(const crosscheck::Track& r, const bulletml::Path& o, const std::vector<double>& fastest,
                 double& distance) {
    double worst = 0;
    distance = 0;
    size_t n = std::min(r.x.size(), o.x.size());
    for (size_t k = 0; k < n; ++k) {
        size_t f = std::min(fastest.size() - 1, static_cast<size_t>(r.born) + k);
        double d = std::hypot(r.x[k] - o.x[k], r.y[k] - o.y[k]);
        double e = d / (2 * fastest[f] + 1);
        if (e > worst) worst = e, distance = d;
    }
    return worst;
}

Verdict Compare(std::vector<crosscheck::Track> ref, const bulletml::Flight& ours, int frames) {
    // A bullet that vanishes in the frame it was fired in is never seen at a frame's end in ours.
    ref.erase(std::remove_if(ref.begin(), ref.end(), [](const crosscheck::Track& t) { return t.x.empty(); }),
              ref.end());
    Verdict v;
    v.refBullets = ref.size();
    v.ourBullets = ours.bullets.size();
    if (ours.errors > 0) {
        v.agree = false;
        v.why = "our run logged an error: " + ours.firstError;
        return v;
    }
    // Bullets in flight, frame by frame.
    for (int f = 0; f < frames; ++f) {
        auto alive = [f](int born, int died) { return born <= f && (died < 0 || f < died); };
        size_t a = 0, b = 0;
        for (const auto& t : ref) a += alive(t.born, t.died);
        for (const auto& p : ours.bullets) b += alive(p.born, p.died);
        if (a != b) {
            v.agree = false;
            v.why = fmt::format("frame {}: {} bullets in libbulletml, {} in ours", f, a, b);
            return v;
        }
    }
    std::vector<double> fastest(static_cast<size_t>(std::max(frames, 1)), 0.0);
    for (const auto& t : ref)
        for (size_t k = 1; k < t.x.size(); ++k) {
            size_t f = std::min(fastest.size() - 1, static_cast<size_t>(t.born) + k);
            fastest[f] = std::max(fastest[f], std::hypot(t.x[k] - t.x[k - 1], t.y[k] - t.y[k - 1]));
        }
    for (size_t f = 1; f < fastest.size(); ++f) fastest[f] = std::max(fastest[f], fastest[f - 1]);
    std::map<int, std::vector<size_t>> refBy, ourBy;
    for (size_t i = 0; i < ref.size(); ++i) refBy[ref[i].born].push_back(i);
    for (size_t i = 0; i < ours.bullets.size(); ++i) ourBy[ours.bullets[i].born].push_back(i);
    for (auto& [born, rs] : refBy) {
        std::vector<size_t>& os = ourBy[born];
        if (os.size() != rs.size()) {
            v.agree = false;
            v.why = fmt::format("frame {}: {} bullets fired in libbulletml, {} in ours", born, rs.size(), os.size());
            return v;
        }
        // Nearest pairs first.
        struct Pair {
            double e, d;
            size_t r, o;
        };
        std::vector<Pair> pairs;
        for (size_t r : rs)
            for (size_t o : os) {
                double d = 0;
                double e = PairError(ref[r], ours.bullets[o], fastest, d);
                pairs.push_back({e, d, r, o});
            }
        std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.e < b.e; });
        std::vector<bool> usedR(ref.size()), usedO(ours.bullets.size());
        for (const Pair& p : pairs) {
            if (usedR[p.r] || usedO[p.o]) continue;
            usedR[p.r] = usedO[p.o] = true;
            if (p.e > v.worst) v.worst = p.e, v.worstAt = p.d;
            if (p.e > 1 && v.agree) {
                v.agree = false;
                v.why = fmt::format("a bullet fired on frame {} strays {:.2f} units (tolerance {:.2f})", born, p.d,
                                    p.d / p.e);
            }
        }
    }
    return v;
}

void Dump(const std::vector<crosscheck::Track>& ref, const bulletml::Flight& ours) {
    for (const auto& t : ref) {
        std::cout << fmt::format("libbulletml born {} died {}:", t.born, t.died);
        for (size_t k = 0; k < t.x.size(); ++k) std::cout << fmt::format(" ({:.1f},{:.1f})", t.x[k], t.y[k]);
        std::cout << "\n";
    }
    for (const auto& p : ours.bullets) {
        std::cout << fmt::format("ours born {} died {}:", p.born, p.died);
        for (size_t k = 0; k < p.x.size(); ++k) std::cout << fmt::format(" ({:.1f},{:.1f})", p.x[k], p.y[k]);
        std::cout << "\n";
    }
}

bool Uses(const nlohmann::ordered_json& j, const char* flag) {
    if (j.is_object()) {
        if (j.value(flag, false)) return true;
        for (const auto& [k, v] : j.items())
            if (Uses(v, flag)) return true;
    } else if (j.is_array()) {
        for (const auto& v : j)
            if (Uses(v, flag)) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Lays a BulletML file's bullets from libbulletml beside those of its converted pattern"};
    std::vector<std::string> files;
    int frames = 300;
    bool verbose = false, dump = false;
    app.add_option("files", files, "BulletML files")->required();
    app.add_option("--frames", frames, "frames to compare (default 300)");
    app.add_flag("--verbose", verbose, "a line for every run, not only those that differ");
    app.add_flag("--dump", dump, "print both sides' bullets, frame by frame");
    CLI11_PARSE(app, argc, argv);

    int checked = 0, agreed = 0, refused = 0, runs = 0, runsAgreed = 0;
    double worst = 0;
    for (const std::string& file : files) {
        bulletml::Conversion c = bulletml::ImportFile(file);
        if (!c.ok()) {
            ++refused;
            if (verbose) std::cout << fmt::format("{}: refused, not compared\n", file);
            continue;
        }
        ++checked;
        bool ranked = Uses(c.pattern, "rankWait") || Uses(c.pattern, "rankAngle") || Uses(c.pattern, "rankSpeed") ||
                      Uses(c.pattern, "rankRepeat");
        bool random = Uses(c.pattern, "randomWait") || Uses(c.pattern, "randomAngle") || Uses(c.pattern, "randomSpeed");
        std::vector<double> ranks = ranked ? std::vector<double>{0, 1} : std::vector<double>{0};
        std::vector<double> draws = random ? std::vector<double>{0.25, 0.75} : std::vector<double>{0.5};
        bool fileAgrees = true;
        for (double rank : ranks)
            for (double draw : draws) {
                crosscheck::ReferenceSetup rs;
                rs.frames = frames;
                rs.rank = rank;
                rs.draw = draw;
                rs.enemyDirection = bulletml::kFacing;
                bulletml::FlightSetup fs;
                fs.frames = frames;
                fs.rank = static_cast<float>(rank);
                fs.draw = draw;
                rs.targetX = fs.targetX;
                rs.targetY = fs.targetY;
                std::string error;
                std::vector<crosscheck::Track> ref = crosscheck::RunReference(file, rs, error);
                if (!error.empty()) {
                    std::cout << fmt::format("{}: libbulletml cannot read it: {}\n", file, error);
                    fileAgrees = false;
                    continue;
                }
                bulletml::Flight ours = bulletml::Fly(c.pattern, fs);
                if (dump) Dump(ref, ours);
                Verdict v = Compare(ref, ours, frames);
                ++runs;
                runsAgreed += v.agree;
                worst = std::max(worst, v.worst);
                fileAgrees = fileAgrees && v.agree;
                if (verbose || !v.agree)
                    std::cout << fmt::format(
                        "{} (rank {}, draw {}): {}: {} bullets; worst {:.2f} of tolerance ({:.2f} units){}\n", file,
                        rank, draw, v.agree ? "agree" : "DIFFER", v.refBullets, v.worst, v.worstAt,
                        v.agree ? "" : " - " + v.why);
            }
        agreed += fileAgrees;
    }
    std::cout << fmt::format(
        "{} file(s) compared over {} frames: {} agree in every run, {} differ; {} of {} runs agree; worst {:.2f} of "
        "tolerance; {} refused by the converter\n",
        checked, frames, agreed, checked - agreed, runsAgreed, runs, worst, refused);
    return checked == agreed ? 0 : 1;
}
