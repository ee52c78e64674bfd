#pragma once
// Content files: where they live and how they are named. A content path is relative to the
// content folder ("templates/Bullet.json"); an absolute path is used as it is.
#include <string>

#include <nlohmann/json.hpp>

namespace gw {

class Content {
public:
    // The content folder: SetRoot, else found where ContentLocation looks (ContentError naming the
    // folders looked at when there is none).
    static const std::string& Root();
    static void SetRoot(std::string root);
    static std::string FullPath(const std::string& contentPath);
    static bool Exists(const std::string& contentPath);
    // Reads a file; a missing or unreadable file is a ContentError naming it.
    static std::string ReadText(const std::string& contentPath);
    // Parses a JSON file; syntax errors are ContentErrors with the file, line and column.
    static nlohmann::json ReadJson(const std::string& contentPath);
};

}  // namespace gw
