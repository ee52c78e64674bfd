/*
 * Turns content paths into files under one root folder and reads them as text or JSON, reporting
 * failures as ContentError. A content path passes PathFault, is joined to the root by FullPath,
 * then goes to ReadTextFile and, for JSON, on to ParseJson. The root is one string shared by the
 * whole program, searched for on first use unless SetRoot ran before.
 */
#include "engine/core/Content.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "engine/core/ContentError.h"
#include "engine/core/JsonText.h"
#include "engine/core/ContentLocation.h"

namespace gw {

namespace {
// Found on first use, so a program that sets the root itself (tests, tools) never looks.
std::optional<std::string>& StoredRoot() {
    static std::optional<std::string> root;
    return root;
}

// Why a content path may not be used, or empty when it may: it must be relative, and each of
// its steps a name (no "..", ".", empty step or NUL), so it cannot leave the content folder.
std::string PathFault(const std::string& p) {
    if (p.empty()) return "empty content path";
    if (p.find('\0') != std::string::npos) return "content path contains a NUL byte";
    if (p.front() == '/' || p.front() == '\\') return "content paths are relative to the content folder";
    size_t start = 0;
    // The `<=` lets a trailing slash be seen: for "maps/" (size 5) start reaches 5 and the empty
    // last step is refused, while "a/b" (size 3) ends with start at 4.
    while (start <= p.size()) {
        size_t end = p.find_first_of("/\\", start);
        if (end == std::string::npos) end = p.size();
        const std::string_view step(p.data() + start, end - start);
        if (step.empty() || step == "." || step == "..")
            return "content paths name files inside the content folder (no empty, '.' or '..' steps)";
        start = end + 1;
    }
    return {};
}
}  // namespace

const std::string& Content::Root() {
    std::optional<std::string>& root = StoredRoot();
    // If the search throws, nothing is stored and the next call searches again.
    if (!root) root = ContentLocation::FindForThisProgram();
    return *root;
}
void Content::SetRoot(std::string root) { StoredRoot() = std::move(root); }

std::string Content::FullPath(const std::string& p) {
    if (std::string fault = PathFault(p); !fault.empty()) throw ContentError(p + ": " + fault);
    return Root() + "/" + p;
}

// Tests the path first because FullPath throws on a bad one; a failed search for the root still
// throws from here.
bool Content::Exists(const std::string& p) {
    if (!PathFault(p).empty()) return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(FullPath(p), ec);
}

std::string Content::ReadText(const std::string& p) { return ReadTextFile(FullPath(p), p); }

nlohmann::json Content::ReadJson(const std::string& p) { return ReadJsonFile(FullPath(p), p); }

std::string Content::ReadTextFile(const std::string& path, const std::string& name) {
    std::error_code ec;
    // A missing file passes both checks below, since its status is not_found, and is reported when
    // the open fails.
    const auto status = std::filesystem::status(path, ec);
    if (std::filesystem::is_directory(status)) throw ContentError(name + ": is a folder, not a file");
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        throw ContentError(name + ": is not a regular file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ContentError(name + ": cannot open file");
    std::ostringstream ss;
    // An empty file sets failbit on ss only, so the result is an empty string and not an error.
    ss << in.rdbuf();
    if (in.bad()) throw ContentError(name + ": read failed");
    return ss.str();
}

nlohmann::json Content::ReadJsonFile(const std::string& path, const std::string& name) {
    return ParseJson(ReadTextFile(path, name), name);
}

nlohmann::json Content::ParseJson(const std::string& text, const std::string& name) {
    try {
        return JsonText::Parse(text, JsonText::kContentDepth);
    } catch (const JsonTextError& e) {
        // An error without a byte position has no line and column to give.
        if (e.byte() == std::string::npos) throw ContentError(name + ": " + e.what());
        throw ContentError(name + ": " + JsonText::Where(text, e.byte()) + ": " + e.what());
    }
}

}  // namespace gw
