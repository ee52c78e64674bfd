/*
 * Turns a JSON description of a sound into 16-bit mono samples, and packs samples into WAV bytes.
 * A description is first parsed completely into plain structs, and the first bad value throws an
 * error that names its path, so rendering works on checked values. Each voice is then played in
 * segments, one per note or one for a whole one-shot, through an oscillator, an envelope and short
 * edge fades, and added into a shared buffer of doubles. That sum is scaled, softly limited and
 * rounded only once, at the end. Noise comes from seeded generators, so the order of random draws
 * is part of the result.
 */
#include "engine/audio/Synth.h"

#include "engine/core/JsonText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <stdexcept>

namespace gw {

namespace {

using nlohmann::json;

constexpr double kPi = 3.14159265358979323846;
// Also bounds memory: 120 s at the highest accepted rate, 192000 Hz, is 23,040,000 doubles in the
// mix.
constexpr double kMaxSeconds = 120.0;
// Must stay above zero: exponential glides divide by the start frequency, and a frequency of 0
// already means a rest or unpitched noise.
constexpr double kMinHz = 1.0;
constexpr double kMaxHz = 20000.0;
// Length of the fade at both ends of a segment; about 88 samples at 44.1 kHz. Without it, a wave
// cut off away from zero would click.
constexpr double kDeclickSeconds = 0.002;

// Being noreturn lets callers end on a Fail with no return value after it, as ParseWave does.
// RenderFile catches this exception type to put the file's name in front.
[[noreturn]] void Fail(const std::string& path, const std::string& message) {
    throw std::runtime_error(path + ": " + message);
}

// An empty path means the top level, so its fields read "volume" rather than ".volume"; nested
// ones come out like "voices[0].envelope.attack".
std::string Join(const std::string& path, const std::string& key) { return path.empty() ? key : path + "." + key; }

std::string Index(const std::string& path, size_t i) { return path + "[" + std::to_string(i) + "]"; }

std::string Fmt(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

const char* TypeName(const json& j) { return j.type_name(); }

// Refuses a misspelled field instead of quietly using its default. The list of allowed names is
// only put together once a key has failed.
void CheckKeys(const json& obj, const std::string& path, std::initializer_list<const char*> allowed) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        bool known = false;
        for (const char* a : allowed) known = known || it.key() == a;
        if (known) continue;
        std::string list;
        for (const char* a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
        Fail(Join(path, it.key()), "unknown field (expected one of: " + list + ")");
    }
}

void RequireObject(const json& j, const std::string& path) {
    if (!j.is_object()) Fail(path, std::string("must be an object, got ") + TypeName(j));
}

void RequireArray(const json& j, const std::string& path) {
    if (!j.is_array()) Fail(path, std::string("must be an array, got ") + TypeName(j));
}

// Every number in a description goes through here: type, NaN/infinity and range.
double Number(const json& j, const std::string& path, double lo, double hi, bool loExclusive = false) {
    if (!j.is_number()) Fail(path, std::string("must be a number, got ") + TypeName(j));
    double v = j.get<double>();
    // Has to come before the range test: NaN compares false with both bounds and would pass it.
    if (!std::isfinite(v)) Fail(path, "must be a finite number");
    if (v < lo || v > hi || (loExclusive && v == lo)) {
        Fail(path, Fmt(v) + " is out of range (expected " +
                       (loExclusive ? "> " + Fmt(lo) + " and <= " : Fmt(lo) + "..") + Fmt(hi) + ")");
    }
    return v;
}

// A default is returned without a range check, so it may lie outside the accepted range to mark
// "not given", as 0 does for lowpass and -1 for duration.
double Field(const json& obj, const char* key, const std::string& path, double lo, double hi, double def,
             bool loExclusive = false) {
    auto it = obj.find(key);
    if (it == obj.end()) return def;
    return Number(*it, Join(path, key), lo, hi, loExclusive);
}

// One breakpoint of a curve: t is in seconds from the start of the segment, v is a level or a
// frequency in Hz.
struct Point {
    double t;
    double v;
};

// [[time, value], ...] with times ascending from 0.
std::vector<Point> Points(const json& j, const std::string& path, double vlo, double vhi) {
    RequireArray(j, path);
    if (j.empty()) Fail(path, "needs at least one [time, value] point");
    std::vector<Point> pts;
    for (size_t i = 0; i < j.size(); ++i) {
        const std::string p = Index(path, i);
        if (!j[i].is_array() || j[i].size() != 2) Fail(p, "must be a [time, value] pair");
        Point pt{Number(j[i][0], Index(p, 0), 0.0, kMaxSeconds), Number(j[i][1], Index(p, 1), vlo, vhi)};
        // Equal times are allowed and make a jump: with [0.5, 1] followed by [0.5, 0], Interpolate
        // gives 0 from 0.5 s on.
        if (!pts.empty() && pt.t < pts.back().t) Fail(Index(p, 0), "times must not decrease");
        pts.push_back(pt);
    }
    return pts;
}

// Straight lines between the points, with the first value held before them and the last one after.
// Needs at least one point, which Points guarantees.
double Interpolate(const std::vector<Point>& pts, double t) {
    if (t <= pts.front().t) return pts.front().v;
    for (size_t i = 1; i < pts.size(); ++i) {
        // The first point later than t ends the span. The one before it is at or before t, so b.t
        // - a.t is above zero even when other points share a time.
        if (t < pts[i].t) {
            const Point& a = pts[i - 1];
            const Point& b = pts[i];
            return a.v + (b.v - a.v) * (t - a.t) / (b.t - a.t);
        }
    }
    return pts.back().v;
}

enum class Wave { Sine, Square, Triangle, Saw, Noise };

// Loudness over one segment, either as four ADSR values or as a list of points. The default, with
// neither, is a constant 1.
struct Envelope {
    bool adsr = false;
    double attack = 0, decay = 0, sustain = 1, release = 0;
    std::vector<Point> points;  // used when !adsr and non-empty

