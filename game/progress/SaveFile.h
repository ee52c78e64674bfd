#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/progress/Save.h"

// Reads and writes a Save as the .NET binary serialization stream (MS-NRBF) of one class record,
// so files written by the original .NET build of the game still load:
//
//   SerializationHeader(0)  RootId 1, HeaderId -1, version 1.0
//   BinaryLibrary(12)       LibraryId 2, library name
//   ClassWithMembersAndTypes(5)  ObjectId 1, "Save", 6 members, their names, all Primitive,
//                           Int32 x4 / Single / Int32, LibraryId 2, then the 24 value bytes
//   MessageEnd(11)
//
// Decode accepts exactly that layout, which is what .NET's own writer produces for this record:
// RootId 1, HeaderId -1, version 1.0, LibraryId 2, ObjectId 1, the class name "Save", the six
// member names in order, primitive Int32/Single types, the class's LibraryId 2, the values, and
// MessageEnd as the last byte; string lengths in the shortest 7-bit form (the only one .NET
// writes). The library name may be any text: it names the assembly and is never interpreted.
// Values are taken as stored (any int, any float bit pattern); Save::Clamped is the game's view.
class SaveFile {
public:
    // Name written into the library record; readers ignore it.
    static constexpr std::string_view kLibraryName = "Gemwake, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";

    static std::vector<uint8_t> Encode(const Save& save);

    // Returns the record, or nullopt with `error` saying what was wrong and at which byte offset.
    static std::optional<Save> Decode(std::span<const uint8_t> bytes, std::string& error);
};
