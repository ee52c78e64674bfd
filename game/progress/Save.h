#pragma once

#include <cstdint>

// The player's persistent progress as it is stored in savedata.data. Plain data: the field order
// is the member order of the stored class record, so keep it.
struct Save {
    int32_t highestLevelReached = 0;
    int32_t curGemCount = 0;
    int32_t totalGemsCollected = 0;
    int32_t gemsLost = 0;
    float distanceTravelled = 0;
    int32_t playsUntilAd = 0;

    bool operator==(const Save&) const = default;
};
