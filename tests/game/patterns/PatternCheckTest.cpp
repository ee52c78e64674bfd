// The pattern checker: the shipped library is well formed, and a broken pattern is reported with
// file, tag and action for every fault.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/app/EngineComponents.h"
#include "engine/data/ObjectBuilder.h"
#include "engine/scene/GameObject.h"
#include "game/GameComponents.h"
#include "game/patterns/BulletPattern.h"
#include "game/patterns/PatternCheck.h"
#include "tests/support/CaseName.h"
#include "tests/support/FixtureContent.h"

namespace {

class PatternCheck : public ::testing::Test {
protected:
    PatternCheck() {
        gw::RegisterEngineComponents();
        RegisterGameComponents();
    }
};

TEST_F(PatternCheck, ShippedLibraryIsWellFormed) {
    std::ostringstream out;
    EXPECT_EQ(RunPatternCheck({}, out), 0) << out.str();
    EXPECT_NE(out.str().find("0 fault(s)"), std::string::npos) << out.str();
}

TEST_F(PatternCheck, BrokenPatternListsEveryFault) {
    const std::string file = std::string(GEMWAKE_FIXTURE_DIR) + "/../game/patterns/fixtures/broken_pattern.json";
    std::ostringstream out;
    EXPECT_NE(RunPatternCheck({file}, out), 0);
    const std::string text = out.str();
    for (const char* expected : {
             "fire tag 1, action 2 (Fire): bulletTagIndex 3 is outside 1..1",
             "fire tag 1, action 1 (StartRepeat): StartRepeat has no matching EndRepeat",
             "bullet tag 1: templateIndex 12 is outside",
             "bullet tag 1, action 2 (EndRepeat): EndRepeat outside any repeat block",
             "fire tag 1, action 3 (CallFireTag): calls fire tag 1",
             "bullet tag 1, action 1 (Fire): fires bullet tag 1 before any wait",
             "6 fault(s)",
         })
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_NE(text.find("broken_pattern.json: fire tag 1"), std::string::npos) << text;
}

TEST_F(PatternCheck, MissingFileIsAFault) {
    std::ostringstream out;
    EXPECT_NE(RunPatternCheck({"templates/patterns/no_such_pattern.json"}, out), 0);
    EXPECT_NE(out.str().find("no_such_pattern.json"), std::string::npos) << out.str();
}

// A fault that shows only at some rank is found wherever it shows in 0..1 (or at a pool's own
// rank) and names the lowest rank it shows at; the checker does not stop at rank 0.
struct RankCase {
    std::string name;
    std::string pattern;  // the BulletPattern component's fireTags and bulletTags
    std::vector<PatternPool> pools;
    std::string says;  // empty: no fault
};

class RankedFaults : public ::testing::TestWithParam<RankCase> {};

TEST_P(RankedFaults, AreFoundAtTheLowestRankTheyShowAt) {
    gw::RegisterEngineComponents();
    RegisterGameComponents();
    const RankCase& c = GetParam();
    const gw::Json j =
        gw::Json::parse(R"({"name":"Ranked","components":[{"type":"BulletPattern",)" + c.pattern + "}]}");
    auto tree = gw::BuildTemplateTree(j, "ranked.json");
    const std::vector<std::string> faults = CheckPattern(*tree->GetComponent<BulletPattern>(), c.pools);
    std::string all;
    for (const std::string& f : faults) all += f + "\n";
    if (c.says.empty()) {
        EXPECT_TRUE(faults.empty()) << all;
    } else {
        ASSERT_EQ(faults.size(), 1u) << all;
        EXPECT_NE(faults[0].find(c.says), std::string::npos) << all;
    }
}

// A fire tag that fires bullet tag 1 and waits; `bullet` is bullet tag 1's script, `speed` its
// speed fields.
std::string OneBullet(const std::string& bullet, const std::string& speed = R"("speed":[2,0,0])") {
    return R"("fireTags":[{"actions":[{"type":1,"bulletTagIndex":1},{"type":0,"waitTime":[30,0,0]}]}],)"
           R"("bulletTags":[{)" +
           speed + R"(,"actions":[)" + bullet + R"(]},{"speed":[2,0,0]}])";
}
// A bullet that fires bullet tag 2 `count` times (x + y rank) with no wait, then waits.
std::string Volley(const std::string& count) {
    return OneBullet(R"({"type":3,"repeatCount":)" + count +
                     R"(,"rankRepeat":true},{"type":5,"bulletTagIndex":2},{"type":4},{"type":0,"waitTime":[60,0,0]})");
}

INSTANTIATE_TEST_SUITE_P(
    Table, RankedFaults,
    ::testing::Values(
        // 7 + 70 rank shots: 15 actions at rank 0, past the bullet's 64 from rank 0.5 on.
        RankCase{"a volley growing with rank overruns the bullet budget",
                 Volley("[7,70]"),
                 {},
                 "bullet tag 1, action 3 (EndRepeat): more than 64 actions with no wait between at rank 0.5:"},
        RankCase{"a volley that stays within the budget at rank 1", Volley("[7,20]"), {}, ""},
        RankCase{"a volley shrinking with rank overruns at rank 0",
                 Volley("[40,-30]"),
                 {},
                 "more than 64 actions with no wait between at rank 0:"},
        RankCase{"a count falling below one", Volley("[2,-3]"), {}, "repeat count 0 is below 1 at rank 0.5"},
        RankCase{"a speed past the limit at rank 1",
                 OneBullet(R"({"type":0,"waitTime":[5,0,0]})", R"("speed":[500,0,600],"rankSpeed":true)"),
                 {},
                 "speed reaches 1100 at rank 1, beyond"},
        RankCase{"a pool's own rank past 1",
                 OneBullet(R"({"type":0,"waitTime":[5,0,0]})", R"("speed":[500,0,300],"rankSpeed":true)"),
                 {PatternPool{"scene Hard", 8, 2}},
                 "speed reaches 1100 at rank 2 (scene Hard), beyond"},
        RankCase{"a pool's rank inside the range is named",
                 Volley("[7,70]"),
                 {PatternPool{"scene Mid", 8, 0.5f}},
                 "at rank 0.5 (scene Mid):"}),
    gw::test::ByName{});

// Runs a block in another current folder.
class InFolder {
public:
    explicit InFolder(const std::filesystem::path& p) : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(p);
    }
    ~InFolder() { std::filesystem::current_path(before_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::filesystem::path before_;
};

// Paths on the command line are read as they are, relative ones from the current folder; one
// that is not there is looked up as a content name; one in neither says where it was looked for.
TEST_F(PatternCheck, RelativePathsAreReadFromTheCurrentFolderThenAsContentNames) {
    namespace fs = std::filesystem;
    gw::test::FixtureContent content;
    const fs::path dir = fs::temp_directory_path() / ("gemwake-check-folder-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "mine");
    std::ofstream(dir / "mine" / "p.json") << R"({"name":"Mine","components":[{"type":"BulletPattern",)"
                                           << OneBullet(R"({"type":0,"waitTime":[5,0,0]})") << "}]}";
    {
        InFolder here(dir);
        for (const std::string& path : {std::string("mine/p.json"), std::string("mine"),
                                        std::string("templates/patterns/b01_aimed_triplets.json")}) {
            std::ostringstream out;
            EXPECT_EQ(RunPatternCheck({path}, out), 0) << path << "\n" << out.str();
            EXPECT_NE(out.str().find("1 pattern file(s) checked, 0 fault(s)"), std::string::npos) << out.str();
        }
        std::ostringstream out;
        EXPECT_EQ(RunPatternCheck({"mine/none.json"}, out), 1);
        const std::string expected = "mine/none.json: no such file or folder (looked at " +
                                     (fs::current_path() / "mine/none.json").string() +
                                     ", then in the content folder at " + gw::Content::FullPath("mine/none.json") + ")";
        EXPECT_NE(out.str().find(expected), std::string::npos) << out.str();
        std::ostringstream up;
        EXPECT_EQ(RunPatternCheck({"../none.json"}, up), 1);
        EXPECT_NE(up.str().find("../none.json: no such file or folder (looked at " +
                                (fs::current_path().parent_path() / "none.json").string() + ")"),
                  std::string::npos)
            << up.str();
    }
    fs::remove_all(dir);
}

}  // namespace
