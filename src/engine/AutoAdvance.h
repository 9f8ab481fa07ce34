#pragma once

#include <cstdint>

class CIniSettingBase;

// After a device: moves every item among `items` (an ItemBits set: the items the job
// wrote from the station's own settings, whatever the selection says by now; never those
// the line's pool gave values) on by the item rule when the device
// succeeded, and saves the settings in every case, so that a
// restart continues where the line stopped. Holds the settings lock for the changes and
// the save. False when the save failed: the advance is then only in memory, and a restart
// would hand out the same values again.
[[nodiscard]] bool AdvanceAutoValues(CIniSettingBase& settings, bool success, uint32_t items);
