/*
 * Converts a recording to line-based text and back, and moves that text to and from disk. The text
 * is a header in fixed order, then frame lines, repeat counts for uneventful frames and state
 * marks, closed by an end line. Writer and parser each carry the axis values from one frame to the
 * next, starting at 0, so a change to the format must be made on both sides. Parsing is strict:
 * the first fault throws a ReplayError, which names the line where one is to blame.
 */
#include "apps/gemwake/replay/ReplayFile.h"

#include <charconv>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "engine/core/AtomicFile.h"
#include "engine/input/Input.h"

namespace replay {

namespace {

using gw::FrameRecord;
using gw::PointerEvent;

constexpr const char* kMagic = "gemwake-replay";
// Bounds on what one frame may hold: far beyond what a frame of play consumes.
constexpr size_t kMaxEntriesPerFrame = 4096;
constexpr double kMaxDelta = 86400;     // a frame given more than a day is no frame
constexpr float kMaxCoordinate = 1e6f;  // logical px; the screen is 1080 x 1920
constexpr int kMaxLoaderFinishes = 1'000'000;

// Without a precision, to_chars writes the shortest text that reads back as exactly the same
// value, so deltas and positions survive a round trip bit for bit. The type matters: 0.1f is
// written as 0.1, but the same value widened to double would need many more digits.
template <class T>
void AppendNumber(std::string& out, T v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, end);
}

// These letters must match the ones FrameLine and Pointer read; the fallback '?' is one FrameLine
// refuses.
char KindLetter(PointerEvent::Kind k) {
    switch (k) {
        case PointerEvent::Kind::Down:
            return 'd';
        case PointerEvent::Kind::Move:
            return 'm';
        case PointerEvent::Kind::Up:
            return 'u';
        case PointerEvent::Kind::Cancel:
            return 'c';
    }
    return '?';
}

// True when a frame has nothing a repeat line would lose. Delta and axes are not looked at here,
// because a repeat carries them over and Text compares them itself.
bool Quiet(const FrameRecord& f) {
    const gw::InputFrame& in = f.input;
    return in.pointers.empty() && in.keyDowns.empty() && in.keyUps.empty() && in.scriptKeys.empty() &&
           !in.releaseHeld && f.loaderFinishes == 0;
}

// Reads a file's text line by line, for messages that name the line.
class Reader {
public:
    // Both the text and the name are only referred to, so they must outlive the reader and the
    // views it hands out.
    Reader(std::string_view text, const std::string& name) : text_(text), name_(name) {}

    // Returns the next line without its "\n" or "\r\n". A last line with no newline still counts,
    // while a final newline adds no empty line: for "a\n" the position moves to 2, the size of the
    // text, and the next call returns false.
    bool Next(std::string_view& line) {
        if (pos_ >= text_.size()) return false;
        size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos) end = text_.size();
        line = text_.substr(pos_, end - pos_);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos_ = end + 1;
        ++number_;
        return true;
    }
    // Blames the line last returned by Next, so it must be called before moving on to another
    // line.
    [[noreturn]] void Fail(const std::string& why) const {
        throw ReplayError(number_ > 0 ? fmt::format("{}: line {}: {}", name_, number_, why)
                                      : fmt::format("{}: {}", name_, why));
    }
    // For faults that belong to no single line, such as a missing end or a wrong total.
    [[noreturn]] void FailFile(const std::string& why) const { throw ReplayError(fmt::format("{}: {}", name_, why)); }
    // The header line `key VALUE`; returns VALUE.
    std::string_view Header(std::string_view key) {
        std::string_view line;
        if (!Next(line)) FailFile(fmt::format("the file ends before its \"{}\" line (cut short?)", key));
        // The key must be followed by a space and at least one character: "seed 5" just passes,
        // while "seed " and "seeds 5" are refused.
        if (line.substr(0, key.size()) != key || line.size() < key.size() + 2 || line[key.size()] != ' ')
            Fail(fmt::format("expected \"{} ...\", found \"{}\"", key, Shown(line)));
        return line.substr(key.size() + 1);
    }
    static std::string Shown(std::string_view s) { return std::string(s.substr(0, 60)) + (s.size() > 60 ? "..." : ""); }

private:
    std::string_view text_;
    const std::string& name_;
    size_t pos_ = 0;
    size_t number_ = 0;
};

