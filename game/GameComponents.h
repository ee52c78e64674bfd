#pragma once

// Registers every game component type by name, for scenes, templates and the driver.
void RegisterGameComponents();
