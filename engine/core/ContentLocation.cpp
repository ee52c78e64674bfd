/*
 * Finds the content folder by testing candidate folders in order for a settings.json.
 * FindForThisProgram feeds the executable's folder and the environment variable to Find, which
 * takes its list from Candidates and throws ContentError when none fits. The result is not cached
 * here.
 */
#include "engine/core/ContentLocation.h"

#include <SDL_filesystem.h>
#include <SDL_stdinc.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/ContentError.h"

#ifndef GEMWAKE_INSTALLED_CONTENT
#define GEMWAKE_INSTALLED_CONTENT "../share/games/gemwake"
#endif

namespace gw {

namespace {
namespace fs = std::filesystem;

bool HoldsSettings(const std::string& dir) {
    // The error code keeps a failed lookup from throwing, so a folder that cannot be examined just
    // does not count.
    std::error_code ec;
    return fs::is_regular_file(fs::path(dir) / "settings.json", ec);
}
}  // namespace

std::vector<std::string> ContentLocation::Candidates(const std::string& executableDir, const char* variable) {
    if (variable && *variable) return {std::string(variable)};
    if (executableDir.empty()) return {};
    const fs::path base(executableDir);
    // Normalising is purely textual: "/usr/games/" joined with "../share/games/gemwake" becomes
    // "/usr/share/games/gemwake", whether or not that folder exists.
    return {(base / "content").lexically_normal().string(),
            (base / GEMWAKE_INSTALLED_CONTENT).lexically_normal().string()};
}

std::string ContentLocation::Find(const std::string& executableDir, const char* variable) {
    const std::vector<std::string> candidates = Candidates(executableDir, variable);
    for (const std::string& c : candidates)
        if (HoldsSettings(c)) return c;
    if (variable && *variable)
        throw ContentError(std::string(kVariable) + "=" + variable +
                           ": no settings.json there; point it at the game's content folder or unset it");
    std::string looked;
    for (const std::string& c : candidates) looked += (looked.empty() ? "" : ", ") + c;
    if (looked.empty()) looked = "nowhere (the program's own folder is unknown)";
    throw ContentError("no content folder (one that holds settings.json) found; looked in " + looked + "; set " +
                       kVariable + " to the game's content folder");
}

std::string ContentLocation::ExecutableDirectory() {
    char* base = SDL_GetBasePath();
    if (!base) return {};
    // SDL hands over ownership of the buffer, so it is copied before being freed.
    std::string dir(base);
    SDL_free(base);
    return dir;
}

std::string ContentLocation::FindForThisProgram() { return Find(ExecutableDirectory(), std::getenv(kVariable)); }

}  // namespace gw
