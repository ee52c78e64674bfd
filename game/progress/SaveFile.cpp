/*
 * Turns a Save into a fixed sequence of tagged records and back again. Encode pushes the header,
 * library, class and end records through a Writer, which gathers the bytes. Decode walks a Reader
 * over the same sequence and stops at the first thing that differs, leaving the reason in the
 * caller's error string. Both take member names, types and count from kMembers, but list the
 * values by hand, so a new field must be added to the table, to Encode and to Decode at the same
 * position.
 */
#include "game/progress/SaveFile.h"

#include <array>
#include <bit>

#include <fmt/format.h>

namespace {

// Record types and enum codes of MS-NRBF used by this file.
constexpr uint8_t kSerializationHeader = 0;
constexpr uint8_t kClassWithMembersAndTypes = 5;
constexpr uint8_t kMessageEnd = 11;
constexpr uint8_t kBinaryLibrary = 12;
constexpr uint8_t kBinaryTypePrimitive = 0;
constexpr uint8_t kPrimitiveInt32 = 8;
constexpr uint8_t kPrimitiveSingle = 11;

// Used twice on purpose: the header's RootId names the object to start from, and the class record
// carries the same number as its ObjectId.
constexpr int32_t kRootId = 1;
constexpr int32_t kHeaderId = -1;
constexpr int32_t kLibraryId = 2;
constexpr std::string_view kClassName = "Save";

struct Member {
    std::string_view name;
    uint8_t primitive;
    std::string_view primitiveName;
};

// The value bytes carry no names or tags, so this order must match the order in which Encode
// writes the values and Decode reads them.
constexpr std::array<Member, 6> kMembers{{
    {"highestLevelReached", kPrimitiveInt32, "Int32"},
    {"curGemCount", kPrimitiveInt32, "Int32"},
    {"totalGemsCollected", kPrimitiveInt32, "Int32"},
    {"gemsLost", kPrimitiveInt32, "Int32"},
    {"distanceTravelled", kPrimitiveSingle, "Single"},
    {"playsUntilAd", kPrimitiveInt32, "Int32"},
}};

class Writer {
public:
    void U8(uint8_t v) { out_.push_back(v); }
    // Shifting makes the output low byte first on any host: 0x01020304 goes out as 04 03 02 01.
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
    // The length goes first, 7 bits per byte, with 0x80 set while more groups follow. A length of
    // 200 (0xC8) is written as C8 01: the low seven bits 0x48 with the flag, then the remaining 1.
    void String(std::string_view s) {
        auto n = static_cast<uint32_t>(s.size());
        while (n >= 0x80) {
            U8(static_cast<uint8_t>(n | 0x80));
            n >>= 7;
        }
        U8(static_cast<uint8_t>(n));
        out_.insert(out_.end(), s.begin(), s.end());
    }
    // Moves the buffer out, so this must be the last call on a Writer.
    std::vector<uint8_t> Take() { return std::move(out_); }

private:
    std::vector<uint8_t> out_;
};

// Bounds-checked cursor. Every read names what it reads, so a truncated file says where it ended.
class Reader {
public:
    // Keeps a view and a reference, not copies: the bytes and the error string must both outlive
    // the Reader.
    Reader(std::span<const uint8_t> bytes, std::string& error) : bytes_(bytes), error_(error) {}

    size_t Pos() const { return pos_; }
    // Cannot wrap below zero, because pos_ moves only after a check that enough bytes remain.
    size_t Left() const { return bytes_.size() - pos_; }

