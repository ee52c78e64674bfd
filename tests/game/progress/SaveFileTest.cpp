/*
 * Pins the save format byte by byte, and which departures from it the decoder accepts or refuses.
 * A golden file is spelled out by hand; the tests compare the encoder with it, decode it, or patch
 * a fresh copy through the Put helpers and look at the decoder's answer. The patch offsets hold
 * for an untouched golden, so a case that changes a length has to allow for the shift in
 * everything behind it. The rejection table matches parts of the decoder's messages, byte
 * positions included, so rewording a message there means editing the table here.
 */
#include "game/progress/SaveFile.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/CaseName.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Append(Bytes& out, std::initializer_list<uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
void AppendText(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

constexpr std::string_view kLibrary = "Gemwake, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";
// Later offsets lean on this length as well: the name's text starts at 23, and 23 + 62 puts the
// class record at 85.
static_assert(kLibrary.size() == 62, "the golden's length prefix below is 0x3E");

// The six values all differ, so two fields written in each other's place would show. The negative
// one checks that the sign survives.
const Save kGoldenSave{12, 345, 1000, -2, 1234.5f, 3};

// Written out from the record table, not from the encoder.
Bytes Golden() {
    // Integers are stored low byte first: 345 is 0x159 and becomes 59 01 00 00. Each string is
    // preceded by its length, which fits one byte for the names used here.
    Bytes b;
    // SerializationHeader
    Append(b, {0x00});                    // record type 0                   @0
    Append(b, {0x01, 0x00, 0x00, 0x00});  // RootId 1                        @1
    Append(b, {0xFF, 0xFF, 0xFF, 0xFF});  // HeaderId -1                     @5
    Append(b, {0x01, 0x00, 0x00, 0x00});  // MajorVersion 1                  @9
    Append(b, {0x00, 0x00, 0x00, 0x00});  // MinorVersion 0                  @13
    // BinaryLibrary
    Append(b, {0x0C});                    // record type 12                  @17
    Append(b, {0x02, 0x00, 0x00, 0x00});  // LibraryId 2                     @18
    Append(b, {0x3E});                    // name length 62                  @22
    AppendText(b, kLibrary);              //                                 @23
    // ClassWithMembersAndTypes
    Append(b, {0x05});                    // record type 5                   @85
    Append(b, {0x01, 0x00, 0x00, 0x00});  // ObjectId 1                      @86
    Append(b, {0x04});                    // "Save"                          @90
    AppendText(b, "Save");
    Append(b, {0x06, 0x00, 0x00, 0x00});  // MemberCount 6                   @95
    Append(b, {0x13});                    // 19 "highestLevelReached"        @99
    AppendText(b, "highestLevelReached");
    Append(b, {0x0B});  // 11 "curGemCount"                @119
    AppendText(b, "curGemCount");
    Append(b, {0x12});  // 18 "totalGemsCollected"         @131
    AppendText(b, "totalGemsCollected");
    Append(b, {0x08});  // 8 "gemsLost"                    @150
    AppendText(b, "gemsLost");
    Append(b, {0x11});  // 17 "distanceTravelled"          @159
    AppendText(b, "distanceTravelled");
    Append(b, {0x0C});  // 12 "playsUntilAd"               @177
    AppendText(b, "playsUntilAd");
    // The types come as two runs of one byte per member, in the order of the names: member i,
    // counted from 0, has its binary type at 190 + i and its primitive code at 196 + i. For
    // gemsLost, i is 3, so its code is at 199.
    Append(b, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00});  // BinaryTypeEnums: Primitive   @190
    Append(b, {0x08, 0x08, 0x08, 0x08, 0x0B, 0x08});  // Int32 x4, Single, Int32      @196
    Append(b, {0x02, 0x00, 0x00, 0x00});              // LibraryId 2                     @202
    // The values follow in member order, four bytes each, with no names or padding: 206 + 6 * 4 =
    // 230, where MessageEnd stands.
    Append(b, {0x0C, 0x00, 0x00, 0x00});              // highestLevelReached 12          @206
    Append(b, {0x59, 0x01, 0x00, 0x00});              // curGemCount 345
    Append(b, {0xE8, 0x03, 0x00, 0x00});              // totalGemsCollected 1000
    Append(b, {0xFE, 0xFF, 0xFF, 0xFF});              // gemsLost -2
    Append(b, {0x00, 0x50, 0x9A, 0x44});              // distanceTravelled 1234.5f (0x449A5000)
    Append(b, {0x03, 0x00, 0x00, 0x00});              // playsUntilAd 3
    // MessageEnd
    Append(b, {0x0B});  //                                 @230
    return b;
}

