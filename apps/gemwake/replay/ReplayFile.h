#pragma once
// The replay file: plain text, one line per frame that had something in it, so that a tester can
// read it, diff it and edit it.
//
//   gemwake-replay 1                 the format and its version
//   game 0.9.0                       the game that recorded it
//   seed 7
//   scene Loading                    the first scene
//   rules window                     or headless: the services' rules (EngineOptions::headlessRules)
//   progress 3 120 400 10 812.5 2    the save at the start (Save's fields in order), or "none"
//   frames 3600                      how many frame records and marks follow
//   marks 61
//   f 0.016666666666666666 d2,900,250 L3    a frame: its delta, then what it consumed
//   r 59                             59 more frames on the same delta that consumed nothing
//   s 60 1 9f3a0c...                 the state hash after frame 60, in second 1
//   end
//
// What a frame consumed: pointer reports d/m/u/c (down, move, up, cancel) SOURCE,X,Y; KNAME and
// UNAME a key pressed and released, SNAME a scripted key, H and V the scripted axes (written when
// they change), R held keys released (the app went away), L the asset loads finished.
//
// Reading checks everything: a file cut short, a value out of range, an unknown entry or another
// format version is refused with the file, the line and the reason (ReplayError); nothing in a
// file can crash the game or make it allocate without bound.
#include <string>
#include <string_view>

#include "apps/gemwake/replay/Replay.h"

namespace replay {

class ReplayFile {
public:
    static constexpr int kFormatVersion = 1;
    // Files larger than this are not replays anyone recorded (a day at 60 frames a second is
    // well under it).
    static constexpr size_t kMaxFileBytes = size_t{1} << 30;

    static std::string Text(const Replay& replay);
    // `name` is what messages call the text (the file's path).
    static Replay Parse(std::string_view text, const std::string& name);

    static Replay Read(const std::string& path);
    // Writes through a temporary renamed over `path`; false with `error` when it cannot.
    static bool Write(const std::string& path, const Replay& replay, std::string& error);
};

}  // namespace replay
