// A settings.json with bad layers, a bad collision matrix or a number past a double stops the
// engine from starting, naming the file and the field, like any other content fault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/core/Content.h"
#include "engine/core/ContentError.h"
#include "engine/data/Settings.h"
#include "tests/support/CaseName.h"

namespace gw::test {
namespace {

struct BadSettings {
    std::string name;
    std::string file;
    // Pieces that must each occur somewhere in the error's message; the wording around them is
    // free to change.
    std::vector<std::string> mentions;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadSettings. A failing case then shows its file.
void PrintTo(const BadSettings& c, std::ostream* os) { *os << c.file; }

class SettingsFaults : public ::testing::TestWithParam<BadSettings> {
protected:
    // The old root is saved in the initialiser, before the body replaces it, so the destructor can
    // restore it.
    SettingsFaults() : previous_(Content::Root()) { Content::SetRoot(GEMWAKE_FIXTURE_DIR); }
    ~SettingsFaults() override { Content::SetRoot(previous_); }

private:
    std::string previous_;
};

TEST_P(SettingsFaults, StopStartUpNamingTheField) {
    try {
        // The fault may come from loading the settings or from building the engine; a ContentError
        // from either lands in the handler below. The failure line is reached only when neither
        // throws.
        Engine engine(EngineOptions{}, Settings::Load(GetParam().file));
        ADD_FAILURE() << "the engine started";
    } catch (const ContentError& e) {
        const std::string m = e.what();
        for (const std::string& part : GetParam().mentions) EXPECT_NE(m.find(part), std::string::npos) << m;
    }
    // By now the try block has been unwound, so a pointer still registered here would refer to an
    // engine that no longer exists.
    EXPECT_EQ(Engine::TryGet(), nullptr) << "no half-made engine is left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsFaults,
    ::testing::Values(BadSettings{"layer past 31", "settings/LayerPast31.json", {"field 'layers.40'", "0..31"}},
                      BadSettings{"layer named twice", "settings/LayerNamedTwice.json", {"used twice"}},
                      BadSettings{"matrix names no layer",
                                  "settings/MatrixNamesNoLayer.json",
                                  {"field 'collisionMatrix.Bullet'", "no layer named \"Ghosts\""}},
                      BadSettings{
                          "matrix not an object", "settings/MatrixNotAnObject.json", {"field 'collisionMatrix'"}},
                      BadSettings{"number past a double",
                                  "settings/NumberPastADouble.json",
                                  {"settings/NumberPastADouble.json", "number overflow"}}),
    ByName{});

}  // namespace
}  // namespace gw::test
