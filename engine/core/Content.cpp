#include "engine/core/Content.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/ContentError.h"

namespace gw {

namespace {
std::string& RootRef() {
    static std::string root = [] {
        if (const char* env = std::getenv("GEMWAKE_CONTENT_DIR"); env && *env) return std::string(env);
#ifdef GEMWAKE_CONTENT_DIR
        return std::string(GEMWAKE_CONTENT_DIR);
#else
        return std::string("content");
#endif
    }();
    return root;
}
}  // namespace

const std::string& Content::Root() { return RootRef(); }
void Content::SetRoot(std::string root) { RootRef() = std::move(root); }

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