    // Level at time t of a segment of length len (seconds).
    double At(double t, double len) const {
        if (!adsr) return points.empty() ? 1.0 : Interpolate(points, t);
        double a = attack, d = decay, r = release;
        const double total = a + d + r;
        if (total > len && total > 0) {
            // Too short a note for the full shape: shrink it rather than cut the release.
            const double k = len / total;
            // All three parts shrink by the same factor: attack 0.1, decay 0.1 and release 0.2 in
            // a 0.2 s note become 0.05, 0.05 and 0.1, and the release starts at 0.1 s.
            a *= k;
            d *= k;
            r *= k;
        }
        const double gate = len - r;
        // The branches also guard the divisions: x < a can only hold when a is above zero, and the
        // second test only when d is.
        auto held = [&](double x) {
            if (x < a) return x / a;
            if (x < a + d) return 1.0 - (1.0 - sustain) * (x - a) / d;
            return sustain;
        };
        if (t < gate) return held(t);
        if (r <= 0) return 0.0;
        // The release starts from the level reached at the gate, so there is no step between the
        // two parts.
        return held(gate) * std::max(0.0, 1.0 - (t - gate) / r);
    }
};

// Base frequency over a segment, before vibrato. None gives 0, which the oscillator takes as noise
// with a fresh value per sample; ParseVoice lets only noise go without a pitch.
struct Pitch {
    enum class Kind { None, Constant, Glide, Points } kind = Kind::None;
    double from = 0, to = 0, time = 0;
    bool exponential = false;
    std::vector<Point> points;

