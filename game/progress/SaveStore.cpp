#include "game/progress/SaveStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "engine/app/AppServices.h"
#include "engine/core/AtomicFile.h"
#include "game/progress/SaveFile.h"
#include "engine/core/FileDescriptor.h"

namespace {

constexpr const char* kFileName = "savedata.data";
constexpr const char* kTempPrefix = "savedata.data.tmp";

// A real save is about 250 bytes; anything far larger is not one, and is not worth reading.
constexpr off_t kMaxFileSize = 64 * 1024;

std::string ErrnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

// Paths found unreadable in this process: never written over until the process ends. Never
// destroyed, so the save writer may still ask while statics go at exit.
struct HeldPaths {
    std::mutex mutex;
    std::set<std::string> paths;
};
HeldPaths& Held() {
    static auto* h = new HeldPaths;
    return *h;
}
void Hold(const std::string& path) {
    std::lock_guard lock(Held().mutex);
    Held().paths.insert(path);
}
void Release(const std::string& path) {
    std::lock_guard lock(Held().mutex);
    Held().paths.erase(path);
}
bool IsHeld(const std::string& path) {
    std::lock_guard lock(Held().mutex);
    return Held().paths.count(path) > 0;
}

// Temporaries of processes that are gone (or of an older build, which used one fixed name):
// what a crash mid-save leaves behind. A live process's temporary is left to it.
void RemoveStaleTemporaries(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    const std::string prefix = kTempPrefix;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        bool stale = name.size() == prefix.size();
        if (!stale && name[prefix.size()] == '-') {
            const long pid = std::strtol(name.c_str() + prefix.size() + 1, nullptr, 10);
            stale = pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
        }
        if (!stale) continue;
        struct stat st {};
        const std::string path = dir + "/" + name;
        // unlink removes a symlink itself, never what it points to; folders are not ours.
        if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path.c_str());
    }
    ::closedir(d);
}

// Moves `path` to the first free name of `first`, `first`.1, `first`.2 ... without replacing
// anything there. Returns the name used, or empty with `error` set.
std::string MoveAsideWithoutReplacing(const std::string& path, const std::string& first, std::string& error) {
    for (int i = 0; i < 1000; ++i) {
        const std::string aside = i == 0 ? first : fmt::format("{}.{}", first, i);
        if (::link(path.c_str(), aside.c_str()) == 0) {
            if (::unlink(path.c_str()) != 0) {
                error = fmt::format("cannot remove it after linking it to {}: {}", aside, ErrnoText(errno));
                ::unlink(aside.c_str());
                return {};
            }
            return aside;
        }
        if (errno == EEXIST) continue;
        if (errno == EPERM || errno == EOPNOTSUPP || errno == EXDEV || errno == EMLINK) {
            // No hard links here: a rename to a name that is free now.
            struct stat st {};
            if (::lstat(aside.c_str(), &st) == 0) continue;
            if (::rename(path.c_str(), aside.c_str()) == 0) return aside;
        }
        error = fmt::format("cannot move it to {}: {}", aside, ErrnoText(errno));
        return {};
    }
    error = fmt::format("{} and 999 more rejected files are already there", first);
    return {};
}

enum class Read { Ok, Unreadable, Unusable };

// Reads the whole file. Unreadable: it could not be read (it stays and is held); Unusable: it was
// read, or is plainly not a save (far too large), and may be moved aside.
Read ReadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    // Non-blocking, so a FIFO planted there cannot hang start-up; no controlling terminal.
    gw::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.Get() < 0) {
        error = fmt::format("cannot open it: {}", ErrnoText(errno));
        return Read::Unreadable;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        error = fmt::format("cannot read it: {}", ErrnoText(errno));
        return Read::Unreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? "it is a folder, not a file" : "it is not a regular file";
        return Read::Unreadable;
    }
    if (st.st_size > kMaxFileSize) {
        error = fmt::format("file is {} bytes, far larger than a save", st.st_size);
        return Read::Unusable;
    }
    bytes.resize(static_cast<size_t>(st.st_size) + 1);  // one more, to see that the file did not grow
    size_t done = 0;
    for (;;) {
        const ssize_t n = ::read(fd.Get(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = fmt::format("cannot read it: {}", ErrnoText(errno));
            return Read::Unreadable;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
        if (done == bytes.size()) {
            error = "cannot read it: it changed size while being read";
            return Read::Unreadable;
        }
    }
    if (done != static_cast<size_t>(st.st_size)) {
        error = "cannot read it: it changed size while being read";
        return Read::Unreadable;
    }
    bytes.resize(done);
    return Read::Ok;
}

}  // namespace

