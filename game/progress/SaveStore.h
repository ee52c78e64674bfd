#pragma once

#include <filesystem>
#include <string>

#include "game/progress/Save.h"

// The save file on disk: <dir>/savedata.data. Nothing here logs or throws; failures come back as
// messages for the caller to log.
//
// Save writes <dir>/savedata.data.tmp, fsyncs it, renames it over savedata.data and fsyncs the
// directory, so a crash or a full disk mid-save leaves the previous file whole. The temporary name
// is fixed, so a leftover from a crash is simply overwritten by the next save; this assumes one
// game process per data directory. After a save is in place, and after a delete,
// AppServices::PersistentDataWritten lets the browser build store the directory.
//
// A file that exists but does not decode is moved aside to savedata.data.rejected (replacing an
// older one) instead of being overwritten by the next save, so it can still be looked at.
class SaveStore {
public:
    struct LoadResult {
        enum class Status { Missing, Loaded, Rejected };
        Status status = Status::Missing;
        ::Save save;          // the stored record when Loaded, all zero otherwise
        std::string message;  // why the file was rejected, and where it went
    };

    explicit SaveStore(std::filesystem::path dir);

    const std::string& Directory() const { return dir_; }
    std::string Path() const;
    std::string RejectedPath() const;
    bool Exists() const;

    LoadResult Load() const;
    bool Save(const ::Save& save, std::string& error) const;
    // Missing file counts as success: afterwards there is no save either way.
    bool Delete(std::string& error) const;

private:
    std::string dir_;
};
