// The executable's command line end to end: each row runs the real binary with its arguments and
// environment and checks the exit status and what it says. The environment starts clean (no
// display, no content or save settings, a private HOME), so the rows do not depend on the machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/CaseName.h"

namespace {

namespace fs = std::filesystem;

enum class Stream { Out, Err };

struct Call {
    std::string name;
    std::vector<std::string> args;  // "{tmp}" stands for the case's own folder, here and below
    int status;
    Stream stream;
    std::string says;      // a piece of what the stream must hold
    std::string env = "";  // extra VAR=value words for env(1)
};

std::ostream& operator<<(std::ostream& os, const Call& c) { return os << c.name; }

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Result {
    int status = -1;
    std::string out, err;
};

// A private folder per test, and a way to run a binary in it.
class CliFixture : public ::testing::Test {
protected:
    CliFixture() {
        tmp_ = fs::temp_directory_path() / ("gemwake-cli-" + std::to_string(getpid()));
        fs::remove_all(tmp_);
        fs::create_directories(tmp_ / "home");
        fs::create_directories(tmp_ / "empty");
        std::ofstream(tmp_ / "afile") << "not a folder\n";
    }
    ~CliFixture() override {
        std::error_code ec;
        fs::remove_all(tmp_, ec);
    }

    // Runs `binary` with the row's arguments and environment (and `{tmp}` filled in).
    Result Run(const std::string& binary, const Call& c) {
        std::string cmd = "cd " + Quote(tmp_.string()) +
                          " && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u GEMWAKE_CONTENT_DIR"
                          " -u GEMWAKE_DATA_DIR -u XDG_DATA_HOME SDL_AUDIODRIVER=dummy HOME=" +
                          Quote((tmp_ / "home").string()) + " " + Replace(c.env, "{tmp}", tmp_.string()) + " " +
                          Quote(binary);
        for (const std::string& a : c.args) cmd += " " + Quote(Replace(a, "{tmp}", tmp_.string()));
        cmd += " </dev/null >" + Quote((tmp_ / "out.txt").string()) + " 2>" + Quote((tmp_ / "err.txt").string());
        Result r;
        int raw = std::system(cmd.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = ReadFile(tmp_ / "out.txt");
        r.err = ReadFile(tmp_ / "err.txt");
        return r;
    }

    // The executable, put into a new folder of the case's own.
    fs::path CarryTo(const std::string& name) const {
        fs::path folder = tmp_ / name;
        fs::create_directories(folder);
        std::error_code ec;
        // A hard link keeps the test quick; SDL reports the folder of the name it was started by.
        fs::create_hard_link(GEMWAKE_EXECUTABLE, folder / "gemwake", ec);
        if (ec) fs::copy_file(GEMWAKE_EXECUTABLE, folder / "gemwake");
        return folder;
    }

    fs::path tmp_;
};

class CommandLine : public CliFixture, public ::testing::WithParamInterface<Call> {};

// Usage errors go to standard error alone, so a script reading standard output gets nothing.
TEST_P(CommandLine, ExitStatusAndMessage) {
    const Call& c = GetParam();
    Result r = Run(GEMWAKE_EXECUTABLE, c);
    EXPECT_EQ(r.status, c.status) << "stdout:\n" << r.out << "stderr:\n" << r.err;
    const std::string says = Replace(c.says, "{tmp}", tmp_.string());
    const std::string& text = c.stream == Stream::Out ? r.out : r.err;
    EXPECT_NE(text.find(says), std::string::npos)
        << (c.stream == Stream::Out ? "stdout" : "stderr") << " lacks \"" << says << "\":\n"
        << text;
    if (c.status == 2) {
        EXPECT_EQ(r.out, "");
    }
}

constexpr Stream Out = Stream::Out, Err = Stream::Err;

// One row per line reads as the table it is.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, CommandLine, ::testing::Values(
    // Information
    Call{"version", {"--version"}, 0, Out, "gemwake " GEMWAKE_VERSION "\n"},
    Call{"help names the environment", {"--help"}, 0, Out, "GEMWAKE_CONTENT_DIR"},
    Call{"help lists the exit codes", {"--help"}, 0, Out, "Exit status:\n  0  success"},
    // Unknown options and stray words
    Call{"unknown option", {"--frobnicate"}, 2, Err, "The following argument was not expected: --frobnicate"},
    Call{"stray word", {"--headless", "extra"}, 2, Err, "The following argument was not expected: extra"},
    Call{"option without its value", {"--headless", "--frames"}, 2, Err, "--frames: 1 required N missing"},
    // Values
    Call{"negative frames", {"--headless", "--frames", "-5"}, 2, Err, "--frames: must be a whole number of 1 or more, not \"-5\""},
    Call{"zero frames", {"--headless", "--frames", "0"}, 2, Err, "--frames: must be a whole number of 1 or more"},
    Call{"frames in words", {"--headless", "--frames", "ten"}, 2, Err, "--frames: must be a whole number"},
    Call{"frames as a fraction", {"--headless", "--frames", "1.5"}, 2, Err, "--frames: must be a whole number"},
    Call{"negative seed", {"--headless", "--frames", "1", "--seed", "-1"}, 2, Err, "--seed: must be a whole number from 0 to 18446744073709551615"},
    Call{"seed past the range", {"--headless", "--frames", "1", "--seed", "18446744073709551616"}, 2, Err, "--seed: must be a whole number from 0 to 18446744073709551615"},
    Call{"largest seed plays", {"--headless", "--frames", "1", "--seed", "18446744073709551615"}, 0, Err, ""},
    Call{"zero step", {"--headless", "--dt", "0"}, 2, Err, "--dt: must be a number of seconds above 0"},
    Call{"step over a second", {"--headless", "--dt", "1.5"}, 2, Err, "and at most 1, not \"1.5\""},
    Call{"step not a number", {"--headless", "--dt", "nan"}, 2, Err, "--dt: must be a number of seconds"},
    Call{"no autoplay seconds", {"--autoplay", "--seconds", "0"}, 2, Err, "--seconds: must be a number of seconds above 0 and at most 10000000"},
    // The save folder
    Call{"data dir is a file", {"--headless", "--frames", "1", "--data-dir", "{tmp}/afile"}, 2, Err, "--data-dir: cannot keep saves there: {tmp}/afile is not a folder"},
    Call{"data dir under a file", {"--headless", "--frames", "1", "--data-dir", "{tmp}/afile/saves"}, 2, Err, "cannot be made: {tmp}/afile is not a folder"},
    Call{"data dir still to make", {"--headless", "--frames", "1", "--data-dir", "{tmp}/new/saves"}, 0, Err, ""},
    Call{"save folder from the environment is a file", {"--headless", "--frames", "1"}, 4, Err, "the save folder (from $GEMWAKE_DATA_DIR) {tmp}/afile is not a folder", "GEMWAKE_DATA_DIR={tmp}/afile"},
    // Scenes
    Call{"unknown scene lists the scenes", {"--headless", "--frames", "1", "--scene", "Nope"}, 2, Err, "--scene: there is no scene \"Nope\"; the scenes are Main, PatternLab, Demo"},
    Call{"known scene plays", {"--headless", "--frames", "1", "--scene", "PatternLab"}, 0, Err, ""},
    // Options that need another, or cannot go together
    Call{"step needs headless", {"--dt", "0.5"}, 2, Err, "--dt needs --headless, --drive or --autoplay"},
    Call{"seconds needs autoplay", {"--headless", "--seconds", "5"}, 2, Err, "--seconds needs --autoplay"},
    Call{"shot spacing needs a screenshot prefix", {"--autoplay", "--shot-every", "5"}, 2, Err, "--shot-every needs --screenshot"},
    Call{"fullscreen or windowed", {"--fullscreen", "--windowed"}, 2, Err, "--fullscreen cannot go with --windowed: choose one"},
    Call{"fullscreen needs a window", {"--headless", "--fullscreen"}, 2, Err, "--fullscreen cannot go with --headless: there is no window"},
    Call{"frames with the driver", {"--drive", "--frames", "3"}, 2, Err, "--frames cannot go with --drive"},
    Call{"screenshot with the driver", {"--drive", "--screenshot", "{tmp}/x.png"}, 2, Err, "--screenshot cannot go with --drive"},
    Call{"scene with autoplay", {"--autoplay", "--scene", "Demo"}, 2, Err, "--scene cannot go with --autoplay"},
    Call{"pattern check runs alone", {"--check-patterns", "--scene", "Main"}, 2, Err, "--check-patterns cannot go with --scene"},
    Call{"sheet needs its picture", {"--pattern-sheet", "{tmp}/afile"}, 2, Err, "--pattern-sheet needs --out"},
    Call{"picture needs a sheet", {"--headless", "--out", "{tmp}/x.png"}, 2, Err, "--out needs --pattern-sheet"},
    Call{"sheet runs alone", {"--pattern-sheet", "{tmp}/afile", "--out", "{tmp}/x.png", "--headless"}, 2, Err, "--pattern-sheet cannot go with --headless"},
    Call{"sheet of a missing file", {"--pattern-sheet", "{tmp}/missing.json", "--out", "{tmp}/x.png"}, 2, Err, "--pattern-sheet: there is no file {tmp}/missing.json"},
    Call{"sheet into a missing folder", {"--pattern-sheet", "{tmp}/afile", "--out", "{tmp}/no/x.png"}, 2, Err, "--out: there is no folder {tmp}/no"},
    Call{"replay brings its own seed", {"--replay", "{tmp}/afile", "--seed", "3"}, 2, Err, "--replay cannot go with --seed: the replay brings its own start and input"},
    Call{"replay brings its own saves", {"--replay", "{tmp}/afile", "--data-dir", "{tmp}/new"}, 2, Err, "--replay cannot go with --data-dir"},
    Call{"replay does not record", {"--replay", "{tmp}/afile", "--record", "{tmp}/r.replay"}, 2, Err, "--replay cannot go with --record"},
    Call{"replay of a missing file", {"--headless", "--replay", "{tmp}/missing.replay"}, 2, Err, "--replay: {tmp}/missing.replay: cannot open it: No such file or directory"},
    Call{"replay of a file that is none", {"--headless", "--replay", "{tmp}/afile"}, 2, Err, "{tmp}/afile: not a replay file"},
    Call{"replay of a folder", {"--headless", "--replay", "{tmp}/empty"}, 2, Err, "{tmp}/empty: is a folder, not a replay file"},
    Call{"pattern check does not record", {"--check-patterns", "--record", "{tmp}/r.replay"}, 2, Err, "--check-patterns cannot go with --record"},
    // Files written at the end are checked at the start
    Call{"recording into a missing folder", {"--headless", "--frames", "1", "--record", "{tmp}/no/r.replay"}, 2, Err, "--record: there is no folder {tmp}/no"},
    Call{"screenshot into a missing folder", {"--headless", "--frames", "1", "--screenshot", "{tmp}/no/x.png"}, 2, Err, "--screenshot: there is no folder {tmp}/no"},
    Call{"screenshot onto a folder", {"--headless", "--frames", "1", "--screenshot", "{tmp}/empty"}, 2, Err, "--screenshot: {tmp}/empty is a folder"},
    // A display only when there is one; SDL's stand-ins only when asked for
    Call{"no display", {}, 4, Err, "no display to open a window on"},
    Call{"no display points at headless", {"--scene", "Demo"}, 4, Err, "run with --headless"},
    Call{"dummy driver when asked", {"--frames", "2"}, 0, Err, "", "SDL_VIDEODRIVER=dummy"},
    // SDL's offscreen driver loads the system's EGL, which keeps allocations at exit (a leak check
    // would count them against us).
    Call{"offscreen driver when asked", {"--frames", "2"}, 0, Err, "", "SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=0"},
    // Content
    Call{"content folder without settings", {"--headless", "--frames", "1"}, 3, Err, "GEMWAKE_CONTENT_DIR={tmp}/empty: no settings.json there", "GEMWAKE_CONTENT_DIR={tmp}/empty"},
    Call{"pattern check finds a fault", {"--check-patterns", "{tmp}/missing.json"}, 1, Out, "1 fault(s)"},
    Call{"pattern check of the game", {"--check-patterns"}, 0, Out, ", 0 fault(s)"},
    Call{"sheet of a file that is no pattern", {"--pattern-sheet", "{tmp}/afile", "--out", "{tmp}/x.png"}, 3, Err, "{tmp}/afile: line 1"},
    Call{"sheet of a content pattern", {"--pattern-sheet", "templates/patterns/b01_aimed_triplets.json", "--out", "{tmp}/x.png", "--seed", "4"}, 0, Out, "{tmp}/x.png: 8 frames of templates/patterns/b01_aimed_triplets.json, every 0.5 s from 0.5 s (1110 x 978 pixels)"}),
    [](const ::testing::TestParamInfo<Call>& i) { return gw::test::CaseName(i.param.name); });
// clang-format on

using CommandLineFolder = CliFixture;

// The binary on its own, away from any content: it says where it looked.
TEST_F(CommandLineFolder, MovedBinaryWithoutContentSaysWhereItLooked) {
    fs::path lone = CarryTo("lone");
    Result r = Run((lone / "gemwake").string(), Call{"", {"--headless", "--frames", "1"}, 0, Err, ""});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("looked in " + (lone / "content").string() + ", " + (tmp_ / "share/games/gemwake").string()),
              std::string::npos)
        << r.err;
}

// Beside a content folder of its own, the same binary plays.
TEST_F(CommandLineFolder, MovedBinaryWithContentBesideItPlays) {
    fs::path folder = CarryTo("folder");
    fs::create_directory_symlink(GEMWAKE_CONTENT_DIR, folder / "content");
    Result r = Run((folder / "gemwake").string(),
                   Call{"", {"--headless", "--frames", "2", "--screenshot", "{tmp}/shot.png"}, 0, Err, ""});
    EXPECT_EQ(r.status, 0) << r.err;
    std::error_code ec;
    EXPECT_GT(fs::file_size(tmp_ / "shot.png", ec), 10000u);
}

}  // namespace