template <class T>
bool ParseNumber(std::string_view s, T& out) {
    if (s.empty() || s.front() == '+') return false;
    // The whole text must be used up, so "12x" fails although from_chars reads the 12; a value too
    // large for T fails through ec.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    // from_chars also accepts "inf" and "nan". A NaN must be stopped here, since it would pass the
    // range test in Number, where both comparisons are false for it.
    if constexpr (std::is_floating_point_v<T>) return std::isfinite(out);
    return true;
}

// Takes bare digits only: "0x1f" stops at the x and is refused. The length is left to the caller.
bool ParseHex(std::string_view s, uint64_t& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, 16);
    return ec == std::errc() && end == s.data() + s.size();
}

// Reads a number within min and max, both included; text that is no number and a number out of
// range end in the same message.
template <class T>
T Number(Reader& r, std::string_view s, const char* what, T min, T max) {
    T v{};
    if (!ParseNumber(s, v) || v < min || v > max)
        r.Fail(fmt::format("{} must be a number from {} to {}, not \"{}\"", what, min, max, Reader::Shown(s)));
    return v;
}

// Splits at spaces only, and runs of them count as one, so no returned word is empty. The words
// are views into `s`.
std::vector<std::string_view> Words(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ') ++i;
        size_t j = i;
        while (j < s.size() && s[j] != ' ') ++j;
        if (j > i) out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

std::string Key(Reader& r, std::string_view name) {
    std::string k = gw::Input::NormaliseKey(name);
    // Only a name that normalising leaves unchanged is accepted; another spelling is refused
    // rather than silently converted.
    if (k.empty() || k != name) r.Fail(fmt::format("unknown key \"{}\"", Reader::Shown(name)));
    return k;
}

// The caller passes only d, m, u or c, so whatever is not one of the first three is a cancel.
PointerEvent Pointer(Reader& r, char kind, std::string_view rest) {
    PointerEvent e;
    e.kind = kind == 'd'   ? PointerEvent::Kind::Down
             : kind == 'm' ? PointerEvent::Kind::Move
             : kind == 'u' ? PointerEvent::Kind::Up
                           : PointerEvent::Kind::Cancel;
    // Without a first comma `b` is npos too, so one test covers both being absent; a third comma
    // is refused as well. For "7,12.5,300" the commas are at 1 and 6, giving source 7, x 12.5 and
    // y 300.
    const size_t a = rest.find(','), b = a == std::string_view::npos ? a : rest.find(',', a + 1);
    if (b == std::string_view::npos || rest.find(',', b + 1) != std::string_view::npos)
        r.Fail(fmt::format("a pointer report is SOURCE,X,Y, not \"{}\"", Reader::Shown(rest)));
    e.source = Number<uint64_t>(r, rest.substr(0, a), "a pointer's source", 0, std::numeric_limits<uint64_t>::max());
    e.position.x = Number<float>(r, rest.substr(a + 1, b - a - 1), "a pointer's x", -kMaxCoordinate, kMaxCoordinate);
    e.position.y = Number<float>(r, rest.substr(b + 1), "a pointer's y", -kMaxCoordinate, kMaxCoordinate);
    return e;
}

// `horizontal` and `vertical` belong to the caller and keep their values between frames. The
// caller must also have checked that there are at least two words.
FrameRecord FrameLine(Reader& r, const std::vector<std::string_view>& words, float& horizontal, float& vertical) {
    // The 2 stands for the tag and the delta, which are not entries.
    if (words.size() > kMaxEntriesPerFrame + 2) r.Fail(fmt::format("more than {} entries", kMaxEntriesPerFrame));
    FrameRecord f;
    f.delta = Number<double>(r, words[1], "a frame's delta", 0, kMaxDelta);
    bool loader = false;
    for (size_t i = 2; i < words.size(); ++i) {
        std::string_view w = words[i];
        std::string_view rest = w.substr(1);
        switch (w.front()) {
            case 'd':
            case 'm':
            case 'u':
            case 'c':
                f.input.pointers.push_back(Pointer(r, w.front(), rest));
                break;
            case 'K':
                f.input.keyDowns.push_back(Key(r, rest));
                break;
            case 'U':
                f.input.keyUps.push_back(Key(r, rest));
                break;
            case 'S':
                f.input.scriptKeys.push_back(Key(r, rest));
                break;
            case 'H':
                // Sets the caller's running value, which holds until another H: after "f 0.02 H1",
                // a plain "f 0.02" also has a horizontal axis of 1.
                horizontal = Number<float>(r, rest, "the horizontal axis", -1, 1);
                break;
            case 'V':
                vertical = Number<float>(r, rest, "the vertical axis", -1, 1);
                break;
            case 'R':
                if (!rest.empty()) r.Fail(fmt::format("unknown entry \"{}\"", Reader::Shown(w)));
                f.input.releaseHeld = true;
                break;
            case 'L':
                // A second count would overwrite the first, so it is refused. The minimum is 1
                // because the writer leaves out a count of 0.
                if (loader) r.Fail("two asset load counts in one frame");
                loader = true;
                f.loaderFinishes = Number<int>(r, rest, "the asset loads finished", 1, kMaxLoaderFinishes);
                break;
            default:
                r.Fail(fmt::format("unknown entry \"{}\"", Reader::Shown(w)));
        }
    }
    // Copied after all entries are read, so a frame without H or V takes the values in force
    // before it.
    f.input.horizontal = horizontal;
    f.input.vertical = vertical;
    return f;
}

}  // namespace

