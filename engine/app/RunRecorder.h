#pragma once
// The recording of the running session, when the application makes one (provided to scenes as a
// service; absent otherwise). Game code asks it to keep what was recorded so far.
#include <string>

namespace gw {

class RunRecorder {
public:
    virtual ~RunRecorder() = default;
    // At the end of this frame, writes the recording so far to `path` (a temporary renamed over
    // it; the folder made if need be). A failure is logged.
    virtual void KeepAtFrameEnd(const std::string& path) = 0;
};

}  // namespace gw
