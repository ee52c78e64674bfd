#pragma once
// On the death menu: each time it shows, the session's recording (when one is being made, as in a
// window) is kept in the data folder as `fileName`, so the run that just ended can be replayed
// with `gemwake --replay`. The file is written at the end of the frame; a failure is logged.
#include <string>

#include "engine/scene/Component.h"

class KeepRunReplay : public gw::Component {
public:
    std::string fileName = "last-run.replay";  // a plain file name inside the data folder

    void Describe(gw::Fields& f) override;
    void OnEnable() override;
};
