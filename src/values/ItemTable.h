#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "values/ItemSetting.h"

// What an item's value looks like: any text (the serial number), a MAC text or an IMEI.
enum class ItemForm { Text, Mac, Imei };

// The fixed facts of one identity item.
struct ItemInfo {
  ItemId Id;
  const char16_t* Prefix;    // of its config.ini keys: "DS", "WM", ...
  const char16_t* PageName;  // the item's name in its page's messages
  ItemForm Form;
  int Base;  // number base of its range texts
  uint32_t Bit;  // its ItemBits value
};

// The five items in handling order: DS, WM, BM, LM, IM.
const std::array<ItemInfo, kItemCount>& ItemTable();
const ItemInfo& ItemInfoOf(ItemId id);

// The check of a form: IsValidMac, IsValidImei, or not empty for a plain text.
bool IsValidItemText(ItemForm form, const std::u16string& text);
