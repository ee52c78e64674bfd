#pragma once
// Writing a file so that nothing saved is lost: a crash or a full disk mid-write leaves the
// previous file whole. The bytes go to a temporary of this write's own in the same folder (a
// unique name, opened O_EXCL | O_NOFOLLOW, so nothing planted there is followed or written
// through), which is flushed, renamed over the file (a symlink there is replaced, never written
// through) and the folder flushed.
#include <cstdint>
#include <span>
#include <string>

namespace gw {

class AtomicFile {
public:
    // `tempPrefix` begins the temporary's name: "<folder>/<tempPrefix>-<pid>-<n>-<random>". False
    // with `error` naming the step and the temporary ("cannot write <temp>: <reason>") when the
    // file could not be written; the temporary is gone then.
    static bool Write(const std::string& path, std::span<const uint8_t> bytes, const std::string& tempPrefix,
                      std::string& error);
};

}  // namespace gw
