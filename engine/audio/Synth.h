#pragma once

// Small synthesiser: turns a JSON sound description (content/sounds/*.json) into mono 16-bit PCM,
// so the game ships no recorded audio. Output is deterministic for a given description and rate.
//
// Sound (top level):
//   "duration": seconds (0, 120]        length of a one-shot sound; not allowed when notes are used
//   "tempo":    bpm 20..400              required when any voice has "notes"
//   "loop":     bool (default false)     music loop; length is exactly the sum of beats
//   "volume":   0..1 (default 1)         master gain before the soft clip
//   "seed":     integer (default 1)      seed of the noise generator
//   "minInterval": seconds 0..10 (default 0)  the player starts this sound at most this often
//   "maxVoices":   1..64 (default: the player's own cap)  copies of it heard at once
//   "voices":   [voice, ...]             at least one; mixed, then soft-clipped
//
// Voice:
//   "wave":     "sine" | "square" | "triangle" | "saw" | "noise"
//   "duty":     0.01..0.99 (square only, default 0.5)
//   "volume":   0..1 (default 0.5)
//   "envelope": {"attack", "decay", "sustain" (level 0..1), "release"} in seconds, release ends at
//               the voice's (or note's) end; or [[time, level], ...] points, linear, held after the
//               last point. Default: no shaping (level 1).
//   "lowpass":  Hz 1..20000, one-pole filter on the wave (softens clicks and noise)
//   "vibrato":  {"rate": Hz 0..50, "depth": semitones 0..12, "delay": seconds}
//   One-shot voices (no "notes"):
//     "pitch":  Hz | {"from": Hz, "to": Hz, "curve": "linear"|"exponential", "time": s}
//               | [[time, Hz], ...]. Required except for noise, where it sets the noise's
//               bandwidth (sample-and-hold at 2 x Hz); noise without pitch is white.
//     "start", "duration": seconds; the voice plays in [start, start + duration) of the sound.
//   Note voices:
//     "notes":  [[name, beats], ...] or [name, beats, velocity 0..1]; name "C4", "F#3", "Bb2"
//               (octave 0..9, A4 = 440 Hz) or "rest". The envelope restarts on every note.
//     "bend":   {"semitones": -48..48, "time": s} each note starts that far off and glides in.
//
// Every note and voice is faded over 2 ms at both ends, so note boundaries and the loop seam
// never click. Square waves are made zero-mean so no duty cycle leaves DC in the mix. The
// oscillators are band-limited (polyBLEP steps for square and saw, polyBLAMP corners for
// triangle, partials above Nyquist faded out) so high notes and fast glides do not alias.
// Bad descriptions throw std::runtime_error naming the field path, e.g.
//   voices[1].wave: unknown wave "sqare" (expected sine, square, triangle, saw, noise)
// and, from RenderFile, prefixed by the file path.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace gw {

struct SynthResult {
    std::vector<int16_t> samples;
    int sampleRate = 44100;
    int channels = 1;
    bool loop = false;  // the description's "loop", so the player can loop it
    double minInterval = 0;
    int maxVoices = -1;  // -1: not given
};

class Synth {
public:
    static SynthResult Render(const nlohmann::json& desc, int sampleRate = 44100);
    static SynthResult RenderFile(const std::string& path, int sampleRate = 44100);
    // A complete RIFF/WAVE file (PCM 16-bit little-endian).
    static std::vector<uint8_t> ToWav(const SynthResult& result);
};

}  // namespace gw