    bool U8(uint8_t& v, std::string_view what) {
        if (!Need(1, what)) return false;
        v = bytes_[pos_++];
        return true;
    }
    bool U32(uint32_t& v, std::string_view what) {
        if (!Need(4, what)) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes_[pos_++]) << (8 * i);
        return true;
    }
    bool I32(int32_t& v, std::string_view what) {
        uint32_t u;
        if (!U32(u, what)) return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool F32(float& v, std::string_view what) {
        uint32_t u;
        if (!U32(u, what)) return false;
        v = std::bit_cast<float>(u);
        return true;
    }
    // Length-prefixed string: 7 bits per byte, low group first, at most 5 bytes, length < 2^31,
    // in the shortest form (a last group of 0 after the first byte is a longer form .NET never
    // writes).
    bool String(std::string& s, std::string_view what) {
        const size_t start = pos_;
        uint32_t length = 0;
        for (int i = 0;; ++i) {
            uint8_t b;
            if (!U8(b, what)) return false;
            // Four bytes have already given 28 bits, so the fifth may add only bits 28 to 30. A
            // larger value would either reach 2^31 or carry the flag for a sixth byte, so this
            // check also bounds the loop.
            if (i == 4 && b > 0x07) {
                return Fail(fmt::format("length prefix of {} at byte {} is malformed", what, start));
            }
            length |= static_cast<uint32_t>(b & 0x7f) << (7 * i);
            if ((b & 0x80) == 0) {
                // For example, 85 00 would decode to 5 just as 05 does, and is refused. A single
                // 00 passes, as it is the only way to write an empty string.
                if (i > 0 && b == 0)
                    return Fail(fmt::format("length prefix of {} at byte {} is not in its shortest form", what, start));
                break;
            }
        }
        // Checked before the copy, so a bogus length neither allocates memory nor reads past the
        // end. Comparing with Left() avoids a sum with pos_ that could overflow.
        if (length > Left()) {
            return Fail(fmt::format("{} at byte {} claims {} bytes but only {} remain", what, start, length, Left()));
        }
        s.assign(reinterpret_cast<const char*>(bytes_.data() + pos_), length);
        pos_ += length;
        return true;
    }

    // Returns false so that a caller can set the message and give up in one return statement.
    bool Fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

private:
    bool Need(size_t n, std::string_view what) {
        if (Left() >= n) return true;
        return Fail(fmt::format("file ends at byte {} inside {}", bytes_.size(), what));
    }

    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
    std::string& error_;
};

// The position is taken before the read, so the message points at the tag byte itself and not at
// the one after it.
bool ExpectRecord(Reader& in, uint8_t expected, std::string_view name) {
    const size_t at = in.Pos();
    uint8_t type;
    if (!in.U8(type, fmt::format("the {} record type", name))) return false;
    if (type != expected) {
        return in.Fail(fmt::format("record at byte {} has type {}, expected {} ({})", at, type, expected, name));
    }
    return true;
}

bool ExpectI32(Reader& in, std::string_view what, int32_t expected) {
    const size_t at = in.Pos();
    int32_t v;
    if (!in.I32(v, what)) return false;
    if (v != expected) {
        return in.Fail(fmt::format("{} is {} at byte {}, expected {}", what, v, at, expected));
    }
    return true;
}

}  // namespace

// Values are written as they stand, without Save::Clamped, so any limits must be applied by the
// caller.
std::vector<uint8_t> SaveFile::Encode(const Save& save) {
    Writer out;
    out.U8(kSerializationHeader);
    out.I32(kRootId);
    out.I32(kHeaderId);
    out.I32(1);  // major version
    out.I32(0);  // minor version

    out.U8(kBinaryLibrary);
    out.I32(kLibraryId);
    out.String(kLibraryName);

    out.U8(kClassWithMembersAndTypes);
    out.I32(kRootId);
    out.String(kClassName);
    out.I32(static_cast<int32_t>(kMembers.size()));
    // The format groups by kind, not by member: first all names, then all binary types, then all
    // primitive codes. Merging these loops would change the layout.
    for (const Member& m : kMembers) out.String(m.name);
    for (size_t i = 0; i < kMembers.size(); ++i) out.U8(kBinaryTypePrimitive);
    for (const Member& m : kMembers) out.U8(m.primitive);
    out.I32(kLibraryId);
    out.I32(save.highestLevelReached);
    out.I32(save.curGemCount);
    out.I32(save.totalGemsCollected);
    out.I32(save.gemsLost);
    out.F32(save.distanceTravelled);
    out.I32(save.playsUntilAd);

    out.U8(kMessageEnd);
    return out.Take();
}