// Offsets into the golden, for patching one field at a time.
constexpr size_t kAtRootId = 1, kAtHeaderId = 5, kAtMajor = 9, kAtLibraryRecord = 17, kAtLibraryId = 18,
                 kAtLibraryName = 22, kAtClassRecord = 85, kAtObjectId = 86, kAtClassName = 90, kAtMemberCount = 95,
                 kAtFirstMember = 99, kAtSecondMember = 119, kAtBinaryTypes = 190, kAtPrimitives = 196,
                 kAtClassLibraryId = 202, kAtMessageEnd = 230;

// Overwrites four bytes in place, so the length and all other offsets stay as they were. Going
// through uint32_t makes the shifts plain bit moves for negative values too: -2 becomes FE FF FF
// FF.
void PutI32(Bytes& b, size_t at, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(u >> (8 * i));
}

// Replaces the length-prefixed string at `at` (short strings only) with `text`.
void PutString(Bytes& b, size_t at, std::string_view text) {
    // From 128 bytes on, a length needs a second prefix byte, which this helper does not write. A
    // failed ASSERT returns from this helper only, not from the test that called it.
    ASSERT_LT(text.size(), 0x80u);
    // Reads the old prefix as a single byte. For the class name that is 90 + 1 + 4 = 95, the start
    // of the member count.
    const size_t oldEnd = at + 1 + b[at];
    Bytes s{static_cast<uint8_t>(text.size())};
    AppendText(s, text);
    b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(oldEnd));
    // Everything behind the string moves by the difference in length: putting \"Foo\" in place of
    // \"Save\" brings the member count from 95 to 94.
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), s.begin(), s.end());
}

// Replaces the length prefix byte at `at` with `prefix` (leaving the text after it as it is).
void PutPrefix(Bytes& b, size_t at, std::initializer_list<uint8_t> prefix) {
    // Only the one prefix byte goes, so the new prefix can claim a length that the text behind it
    // does not have. A prefix of n bytes moves the rest back by n - 1.
    b.erase(b.begin() + static_cast<std::ptrdiff_t>(at));
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), prefix.begin(), prefix.end());
}

void ExpectSameSave(const Save& expected, const Save& actual) {
    EXPECT_EQ(expected.highestLevelReached, actual.highestLevelReached);
    EXPECT_EQ(expected.curGemCount, actual.curGemCount);
    EXPECT_EQ(expected.totalGemsCollected, actual.totalGemsCollected);
    EXPECT_EQ(expected.gemsLost, actual.gemsLost);
    // Compares the bits, because == would call a NaN different from itself and would miss a -0.0
    // that came back as 0.0. Both are among the round-trip cases.
    EXPECT_EQ(std::bit_cast<uint32_t>(expected.distanceTravelled), std::bit_cast<uint32_t>(actual.distanceTravelled));
    EXPECT_EQ(expected.playsUntilAd, actual.playsUntilAd);
}

// A round trip alone would pass if encoder and decoder shared the same mistake; bytes written by
// hand catch that.
TEST(SaveFile, EncodeMatchesHandWrittenGolden) {
    const Bytes golden = Golden();
    // Checked first, so that a byte left out of the golden is reported as a wrong size and not as
    // a long list of differences.
    ASSERT_EQ(golden.size(), 231u);
    EXPECT_EQ(SaveFile::Encode(kGoldenSave), golden);
}

TEST(SaveFile, DecodesHandWrittenGolden) {
    std::string error;
    const auto save = SaveFile::Decode(Golden(), error);
    ASSERT_TRUE(save) << error;
    EXPECT_EQ(*save, kGoldenSave);
}

TEST(SaveFile, RoundTripsExtremeValues) {
    const float inf = std::numeric_limits<float>::infinity();
    // Decoding has to return what was stored, even values outside the game's range such as
    // negative counts or an infinite distance. Bringing them into range is the separate job of
    // Save::Clamped.
    const std::vector<Save> cases = {
        {},
        {-1, -345, -1000, -2, -0.5f, -7},
        {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 0, -1,
         std::numeric_limits<float>::denorm_min(), 100},
        {100, 1, 2, 3, -0.0f, 4},
        {5, 6, 7, 8, 3.4e38f, 9},
        {5, 6, 7, 8, inf, 9},
        {5, 6, 7, 8, std::numeric_limits<float>::quiet_NaN(), 9},
    };
    for (const Save& in : cases) {
        SCOPED_TRACE(testing::Message() << "distance " << in.distanceTravelled);
        std::string error;
        const auto out = SaveFile::Decode(SaveFile::Encode(in), error);
        ASSERT_TRUE(out) << error;
        ExpectSameSave(in, *out);
    }
}