SaveStore::SaveStore(std::filesystem::path dir) : dir_(dir.string()) {}

std::string SaveStore::Path() const { return dir_ + "/" + kFileName; }

std::string SaveStore::RejectedPath() const { return Path() + ".rejected"; }

bool SaveStore::Exists() const {
    struct stat st {};
    return ::lstat(Path().c_str(), &st) == 0;
}

bool SaveStore::Held() const { return IsHeld(Path()); }

SaveStore::LoadResult SaveStore::Load() const {
    LoadResult result;
    const std::string path = Path();
    const auto unreadable = [&](const std::string& reason) {
        Hold(path);
        result.status = LoadResult::Status::Unreadable;
        result.message =
            fmt::format("save file {} cannot be read: {}; it is left as it is and this session will not save over it",
                        path, reason);
        return result;
    };

    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int err = errno;
        if (err != ENOENT) {
            // EACCES here is the data directory itself refusing us; ENOTDIR a file where it goes.
            return unreadable(err == EACCES || err == ENOTDIR
                                  ? fmt::format("the data directory {} cannot be read: {}", dir_, ErrnoText(err))
                                  : ErrnoText(err));
        }
        struct stat dst {};
        if (::lstat(path.c_str(), &dst) == 0) return unreadable("it is a symbolic link to nothing");
        // No file. A directory that is there but cannot be listed may still hold one.
        if (::stat(dir_.c_str(), &dst) == 0 && ::access(dir_.c_str(), R_OK | X_OK) != 0)
            return unreadable(fmt::format("the data directory {} cannot be read: {}", dir_, ErrnoText(errno)));
        return result;  // Missing
    }
    RemoveStaleTemporaries(dir_);

    std::vector<uint8_t> bytes;
    std::string reason;
    const Read read = ReadFile(path, bytes, reason);
    if (read == Read::Unreadable) return unreadable(reason);
    if (read == Read::Ok) {
        if (auto save = SaveFile::Decode(bytes, reason)) {
            result.status = LoadResult::Status::Loaded;
            result.save = *save;
            return result;
        }
    }

    std::string error;
    const std::string aside = MoveAsideWithoutReplacing(path, RejectedPath(), error);
    if (aside.empty()) {
        // Left in place, so the next save must not replace it either.
        Hold(path);
        result.status = LoadResult::Status::Rejected;
        result.message =
            fmt::format("save file {} rejected: {}; {}; it is left as it is and this session will not save over it",
                        path, reason, error);
        return result;
    }
    result.status = LoadResult::Status::Rejected;
    result.message = fmt::format("save file {} rejected: {}; moved it aside to {}", path, reason, aside);
    return result;
}

bool SaveStore::Save(const ::Save& save, std::string& error) const {
    const std::string path = Path();
    if (IsHeld(path)) {
        error = fmt::format("not saved: {} could not be read at start-up and is kept as it is for this session", path);
        return false;
    }

    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    if (ec) {
        error = fmt::format("cannot save to {}: cannot create directory {}: {}", path, dir_, ec.message());
        return false;
    }

    std::string step;
    if (!gw::AtomicFile::Write(path, SaveFile::Encode(save), kTempPrefix, step)) {
        error = fmt::format("cannot save to {}: {}", path, step);
        return false;
    }
    gw::AppServices::PersistentDataWritten();
    return true;
}

bool SaveStore::Delete(std::string& error) const {
    const std::string path = Path();
    if (::unlink(path.c_str()) != 0) {
        if (errno == ENOENT) return true;
        error = fmt::format("cannot delete save file {}: {}", path, ErrnoText(errno));
        return false;
    }
    Release(path);  // asked to go, and gone: nothing is left to keep
    gw::AppServices::PersistentDataWritten();
    return true;
}
