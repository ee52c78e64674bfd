// gemwake: the game, and the tools built into it. `gemwake --help` and the manual page
// (dist/linux/gemwake.6) list the options, README.md the driver protocol.
#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "apps/gemwake/autoplay/Autopilot.h"
#include "apps/gemwake/bulletml/Import.h"
#include "apps/gemwake/demo/DemoComponents.h"
#include "apps/gemwake/sheet/PatternSheet.h"
#include "apps/gemwake/replay/Playback.h"
#include "apps/gemwake/replay/Recorder.h"
#include "engine/app/Application.h"
#include "engine/app/EngineComponents.h"
#include "engine/core/Content.h"
#include "engine/core/ContentError.h"
#include "game/GameComponents.h"
#include "game/patterns/PatternCheck.h"

#ifndef GEMWAKE_VERSION
// Used when the build does not define the macro. The value is also handed to the recorder and to
// the playback, not just printed.
#define GEMWAKE_VERSION "unknown"
#endif

namespace {

using gw::ExitStatus;

// Printed under the option list by --help. The codes named here have to stay in step with what
// main and the tools it calls return.
constexpr const char* kFooter = R"(Environment:
  GEMWAKE_CONTENT_DIR  the content folder; when unset the game looks for content/ beside its
                       executable, then ../share/games/gemwake from it (an installed game)
  GEMWAKE_DATA_DIR     the save folder when --data-dir is not given
  XDG_DATA_HOME        else saves go to $XDG_DATA_HOME/gemwake, else ~/.local/share/gemwake
  SDL_VIDEODRIVER      SDL's video driver; its offscreen and dummy drivers only when named here
  SDL_AUDIODRIVER      SDL's audio driver (the game plays silent when there is none)

Exit status:
  0  success
  1  a check found faults (--check-patterns), or --autoplay logged an error or got stuck, or
     the pattern of --pattern-sheet logged an error as it flew (the sheet is still written)
  2  usage: a bad option, value or combination; an unknown scene; an unusable --data-dir
  3  content: no content folder, or a content file with a fault (named with object and field)
  4  run-time failure: no display or window; a save folder from the environment, a
     screenshot, contact sheet or recording that cannot be written
  5  --replay: the game's state came apart from the recording's (a desync; the message
     names the second))";

// Options that need another (one of `anyOf`), and options that cannot go together; checked after
// parsing so that the message can say why.
struct Needs {
    const char* option;
    // One of these is enough. An option that needs two others at once gets two entries, as
    // --shot-every does.
    std::vector<const char*> anyOf;
    const char* why;
};
struct Conflict {
    // A rule applies when both sides are given, whatever their order on the command line, so a
    // pair needs listing only once.
    const char* option;
    std::vector<const char*> others;
    const char* why;
};

// Names must be spelled as main registers them, because CombinationProblem looks each one up and
// CLI11 throws on a name it does not know.
const std::vector<Needs> kNeeds = {
    {"--dt", {"--headless", "--drive", "--autoplay"}, "a window measures its own frames"},
    {"--seconds", {"--autoplay"}, "it is how long the autopilot plays"},
    {"--shot-every", {"--autoplay"}, "it spaces the autopilot's screenshots"},
    {"--shot-every", {"--screenshot"}, "the shots are named after the --screenshot prefix"},
    {"--ramp-table", {"--autoplay"}, "it sums up what the autopilot played"},
    {"-o", {"--import-bulletml"}, "it names the converted pattern file"},
    {"--pattern-sheet", {"--out"}, "it names the contact sheet to write"},
    {"--out", {"--pattern-sheet"}, "it names the contact sheet"},
};

// What a replay brings itself: its scene, seed, saves, frame deltas and input.
const std::vector<const char*> kReplayBrings = {"--scene", "--seed",     "--dt",      "--data-dir",   "--frames",
                                                "--drive", "--autoplay", "--seconds", "--shot-every", "--record"};

// The tools refuse these options, so a new game option belongs here too. The list must stay above
// kConflicts, which copies it during start-up; objects in one source file are initialised from top
// to bottom.
const std::vector<const char*> kGameOptions = {"--headless",   "--scene",    "--seed",       "--dt",
                                               "--data-dir",   "--frames",   "--screenshot", "--drive",
                                               "--autoplay",   "--seconds",  "--shot-every", "--ramp-table",
                                               "--fullscreen", "--windowed", "--record",     "--replay"};

