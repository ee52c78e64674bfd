#pragma once
// Where the content folder is, so that the build tree, an installed package and a moved folder all
// run. A program looks, in order:
//   1. in $GEMWAKE_CONTENT_DIR when it is set, and then nowhere else (a wrong setting is reported,
//      not masked by another folder);
//   2. beside its own executable, `content/` (the build tree links one there; an unpacked folder
//      carries one);
//   3. where an install puts it, relative to the executable (`../share/games/gemwake` from
//      `/usr/games`; the build passes the relation its install rules use).
// A folder counts when it holds settings.json.
#include <string>
#include <vector>

namespace gw {

class ContentLocation {
public:
    static constexpr const char* kVariable = "GEMWAKE_CONTENT_DIR";

    // The folders looked at, in order, for an executable in `executableDir` (empty: unknown) and the
    // variable's value (null or empty: unset).
    static std::vector<std::string> Candidates(const std::string& executableDir, const char* variable);
    // The first candidate that holds settings.json; otherwise a ContentError naming every folder
    // looked at and how to point the game at its content.
    static std::string Find(const std::string& executableDir, const char* variable);
    // This program's folder as SDL reports it (SDL_GetBasePath); empty when it cannot tell.
    static std::string ExecutableDirectory();
    // Find for this program and its environment.
    static std::string FindForThisProgram();
};

}  // namespace gw
