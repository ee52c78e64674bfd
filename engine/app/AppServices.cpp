#include "engine/app/AppServices.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "engine/app/Engine.h"

namespace gw {

std::string AppServices::persistentDataPath() { return Engine::Get().PersistentDataPath(); }
void AppServices::Quit() { Engine::Get().Quit(); }

void AppServices::PersistentDataWritten() {
#ifdef __EMSCRIPTEN__
    // The page's script (tools/web/shell/pre.js) owns the IndexedDB mount; under node there is none.
    EM_ASM({
        if (Module['gemwakePersist']) Module['gemwakePersist']();
    });
#endif
}

}  // namespace gw
