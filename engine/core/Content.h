#pragma once
// Content files: where they live and how they are named. A content path is relative to the
// content folder ("templates/Bullet.json") and stays inside it: an absolute path, a ".." step or
// an empty step is a ContentError, so a file named by content (a template, sprite or clip field,
// a scene name) can never reach a file elsewhere. Files a user names on the command line are read
// through the *File forms, which take a path as it is.
#include <string>

#include <nlohmann/json.hpp>

namespace gw {

class Content {
public:
    // The content folder: SetRoot, else found where ContentLocation looks (ContentError naming the
    // folders looked at when there is none).
    static const std::string& Root();
    static void SetRoot(std::string root);
    // The file behind a content path; a path that would leave the content folder is a ContentError.
    static std::string FullPath(const std::string& contentPath);
    // Whether the path names a regular file inside the content folder (false for a bad path).
    static bool Exists(const std::string& contentPath);
    // Reads a file; a missing or unreadable file, or a folder, is a ContentError naming it.
    static std::string ReadText(const std::string& contentPath);
    // Parses a JSON file; syntax errors, numbers out of range and nesting deeper than
    // JsonText::kContentDepth are ContentErrors with the file, line and column.
    static nlohmann::json ReadJson(const std::string& contentPath);

    // The same for a file path taken as it is; `name` is how messages call the file.
    static std::string ReadTextFile(const std::string& path, const std::string& name);
    static nlohmann::json ReadJsonFile(const std::string& path, const std::string& name);
    // Parses text already read, with the same checks and messages as ReadJsonFile.
    static nlohmann::json ParseJson(const std::string& text, const std::string& name);
};

}  // namespace gw
