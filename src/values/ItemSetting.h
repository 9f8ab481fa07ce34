#pragma once

#include <cstdint>
#include <string>

// Where an item's value comes from (the AI field).
enum class ItemSource : int32_t { Input = 0, Auto = 1, File = 2 };

// A set of items as bits.
enum ItemBits : uint32_t {
  ITEM_BIT_DS = 1,
  ITEM_BIT_WM = 2,
  ITEM_BIT_BM = 4,
  ITEM_BIT_LM = 8,
  ITEM_BIT_IM = 16,
  ITEM_BITS_ALL = 31,
};

// The five identity items in the order in which they are handled everywhere.
enum class ItemId { DS, WM, BM, LM, IM };
constexpr int kItemCount = 5;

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

  ItemSource Source() const { return static_cast<ItemSource>(AI); }
};
