// Content paths stay inside the content folder, so tests that load fixture files as content use a
// root of their own: links to everything in the game's content folder, and "fixtures" for
// tests/fixtures. The previous root comes back when the guard ends.
#pragma once

#include <filesystem>
#include <string>
#include <unistd.h>

#include "engine/core/Content.h"

namespace gw::test {

class FixtureContent {
public:
    FixtureContent() : previous_(Content::Root()) {
        namespace fs = std::filesystem;
        root_ = fs::temp_directory_path() / ("gemwake-fixture-content-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        for (const auto& entry : fs::directory_iterator(previous_))
            fs::create_directory_symlink(fs::absolute(entry.path()), root_ / entry.path().filename());
        fs::create_directory_symlink(fs::absolute(GEMWAKE_FIXTURE_DIR), root_ / "fixtures");
        Content::SetRoot(root_.string());
    }
    ~FixtureContent() {
        Content::SetRoot(previous_);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    FixtureContent(const FixtureContent&) = delete;
    FixtureContent& operator=(const FixtureContent&) = delete;

    // The content path of a file under tests/fixtures.
    static std::string Path(const std::string& underFixtures) { return "fixtures/" + underFixtures; }

private:
    std::string previous_;
    std::filesystem::path root_;
};

}  // namespace gw::test