// A contact sheet is drawn headless from a seed: every game option but that one is out of place.
std::vector<const char*> AllBut(const std::vector<const char*>& names, const char* keep) {
    std::vector<const char*> out;
    // Compared as strings, since comparing two char pointers would compare addresses and not text.
    for (const char* n : names)
        if (std::string(n) != keep) out.push_back(n);
    return out;
}

// The order matters only when several rules are broken: the first that matches supplies the
// message.
const std::vector<Conflict> kConflicts = {
    {"--fullscreen", {"--windowed"}, "choose one"},
    {"--fullscreen", {"--headless", "--drive", "--autoplay"}, "there is no window"},
    {"--windowed", {"--headless", "--drive", "--autoplay"}, "there is no window"},
    {"--frames", {"--drive"}, "the driver's step command runs the frames"},
    {"--frames", {"--autoplay"}, "the autopilot plays for --seconds of game time"},
    {"--screenshot", {"--drive"}, "the driver has its own screenshot command"},
    {"--scene", {"--autoplay"}, "the autopilot plays the Main scene"},
    {"--drive", {"--autoplay"}, "the autopilot and the driver both feed the input"},
    {"--check-patterns", kGameOptions, "it checks pattern files and exits"},
    {"--import-bulletml", kGameOptions, "it converts a file and exits"},
    {"--check-patterns", {"--import-bulletml"}, "each is a tool of its own"},
    {"--pattern-sheet", AllBut(kGameOptions, "--seed"), "it draws a pattern headless and exits"},
    {"--pattern-sheet", {"--check-patterns", "--import-bulletml"}, "each is a tool of its own"},
    {"--replay", kReplayBrings, "the replay brings its own start and input"},
};

// Joins names for a message: three names with " or " give "--headless, --drive or --autoplay". The
// first name is tested for before the last, so a single name gets no separator.
std::string OneOf(const std::vector<const char*>& names, const char* last) {
    std::string s;
    for (size_t i = 0; i < names.size(); ++i)
        s += (i == 0 ? "" : i + 1 == names.size() ? last : ", ") + std::string(names[i]);
    return s;
}

// The first rule the given options break, "" when none.
std::string CombinationProblem(const CLI::App& app) {
    // Counts appearances on the command line, so an option left at its default is not taken as
    // given.
    auto given = [&](const char* name) { return app.get_option(name)->count() > 0; };
    // Missing companions are reported before conflicts.
    for (const Needs& n : kNeeds) {
        if (!given(n.option)) continue;
        bool met = false;
        for (const char* other : n.anyOf) met = met || given(other);
        if (!met) return std::string(n.option) + " needs " + OneOf(n.anyOf, " or ") + ": " + n.why;
    }
    for (const Conflict& c : kConflicts) {
        if (!given(c.option)) continue;
        for (const char* other : c.others)
            if (given(other)) return std::string(c.option) + " cannot go with " + other + ": " + c.why;
    }
    return {};
}

// Whole numbers from `min` to `max` (`range` says so in words), written plainly ("12", not "1e1",
// "+3" or "0x10").
template <class T>
CLI::Validator WholeNumber(T min, T max, std::string range) {
    // A CLI11 validator returns an empty string to accept the value and a message to refuse it.
    // The lambda copies the limits and the wording because it is called after this function has
    // returned.
    return CLI::Validator(
        [=](std::string& s) -> std::string {
            T v{};
            // from_chars stops at the first character it cannot use, so the end must be checked as
            // well: "12x" reads as 12 but does not reach the end. A number too large for T sets
            // `ec`, and an unsigned T takes no minus sign.
            auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
            if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < min || v > max)
                return "must be a whole number " + range + ", not \"" + s + "\"";
            return {};
        },
        "");
}

// Seconds above `min` (exclusive) and at most `max`.
CLI::Validator Seconds(double min, double max) {
    return CLI::Validator(
        [=](std::string& s) -> std::string {
            double v = 0;
            // from_chars also reads "inf" and "nan", which the isfinite test turns away. The lower
            // limit itself is refused: with Seconds(0, 1), "0" fails and "1" passes.
            auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
            if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v) || !(v > min) ||
                v > max) {
                std::ostringstream m;
                // With the default precision of 6 the limit 1e7 would be printed as 1e+07; with 10
                // it reads 10000000.
                m << std::setprecision(10) << "must be a number of seconds above " << min << " and at most " << max
                  << ", not \"" << s << "\"";
                return m.str();
            }
            return {};
        },
        "");
}