// Writes the header lines in the order Parse asks for them. The marks must be sorted by frame, as
// they are written by a single pass alongside the frames.
std::string ReplayFile::Text(const Replay& rp) {
    std::string out = fmt::format("{} {}\ngame {}\nseed {}\nscene {}\nrules {}\n", kMagic, kFormatVersion,
                                  rp.gameVersion, rp.seed, rp.scene, rp.headlessRules ? "headless" : "window");
    if (const auto& p = rp.progress) {
        out += fmt::format("progress {} {} {} {} ", p->highestLevelReached, p->curGemCount, p->totalGemsCollected,
                           p->gemsLost);
        // Goes through AppendNumber so that the distance reads back exactly.
        AppendNumber(out, p->distanceTravelled);
        out += fmt::format(" {}\n", p->playsUntilAd);
    } else {
        out += "progress none\n";
    }
    out += fmt::format("frames {}\nmarks {}\n", rp.frames.size(), rp.marks.size());
    float horizontal = 0, vertical = 0;
    size_t mark = 0;
    size_t repeats = 0;
    // The last frame written out in full. It need not move during repeats, because they have the
    // same delta.
    const FrameRecord* previous = nullptr;
    // Must run before any other line is written, or the pending repeats would land after it and
    // change the frame order.
    auto flushRepeats = [&] {
        if (repeats > 0) out += fmt::format("r {}\n", repeats);
        repeats = 0;
    };
    for (size_t i = 0; i < rp.frames.size(); ++i) {
        const FrameRecord& f = rp.frames[i];
        const gw::InputFrame& in = f.input;
        // The first frame is never a repeat, as Parse needs an earlier frame to take the delta
        // from. The frame before may have had input: a key press followed by four quiet frames of
        // equal delta becomes one f line and "r 4".
        const bool same = previous && previous->delta == f.delta && Quiet(f) && in.horizontal == horizontal &&
                          in.vertical == vertical;
        if (same) {
            ++repeats;
        } else {
            flushRepeats();
            out += "f ";
            AppendNumber(out, f.delta);
            for (const PointerEvent& e : in.pointers) {
                out += fmt::format(" {}{},", KindLetter(e.kind), e.source);
                AppendNumber(out, e.position.x);
                out += ',';
                AppendNumber(out, e.position.y);
            }
            for (const std::string& k : in.keyDowns) out += " K" + k;
            for (const std::string& k : in.keyUps) out += " U" + k;
            for (const std::string& k : in.scriptKeys) out += " S" + k;
            // Axes are written only when they change; the reader keeps the last value.
            if (in.horizontal != horizontal) {
                out += " H";
                AppendNumber(out, in.horizontal);
            }
            if (in.vertical != vertical) {
                out += " V";
                AppendNumber(out, in.vertical);
            }
            if (in.releaseHeld) out += " R";
            if (f.loaderFinishes > 0) out += fmt::format(" L{}", f.loaderFinishes);
            out += '\n';
            horizontal = in.horizontal, vertical = in.vertical;
            previous = &f;
        }
        // A mark splits a run of repeats so that it follows its own frame. Seventy alike frames
        // with a mark after frame 60 give an f line, "r 59", the s line and "r 10".
        for (; mark < rp.marks.size() && rp.marks[mark].frame == i + 1; ++mark) {
            flushRepeats();
            const Mark& m = rp.marks[mark];
            out += fmt::format("s {} {} {:016x}\n", m.frame, m.second, m.hash);
        }
    }
    flushRepeats();
    out += "end\n";
    return out;
}

