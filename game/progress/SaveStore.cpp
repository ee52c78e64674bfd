#include "game/progress/SaveStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "engine/app/AppServices.h"
#include "game/progress/SaveFile.h"

namespace {

// A real save is about 250 bytes; anything far larger is not one, and is not worth reading.
constexpr std::uintmax_t kMaxFileSize = 64 * 1024;

std::string ErrnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

// Closes on scope exit; Close() reports the result when it matters (write errors may surface there).
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int Get() const { return fd_; }
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Makes the rename itself durable. Some file systems refuse fsync on a directory; the file's own
// data is already on disk by then, so that is not an error.
void SyncDirectory(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        error = fmt::format("cannot read it: {}", ec.message());
        return false;
    }
    if (size > kMaxFileSize) {
        error = fmt::format("file is {} bytes, far larger than a save", size);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = fmt::format("cannot open it: {}", ErrnoText(errno));
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.gcount() != static_cast<std::streamsize>(bytes.size())) {
        error = "cannot read it: it changed size while being read";
        return false;
    }
    // Grown since file_size: read one more byte to be sure we hold the whole file.
    if (in.peek() != std::ifstream::traits_type::eof()) {
        error = "cannot read it: it changed size while being read";
        return false;
    }
    return true;
}

}  // namespace

SaveStore::SaveStore(std::filesystem::path dir) : dir_(dir.string()) {}

std::string SaveStore::Path() const { return dir_ + "/savedata.data"; }

std::string SaveStore::RejectedPath() const { return Path() + ".rejected"; }

bool SaveStore::Exists() const {
    std::error_code ec;
    return std::filesystem::exists(Path(), ec);
}

SaveStore::LoadResult SaveStore::Load() const {
    LoadResult result;
    const std::string path = Path();
    if (!Exists()) return result;

    std::vector<uint8_t> bytes;
    std::string reason;
    if (ReadFile(path, bytes, reason)) {
        if (auto save = SaveFile::Decode(bytes, reason)) {
            result.status = LoadResult::Status::Loaded;
            result.save = *save;
            return result;
        }
    }

    result.status = LoadResult::Status::Rejected;
    const std::string aside = RejectedPath();
    std::error_code ec;
    std::filesystem::rename(path, aside, ec);
    if (ec) {
        result.message = fmt::format("save file {} rejected: {}; could not move it aside to {}: {}", path, reason,
                                     aside, ec.message());
    } else {
        result.message = fmt::format("save file {} rejected: {}; moved it aside to {}", path, reason, aside);
    }
    return result;
}

bool SaveStore::Save(const ::Save& save, std::string& error) const {
    const std::string path = Path();
    const std::string temp = path + ".tmp";

    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    if (ec) {
        error = fmt::format("cannot save to {}: cannot create directory {}: {}", path, dir_, ec.message());
        return false;
    }

    const auto fail = [&](std::string_view step, int err) {
        error = fmt::format("cannot save to {}: {} {}: {}", path, step, temp, ErrnoText(err));
        ::unlink(temp.c_str());
        return false;
    };

    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.Get() < 0) {
        // Nothing of ours to remove: the open did not create the file, or it is someone else's.
        error = fmt::format("cannot save to {}: cannot create {}: {}", path, temp, ErrnoText(errno));
        return false;
    }
    if (!WriteAll(fd.Get(), SaveFile::Encode(save))) return fail("cannot write", errno);
    if (::fsync(fd.Get()) != 0) return fail("cannot flush", errno);
    if (!fd.Close()) return fail("cannot close", errno);
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail("cannot rename", errno);
    SyncDirectory(dir_);
    gw::AppServices::PersistentDataWritten();
    return true;
}

bool SaveStore::Delete(std::string& error) const {
    const std::string path = Path();
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        error = fmt::format("cannot delete save file {}: {}", path, ErrnoText(errno));
        return false;
    }
    gw::AppServices::PersistentDataWritten();
    return true;
}
