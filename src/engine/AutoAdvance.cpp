/*
 * When the device succeeded, advances each item whose bit is set in items, then saves the settings
 * under their guard in either case.
 */
#include "engine/AutoAdvance.h"

#include "items/ItemAdvance.h"
#include "items/ItemTable.h"
#include "settings/IniSettingBase.h"

bool AdvanceAutoValues(CIniSettingBase& settings, bool success, uint32_t items) {
  auto guard = settings.Guard();
  if (success) {
    for (const ItemInfo& info : ItemTable()) {
      if ((items & info.Bit) != 0) AdvanceItem(info.Id, settings.Item(info.Id));
    }
  }
  return settings.Save(u"");
}
