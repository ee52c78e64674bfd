/*
 * Lets callers that bind by name switch one linked menu object on with show and off with hide.
 */
#include "game/progress/ShowMenu.h"

#include "engine/scene/Fields.h"
#include "engine/scene/Methods.h"
#include "engine/scene/GameObject.h"

void ShowMenu::Describe(gw::Fields& f) { f("menu", menu); }
void ShowMenu::Bind(gw::Methods& m) {
    m("show", &ShowMenu::show);
    m("hide", &ShowMenu::hide);
}
void ShowMenu::show() { menu->SetActive(true); }
void ShowMenu::hide() { menu->SetActive(false); }
