#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// The player's persistent progress as it is stored in savedata.data. Plain data: the field order
// is the member order of the stored class record, so keep it.
struct Save {
    // The most a loaded value may hold, so that the game's own arithmetic on it (a level raised
    // by one, a counter counted up, a distance added to) cannot overflow. A level a second for
    // eleven days, or a distance of 10^12 world units, is still far beyond any real save.
    static constexpr int32_t kMaxLevel = 1'000'000;
    static constexpr int32_t kMaxPlays = 1'000'000;
    static constexpr int32_t kMaxGems = 2'000'000'000;
    static constexpr float kMaxDistance = 1e12f;

    int32_t highestLevelReached = 0;
    int32_t curGemCount = 0;
    int32_t totalGemsCollected = 0;
    int32_t gemsLost = 0;
    float distanceTravelled = 0;
    int32_t playsUntilAd = 0;

    bool operator==(const Save&) const = default;

    // The record with every value brought into what the game can hold: counts from 0 to their
    // limit, a distance that is a finite number from 0 to kMaxDistance (NaN reads as 0).
    Save Clamped() const {
        Save s = *this;
        s.highestLevelReached = std::clamp(s.highestLevelReached, 0, kMaxLevel);
        s.curGemCount = std::clamp(s.curGemCount, 0, kMaxGems);
        s.totalGemsCollected = std::clamp(s.totalGemsCollected, 0, kMaxGems);
        s.gemsLost = std::clamp(s.gemsLost, 0, kMaxGems);
        s.distanceTravelled =
            std::isnan(s.distanceTravelled) ? 0.0f : std::clamp(s.distanceTravelled, 0.0f, kMaxDistance);
        s.playsUntilAd = std::clamp(s.playsUntilAd, 0, kMaxPlays);
        return s;
    }
};
