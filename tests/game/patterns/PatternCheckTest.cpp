// The pattern checker: the shipped library is well formed, and a broken pattern is reported with
// file, tag and action for every fault.
#include <gtest/gtest.h>

#include <sstream>

#include "engine/app/EngineComponents.h"
#include "game/GameComponents.h"
#include "game/patterns/PatternCheck.h"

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

}  // namespace
