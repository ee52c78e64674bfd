// The replay file: what is written reads back the same, a quiet stretch costs one line, and a
// file that is cut short, edited out of shape or of another version is refused with its line and
// reason, never half read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "apps/gemwake/replay/ReplayFile.h"
#include "tests/support/CaseName.h"

namespace replay {
namespace {

using gw::FrameRecord;
using gw::PointerEvent;

// A frame with nothing but its delta set. The busier frames below start from one of these and add
// input to it.
FrameRecord Quiet(double delta) {
    FrameRecord f;
    f.delta = delta;
    return f;
}

// A run with one of everything a frame can hold, quiet stretches and marks.
Replay Sample() {
    Replay r;
    r.gameVersion = "9.8.7";
    // The largest 64-bit value. A reader that went through a double or a signed integer would not
    // give it back exactly.
    r.seed = 18446744073709551615ull;
    r.scene = "Loading";
    r.headlessRules = false;
    Save s;
    s.highestLevelReached = 3, s.curGemCount = 120, s.totalGemsCollected = 400, s.gemsLost = 10;
    s.distanceTravelled = 812.3456f, s.playsUntilAd = 2;
    r.progress = s;
    // A delta this small is written in exponent form, as the table of bad files shows with "f
    // 6.41e-07", so the reader has to accept that form too.
    FrameRecord first = Quiet(6.41e-07);
    first.input.pointers.push_back({PointerEvent::Kind::Move, 1, {540.0f, 960.0f}});
    first.loaderFinishes = 8;
    r.frames.push_back(first);
    for (int i = 0; i < 100; ++i) r.frames.push_back(Quiet(1.0 / 60.0));
    FrameRecord busy = Quiet(0.0171);
    // All four pointer kinds in one frame. The second pointer's id is 2^63 + 1, past the signed
    // 64-bit range, and its coordinates are a negative and a tiny float, which must survive the
    // trip through text bit for bit.
    busy.input.pointers = {{PointerEvent::Kind::Down, 2, {900.25f, 250.0f}},
                           {PointerEvent::Kind::Move, 9223372036854775809ull, {-0.1f, 1e-7f}},
                           {PointerEvent::Kind::Up, 2, {901.0f, 251.0f}},
                           {PointerEvent::Kind::Cancel, 1, {0.0f, 1920.0f}}};
    // W goes down and up within the same frame, so both lists have to be kept apart for the press
    // to survive.
    busy.input.keyDowns = {"W", "Space"};
    busy.input.keyUps = {"W"};
    busy.input.scriptKeys = {"UpArrow"};
    busy.input.horizontal = -0.5f;
    busy.input.vertical = 1.0f;
    busy.input.releaseHeld = true;
    r.frames.push_back(busy);
    // Axes stay where they were set: quiet frames after keep them.
    FrameRecord held = Quiet(0.0171);
    // Same delta and axes as the busy frame but none of its pointers or keys, so the 30 frames
    // pushed next are written as "r 30" straight after it. A repeat therefore carries over delta
    // and axes, not one-off input.
    held.input.horizontal = -0.5f, held.input.vertical = 1.0f;
    for (int i = 0; i < 30; ++i) r.frames.push_back(held);
    FrameRecord back = held;
    // Only the horizontal axis changes, and the file says just that: "f 0.0171 H0", with the
    // vertical axis still at 1.
    back.input.horizontal = 0;
    r.frames.push_back(back);
    // Frames played, second, state hash. The run has 1 + 100 + 1 + 30 + 1 = 133 frames, so the
    // last mark sits at its very end. The first two share second 1, which is allowed, since only a
    // step back in time is refused. The hashes include both extremes, and 42 is written as
    // 000000000000002a.
    r.marks = {{60, 1, 0x0123456789abcdefull}, {101, 1, 0xffffffffffffffffull}, {102, 2, 0}, {133, 2, 42}};
    return r;
}

TEST(ReplayFile, WhatIsWrittenReadsBackTheSame) {
    const Replay r = Sample();
    const std::string text = ReplayFile::Text(r);
    const Replay back = ReplayFile::Parse(text, "sample.replay");
    EXPECT_EQ(back, r) << text;
    // Writing the parsed copy must give the same text, so a difference that the comparison of the
    // structs overlooked would still show if it reaches the file.
    EXPECT_EQ(ReplayFile::Text(back), text);
}

TEST(ReplayFile, NoProgressReadsBackAsNone) {
    Replay r = Sample();
    // Besides dropping the optional progress, this case flips the rules to headless, the value the
    // sample does not cover.
    r.progress.reset();
    r.headlessRules = true;
    EXPECT_EQ(ReplayFile::Parse(ReplayFile::Text(r), "x"), r);
}

TEST(ReplayFile, AQuietStretchIsOneLine) {
    Replay r = Sample();
    // Keeps just the sample's first frame, whose delta differs from the stretch that follows. The
    // marks go too, because a mark has to stand right after its frame and would cut the repeat in
    // two.
    r.frames.resize(1);
    r.marks.clear();
    for (int i = 0; i < 36000; ++i) r.frames.push_back(Quiet(1.0 / 60.0));
    const std::string text = ReplayFile::Text(r);
    // Of the 36000 equal frames the first gets its own line and the other 35999 become the repeat.
    // The newlines in the search make sure it is a whole line.
    EXPECT_NE(text.find("\nr 35999\n"), std::string::npos) << text;
    EXPECT_LT(text.size(), 400u);
}

TEST(ReplayFile, WritingReplacesTheFileWholeAndLeavesNoTemporary) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folder.
    // Anything left under the same name is removed first, or the count of files below would be
    // off.
    const fs::path dir = fs::temp_directory_path() / ("gemwake-replayfile-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "run.replay").string();
    // The unnamed stream closes at the end of this statement, so the old content is on disk before
    // Write replaces it.
    std::ofstream(path) << "an older file\n";
    std::string error;
    ASSERT_TRUE(ReplayFile::Write(path, Sample(), error)) << error;
    EXPECT_EQ(ReplayFile::Read(path), Sample());
    // Exactly one entry may remain, the replay itself. A temporary left beside it would make this
    // 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    // The parent folder does not exist. Write reports that by returning false and filling in the
    // error, whereas Parse and Read throw.
    EXPECT_FALSE(ReplayFile::Write((dir / "missing" / "run.replay").string(), Sample(), error));
    EXPECT_NE(error.find("cannot write the replay"), std::string::npos) << error;
    fs::remove_all(dir);
}

// A file made from the sample by one edit, and what reading it must say.
struct BadFile {
    const char* name;
    const char* from;  // the first occurrence of this text in the sample's file...
    const char* to;    // ...becomes this
    // A part of the error's message, not the whole of it.
    const char* says;
};

class BadFiles : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadFiles, AreRefusedWithTheLineAndTheReason) {
    std::string text = ReplayFile::Text(Sample());
    const BadFile& c = GetParam();
    const size_t at = text.find(c.from);
    // If the file format changes and a row's text is no longer found, the row stops here instead
    // of parsing an unedited sample.
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, std::string(c.from).size(), c.to);
    try {
        ReplayFile::Parse(text, "edited.replay");
        FAIL() << "read without complaint:\n" << text;
    } catch (const ReplayError& e) {
        EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        // Searching backwards from position 0 can match at the start alone, so this checks that
        // the message begins with the name passed to Parse.
        EXPECT_EQ(std::string(e.what()).rfind("edited.replay: ", 0), 0u) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadFiles,
    ::testing::Values(
        BadFile{"not a replay", "gemwake-replay 1", "PNG", "not a replay file"},
        BadFile{"another format version", "gemwake-replay 1", "gemwake-replay 2",
                "line 1: format version 2; this game reads version 1"},
        BadFile{"cut before the end line", "end\n", "", "ends before its \"end\" line"},
        BadFile{"cut inside the header", "rules window\n", "", "line 5: expected \"rules ...\""},
        BadFile{"cut mid frames", "r 30\nf 0.0171 H0\ns 133 2 000000000000002a\n", "",
                "the header says 133 frames, the file holds 102"},
        BadFile{"more frames than the header", "frames 133", "frames 132", "more frames than the 132"},
        BadFile{"a mark missing", "marks 4", "marks 5", "the header says 5 marks, the file holds 4"},
        BadFile{"a header count past any file", "frames 133", "frames 99999999999999",
                "the frame count must be a number"},
        BadFile{"seed not a number", "seed 18446744073709551615", "seed 1e3", "the seed must be a number"},
        BadFile{"seed past 64 bits", "seed 18446744073709551615", "seed 18446744073709551616",
                "the seed must be a number"},
        BadFile{"unknown rules", "rules window", "rules phone", "rules must be headless or window"},
        BadFile{"progress short", "progress 3 120 400 10 812.3456 2", "progress 3 120",
                "progress is \"none\" or six numbers"},
        BadFile{"negative level", "progress 3 ", "progress -3 ", "the highest level must be a number from 0"},
        BadFile{"a delta that is not a number", "f 0.0171 ", "f nan ", "line 15: a frame's delta must be a number"},
        BadFile{"a negative delta", "f 0.0171 ", "f -0.0171 ", "a frame's delta must be a number"},
        BadFile{"a pointer without its y", "d2,900.25,250", "d2,900.25", "a pointer report is SOURCE,X,Y"},
        BadFile{"a pointer with a word for x", "d2,900.25,250", "d2,far,250", "a pointer's x must be a number"},
        BadFile{"a pointer past the range", "d2,900.25,250", "d2,900.25,1e30", "a pointer's y must be a number"},
        BadFile{"a pointer with a plus", "d2,900.25,250", "d2,+900.25,250", "a pointer's x must be a number"},
        BadFile{"an unknown key", "KSpace", "KHyper", "unknown key \"Hyper\""},
        BadFile{"a key in lower case", "KSpace", "Kspace", "unknown key \"space\""},
        BadFile{"an axis past one", "H-0.5", "H-1.5", "the horizontal axis must be a number from -1 to 1"},
        BadFile{"an unknown entry", "KSpace", "Zap", "unknown entry \"Zap\""},
        BadFile{"two loader counts", "L8", "L8 L2", "two asset load counts"},
        BadFile{"a loader count of zero", "L8", "L0", "the asset loads finished must be a number from 1"},
        BadFile{"a repeat before any frame", "f 6.41e-07", "r 1\nf 6.41e-07", "a repeat before any frame"},
        BadFile{"a repeat of nothing", "r 58", "r 0", "a repeat count must be a number from 1"},
        BadFile{"a mark away from its frame", "s 60 1", "s 61 1", "a mark must follow the frame it was taken after"},
        BadFile{"a short hash", "0123456789abcdef", "0123456789abcde", "a mark's hash is 16 hex digits"},
        BadFile{"a hash with a sign", "0123456789abcdef", "-123456789abcdef", "a mark's hash is 16 hex digits"},
        BadFile{"marks back in time", "s 102 2", "s 102 0", "marks go back in time"},
        BadFile{"an unknown line", "r 58\n", "r 58\nq 1\n", "unknown line \"q 1\""},
        BadFile{"an empty line", "r 58\n", "r 58\n\n", "an empty line"},
        BadFile{"text after the end", "end\n", "end\nf 0.1\n", "text after \"end\""}),
    gw::test::ByName{});

TEST(ReplayFile, ReadingAMissingFileNamesIt) {
    try {
        ReplayFile::Read("/nonexistent/run.replay");
        FAIL();
    } catch (const ReplayError& e) {
        // The whole message is compared here: the path, what failed, and the system's own wording
        // for a file that does not exist.
        EXPECT_STREQ(e.what(), "/nonexistent/run.replay: cannot open it: No such file or directory");
    }
}

}  // namespace
}  // namespace replay