    double At(double t) const {
        switch (kind) {
            case Kind::None:
                return 0.0;
            case Kind::Constant:
                return from;
            case Kind::Points:
                return Interpolate(points, t);
            case Kind::Glide: {
                // After `time` the glide stays at its end. A time of 0 means it is there from the
                // first sample, which also avoids dividing by zero.
                const double u = time > 0 ? std::min(1.0, t / time) : 1.0;
                // Exponential moves by equal musical steps: from 220 to 880 Hz, halfway is 440,
                // where the linear curve gives 550.
                return exponential ? from * std::pow(to / from, u) : from + (to - from) * u;
            }
        }
        return 0.0;
    }
};

struct Note {
    double freq = 0;  // 0 = rest
    double beats = 0;
    double velocity = 1;
};

// One layer of a sound. With hasNotes set, pitch, start and duration keep their defaults and the
// notes give the timing; otherwise notes and the bend stay unused.
struct Voice {
    Wave wave = Wave::Sine;
    double duty = 0.5;
    double volume = 0.5;
    double lowpass = 0;  // 0 = off
    Envelope env;
    Pitch pitch;
    double vibRate = 0, vibDepth = 0, vibDelay = 0;
    double bendSemis = 0, bendTime = 0;
    double start = 0, duration = -1;  // one-shot only; duration < 0 = to the end
    bool hasNotes = false;
    std::vector<Note> notes;
};

// The checked description. Of tempo and duration only one is read from the JSON: with notes,
// duration is computed from the beats. minInterval and maxVoices play no part in rendering and are
// handed on in the result.
struct Sound {
    double minInterval = 0;
    int maxVoices = -1;
    double duration = 0;
    double tempo = 0;
    bool loop = false;
    double volume = 1;
    uint64_t seed = 1;
    std::vector<Voice> voices;
};

Wave ParseWave(const json& j, const std::string& path) {
    if (!j.is_string()) Fail(path, std::string("must be a string, got ") + TypeName(j));
    const std::string s = j.get<std::string>();
    if (s == "sine") return Wave::Sine;
    if (s == "square") return Wave::Square;
    if (s == "triangle") return Wave::Triangle;
    if (s == "saw") return Wave::Saw;
    if (s == "noise") return Wave::Noise;
    Fail(path, "unknown wave \"" + s + "\" (expected sine, square, triangle, saw, noise)");
}

// "C4", "F#3", "Bb2" -> Hz (A4 = 440); "rest" -> 0.
double ParseNoteName(const json& j, const std::string& path) {
    if (!j.is_string()) Fail(path, std::string("note name must be a string, got ") + TypeName(j));
    const std::string s = j.get<std::string>();
    if (s == "rest") return 0.0;
    // Throws through Fail, so nothing after a call to it runs; the length check has to come first,
    // since the indexing below relies on it.
    auto bad = [&]() { Fail(path, "unknown note \"" + s + "\" (expected a name like C4, F#3, Bb2, or \"rest\")"); };
    if (s.size() < 2 || s.size() > 3) bad();
    static const int kSemis[] = {9, 11, 0, 2, 4, 5, 7};  // A..G relative to C
    const char letter = s[0];
    if (letter < 'A' || letter > 'G') bad();
    int semi = kSemis[letter - 'A'];
    size_t pos = 1;
    if (s.size() == 3) {
        if (s[1] == '#')
            semi += 1;
        else if (s[1] == 'b')
            semi -= 1;
        else
            bad();
        pos = 2;
    }
    if (s[pos] < '0' || s[pos] > '9') bad();
    const int octave = s[pos] - '0';
    // A4 is (4 + 1) * 12 + 9 = 69, which the next line turns into 440 Hz; Bb2 is 3 * 12 + 10 = 46,
    // about 116.5 Hz. Cb4 gives 59, the same as B3, because the flat is taken off after the octave
    // is fixed.
    const int midi = (octave + 1) * 12 + semi;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

Envelope ParseEnvelope(const json& j, const std::string& path) {
    Envelope env;
    if (j.is_array()) {
        env.points = Points(j, path, 0.0, 1.0);
        return env;
    }
    if (!j.is_object())
        Fail(path, std::string(
                       "must be an object {attack, decay, sustain, release} or a list of [time, level] points, got ") +
                       TypeName(j));
    CheckKeys(j, path, {"attack", "decay", "sustain", "release"});
    env.adsr = true;
    env.attack = Field(j, "attack", path, 0.0, kMaxSeconds, 0.0);
    env.decay = Field(j, "decay", path, 0.0, kMaxSeconds, 0.0);
    // Defaults to full level, so an envelope with nothing but an attack rises and then holds.
    env.sustain = Field(j, "sustain", path, 0.0, 1.0, 1.0);
    env.release = Field(j, "release", path, 0.0, kMaxSeconds, 0.0);
    return env;
}

// The JSON type picks the form: a number is constant, an array is a list of points, an object is a
// glide. The frequencies in all three have the same limits, so none can be 0.
Pitch ParsePitch(const json& j, const std::string& path) {
    Pitch p;
    if (j.is_number()) {
        p.kind = Pitch::Kind::Constant;
        p.from = Number(j, path, kMinHz, kMaxHz);
    } else if (j.is_array()) {
        p.kind = Pitch::Kind::Points;
        p.points = Points(j, path, kMinHz, kMaxHz);
    } else if (j.is_object()) {
        CheckKeys(j, path, {"from", "to", "curve", "time"});
        p.kind = Pitch::Kind::Glide;
        if (!j.contains("from")) Fail(Join(path, "from"), "missing (start frequency in Hz)");
        if (!j.contains("to")) Fail(Join(path, "to"), "missing (end frequency in Hz)");
        p.from = Number(j["from"], Join(path, "from"), kMinHz, kMaxHz);
        p.to = Number(j["to"], Join(path, "to"), kMinHz, kMaxHz);
        p.time = Field(j, "time", path, 0.0, kMaxSeconds, 0.0);
        if (auto it = j.find("curve"); it != j.end()) {
            const std::string cp = Join(path, "curve");
            if (!it->is_string()) Fail(cp, std::string("must be a string, got ") + TypeName(*it));
            const std::string c = it->get<std::string>();
            if (c == "exponential")
                p.exponential = true;
            else if (c != "linear")
                Fail(cp, "unknown curve \"" + c + "\" (expected linear, exponential)");
        }
    } else {
        Fail(path,
             std::string("must be a frequency in Hz, {from, to, curve, time} or a list of [time, Hz] points, got ") +
                 TypeName(j));
    }
    return p;
}

Voice ParseVoice(const json& j, const std::string& path) {
    RequireObject(j, path);
    Voice v;
    // Decides which fields are legal, so it is read before anything else. Notes and a pitch of the
    // voice's own exclude each other.
    v.hasNotes = j.contains("notes");
    if (v.hasNotes) {
        // Checked ahead of CheckKeys, which would reject these too, but only as unknown fields and
        // without the reason.
        for (const char* k : {"pitch", "start", "duration"}) {
            if (j.contains(k)) Fail(Join(path, k), "not allowed with notes (notes give the pitch and timing)");
        }
        CheckKeys(j, path, {"wave", "duty", "volume", "envelope", "lowpass", "vibrato", "notes", "bend"});
    } else {
        CheckKeys(j, path, {"wave", "duty", "volume", "envelope", "lowpass", "vibrato", "pitch", "start", "duration"});
    }
    if (!j.contains("wave")) Fail(Join(path, "wave"), "missing (expected sine, square, triangle, saw, noise)");
    v.wave = ParseWave(j["wave"], Join(path, "wave"));
    if (j.contains("duty") && v.wave != Wave::Square) Fail(Join(path, "duty"), "only applies to square waves");
    v.duty = Field(j, "duty", path, 0.01, 0.99, 0.5);
    v.volume = Field(j, "volume", path, 0.0, 1.0, 0.5);
    v.lowpass = Field(j, "lowpass", path, kMinHz, kMaxHz, 0.0);
    if (j.contains("envelope")) v.env = ParseEnvelope(j["envelope"], Join(path, "envelope"));
    // The defaults inside count only when the object is there: an empty one gives 5 Hz at 0.3
    // semitones, while no vibrato at all leaves the depth at 0, which is off.
    if (auto it = j.find("vibrato"); it != j.end()) {
        const std::string vp = Join(path, "vibrato");
        RequireObject(*it, vp);
        CheckKeys(*it, vp, {"rate", "depth", "delay"});
        v.vibRate = Field(*it, "rate", vp, 0.0, 50.0, 5.0);
        v.vibDepth = Field(*it, "depth", vp, 0.0, 12.0, 0.3);
        v.vibDelay = Field(*it, "delay", vp, 0.0, kMaxSeconds, 0.0);
    }
    if (v.hasNotes) {
        const std::string np = Join(path, "notes");
        const json& notes = j["notes"];
        RequireArray(notes, np);
        if (notes.empty()) Fail(np, "needs at least one [name, beats] note");
        for (size_t i = 0; i < notes.size(); ++i) {
            const std::string p = Index(np, i);
            const json& n = notes[i];
            if (!n.is_array() || n.size() < 2 || n.size() > 3)
                Fail(p, "must be [name, beats] or [name, beats, velocity]");
            Note note;
            note.freq = ParseNoteName(n[0], Index(p, 0));
            note.beats = Number(n[1], Index(p, 1), 0.0, 1024.0, true);
            if (n.size() == 3) note.velocity = Number(n[2], Index(p, 2), 0.0, 1.0);
            v.notes.push_back(note);
        }
        if (auto it = j.find("bend"); it != j.end()) {
            const std::string bp = Join(path, "bend");
            RequireObject(*it, bp);
            CheckKeys(*it, bp, {"semitones", "time"});
            v.bendSemis = Field(*it, "semitones", bp, -48.0, 48.0, 0.0);
            // Zero is excluded because Render divides by this time. Without a bend it does stay 0,
            // but then bendSemis is 0 too and Render returns before dividing.
            v.bendTime = Field(*it, "time", bp, 0.0, 10.0, 0.05, true);
        }
    } else {
        if (j.contains("pitch"))
            v.pitch = ParsePitch(j["pitch"], Join(path, "pitch"));
        else if (v.wave != Wave::Noise)
            Fail(Join(path, "pitch"), "missing (frequency in Hz; or use \"notes\")");
        v.start = Field(j, "start", path, 0.0, kMaxSeconds, 0.0);
        // An explicit 0 is refused; a missing duration becomes -1, which Render reads as "to the
        // end of the sound".
        v.duration = Field(j, "duration", path, 0.0, kMaxSeconds, -1.0, true);
    }
    return v;
}

Sound ParseSound(const json& desc) {
    if (!desc.is_object()) Fail("(top level)", std::string("must be an object, got ") + TypeName(desc));
    CheckKeys(desc, "", {"duration", "tempo", "loop", "volume", "seed", "voices", "minInterval", "maxVoices"});
    Sound s;
    if (!desc.contains("voices")) Fail("voices", "missing (a list of voices)");
    const json& voices = desc["voices"];
    RequireArray(voices, "voices");
    if (voices.empty()) Fail("voices", "needs at least one voice");
    bool anyNotes = false;
    for (size_t i = 0; i < voices.size(); ++i) {
        // Voices with and without notes may be mixed in one sound; a single one with notes is
        // enough to switch the sound to tempo-based length.
        s.voices.push_back(ParseVoice(voices[i], Index("voices", i)));
        anyNotes = anyNotes || s.voices.back().hasNotes;
    }
    s.volume = Field(desc, "volume", "", 0.0, 1.0, 1.0);
    s.minInterval = Field(desc, "minInterval", "", 0.0, 10.0, 0.0);
    if (auto it = desc.find("maxVoices"); it != desc.end()) {
        // The type is tested first because reading a string or an object as an integer would throw
        // the JSON library's own exception, without the field's path.
        if (!it->is_number_integer() || it->get<int64_t>() < 1 || it->get<int64_t>() > 64)
            Fail("maxVoices", "must be a whole number 1..64");
        s.maxVoices = it->get<int>();
    }
    if (auto it = desc.find("loop"); it != desc.end()) {
        if (!it->is_boolean()) Fail("loop", std::string("must be true or false, got ") + TypeName(*it));
        s.loop = it->get<bool>();
    }
    if (auto it = desc.find("seed"); it != desc.end()) {
        if (!it->is_number_integer() || it->get<int64_t>() < 0 || it->get<int64_t>() > 0xFFFFFFFFll) {
            Fail("seed", "must be a whole number 0..4294967295");
        }
        s.seed = it->get<uint64_t>();
    }
    if (anyNotes) {
        if (desc.contains("duration")) Fail("duration", "not allowed with notes (the length is the sum of beats)");
        if (!desc.contains("tempo")) Fail("tempo", "missing (beats per minute, needed by notes)");
        s.tempo = Number(desc["tempo"], "tempo", 20.0, 400.0);
        for (size_t i = 0; i < s.voices.size(); ++i) {
            double beats = 0;
            for (const Note& n : s.voices[i].notes) beats += n.beats;
            // 8 beats at tempo 120 last 8 * 60 / 120 = 4 s.
            const double seconds = beats * 60.0 / s.tempo;
            if (seconds > kMaxSeconds) {
                Fail(Index("voices", i) + ".notes",
                     "lasts " + Fmt(seconds) + " s (at most " + Fmt(kMaxSeconds) + " s)");
            }
            // The longest voice with notes sets the length; shorter ones leave silence after their
            // last note.
            s.duration = std::max(s.duration, seconds);
        }
    } else {
        if (desc.contains("tempo")) Fail("tempo", "only applies to sounds made of notes");
        if (!desc.contains("duration")) Fail("duration", "missing (seconds; or give a voice \"notes\")");
        s.duration = Number(desc["duration"], "duration", 0.0, kMaxSeconds, true);
        for (size_t i = 0; i < s.voices.size(); ++i) {
            if (s.voices[i].start >= s.duration) {
                Fail(Index("voices", i) + ".start",
                     Fmt(s.voices[i].start) + " is not before the sound's end (" + Fmt(s.duration) + " s)");
            }
        }
    }
    return s;
}

// Small, portable generator so noise is identical on every platform and standard library.
struct Rng {
    uint64_t state;
    explicit Rng(uint64_t seed) : state(seed) {}
    // A counter stepped by a fixed amount, then scrambled by shifts and multiplications. It relies
    // on unsigned 64-bit wraparound, and changing a constant changes the noise of existing sounds.
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits, as many as a double holds exactly, and maps them to -1 up to just
    // below 1: 0 gives -1, and the middle value 2^52 gives 0.
    double Bipolar() { return static_cast<double>(Next() >> 11) * (2.0 / 9007199254740992.0) - 1.0; }
};

// Band-limited step correction, keeps square and saw from aliasing at high pitches.
double PolyBlep(double t, double dt) {
    // t is the phase in 0..1 and dt the phase step per sample. Only the samples within one step of
    // the edge at 0 are corrected: -1 right at the edge, -0.25 half a step after it, 0 a full step
    // away. This is sized for a jump of 2, from -1 to 1.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// Band-limited corner correction (the integral of PolyBlep): rounds the triangle's slope changes
// the way PolyBlep rounds the square's steps.
double PolyBlamp(double t, double dt) {
    // Largest at the corner itself, where it is 1/3, and down to 0 one step away on either side.
    if (t < dt) {
        t = t / dt - 1.0;
        return -t * t * t / 3.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt + 1.0;
        return t * t * t / 3.0;
    }
    return 0.0;
}

double Frac(double x) { return x - std::floor(x); }

// Gain of a partial at `freq`: 1 well below Nyquist, fading to 0 at it, so a glide that climbs
// past it goes quiet instead of folding back down as a falling whistle.
double BelowNyquist(double freq, int rate) {
    const double nyquist = 0.5 * rate;
    const double fadeFrom = 0.42 * rate;
    // At 44.1 kHz the fade runs from 18522 to 22050 Hz, so a partial at 20286 Hz has a gain of
    // 0.5.
    if (freq <= fadeFrom) return 1.0;
    if (freq >= nyquist) return 0.0;
    return (nyquist - freq) / (nyquist - fadeFrom);
}

// State carried across samples of one played segment (a note or a one-shot voice).
struct Oscillator {
    // Held by reference, like the generator below: both must outlive the oscillator. The generator
    // is shared by a voice's segments, so noise runs on from note to note while phase and filter
    // start afresh.
    const Voice& voice;
    int sampleRate;
    Rng& rng;
    double phase = 0;
    // The noise value being repeated while pitched noise waits for its next draw.
    double held = 0;
    double filtered = 0;
    double lpCoef = 0;

    Oscillator(const Voice& v, int rate, Rng& r) : voice(v), sampleRate(rate), rng(r) {
        // One-pole coefficient: 1000 Hz at 44.1 kHz gives about 0.133. The cutoff is kept to 0.45
        // of the rate, below Nyquist; a coefficient of 0 means no filter.
        if (v.lowpass > 0) lpCoef = 1.0 - std::exp(-2.0 * kPi * std::min(v.lowpass, rate * 0.45) / rate);
        // Draws once even if the pitch turns out to be 0 and the value goes unused, so moving or
        // removing it would shift the noise that follows.
        if (v.wave == Wave::Noise) held = rng.Bipolar();
    }

    // freq in Hz; 0 for noise means a fresh value every sample.
    double Next(double freq) {
        // Capped at half a cycle so that the correction zones after and before an edge never
        // overlap.
        const double dt = std::min(0.5, freq / sampleRate);
        double out = 0;
        switch (voice.wave) {
            case Wave::Sine:
                out = std::sin(2.0 * kPi * phase) * BelowNyquist(freq, sampleRate);
                break;
            case Wave::Triangle: {
                // Corners at p = 0 (bottom, the slope rises by 8 a cycle) and 0.5 (top, it falls by 8).
                const double p = Frac(phase + 0.25);
                out = 1.0 - 4.0 * std::abs(p - 0.5);
                // PolyBlamp fits a slope change of 2 per sample and the corners change by 8 * dt,
                // hence the factor 4 * dt. The bottom corner is lifted and the top one lowered.
                out += 4.0 * dt * (PolyBlamp(p, dt) - PolyBlamp(Frac(p + 0.5), dt));
                out *= BelowNyquist(freq, sampleRate);
                break;
            }
            case Wave::Saw: {
                // The half-cycle shift makes the wave start at 0 instead of at its drop. The
                // correction is subtracted because the edge falls.
                const double p = Frac(phase + 0.5);
                out = (2.0 * p - 1.0 - PolyBlep(p, dt)) * BelowNyquist(freq, sampleRate);
                break;
            }
            case Wave::Square: {
                const double d = voice.duty;
                double sq = phase < d ? 1.0 : -1.0;
                // The rising edge is at phase 0 and the falling one at phase d, which the shift by
                // 1 - d moves to 0 for PolyBlep; hence the opposite signs.
                sq += PolyBlep(phase, dt) - PolyBlep(Frac(phase + 1.0 - d), dt);
                // Remove the duty cycle's DC and keep the peak at 1.
                out = (sq - (2.0 * d - 1.0)) / (2.0 * std::max(d, 1.0 - d)) * BelowNyquist(freq, sampleRate);
                break;
            }
            case Wave::Noise: {
                if (freq <= 0) {
                    out = rng.Bipolar();
                } else {
                    out = held;
                }
                break;
            }
        }
        if (voice.wave == Wave::Noise && freq > 0) {
            // Two draws per cycle: at 1000 Hz and 44.1 kHz the phase grows by about 0.045 and the
            // value changes about every 22 samples. From half the sample rate up, it changes on
            // every sample.
            const double next = phase + 2.0 * freq / sampleRate;
            if (next >= 1.0) held = rng.Bipolar();
            phase = Frac(next);
        } else {
            phase = Frac(phase + freq / sampleRate);
        }
        if (lpCoef > 0) {
            filtered += lpCoef * (out - filtered);
            out = filtered;
        }
        return out;
    }
};

// Multiplier for the frequency. t counts from the start of the segment, so the delay applies to
// each note anew, and the sine starts at 0 so the pitch does not jump when the delay ends. A depth
// of 0.3 semitones peaks at about 1.0175.
double VibratoFactor(const Voice& v, double t) {
    if (v.vibDepth <= 0 || v.vibRate <= 0 || t < v.vibDelay) return 1.0;
    return std::pow(2.0, v.vibDepth * std::sin(2.0 * kPi * v.vibRate * (t - v.vibDelay)) / 12.0);
}

// Adds one segment [first, first + count) of a voice into the mix; freqAt(t) gives the base pitch.
template <typename FreqAt>
void AddSegment(std::vector<double>& mix, const Voice& v, size_t first, size_t count, int rate, double gain, Rng& rng,
                FreqAt freqAt) {
    if (count == 0) return;
    Oscillator osc(v, rate, rng);
    const double len = static_cast<double>(count) / rate;
    // Limited to half the segment, so in a very short one the two fades meet in the middle: a 1 ms
    // segment fades for 0.5 ms each way.
    const double declick = std::min(kDeclickSeconds, len / 2.0);
    // The second condition keeps writes inside the mix when a segment's rounded end comes out past
    // the rounded total length.
    for (size_t i = 0; i < count && first + i < mix.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double tEnd = static_cast<double>(count - i) / rate;
        double freq = freqAt(t);
        // A frequency of 0 must skip the clamp, which would lift it to 1 Hz and turn fresh noise
        // into a value held for half a second.
        if (freq > 0) freq = std::clamp(freq * VibratoFactor(v, t), kMinHz, kMaxHz);
        const double fade = declick > 0 ? std::min({1.0, t / declick, tEnd / declick}) : 0.0;
        // Adds to what other voices left there, with no limit yet; the envelope gets the full
        // segment length, which it needs to place the release.
        mix[first + i] += osc.Next(freq) * v.env.At(t, len) * fade * gain;
    }
}

// Linear below the knee, then a smooth bend towards full scale, so a loud mix saturates instead of wrapping.
double SoftClip(double x) {
    constexpr double kKnee = 0.8;
    const double a = std::abs(x);
    if (a <= kKnee) return x;
    // Meets the straight part with the same slope, so there is no audible corner at the knee. An
    // input of 1.0 comes out at about 0.952, and the curve approaches 1 without passing it.
    const double y = kKnee + (1.0 - kKnee) * std::tanh((a - kKnee) / (1.0 - kKnee));
    return x < 0 ? -y : y;
}

// Rounds to the nearest sample, so a length under half a sample becomes 0 and gives an empty
// result.
size_t ToSamples(double seconds, int rate) { return static_cast<size_t>(std::llround(seconds * rate)); }

}  // namespace

SynthResult Synth::Render(const nlohmann::json& desc, int sampleRate) {
    if (sampleRate < 8000 || sampleRate > 192000) {
        throw std::runtime_error("sample rate " + std::to_string(sampleRate) +
                                 " is out of range (expected 8000..192000)");
    }
    const Sound sound = ParseSound(desc);
    const size_t total = ToSamples(sound.duration, sampleRate);
    std::vector<double> mix(total, 0.0);

    for (size_t vi = 0; vi < sound.voices.size(); ++vi) {
        const Voice& v = sound.voices[vi];
        // Each voice gets its own stream so adding a voice does not change the others' noise.
        Rng rng(sound.seed * 0x100000001B3ull + vi * 0x9E3779B97F4A7C15ull + 1);
        if (v.hasNotes) {
            const double secondsPerBeat = 60.0 / sound.tempo;
            double beat = 0;
            for (const Note& n : v.notes) {
                // Boundaries from the running beat count, so rounding never drifts the total length.
                const size_t first = ToSamples(beat * secondsPerBeat, sampleRate);
                // Advanced before the rest check below, so a rest still takes up its time. With
                // quarter beats at tempo 130 and 44.1 kHz the boundaries fall at 5088, 10177,
                // 15265 and 20354; rounding each length by itself would end at 20352.
                beat += n.beats;
                const size_t last = ToSamples(beat * secondsPerBeat, sampleRate);
                if (n.freq <= 0) continue;
                const double bendRatio = std::pow(2.0, v.bendSemis / 12.0);
                AddSegment(mix, v, first, last - first, sampleRate, v.volume * n.velocity, rng, [&](double t) {
                    // The note starts bendSemis away and slides to its own pitch by bendTime: 440
                    // Hz with -2 semitones starts near 392, passes 415.3 halfway and then stays at
                    // 440.
                    if (v.bendSemis == 0.0 || t >= v.bendTime) return n.freq;
                    return n.freq * std::pow(bendRatio, 1.0 - t / v.bendTime);
                });
            }
        } else {
            const size_t first = ToSamples(v.start, sampleRate);
            const double end = v.duration < 0 ? sound.duration : std::min(sound.duration, v.start + v.duration);
            const size_t last = std::min(total, ToSamples(end, sampleRate));
            // Covers a voice that rounds to no samples, and one that starts after the end of a
            // sound timed by other voices' notes. Without it the unsigned subtraction below would
            // wrap to a huge count.
            if (last <= first) continue;
            AddSegment(mix, v, first, last - first, sampleRate, v.volume, rng, [&](double t) { return v.pitch.At(t); });
        }
    }

    SynthResult result;
    result.sampleRate = sampleRate;
    result.channels = 1;
    result.loop = sound.loop;
    result.minInterval = sound.minInterval;
    result.maxVoices = sound.maxVoices;
    result.samples.resize(total);
    for (size_t i = 0; i < total; ++i) {
        const double y = SoftClip(mix[i] * sound.volume);
        // Scaled and clamped to the same limit on both sides, so -32768 is never produced.
        result.samples[i] = static_cast<int16_t>(std::clamp(std::lround(y * 32767.0), -32767L, 32767L));
    }
    return result;
}

SynthResult Synth::RenderFile(const std::string& path, int sampleRate) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot open sound file");
    std::stringstream text;
    text << in.rdbuf();
    nlohmann::json desc;
    try {
        // Content limits: a number past a double or nesting past the content depth is named too.
        desc = JsonText::Parse(text.str(), JsonText::kContentDepth);
    } catch (const JsonTextError& e) {
        throw std::runtime_error(path + ": invalid JSON: " + e.what());
    }
    // Puts the file in front of the field's path, giving messages like "file: voices[0].wave:
    // missing".
    try {
        return Render(desc, sampleRate);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
}

// Writes a 44-byte header and then the samples. Numbers go out byte by byte, lowest first, as WAV
// wants, so the result does not depend on the machine's byte order.
std::vector<uint8_t> Synth::ToWav(const SynthResult& r) {
    std::vector<uint8_t> out;
    const uint32_t dataBytes = static_cast<uint32_t>(r.samples.size() * sizeof(int16_t));
    const uint32_t channels = static_cast<uint32_t>(r.channels);
    const uint32_t rate = static_cast<uint32_t>(r.sampleRate);
    out.reserve(44 + dataBytes);
    auto tag = [&](const char* s) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(s[i]));
    };
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](uint32_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    tag("RIFF");
    // The RIFF size leaves out the tag and the size field themselves: 44 - 8 = 36 bytes of header
    // plus the data.
    u32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);  // PCM
    u16(channels);
    u32(rate);
    // Bytes per second, at two bytes per sample: 88200 for mono at 44.1 kHz. The next field is the
    // size of one frame across the channels.
    u32(rate * channels * 2);
    u16(channels * 2);
    u16(16);
    tag("data");
    u32(dataBytes);
    for (int16_t s : r.samples) u16(static_cast<uint16_t>(s));
    return out;
}

}  // namespace gw
