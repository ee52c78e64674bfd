// gemwake: the game. See README.md for the options and the driver protocol.
#include <CLI/CLI.hpp>

#include <iostream>

#include "apps/gemwake/autoplay/Autopilot.h"
#include "apps/gemwake/bulletml/Import.h"
#include "apps/gemwake/demo/DemoComponents.h"
#include "engine/app/Application.h"
#include "engine/app/EngineComponents.h"
#include "game/GameComponents.h"
#include "game/patterns/PatternCheck.h"

int main(int argc, char** argv) {
    gw::AppOptions o;
    CLI::App app{"Gemwake"};
    app.add_flag("--headless", o.headless, "run without a window, with fixed steps of --dt");
    app.add_option("--scene", o.scene, "scene to start in (default: the settings' start scene, else build index 0)");
    app.add_option("--seed", o.seed, "random seed");
    app.add_option("--dt", o.dt, "fixed frame delta in seconds when headless (default 1/60)");
    app.add_option("--data-dir", o.dataDir, "persistent data directory");
    app.add_option("--frames", o.frames, "stop after this many frames");
    app.add_option("--screenshot", o.screenshot, "write a PNG of the last frame");
    app.add_flag("--drive", o.drive, "read driver commands (JSON lines) on standard input");
    std::vector<std::string> checkPatterns;
    auto* checkOption =
        app.add_option("--check-patterns", checkPatterns, "check pattern templates (default: all) and exit")
            ->expected(0, -1);
    bool autoplay = false;
    autoplay::AutoplayOptions ao;
    app.add_flag("--autoplay", autoplay,
                 "play the Main scene with scripted touches (headless) and print run summaries");
    app.add_option("--seconds", ao.seconds, "with --autoplay: game seconds to play (default 300)");
    app.add_option("--shot-every", ao.shotEvery, "with --autoplay and --screenshot: game seconds between shots");
    std::string importBulletml, importOut;
    app.add_option("--import-bulletml", importBulletml, "convert a BulletML file into a pattern template and exit");
    app.add_option("-o", importOut, "with --import-bulletml: the pattern file to write (default: standard output)");
    CLI11_PARSE(app, argc, argv);

    gw::RegisterEngineComponents();
    RegisterGameComponents();
    demo::RegisterDemoComponents();
    if (checkOption->count() > 0) return RunPatternCheck(checkPatterns, std::cout);
    if (!importBulletml.empty()) return bulletml::RunImport(importBulletml, importOut, std::cerr, std::cout);
    if (autoplay) {
        ao.dt = o.dt, ao.seed = o.seed, ao.dataDir = o.dataDir, ao.screenshot = o.screenshot;
        return autoplay::RunAutoplay(ao, std::cout, std::cerr);
    }
    return gw::Application::Run(o, std::cin, std::cout, std::cerr);
}
