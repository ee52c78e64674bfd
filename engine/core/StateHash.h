#pragma once
// FNV-1a over the bits of what is fed in: a fingerprint of a game's state that two runs (or a run
// and its replay) can compare. Floats go in by their bits, so -0 and 0 differ, as do NaNs.
#include <bit>
#include <cstdint>
#include <string>

namespace gw {

class StateHash {
public:
    void Add(uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            h_ ^= (v >> (8 * i)) & 0xff;
            h_ *= 1099511628211ull;
        }
    }
    void Add(int32_t v) { Add(uint64_t{static_cast<uint32_t>(v)}); }
    void Add(float f) { Add(uint64_t{std::bit_cast<uint32_t>(f)}); }
    void Add(double d) { Add(std::bit_cast<uint64_t>(d)); }
    void Add(const std::string& s) {
        for (char c : s) Add(uint64_t{static_cast<unsigned char>(c)});
    }
    uint64_t value() const { return h_; }

private:
    uint64_t h_ = 1469598103934665603ull;
};

}  // namespace gw
