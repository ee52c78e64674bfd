#include "engine/core/AtomicFile.h"
#include "engine/core/FileDescriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

namespace gw {

namespace {

std::string ErrnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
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

// A name no other write in flight uses: this process, a counter and a random part.
std::string TempPath(const std::string& dir, const std::string& prefix) {
    static std::atomic<uint64_t> counter{0};
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    return fmt::format("{}/{}-{}-{}-{:016x}", dir, prefix, ::getpid(), counter++, rng());
}

}  // namespace

bool AtomicFile::Write(const std::string& path, std::span<const uint8_t> bytes, const std::string& tempPrefix,
                       std::string& error) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    const std::string dir = parent.empty() ? std::string(".") : parent.string();
    std::string temp;
    int raw = -1;
    for (int attempt = 0; attempt < 8 && raw < 0; ++attempt) {
        temp = TempPath(dir, tempPrefix);
        raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (raw < 0 && errno != EEXIST) break;
    }
    FileDescriptor fd(raw);
    if (fd.Get() < 0) {
        // Nothing of ours to remove: the open did not create the file.
        error = fmt::format("cannot create {}: {}", temp, ErrnoText(errno));
        return false;
    }
    const auto fail = [&](std::string_view step, int err) {
        error = fmt::format("{} {}: {}", step, temp, ErrnoText(err));
        ::unlink(temp.c_str());
        return false;
    };
    if (!WriteAll(fd.Get(), bytes)) return fail("cannot write", errno);
    if (::fsync(fd.Get()) != 0) return fail("cannot flush", errno);
    if (!fd.Close()) return fail("cannot close", errno);
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail("cannot rename", errno);
    SyncDirectory(dir);
    return true;
}

}  // namespace gw
