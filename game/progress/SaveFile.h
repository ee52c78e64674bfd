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
// Decode is strict about the shape and lenient only where .NET itself may differ:
//  - the library name is anything (it names the assembly, we never interpret it);
//  - LibraryId and ObjectId may be any positive ids, as long as the class refers to the library it
//    follows, RootId names the class record, and the two ids differ (ids are unique in a stream);
//  - string length prefixes may use a non-minimal 7-bit encoding, as .NET's reader allows.
// Everything else must match exactly: HeaderId -1, version 1.0, class name "Save", the six member
// names in order, primitive Int32/Single types, and MessageEnd as the last byte.
// Values are taken as stored (any int, any float bit pattern); ranges are the game's business.
class SaveFile {
public:
    // Name written into the library record; readers ignore it.
    static constexpr std::string_view kLibraryName = "Gemwake, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";

    static std::vector<uint8_t> Encode(const Save& save);

    // Returns the record, or nullopt with `error` saying what was wrong and at which byte offset.
    static std::optional<Save> Decode(std::span<const uint8_t> bytes, std::string& error);
};
