/*
 * Decides whether the menu's music plays, from two flags: the player's mute choice and whether a
 * run is going. OnCreate restores the choice before OnStart first starts the music, and each later
 * change of a flag ends in UpdateMenuMusic, which brings the AudioSource in line. The choice is
 * stored twice, in a map that lasts as long as the program and as a marker file in the data
 * folder.
 */
#include "game/progress/AudioController.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <system_error>

#include "engine/app/Engine.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/scene/Fields.h"
#include "engine/scene/Methods.h"

using namespace gw;

namespace {
// The choice made in this session for each data folder, so it holds even where the folder could
// not keep it.
std::map<std::string, bool> g_sessionMute;

std::optional<std::string> DataDir() {
    Engine* engine = Engine::TryGet();
    if (!engine) return std::nullopt;
    return engine->PersistentDataPath();
}
}  // namespace

void AudioController::Describe(Fields& f) {
    f("muteMusic", muteMusic);
    f("menuMusic", menuMusic);
    f("menuMusicVolume", menuMusicVolume);
    f("musicToggle", musicToggle);
}

void AudioController::Bind(Methods& m) {
    m("SetMuteMusic", &AudioController::SetMuteMusic);
    m("RunMusicStarted", &AudioController::RunMusicStarted);
    m("RunMusicStopped", &AudioController::RunMusicStopped);
}

std::string AudioController::MarkerPath(const std::string& dataDir) { return dataDir + "/music-off"; }

bool AudioController::KeptMute(const std::string& dataDir) {
    std::error_code ec;
    // The error code overload does not throw on a file system error; a folder that cannot be
    // examined counts as music on.
    return std::filesystem::is_regular_file(MarkerPath(dataDir), ec);
}

bool AudioController::KeepMute(const std::string& dataDir, bool mute) {
    std::error_code ec;
    const std::filesystem::path marker = MarkerPath(dataDir);
    if (!mute) {
        // Removing a marker that is not there is no error, so switching the music on twice still
        // succeeds.
        std::filesystem::remove(marker, ec);
        return !ec;
    }
    // The result in ec is not looked at: if the folder could not be made, the stream fails to open
    // and the write below returns false.
    std::filesystem::create_directories(dataDir, ec);
    std::ofstream out(marker, std::ios::trunc);
    return static_cast<bool>(out << "The music is switched off.\n");
}

void AudioController::OnCreate() {
    if (auto dir = DataDir()) {
        // The session's choice comes before the marker, which may be out of date if the folder
        // could not be written. With neither, muteMusic keeps the value set in the scene.
        if (auto kept = g_sessionMute.find(*dir); kept != g_sessionMute.end())
            muteMusic = kept->second;
        else if (KeptMute(*dir))
            muteMusic = true;
    }
    // The switch shows music on, the opposite of muteMusic. Setting it without notifying matters
    // because SetMuteMusic flips the flag: a listener calling it would undo the restored choice.
    if (Toggle* t = musicToggle.Get()) t->SetIsOnWithoutNotify(!muteMusic);
}

void AudioController::OnStart() { UpdateMenuMusic(); }

void AudioController::SetMuteMusic() {
    // Takes no value and flips the flag on each call, so it must be called exactly once for each
    // press.
    muteMusic = !muteMusic;
    if (auto dir = DataDir()) {
        g_sessionMute[*dir] = muteMusic;
        if (!KeepMute(*dir, muteMusic))
            Log::Warning("Could not keep the music switch in {}: it holds for this session", *dir);
    }
    UpdateMenuMusic();
}

void AudioController::RunMusicStarted() {
    inRun_ = true;
    UpdateMenuMusic();
}

void AudioController::RunMusicStopped() {
    inRun_ = false;
    UpdateMenuMusic();
}

bool AudioController::menuMusicPlaying() const {
    const auto* source = GetComponent<AudioSource>();
    return source && source->isPlaying();
}

void AudioController::UpdateMenuMusic() {
    auto* source = GetComponent<AudioSource>();
    if (!source || !menuMusic || !source->isActiveAndEnabled()) return;
    const bool wanted = !muteMusic && !inRun_;
    if (!wanted) {
        source->Stop();
        return;
    }
    // Music that is already playing is left alone, so repeated calls do not start the clip over.
    if (source->isPlaying()) return;
    source->clip = menuMusic;
    source->volume = menuMusicVolume;
    source->Play();
}
