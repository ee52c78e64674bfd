#pragma once
// Parsing JSON text that comes from outside the program (content files, driver lines) without
// letting it crash us: nesting is limited before the parser sees the text (deeply nested values
// are copied, compared and destroyed by recursion elsewhere), and every fault the parser can
// raise, number overflow included, comes back as one JsonTextError with where it was found.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace gw {

class JsonTextError : public std::runtime_error {
public:
    // `byte` is the 0-based offset of the fault in the text, or npos when the parser gave none.
    JsonTextError(const std::string& message, size_t byte) : std::runtime_error(message), byte_(byte) {}
    size_t byte() const { return byte_; }

private:
    size_t byte_;
};

class JsonText {
public:
    // Content files: scenes, templates, patterns, clips and settings nest far less than this.
    static constexpr int kContentDepth = 64;

    // The value in `text`, or a JsonTextError: bad syntax, a number outside the range of a double
    // (1e400), or arrays and objects nested deeper than `maxDepth`.
    static nlohmann::json Parse(std::string_view text, int maxDepth);
    // "line L, column C" of a byte offset (both from 1).
    static std::string Where(std::string_view text, size_t byte);
};

}  // namespace gw
