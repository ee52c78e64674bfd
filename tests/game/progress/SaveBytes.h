/*
 * Carries whole files and encoded saves as std::string, so tests can compare what is on disk with
 * a Save by plain equality.
 */
#pragma once
// Save files as bytes, for the tests that write, break and read them.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "game/progress/Save.h"
#include "game/progress/SaveFile.h"

namespace progress_test {

inline std::string ReadAll(const std::filesystem::path& path) {
    // A path that cannot be opened gives an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteAll(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string Encoded(const Save& save) {
    const auto bytes = SaveFile::Encode(save);
    return {bytes.begin(), bytes.end()};
}

}  // namespace progress_test
