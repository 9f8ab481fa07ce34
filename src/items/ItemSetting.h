#pragma once

#include <cstdint>
#include <string>

#include "items/ItemId.h"

// The settings of one identity item, named by the suffix of their config.ini keys.
// Not every item uses every field: PF and SF belong to the serial number, TP to the
// three MAC items, FN, FP, LC, LP and the pending position to the four non-serial ones.
struct ItemSetting {
  static constexpr size_t kFileNameMax = 259;

  int32_t WR = 0;  // selected: not 0 means written and read
  int32_t AI = 0;  // an ItemSource; the load keeps 0 to 3
  std::u16string PF;
  std::u16string SF;
  std::u16string SS;  // Start
  std::u16string SC;  // Current
  std::u16string SD;  // End
  int32_t ST = 0;     // range count when the range was stored
  int32_t SR = 0;     // values left, Current included
  int32_t TP = 4;
  std::u16string FN;  // at most kFileNameMax characters
  int32_t FP = 0;
  int32_t LC = 0;
  int32_t LP = 0;
  int32_t PendingPosition = 0;  // in memory only
  int32_t LW = 100;             // an Auto range with fewer values left warns at every job; 0 never

  ItemSource Source() const { return static_cast<ItemSource>(AI); }
};