// Builds the whole replay or throws; a partly read one is never returned. Strings are copied out
// of `text`, so the result does not depend on it afterwards.
Replay ReplayFile::Parse(std::string_view text, const std::string& name) {
    Reader r(text, name);
    Replay rp;
    std::string_view line;
    // An empty file fails here too, with the same message as one of another kind.
    if (!r.Next(line) || line.substr(0, std::string_view(kMagic).size() + 1) != std::string(kMagic) + " ")
        r.FailFile(fmt::format("not a replay file (it does not begin with \"{}\")", kMagic));
    const std::string_view version = line.substr(std::string_view(kMagic).size() + 1);
    // Compared as text, so "01" is not taken for 1.
    if (version != std::to_string(kFormatVersion))
        r.Fail(fmt::format("format version {}; this game reads version {}", Reader::Shown(version), kFormatVersion));
    rp.gameVersion = std::string(r.Header("game"));
    rp.seed = Number<uint64_t>(r, r.Header("seed"), "the seed", 0, std::numeric_limits<uint64_t>::max());
    rp.scene = std::string(r.Header("scene"));
    const std::string_view rules = r.Header("rules");
    if (rules != "headless" && rules != "window")
        r.Fail(fmt::format("rules must be headless or window, not \"{}\"", Reader::Shown(rules)));
    rp.headlessRules = rules == "headless";
    const std::string_view progress = r.Header("progress");
    if (progress != "none") {
        const auto w = Words(progress);
        if (w.size() != 6)
            r.Fail("progress is \"none\" or six numbers (level, gems, total gems, lost, distance, plays)");
        Save s;
        // Values beyond the limits in Save are refused, not clamped.
        s.highestLevelReached = Number<int32_t>(r, w[0], "the highest level", 0, Save::kMaxLevel);
        s.curGemCount = Number<int32_t>(r, w[1], "the gem count", 0, Save::kMaxGems);
        s.totalGemsCollected = Number<int32_t>(r, w[2], "the gems collected", 0, Save::kMaxGems);
        s.gemsLost = Number<int32_t>(r, w[3], "the gems lost", 0, Save::kMaxGems);
        s.distanceTravelled = Number<float>(r, w[4], "the distance", 0, Save::kMaxDistance);
        s.playsUntilAd = Number<int32_t>(r, w[5], "the plays until an advertisement", 0, Save::kMaxPlays);
        rp.progress = s;
    }
    // A short repeat line can stand for a great many frames, so the size of the text does not
    // limit this count; the upper bound here does.
    const uint64_t frames = Number<uint64_t>(r, r.Header("frames"), "the frame count", 0, kMaxFileBytes);
    // No frame has more than one mark, so there cannot be more marks than frames.
    const uint64_t marks = Number<uint64_t>(r, r.Header("marks"), "the mark count", 0, frames);
    // Reserve only what the file could hold: a count in an edited header allocates nothing.
    rp.frames.reserve(std::min<uint64_t>(frames, text.size() / 4 + 1));
    // The shortest frame line, "f 0" with its newline, takes 4 bytes, and a mark line always takes
    // more than 8. Repeats can exceed the frames reserved, and the vector then grows as they are
    // added.
    rp.marks.reserve(std::min<uint64_t>(marks, text.size() / 8 + 1));

    float horizontal = 0, vertical = 0;
    bool ended = false;
    while (r.Next(line)) {
        const auto words = Words(line);
        if (words.empty()) r.Fail("an empty line");
        const std::string_view tag = words[0];
        if (tag == "end") {
            if (words.size() != 1) r.Fail("\"end\" stands alone");
            ended = true;
            break;
        }
        if (tag == "f") {
            if (words.size() < 2) r.Fail("a frame line is \"f DELTA ...\"");
            if (rp.frames.size() >= frames) r.Fail(fmt::format("more frames than the {} the header says", frames));
            rp.frames.push_back(FrameLine(r, words, horizontal, vertical));
        } else if (tag == "r") {
            if (words.size() != 2) r.Fail("a repeat line is \"r COUNT\"");
            if (rp.frames.empty()) r.Fail("a repeat before any frame");
            const uint64_t n = Number<uint64_t>(r, words[1], "a repeat count", 1, frames);
            // The subtraction cannot wrap, since neither branch lets the list grow past `frames`.
            // With 100 announced and 90 read, "r 11" is refused.
            if (n > frames - rp.frames.size()) r.Fail(fmt::format("more frames than the {} the header says", frames));
            // Built anew instead of copied from the last frame, whose pointer reports, keys and
            // asset loads must not happen again.
            FrameRecord quiet;
            quiet.delta = rp.frames.back().delta;
            quiet.input.horizontal = horizontal, quiet.input.vertical = vertical;
            rp.frames.insert(rp.frames.end(), n, quiet);
        } else if (tag == "s") {
            if (words.size() != 4) r.Fail("a mark line is \"s FRAME SECOND HASH\"");
            if (rp.marks.size() >= marks) r.Fail(fmt::format("more marks than the {} the header says", marks));
            Mark m;
            m.frame = Number<uint64_t>(r, words[1], "a mark's frame", 1, frames);
            // Ties the mark to its place in the file, so a lost or added frame line shows up at
            // the next mark.
            if (m.frame != rp.frames.size()) r.Fail("a mark must follow the frame it was taken after");
            // Playback steps through the marks with one cursor and needs strictly rising frames.
            // Seconds may be equal, because the mark at the end of a run can fall in the same
            // second as the one before.
            if (!rp.marks.empty() && rp.marks.back().frame >= m.frame) r.Fail("two marks after one frame");
            m.second = Number<int64_t>(r, words[2], "a mark's second", 0, std::numeric_limits<int64_t>::max());
            if (!rp.marks.empty() && m.second < rp.marks.back().second) r.Fail("marks go back in time");
            // The writer pads with zeros to 16 digits, so a shorter hash means a damaged line.
            if (words[3].size() != 16 || !ParseHex(words[3], m.hash))
                r.Fail(fmt::format("a mark's hash is 16 hex digits, not \"{}\"", Reader::Shown(words[3])));
            rp.marks.push_back(m);
        } else {
            r.Fail(fmt::format("unknown line \"{}\"", Reader::Shown(line)));
        }
    }
    if (!ended) r.FailFile("the file ends before its \"end\" line (cut short?)");
    // Blank lines after the end are allowed, anything else is not.
    while (r.Next(line))
        if (!line.empty()) r.Fail("text after \"end\"");
    // The loop only stops too many frames; too few can be told only once the end is reached.
    if (rp.frames.size() != frames)
        r.FailFile(fmt::format("the header says {} frames, the file holds {}", frames, rp.frames.size()));
    if (rp.marks.size() != marks)
        r.FailFile(fmt::format("the header says {} marks, the file holds {}", marks, rp.marks.size()));
    return rp;
}