// What another writer (the .NET serializer, another assembly name) may put differently: only the
// library name, which names the assembly.
TEST(SaveFile, AcceptsOtherLibraryNames) {
    // Each change edits a copy of the golden and must leave a file that still decodes to
    // kGoldenSave.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
    };
    const std::vector<Case> cases = {
        {"short library name", [](Bytes& b) { PutString(b, kAtLibraryName, "Assembly-CSharp"); }},
        {"empty library name", [](Bytes& b) { PutString(b, kAtLibraryName, ""); }},
        {"library name of 200 bytes (two-byte prefix)",
         [](Bytes& b) {
             Bytes name{0xC8, 0x01};  // 200 = 0x48 | 0x80, then 1
             name.insert(name.end(), 200, 'x');
             // PutString handles one-byte prefixes only, so the old prefix and name, the 63 bytes
             // from 22 up to 85, are cut out here by hand. The 202 bytes put in their place move
             // the class record from 85 to 224, which the decoder can only find by following the
             // prefix.
             b.erase(b.begin() + kAtLibraryName, b.begin() + kAtClassRecord);
             b.insert(b.begin() + kAtLibraryName, name.begin(), name.end());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = Golden();
        c.change(bytes);
        std::string error;
        const auto save = SaveFile::Decode(bytes, error);
        ASSERT_TRUE(save) << error;
        EXPECT_EQ(*save, kGoldenSave);
    }
}

struct Rejection {
    const char* what;
    // Edits a fresh golden in place; the rest of the file stays valid, so the refusal can be put
    // down to this one change.
    std::function<void(Bytes&)> change;
    std::string expectedError;  // a part of the message
};

void PrintTo(const Rejection& r, std::ostream* os) { *os << r.what << ": fails with \"" << r.expectedError << '"'; }

class SaveFileRejects : public testing::TestWithParam<Rejection> {};

TEST_P(SaveFileRejects, WithMessage) {
    // Built anew for every row, so the offsets are right when the change starts and no row sees
    // another's edits.
    Bytes bytes = Golden();
    GetParam().change(bytes);
    std::string error;
    const auto save = SaveFile::Decode(bytes, error);
    EXPECT_FALSE(save);
    EXPECT_NE(error.find(GetParam().expectedError), std::string::npos) << error;
}

std::string MemberNameBytes(std::string_view name) {
    // The prefix is a single byte, so the name has to be shorter than 128 bytes.
    std::string s(1, static_cast<char>(name.size()));
    s += name;
    return s;
}

void InsertText(Bytes& b, size_t at, std::string_view text) {
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), text.begin(), text.end());
}

