#include "engine/core/Content.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "engine/core/ContentError.h"
#include "engine/core/ContentLocation.h"

namespace gw {

namespace {
// Found on first use, so a program that sets the root itself (tests, tools) never looks.
std::optional<std::string>& StoredRoot() {
    static std::optional<std::string> root;
    return root;
}
}  // namespace

const std::string& Content::Root() {
    std::optional<std::string>& root = StoredRoot();
    if (!root) root = ContentLocation::FindForThisProgram();
    return *root;
}
void Content::SetRoot(std::string root) { StoredRoot() = std::move(root); }

std::string Content::FullPath(const std::string& p) {
    if (!p.empty() && p.front() == '/') return p;
    return Root() + "/" + p;
}

bool Content::Exists(const std::string& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(FullPath(p), ec);
}

std::string Content::ReadText(const std::string& p) {
    std::ifstream in(FullPath(p), std::ios::binary);
    if (!in) throw ContentError(p + ": cannot open file");
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) throw ContentError(p + ": read failed");
    return ss.str();
}

nlohmann::json Content::ReadJson(const std::string& p) {
    std::string text = ReadText(p);
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        // Turn the byte offset into a line and column.
        size_t line = 1, col = 1;
        for (size_t i = 0; i + 1 < e.byte && i < text.size(); ++i) {
            if (text[i] == '\n') {
                ++line;
                col = 1;
            } else {
                ++col;
            }
        }
        throw ContentError(p + ": line " + std::to_string(line) + ", column " + std::to_string(col) +
                           ": bad JSON: " + e.what());
    }
}

}  // namespace gw