Replay ReplayFile::Read(const std::string& path) {
    std::error_code ec;
    // Checked first because some systems let a folder be opened as a file and fail only on
    // reading. A path that does not exist gives false here and is reported by the open below.
    if (std::filesystem::is_directory(path, ec)) throw ReplayError(path + ": is a folder, not a replay file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ReplayError(fmt::format("{}: cannot open it: {}", path, std::strerror(errno)));
    std::string text;
    char buf[1 << 16];
    // The last, short read sets the fail state but still delivers bytes, hence the test of gcount.
    // A file of 100000 bytes comes as 65536 and then 34464, and the next read gives 0 and ends the
    // loop.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        text.append(buf, static_cast<size_t>(in.gcount()));
        // Tested after each block, so an oversized file is dropped at most one buffer past the
        // limit.
        if (text.size() > kMaxFileBytes)
            throw ReplayError(fmt::format("{}: larger than {} bytes: not a replay", path, kMaxFileBytes));
    }
    // Reaching the end also stops the loop; only bad() tells a real read error from it.
    if (in.bad()) throw ReplayError(fmt::format("{}: cannot read it", path));
    return Parse(text, path);
}

// Returns false with the reason in `error`, which is left alone on success.
bool ReplayFile::Write(const std::string& path, const Replay& replay, std::string& error) {
    const std::string text = Text(replay);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    std::string step;
    // Derived from the target's own name: for a path ending in "run.txt" it is ".run.txt.tmp".
    const std::string prefix = "." + std::filesystem::path(path).filename().string() + ".tmp";
    if (!gw::AtomicFile::Write(path, {bytes, text.size()}, prefix, step)) {
        error = fmt::format("cannot write the replay {}: {}", path, step);
        return false;
    }
    return true;
}

}  // namespace replay
