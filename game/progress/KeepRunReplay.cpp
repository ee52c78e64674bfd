#include "game/progress/KeepRunReplay.h"

#include "engine/app/Engine.h"
#include "engine/app/RunRecorder.h"
#include "engine/core/Log.h"
#include "engine/scene/Fields.h"

void KeepRunReplay::Describe(gw::Fields& f) { f("fileName", fileName); }

void KeepRunReplay::OnEnable() {
    auto* recorder = FindService<gw::RunRecorder>();
    if (!recorder) return;
    // Content names the file, so it stays a plain name: nothing outside the data folder.
    if (fileName.empty() || fileName == "." || fileName == ".." || fileName.find('/') != std::string::npos) {
        gw::Log::Error("KeepRunReplay: fileName \"{}\" must be a plain file name", fileName);
        return;
    }
    recorder->KeepAtFrameEnd(gw::Engine::Get().PersistentDataPath() + "/" + fileName);
}