INSTANTIATE_TEST_SUITE_P(
    Layout, SaveFileRejects,
    testing::Values(
        Rejection{"empty file", [](Bytes& b) { b.clear(); }, "file is empty"},
        Rejection{"not a header", [](Bytes& b) { b[0] = 0x01; },
                  "record at byte 0 has type 1, expected 0 (SerializationHeader)"},
        Rejection{"RootId 0", [](Bytes& b) { PutI32(b, kAtRootId, 0); }, "RootId is 0 at byte 1, expected 1"},
        Rejection{"RootId 3 named by the class too",
                  [](Bytes& b) {
                      // Changing both ids keeps the file consistent with itself. It is still
                      // refused, because the decoder wants the fixed id 1 and not mere agreement
                      // between the two.
                      PutI32(b, kAtRootId, 3);
                      PutI32(b, kAtObjectId, 3);
                  },
                  "RootId is 3 at byte 1, expected 1"},
        Rejection{"HeaderId 0", [](Bytes& b) { PutI32(b, kAtHeaderId, 0); }, "HeaderId is 0 at byte 5, expected -1"},
        Rejection{"version 2", [](Bytes& b) { PutI32(b, kAtMajor, 2); }, "MajorVersion is 2 at byte 9, expected 1"},
        Rejection{"class record before the library", [](Bytes& b) { b[kAtLibraryRecord] = 0x05; },
                  "record at byte 17 has type 5, expected 12 (BinaryLibrary)"},
        Rejection{"LibraryId -2", [](Bytes& b) { PutI32(b, kAtLibraryId, -2); },
                  "LibraryId is -2 at byte 18, expected 2"},
        Rejection{"LibraryId 7 named by the class too",
                  [](Bytes& b) {
                      // As with the root id, agreement between the two places is not enough; the
                      // library id has to be 2.
                      PutI32(b, kAtLibraryId, 7);
                      PutI32(b, kAtClassLibraryId, 7);
                  },
                  "LibraryId is 7 at byte 18, expected 2"},
        Rejection{"system class record", [](Bytes& b) { b[kAtClassRecord] = 0x04; },
                  "record at byte 85 has type 4, expected 5 (ClassWithMembersAndTypes)"},
        Rejection{"ObjectId is not the root", [](Bytes& b) { PutI32(b, kAtObjectId, 5); },
                  "the class ObjectId is 5 at byte 86, expected 1"},
        Rejection{"ObjectId equals the LibraryId",
                  [](Bytes& b) {
                      // The library would now share id 1 with the object. The error names byte 18,
                      // so the fixed library id is what stops it, before the class record matters.
                      PutI32(b, kAtLibraryId, 1);
                      PutI32(b, kAtClassLibraryId, 1);
                  },
                  "LibraryId is 1 at byte 18, expected 2"},
        Rejection{"class name Foo", [](Bytes& b) { PutString(b, kAtClassName, "Foo"); },
                  "class name is \"Foo\" at byte 90, expected \"Save\""},
        Rejection{"namespaced class name", [](Bytes& b) { PutString(b, kAtClassName, "Gemwake.Save"); },
                  "class name is \"Gemwake.Save\""},
        Rejection{"class name in lower case", [](Bytes& b) { PutString(b, kAtClassName, "save"); },
                  "class name is \"save\""},
        Rejection{"member renamed", [](Bytes& b) { PutString(b, kAtSecondMember, "curGemsCount"); },
                  "member 2 name is \"curGemsCount\" at byte 119, expected \"curGemCount\""},
        Rejection{"members swapped",
                  [](Bytes& b) {
                      PutString(b, kAtFirstMember, "curGemCount");
                      // The first name now takes 1 + 11 = 12 bytes, so the second starts 12
                      // further on, at 111. After both replacements the total length is the same
                      // again and the later offsets hold.
                      PutString(b, kAtFirstMember + 12, "highestLevelReached");
                  },
                  "member 1 name is \"curGemCount\""},
        Rejection{"5 members",
                  [](Bytes& b) {
                      // Drop the last name, type and primitive code, as a writer of 5 would.
                      PutI32(b, kAtMemberCount, 5);
                      // Erases from back to front, since each erase shifts only what lies behind
                      // it and the smaller offsets stay right. The last range, 177 to 190, is the
                      // prefix and the 12 letters of \"playsUntilAd\".
                      b.erase(b.begin() + kAtPrimitives + 5);
                      b.erase(b.begin() + kAtBinaryTypes + 5);
                      b.erase(b.begin() + 177, b.begin() + 190);
                  },
                  "member count is 5 at byte 95, expected 6"},
        Rejection{"7 members",
                  [](Bytes& b) {
                      PutI32(b, kAtMemberCount, 7);
                      // Also from back to front, each insert landing at the end of its run: 202
                      // closes the primitive codes, 196 the binary types and 190 the names. In the
                      // other order the first insert would make the remaining offsets wrong.
                      b.insert(b.begin() + kAtPrimitives + 6, 0x08);
                      b.insert(b.begin() + kAtBinaryTypes + 6, 0x00);
                      InsertText(b, kAtBinaryTypes, MemberNameBytes("extra"));
                  },
                  "member count is 7 at byte 95, expected 6"},
        Rejection{"member count -1", [](Bytes& b) { PutI32(b, kAtMemberCount, -1); }, "member count is -1"},
        Rejection{"Double instead of Int32", [](Bytes& b) { b[kAtPrimitives + 3] = 0x06; },
                  "member \"gemsLost\" has primitive type 6 at byte 199, expected 8 (Int32)"},
        Rejection{"Int32 instead of Single", [](Bytes& b) { b[kAtPrimitives + 4] = 0x08; },
                  "member \"distanceTravelled\" has primitive type 8 at byte 200, expected 11 "
                  "(Single)"},
        Rejection{"String member", [](Bytes& b) { b[kAtBinaryTypes + 1] = 0x01; },
                  "member \"curGemCount\" has binary type 1 at byte 191, expected 0 (Primitive)"},
        Rejection{"Object member", [](Bytes& b) { b[kAtBinaryTypes + 5] = 0x02; },
                  "member \"playsUntilAd\" has binary type 2"},
        Rejection{"class refers to another library", [](Bytes& b) { PutI32(b, kAtClassLibraryId, 3); },
                  "the class LibraryId is 3 at byte 202, expected 2"},
        Rejection{"class name prefix in a longer form than needed",
                  [](Bytes& b) {
                      // These two bytes still mean 4, the right length for \"Save\": 0x84 gives 4
                      // and says another byte follows, which adds 0. The refusal is for the spare
                      // byte alone.
                      PutPrefix(b, kAtClassName, {0x84, 0x00});
                  },
                  "length prefix of the class name at byte 90 is not in its shortest form"},
        Rejection{"library name claims 2 GB",
                  [](Bytes& b) {
                      // Each prefix byte carries seven bits, lowest group first. Four full groups
                      // give 2^28 - 1 and the last adds 7 * 2^28, together 2147483647, the largest
                      // int32_t.
                      PutPrefix(b, kAtLibraryName, {0xFF, 0xFF, 0xFF, 0xFF, 0x07});
                  },
                  "the library name at byte 22 claims 2147483647 bytes"},
        Rejection{"class name runs past the end",
                  [](Bytes& b) {
                      // 0xE8 gives 104 and 0x07 adds 7 * 128 = 896, so 1000 is claimed. The file
                      // has grown to 232 bytes and the text starts at 92, which leaves 140.
                      PutPrefix(b, kAtClassName, {0xE8, 0x07});
                  },
                  "the class name at byte 90 claims 1000 bytes but only 140 remain"},
        Rejection{"length prefix of 6 bytes",
                  [](Bytes& b) {
                      // Five bytes of seven bits already cover a 32-bit length, so a fifth byte
                      // that announces a sixth is malformed.
                      PutPrefix(b, kAtLibraryName, {0x80, 0x80, 0x80, 0x80, 0x80, 0x00});
                  },
                  "length prefix of the library name at byte 22 is malformed"},
        Rejection{"negative length prefix",
                  [](Bytes& b) {
                      // The last byte adds 8 * 2^28 = 2^31, one more than an int32_t can hold;
                      // read as signed, the length would be negative.
                      PutPrefix(b, kAtClassName, {0x80, 0x80, 0x80, 0x80, 0x08});
                  },
                  "length prefix of the class name at byte 90 is malformed"},
        Rejection{"trailing byte", [](Bytes& b) { b.push_back(0x00); },
                  "unexpected data after MessageEnd: 1 bytes from byte 231"},
        Rejection{"a second header after MessageEnd",
                  [](Bytes& b) {
                      const Bytes again = Golden();
                      // The first 17 bytes are a complete header record, a type byte and four
                      // integers, so even well-formed data after the end is refused.
                      b.insert(b.end(), again.begin(), again.begin() + 17);
                  },
                  "unexpected data after MessageEnd: 17 bytes from byte 231"},
        Rejection{"missing MessageEnd", [](Bytes& b) { b.pop_back(); },
                  "file ends at byte 230 inside the MessageEnd record type"},
        Rejection{"another record instead of MessageEnd", [](Bytes& b) { b[kAtMessageEnd] = 0x0C; },
                  "record at byte 230 has type 12, expected 11 (MessageEnd)"}),
    [](const testing::TestParamInfo<Rejection>& info) { return gw::test::CaseName(info.param.what); });

TEST(SaveFile, RejectsEveryTruncation) {
    const Bytes golden = Golden();
    // Starts at 1 because an empty file has its own message in the table above. It ends at 230,
    // where only MessageEnd is missing.
    for (size_t length = 1; length < golden.size(); ++length) {
        SCOPED_TRACE(testing::Message() << "length " << length);
        std::string error;
        // The span is a view of golden's first bytes, cut without copying, so golden has to
        // outlive the call.
        const auto save = SaveFile::Decode(std::span(golden).first(length), error);
        EXPECT_FALSE(save);
        // Either the read ran off the end, or a string prefix claimed more than is left.
        const bool named =
            error.find("file ends at byte " + std::to_string(length)) == 0 || error.find("remain") != std::string::npos;
        // Which message applies depends on where the cut falls. Length 3 ends inside RootId and
        // gives \"file ends at byte 3\". Length 50 ends inside the library name, whose prefix
        // claims 62 bytes when 27 remain.
        EXPECT_TRUE(named) << error;
    }
}

}  // namespace
