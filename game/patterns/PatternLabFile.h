#pragma once
// One pattern file the workbench keeps an eye on: where it lies, how it stood (modification time
// and size) when last looked at, and how to read it into a checked pattern template. A path the
// content folder holds is read as content; any other is a file taken as it is (a designer's own).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/data/Template.h"
#include "game/patterns/PatternCheck.h"

class PatternLabFile {
public:
    PatternLabFile() = default;
    explicit PatternLabFile(std::string path);

    const std::string& path() const { return path_; }
    bool empty() const { return path_.empty(); }
    // Where the file is on disk (the content folder's copy for a content path).
    std::string DiskPath() const;

    // Whether the file has changed on disk (time, size, or it came or went) since the last Load or
    // Mark.
    bool Changed() const;
    // Records how the file stands now, without reading it.
    void Mark();
    // Reads the file, builds it once and checks it as --check-patterns would against `pools`: the
    // template, or a ContentError with the first fault (file, object, field or tag and action).
    // The file counts as seen either way, so a bad edit is reported once, not at every look.
    gw::TemplateRef Load(const std::vector<PatternPool>& pools);

private:
    struct Stamp {
        bool exists = false;
        int64_t time = 0;  // modification time, in the file system's ticks
        uintmax_t size = 0;
        bool operator==(const Stamp&) const = default;
    };
    Stamp Now() const;

    std::string path_;
    Stamp seen_;
};
