#pragma once

#include <cstdint>

class CIniSettingBase;

// Moves every selected Auto item among `items` (an ItemBits set) on by one value when
// the device succeeded, raises the File items' positions, and saves the settings in
// every case, so that a restart continues where the line stopped. Holds the settings
// lock for the changes and the save.
void AdvanceAutoValues(CIniSettingBase& settings, bool success, uint32_t items);
