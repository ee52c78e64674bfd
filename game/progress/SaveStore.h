#pragma once

#include <filesystem>
#include <string>

#include "game/progress/Save.h"

// The save file on disk: <dir>/savedata.data. Nothing here logs or throws; failures come back as
// messages for the caller to log. Nothing saved is ever lost:
//
// - Save writes a temporary file of its own (a unique name, opened with O_EXCL | O_NOFOLLOW, so
//   nothing planted there is followed or written through), fsyncs it, renames it over
//   savedata.data and fsyncs the directory: a crash or a full disk mid-save leaves the previous
//   file whole, and a symlink at savedata.data is replaced, never written through. Temporaries
//   left by a crashed process are removed at the next Load.
// - A file that cannot be read (permissions, an I/O error, a folder or device where the file
//   goes, an unreadable data directory) is left where it is and reported, and every later Save to
//   that path in this process is refused: the progress in it may still be there once the fault
//   is fixed.
// - A file that is read but does not decode is moved aside to savedata.data.rejected, or
//   .rejected.1, .2, ... when that is taken: earlier rejected files are kept. When it cannot be
//   moved, it is held like an unreadable one.
// - After a save is in place, and after a delete, AppServices::PersistentDataWritten lets the
//   browser build store the directory.
class SaveStore {
public:
    struct LoadResult {
        enum class Status { Missing, Loaded, Rejected, Unreadable };
        Status status = Status::Missing;
        ::Save save;          // the stored record when Loaded, all zero otherwise
        std::string message;  // why the file was rejected or could not be read, and what became of it
    };

    explicit SaveStore(std::filesystem::path dir);

    const std::string& Directory() const { return dir_; }
    std::string Path() const;
    // Where the first rejected file goes.
    std::string RejectedPath() const;
    bool Exists() const;

    LoadResult Load() const;
    bool Save(const ::Save& save, std::string& error) const;
    // Missing file counts as success: afterwards there is no save either way.
    bool Delete(std::string& error) const;
    // True once a Load in this process found the file unreadable: Save refuses it.
    bool Held() const;

private:
    std::string dir_;
};