// The folder is tried while the options are parsed, so an unusable --data-dir ends as a usage
// error before anything is loaded.
const CLI::Validator kSaveFolder(
    [](std::string& s) -> std::string {
        std::string problem = gw::Application::DataDirectoryProblem(s);
        return problem.empty() ? problem : "cannot keep saves there: " + problem;
    },
    "");

// A file to write at the end (a PNG, a recording): its folder must exist and take files, so that a long run does not
// end in a failed write.
const CLI::Validator kOutputFile(
    [](std::string& s) -> std::string {
        namespace fs = std::filesystem;
        // The error_code overloads report trouble through `ec` instead of throwing, so a path that
        // cannot be examined ends in one of the messages below.
        std::error_code ec;
        if (s.empty()) return "no file name given";
        if (fs::is_directory(s, ec)) return s + " is a folder";
        // Made absolute first, because a bare "out.png" has an empty parent path; this way its
        // folder is the current one.
        fs::path folder = fs::absolute(s, ec).parent_path();
        if (!fs::is_directory(folder, ec)) return "there is no folder " + folder.string();
        std::string problem = gw::Application::DataDirectoryProblem(folder.string());
        return problem.empty() ? problem : "cannot write there: " + problem;
    },
    "");

}  // namespace

// Goes through fixed stages: parse and check the options, find the content, register the component
// types, then hand over to just one tool, the replay, the autopilot or the application, whose
// result becomes the exit status. The conflict rules have already ruled out two tools at once, so
// the order of those branches does not pick between them.
int main(int argc, char** argv) {
    gw::AppOptions o;
    CLI::App app{
        "Gemwake: a portrait, one-finger 2D action game. Without options it opens a window on the Loading scene, which "
        "opens the Main scene; the "
        "left mouse button is the finger.",
        "gemwake"};
    app.set_help_flag("-h,--help", "print this help and exit");
    app.set_version_flag("--version", std::string("gemwake ") + GEMWAKE_VERSION, "print the version and exit");
    app.footer(kFooter);
    // Defaults apply to options added after this call, so what follows is listed under "Playing"
    // until the group changes further down.
    app.option_defaults()->group("Playing");

    app.add_flag("--headless", o.headless, "run without a window, with fixed steps of --dt, until --frames or quit");
    app.add_option("--scene", o.scene,
                   "scene to start in (default: the settings' start scene, Loading, which opens Main)")
        ->type_name("NAME");
    // The check sees the raw text before CLI11 converts it, which is how it can hold the value to
    // plain decimal digits.
    app.add_option("--seed", o.seed, "random seed, 0 to 18446744073709551615 (default 1)")
        ->type_name("N")
        ->check(WholeNumber<uint64_t>(0, std::numeric_limits<uint64_t>::max(), "from 0 to 18446744073709551615"));
    app.add_option("--dt", o.dt, "fixed frame step in seconds when headless, at most 1 (default 1/60)")
        ->type_name("SECONDS")
        ->check(Seconds(0, 1));
    app.add_option("--data-dir", o.dataDir, "save folder: a writable folder, or one that can be made")
        ->type_name("DIR")
        ->check(kSaveFolder);
    app.add_option("--frames", o.frames, "stop after this many frames (1 or more)")
        ->type_name("N")
        ->check(WholeNumber<long long>(1, std::numeric_limits<long long>::max(), "of 1 or more"));
    app.add_option("--screenshot", o.screenshot, "write a PNG of the last frame to FILE")
        ->type_name("FILE")
        ->check(kOutputFile);
    // The flag needs somewhere to go, but a window is the default anyway; the option matters to
    // the conflict rules, which look at whether it was given.
    bool windowed = false;
    app.add_flag("--fullscreen", o.fullscreen, "open the window full screen");
    app.add_flag("--windowed", windowed, "open a window (the default)");
    app.add_flag("--drive", o.drive, "run headless, reading driver commands (JSON lines) on standard input");
    std::string recordFile, replayFile;
    app.add_option("--record", recordFile, "record the run (window, --headless, --drive or --autoplay) into FILE")
        ->type_name("FILE")
        ->check(kOutputFile);
    app.add_option("--replay", replayFile,
                   "play a recorded run (in a window, or with --headless); exit 5 at the first second that differs")
        ->type_name("FILE");

    // Options added from here on are listed under "Tools".
    app.option_defaults()->group("Tools");
    std::vector<std::string> checkPatterns;
    // Takes no path at all or as many as are given, so the bare option is valid and means the
    // default set.
    app.add_option("--check-patterns", checkPatterns, "check pattern templates (default: all) and exit")
        ->expected(0, -1)
        ->type_name("PATH");
    bool autoplay = false;
    autoplay::AutoplayOptions ao;
    app.add_flag("--autoplay", autoplay, "play the Main scene headless with scripted touches; print run summaries");
    app.add_option("--seconds", ao.seconds, "with --autoplay: game seconds to play (default 300)")
        ->type_name("S")
        ->check(Seconds(0, 1e7));
    app.add_option("--shot-every", ao.shotEvery, "with --autoplay and --screenshot PREFIX: game seconds between shots")
        ->type_name("S")
        ->check(Seconds(0, 1e7));
    app.add_flag("--ramp-table", ao.rampTable,
                 "with --autoplay: also print a line per level (time, bullets in flight, course speed, gems)");
    sheet::SheetOptions so;
    app.add_option("--pattern-sheet", so.pattern,
                   "draw a pattern file every half second for four seconds into a contact sheet and exit")
        ->type_name("FILE.json");
    app.add_option("--out", so.out, "with --pattern-sheet: the PNG to write")
        ->type_name("FILE.png")
        ->check(kOutputFile);
    std::string importBulletml, importOut;
    app.add_option("--import-bulletml", importBulletml, "convert a BulletML file into a pattern template and exit")
        ->type_name("FILE.xml");
    app.add_option("-o", importOut, "with --import-bulletml: the pattern file to write (default: standard output)")
        ->type_name("OUT.json");

    try {
        app.parse(argc, argv);
        // Thrown inside the try block so that a bad combination gets the same message form and
        // exit status as a bad value.
        if (std::string problem = CombinationProblem(app); !problem.empty()) throw CLI::ValidationError(problem);
    } catch (const CLI::CallForHelp& e) {
        // Help and version requests are also ParseErrors in CLI11, so their handlers must stand
        // before the general one. exit() prints the text and returns 0.
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "gemwake: " << e.what() << "\nTry 'gemwake --help' for more information.\n";
        return ExitStatus::kUsage;
    }

    try {
        // Called for its exception only. It comes after parsing, so --help and --version work
        // without a content folder, and before the tools, so that each of them stops here with the
        // content status when there is none.
        gw::Content::Root();
    } catch (const gw::ContentError& e) {
        std::cerr << "gemwake: " << e.what() << "\n";
        return ExitStatus::kContent;
    }
    // Done before the branches below because the importer builds a template tree to check its
    // result, and the game builds its scenes from files that name component types.
    gw::RegisterEngineComponents();
    RegisterGameComponents();
    demo::RegisterDemoComponents();
    // Asks whether the option was given and not whether the list has entries, since without paths
    // it still has to run the check.
    if (app.get_option("--check-patterns")->count() > 0) return RunPatternCheck(checkPatterns, std::cout);
    if (!importBulletml.empty()) return bulletml::RunImport(importBulletml, importOut, std::cerr, std::cout);
    if (!so.pattern.empty()) {
        // The seed is the one game option the sheet accepts, and it is parsed into `o`, so it has
        // to be carried over.
        so.seed = o.seed;
        return sheet::RunPatternSheet(so, std::cout, std::cerr);
    }
    if (!replayFile.empty())
        return replay::Playback::Run({replayFile, GEMWAKE_VERSION, o.headless, o.fullscreen, o.screenshot}, std::cout,
                                     std::cerr);
    // A window always records (in memory), so that the death menu can keep the last run's replay.
    std::optional<replay::Recorder> recorder;
    // A plain window gets a recorder with an empty file name, --headless with --record gets one
    // with a name, and --headless alone gets none.
    if (!recordFile.empty() || !(o.headless || o.drive || autoplay)) recorder.emplace(recordFile, GEMWAKE_VERSION);
    if (autoplay) {
        // The autopilot has an options struct of its own, so the settings it shares with the game
        // are copied across; --dt and --seed would otherwise have no effect on it.
        ao.dt = o.dt, ao.seed = o.seed, ao.dataDir = o.dataDir, ao.screenshot = o.screenshot;
        // Points into the optional declared above, which lives until main returns and so outlasts
        // the run. Null means that nothing is recorded.
        ao.observer = recorder ? &*recorder : nullptr;
        return autoplay::RunAutoplay(ao, std::cout, std::cerr);
    }
    o.observer = recorder ? &*recorder : nullptr;
    // Reached by the window, --headless and --drive; driver commands come in on standard input.
    return gw::Application::Run(o, std::cin, std::cout, std::cerr);
}
