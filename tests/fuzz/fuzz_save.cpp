// The save reader: any bytes either decode to a record or are refused with a message; a record
// that decodes writes back to bytes that decode to the same record, and clamping it twice
// changes nothing more.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "game/progress/Save.h"
#include "game/progress/SaveFile.h"

namespace {
bool SameBits(const Save& a, const Save& b) {
    return a.highestLevelReached == b.highestLevelReached && a.curGemCount == b.curGemCount &&
           a.totalGemsCollected == b.totalGemsCollected && a.gemsLost == b.gemsLost &&
           std::memcmp(&a.distanceTravelled, &b.distanceTravelled, sizeof(float)) == 0 &&
           a.playsUntilAd == b.playsUntilAd;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    const auto save = SaveFile::Decode(std::span(data, size), error);
    if (!save) {
        if (error.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    const auto bytes = SaveFile::Encode(*save);
    const auto again = SaveFile::Decode(bytes, error);
    if (!again || !SameBits(*again, *save)) std::abort();
    const Save clamped = save->Clamped();
    if (!SameBits(clamped.Clamped(), clamped)) std::abort();
    return 0;
}
