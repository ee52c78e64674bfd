/*
 * Checks how the game's content folder is chosen, given the executable's folder and the value of
 * an environment variable. One part builds small folder trees under the temporary directory and
 * asks Find which folder it picks or whether it throws. The rest checks the candidate list and the
 * exact error messages with made-up paths, and finally runs the real search from the test
 * program's own location.
 */
#include "engine/core/ContentLocation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/ContentError.h"
#include "tests/support/CaseName.h"

namespace {

using namespace gw;
namespace fs = std::filesystem;

// A made-up file tree: the executable's folder is always "usr/games"; each row says which
// folders hold a settings.json and what the variable says.
struct Layout {
    std::string name;
    std::vector<std::string> withSettings;  // folders, relative to the tree's root
    // The empty string is turned into a null pointer before the call, so this table covers a
    // variable that is not set. A variable set to nothing is tried in the Candidates test.
    std::string variable;                   // relative to the root, "" for unset
    std::string found;                      // relative to the root, "" when nothing may be found
};

// gtest prints the parameter with this, so a failure shows the row's name instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Layout& l) { return os << l.name; }

class ContentLocationTest : public ::testing::TestWithParam<Layout> {
protected:
    // The process id keeps test programs that run at the same time apart. The folder is cleared
    // first because an earlier process with the same id may have left files that would change what
    // is found.
    ContentLocationTest() : root_(fs::temp_directory_path() / ("gemwake-location-" + std::to_string(getpid()))) {
        fs::remove_all(root_);
        fs::create_directories(root_ / "usr/games");
    }
    ~ContentLocationTest() override {
        // The error_code overload reports failure without throwing. An exception leaving a
        // destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // Find's answer is compared as text, so the expected path is normalized to have no "." or ".."
    // parts left.
    std::string At(const std::string& relative) const { return (root_ / relative).lexically_normal().string(); }
    // The file holds an empty object, since these cases turn on whether settings.json is there and
    // not on what it says.
    void WithSettings(const std::string& folder) const {
        fs::create_directories(root_ / folder);
        std::ofstream(root_ / folder / "settings.json") << "{}";
    }

    fs::path root_;
};

TEST_P(ContentLocationTest, FindsTheFirstFolderThatHoldsSettings) {
    const Layout& l = GetParam();
    for (const std::string& f : l.withSettings) WithSettings(f);
    // Kept in a named string because var points into it and must stay valid through the call to
    // Find.
    const std::string variable = l.variable.empty() ? "" : At(l.variable);
    const char* var = l.variable.empty() ? nullptr : variable.c_str();
    if (l.found.empty()) {
        EXPECT_THROW(ContentLocation::Find(At("usr/games"), var), ContentError);
    } else {
        EXPECT_EQ(ContentLocation::Find(At("usr/games"), var), At(l.found));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ContentLocationTest,
    ::testing::Values(Layout{"installed", {"usr/share/games/gemwake"}, "", "usr/share/games/gemwake"},
                      Layout{"unpacked folder", {"usr/games/content"}, "", "usr/games/content"},
                      Layout{"content beside the executable comes first",
                             {"usr/games/content", "usr/share/games/gemwake"},
                             "",
                             "usr/games/content"},
                      Layout{"variable wins", {"elsewhere", "usr/games/content"}, "elsewhere", "elsewhere"},
                      // A wrong setting is reported, not masked by the folder that would have been found.
                      Layout{"variable without settings", {"usr/games/content"}, "nothing-here", ""},
                      Layout{"a folder without settings does not count", {}, "", ""}),
    [](const auto& i) { return gw::test::CaseName(i.param.name); });

// The list depends on the two strings alone. A trailing slash makes no difference, an empty
// variable counts as unset, and a set one replaces the usual places instead of being added in
// front of them. The installed folder is reached from the parent of the executable's folder:
// /opt/gw/games leads to /opt/gw/share/games/gemwake.
TEST(ContentLocation, LooksBesideTheExecutableThenWhereAnInstallPutsIt) {
    EXPECT_EQ(ContentLocation::Candidates("/opt/gw/games/", nullptr),
              (std::vector<std::string>{"/opt/gw/games/content", "/opt/gw/share/games/gemwake"}));
    EXPECT_EQ(ContentLocation::Candidates("/opt/gw/games", ""),
              (std::vector<std::string>{"/opt/gw/games/content", "/opt/gw/share/games/gemwake"}));
    EXPECT_EQ(ContentLocation::Candidates("/opt/gw/games", "/data"), (std::vector<std::string>{"/data"}));
    EXPECT_TRUE(ContentLocation::Candidates("", nullptr).empty());
}

// Players read these messages, so they are fixed word for word. They differ by cause: without the
// variable the searched folders are listed, and with it only its own value is named.
TEST(ContentLocation, MessagesSayWhereItLookedAndWhatToSet) {
    try {
        ContentLocation::Find("/nonexistent/games", nullptr);
        FAIL() << "found content in /nonexistent";
    } catch (const ContentError& e) {
        EXPECT_STREQ(e.what(),
                     "no content folder (one that holds settings.json) found; looked in /nonexistent/games/content, "
                     "/nonexistent/share/games/gemwake; set GEMWAKE_CONTENT_DIR to the game's content folder");
    }
    try {
        ContentLocation::Find("/nonexistent/games", "/nonexistent/content");
        FAIL() << "found content in /nonexistent";
    } catch (const ContentError& e) {
        EXPECT_STREQ(e.what(),
                     "GEMWAKE_CONTENT_DIR=/nonexistent/content: no settings.json there; point it at the game's content "
                     "folder or unset it");
    }
}

// The test programs find the source tree's content the way the game finds its own: beside them.
TEST(ContentLocation, ThisProgramFindsTheBuildTreeContent) {
    EXPECT_FALSE(ContentLocation::ExecutableDirectory().empty());
    // canonical resolves links and ".." so that two spellings of one folder compare equal, and it
    // throws if the folder does not exist. Passing nullptr keeps a variable set in the developer's
    // environment from deciding the result.
    EXPECT_EQ(fs::canonical(ContentLocation::Find(ContentLocation::ExecutableDirectory(), nullptr)),
              fs::canonical(GEMWAKE_CONTENT_DIR));
}

}  // namespace
