#pragma once
// Names and printouts for the rows of parameterised tests, so ctest lists and a failure reports
// which case it was ("Highest12StartsAt10"), not a dump of the row's bytes.
//
//   INSTANTIATE_TEST_SUITE_P(Table, BadFiles, ::testing::Values(...), gw::test::ByName{});
//   ... [](const auto& i) { return "Highest" + gw::test::NumberName(i.param.highest); }
#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace gw::test {

// Free text as a test name: its words in CamelCase with everything but letters and digits
// dropped, except that a minus before a number reads "Minus" and a decimal point "p", so that
// "LibraryId -2" and "LibraryId 2" stay apart ("LibraryIdMinus2").
inline std::string CaseName(std::string_view text) {
    auto alnum = [&](size_t i) { return i < text.size() && std::isalnum(static_cast<unsigned char>(text[i])); };
    auto digit = [&](size_t i) { return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); };
    std::string name;
    bool wordStart = true;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (alnum(i)) {
            name += wordStart ? static_cast<char>(std::toupper(c)) : static_cast<char>(c);
            wordStart = false;
        } else if (c == '-' && digit(i + 1) && (i == 0 || !alnum(i - 1))) {
            name += "Minus";
            wordStart = false;
        } else if (c == '.' && digit(i + 1) && i > 0 && digit(i - 1)) {
            name += 'p';
        } else {
            wordStart = true;
        }
    }
    return name;
}

// A number as part of a test name: 0.25f -> "0p25", -2 -> "Minus2". Floating-point values are
// written as the shortest float that reads back the same, as they stand in the table.
template <class T>
requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) std::string NumberName(T v) {
    if constexpr (std::is_floating_point_v<T>) {
        char buf[32];
        const auto end = std::to_chars(buf, buf + sizeof buf, static_cast<float>(v)).ptr;
        return CaseName(std::string_view(buf, static_cast<size_t>(end - buf)));
    } else {
        return CaseName(std::to_string(v));
    }
}

// The name generator for tables whose rows carry their own `name`.
struct ByName {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        return CaseName(info.param.name);
    }
};

// Vectors for a row's printout: "(1, 2)", "(1, 2, 3)".
inline std::string Show(glm::vec2 v) {
    std::ostringstream s;
    s << '(' << v.x << ", " << v.y << ')';
    return s.str();
}
inline std::string Show(glm::vec3 v) {
    std::ostringstream s;
    s << '(' << v.x << ", " << v.y << ", " << v.z << ')';
    return s.str();
}

}  // namespace gw::test