// The error string is written only on failure; after a success it still holds whatever the caller
// had in it.
std::optional<Save> SaveFile::Decode(std::span<const uint8_t> bytes, std::string& error) {
    if (bytes.empty()) {
        error = "file is empty";
        return std::nullopt;
    }
    Reader in(bytes, error);

    // Header: which object is the root, and a version that has only ever been 1.0.
    if (!ExpectRecord(in, kSerializationHeader, "SerializationHeader")) return std::nullopt;
    if (!ExpectI32(in, "RootId", kRootId)) return std::nullopt;
    if (!ExpectI32(in, "HeaderId", kHeaderId)) return std::nullopt;
    if (!ExpectI32(in, "MajorVersion", 1)) return std::nullopt;
    if (!ExpectI32(in, "MinorVersion", 0)) return std::nullopt;

    std::string libraryName;
    if (!ExpectRecord(in, kBinaryLibrary, "BinaryLibrary")) return std::nullopt;
    if (!ExpectI32(in, "LibraryId", kLibraryId)) return std::nullopt;
    if (!in.String(libraryName, "the library name")) return std::nullopt;

    if (!ExpectRecord(in, kClassWithMembersAndTypes, "ClassWithMembersAndTypes")) {
        return std::nullopt;
    }
    if (!ExpectI32(in, "the class ObjectId", kRootId)) return std::nullopt;

    const size_t nameAt = in.Pos();
    std::string className;
    if (!in.String(className, "the class name")) return std::nullopt;
    if (className != kClassName) {
        error = fmt::format("class name is \"{}\" at byte {}, expected \"{}\"", className, nameAt, kClassName);
        return std::nullopt;
    }

    // The count is checked before any name is read, so a bogus count never drives a loop.
    if (!ExpectI32(in, "member count", static_cast<int32_t>(kMembers.size()))) return std::nullopt;
    // Messages count members from 1, hence i + 1, while the table is indexed from 0.
    for (size_t i = 0; i < kMembers.size(); ++i) {
        const size_t at = in.Pos();
        std::string name;
        if (!in.String(name, fmt::format("member {} name", i + 1))) return std::nullopt;
        if (name != kMembers[i].name) {
            error =
                fmt::format("member {} name is \"{}\" at byte {}, expected \"{}\"", i + 1, name, at, kMembers[i].name);
            return std::nullopt;
        }
    }
    // Once all six are known to be Primitive, exactly one code byte per member follows, which the
    // next loop relies on.
    for (const Member& m : kMembers) {
        const size_t at = in.Pos();
        uint8_t type;
        if (!in.U8(type, fmt::format("the binary type of member \"{}\"", m.name))) return std::nullopt;
        if (type != kBinaryTypePrimitive) {
            error = fmt::format("member \"{}\" has binary type {} at byte {}, expected {} (Primitive)", m.name, type,
                                at, kBinaryTypePrimitive);
            return std::nullopt;
        }
    }
    for (const Member& m : kMembers) {
        const size_t at = in.Pos();
        uint8_t type;
        if (!in.U8(type, fmt::format("the primitive type of member \"{}\"", m.name))) {
            return std::nullopt;
        }
        if (type != m.primitive) {
            error = fmt::format("member \"{}\" has primitive type {} at byte {}, expected {} ({})", m.name, type, at,
                                m.primitive, m.primitiveName);
            return std::nullopt;
        }
    }
    if (!ExpectI32(in, "the class LibraryId", kLibraryId)) return std::nullopt;

    Save save;
    // The || chain stops at the first failed read, so the error names the value where the file ran
    // out and no later read overwrites it.
    if (!in.I32(save.highestLevelReached, "the value of highestLevelReached") ||
        !in.I32(save.curGemCount, "the value of curGemCount") ||
        !in.I32(save.totalGemsCollected, "the value of totalGemsCollected") ||
        !in.I32(save.gemsLost, "the value of gemsLost") ||
        !in.F32(save.distanceTravelled, "the value of distanceTravelled") ||
        !in.I32(save.playsUntilAd, "the value of playsUntilAd")) {
        return std::nullopt;
    }

    if (!ExpectRecord(in, kMessageEnd, "MessageEnd")) return std::nullopt;
    // Even one extra byte refuses the file, although every value has been read by now.
    if (in.Left() != 0) {
        error = fmt::format("unexpected data after MessageEnd: {} bytes from byte {}", in.Left(), in.Pos());
        return std::nullopt;
    }
    return save;
}
