// The main of every test program. Tests never touch the player's own saves: unless the caller
// chose a folder, each test process keeps its saves in a fresh temporary folder of its own (tests
// run in parallel, and a shared folder would let one test's save or music switch leak into another),
// removed when the process ends. Headless drivers unless the caller names others.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {
std::string g_dataDir;

void RemoveDataDir() {
    std::error_code ec;
    if (!g_dataDir.empty()) std::filesystem::remove_all(g_dataDir, ec);
}
}  // namespace

int main(int argc, char** argv) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    const char* chosen = std::getenv("GEMWAKE_DATA_DIR");
    if (!chosen || !*chosen) {
        std::string pattern = (std::filesystem::temp_directory_path() / "gemwake-test-XXXXXX").string();
        if (const char* made = ::mkdtemp(pattern.data())) {
            g_dataDir = made;
            ::setenv("GEMWAKE_DATA_DIR", made, 1);
            std::atexit(RemoveDataDir);
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
