#include "engine/core/JsonText.h"

#include <fmt/format.h>

namespace gw {

namespace {

// The first byte at which arrays and objects are open deeper than `maxDepth`, or npos. Brackets
// inside strings do not count; the text need not be valid (the parser judges that afterwards).
size_t TooDeepAt(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return i;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::string_view::npos;
}

// The offset of the number the parser quotes in "number overflow parsing '1e400'", if found.
size_t QuotedTokenAt(std::string_view text, std::string_view message) {
    const size_t open = message.find('\'');
    const size_t close = open == std::string_view::npos ? open : message.find('\'', open + 1);
    if (close == std::string_view::npos || close == open + 1) return std::string_view::npos;
    return text.find(message.substr(open + 1, close - open - 1));
}

}  // namespace

nlohmann::json JsonText::Parse(std::string_view text, int maxDepth) {
    if (size_t at = TooDeepAt(text, maxDepth); at != std::string_view::npos)
        throw JsonTextError(fmt::format("arrays and objects nested deeper than {} levels", maxDepth), at);
    try {
        return nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error& e) {
        throw JsonTextError(std::string("bad JSON: ") + e.what(), e.byte > 0 ? e.byte - 1 : 0);
    } catch (const nlohmann::json::exception& e) {
        // Number overflow (out_of_range) and anything else the parser may raise.
        throw JsonTextError(std::string("bad JSON: ") + e.what(), QuotedTokenAt(text, e.what()));
    }
}

std::string JsonText::Where(std::string_view text, size_t byte) {
    size_t line = 1, col = 1;
    for (size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return fmt::format("line {}, column {}", line, col);
}

}  // namespace gw
