/*
 * Runs one pattern in a headless engine and pastes snapshots of it into a single PNG.
 * RunPatternSheet checks that the pattern exists, loads the scene, hands the pattern to its
 * PatternLab, then alternates between stepping fixed frames and capturing a cell. Compose lays the
 * cells out once the engine is gone, since they are held outside its scope. Failures become a
 * message on the error stream and an exit status.
 */
#include "apps/gemwake/sheet/PatternSheet.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <ostream>

#include "engine/app/Application.h"
#include "engine/app/Engine.h"
#include "engine/core/Content.h"
#include "engine/core/ContentError.h"
#include "engine/core/EngineError.h"
#include "engine/core/Log.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Text.h"
#include "game/patterns/PatternLab.h"

namespace sheet {

namespace {
constexpr double kDt = 1.0 / 60.0;
constexpr int kGap = 6;
constexpr uint32_t kBackground = 0xFF2A2F3Au;

// Null when the object or its Text is missing; the caller then leaves that label out.
gw::Text* Label(gw::Scene& scene, const char* path) {
    gw::GameObject* o = scene.Find(path);
    return o ? o->GetComponent<gw::Text>() : nullptr;
}
}  // namespace

// Every slot takes the largest width and height among the cells, so a smaller one sits at its
// slot's top left with background around it. No cells, or fewer than one column, gives an empty
// image.
gw::PixelImage Compose(const std::vector<gw::PixelImage>& cells, int columns, int gap, uint32_t background) {
    if (cells.empty() || columns < 1) return {};
    int w = 0, h = 0;
    for (const gw::PixelImage& c : cells) w = std::max(w, c.width), h = std::max(h, c.height);
    const int cols = std::min(columns, static_cast<int>(cells.size()));
    // Rounds up so a partly filled last row still counts: 8 cells in 4 columns make 2 rows, 9 make
    // 3.
    const int rows = (static_cast<int>(cells.size()) + cols - 1) / cols;
    gw::PixelImage sheet(gap + cols * (w + gap), gap + rows * (h + gap), background);
    for (size_t i = 0; i < cells.size(); ++i) {
        const int col = static_cast<int>(i) % cols, row = static_cast<int>(i) / cols;
        sheet.Blit(cells[i], gap + col * (w + gap), gap + row * (h + gap));
    }
    return sheet;
}

int RunPatternSheet(const SheetOptions& opt, std::ostream& out, std::ostream& err) {
    using gw::ExitStatus;
    // With an error code the check returns false instead of throwing, which matters here outside
    // the try.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(opt.pattern, ec) && !gw::Content::Exists(opt.pattern)) {
        err << "gemwake: --pattern-sheet: there is no file " << opt.pattern << " (nor in the content folder)\n";
        return ExitStatus::kUsage;
    }
    std::vector<gw::PixelImage> cells;
    try {
        gw::EngineOptions eo;
        eo.headless = true;
        eo.seed = opt.seed;
        gw::Engine engine(eo, gw::Settings::Load());
        engine.renderer().SetOffscreenSize(opt.cellWidth, opt.cellHeight);
        engine.LoadSceneNow("PatternSheet");
        gw::Scene& scene = engine.scene();
        gw::GameObject* emitter = scene.Find("Emitter");
        PatternLab* lab = emitter ? emitter->GetComponent<PatternLab>() : nullptr;
        if (!lab) throw gw::ContentError("scenes/PatternSheet.json: no PatternLab on Emitter");
        // Rethrown as a content error so that a faulty pattern ends in kContent, not kRuntime.
        try {
            lab->Show(opt.pattern);
        } catch (const gw::EngineError& e) {
            throw gw::ContentError(e.what());
        }
        const std::string name = std::filesystem::path(opt.pattern).stem().string();
        gw::Text* time = Label(scene, "Canvas/Time");
        gw::Text* title = Label(scene, "Canvas/Name");
        gw::Text* count = Label(scene, "Canvas/Count");
        long long frame = 0;
        for (int k = 1; k <= opt.frames; ++k) {
            const double t = opt.every * k;
            // Counted from the start each time, so rounding does not add up: every 0.02 s gives
            // frames 1, 2 and 4 (from 1.2, 2.4 and 3.6).
            const long long until = std::llround(t / kDt);
            for (; frame < until; ++frame) engine.Frame(kDt);
            if (time) time->text = fmt::format("{:g} s", t);
            if (title) title->text = name;
            if (count) count->text = fmt::format("{} in flight, {} fired", lab->bulletsInFlight, lab->bulletsFired);
            gw::PixelImage cell;
            std::string problem;
            if (!engine.renderer().Capture(cell, problem)) throw gw::EngineError(problem);
            cells.push_back(std::move(cell));
        }
    } catch (const gw::ContentError& e) {
        err << "gemwake: " << e.what() << "\n";
        return ExitStatus::kContent;
    } catch (const std::exception& e) {
        err << "gemwake: " << e.what() << "\n";
        return ExitStatus::kRuntime;
    }
    gw::PixelImage sheet = Compose(cells, opt.columns, kGap, kBackground);
    std::string problem;
    if (!sheet.WritePng(opt.out, problem)) {
        err << "gemwake: " << problem << "\n";
        return ExitStatus::kRuntime;
    }
    out << fmt::format("{}: {} frames of {}, every {:g} s from {:g} s ({} x {} pixels)\n", opt.out, cells.size(),
                       opt.pattern, opt.every, opt.every, sheet.width, sheet.height);
    // The sheet is already written at this point; logged errors still change the status.
    return gw::Log::CountErrors() > 0 ? ExitStatus::kCheckFailed : ExitStatus::kOk;
}

}  // namespace sheet
