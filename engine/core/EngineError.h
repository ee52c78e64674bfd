#pragma once
// The run-time fault of the engine: reading an empty reference, an index outside its list, a bad
// call. The hook, sequence step or bound call that raised it ends there and one error line is
// logged; nothing else stops.
#include <fmt/format.h>

#include <stdexcept>
#include <string>

namespace gw {

class EngineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Checked element access for game code: an index outside the list is an EngineError.
template <class C>
auto& At(C& container, long long index, const char* what = "list") {
    if (index < 0 || static_cast<size_t>(index) >= container.size())
        throw EngineError(fmt::format("index {} outside {} of {} elements", index, what, container.size()));
    return container[static_cast<size_t>(index)];
}

}  // namespace gw
