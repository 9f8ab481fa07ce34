#pragma once

#include <cstdint>
#include <string>

#include "items/ItemId.h"

// The settings of one identity item (config.ini names each by a key suffix, see the
// binding table in IniSettingBase.cpp). Not every item uses every field: Prefix and Suffix
// belong to the serial number, MacType to the three MAC items, the File fields to the four
// non-serial ones.
struct ItemSetting {
  static constexpr size_t kFileNameMax = 259;

  int32_t Selected = 0;      // not 0: the item is written and read
  int32_t SourceNumber = 0;  // an ItemSource, as stored; the load keeps 0 to 3
  std::u16string Prefix;
  std::u16string Suffix;
  // The range: Start to End, Current the value the next device gets.
  std::u16string Start;
  std::u16string Current;
  std::u16string End;
  int32_t CountWhenStored = 0;  // the range's count when the range was stored
  int32_t Left = 0;             // values left, Current included
  int32_t MacType = 4;
  std::u16string FileName;  // at most kFileNameMax characters
  int32_t FileOffset = 0;
  int32_t FileLineCount = 0;
  int32_t FileLine = 0;
  int32_t PendingFileOffset = 0;  // in memory only
  int32_t WarnBelow = 100;        // an Auto range with fewer values left warns at every job; 0 never

  ItemSource Source() const { return static_cast<ItemSource>(SourceNumber); }
};
