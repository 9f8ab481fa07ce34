#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "items/ItemId.h"

// What an item's value looks like: any text (the serial number), a MAC text or an IMEI.
// The form also decides how the value is stored on the device: a MAC as 6 bytes, the
// others as zero-terminated 8-bit text.
enum class ItemForm { Text, Mac, Imei };

// Everything about one identity item that more than one layer needs. Texts that only
// one layer uses stay in that layer, in its own table indexed by ItemId (language keys in
// engine/ItemTexts.h, window boxes in app/).
struct ItemInfo {
  ItemId Id;
  const char16_t* Prefix;    // of its config.ini keys: "DS", "WM", ...
  const char16_t* PageName;  // the item's name in its Mode page's messages
  ItemForm Form;
  int Base;                   // number base of its range texts
  uint32_t Bit;               // its ItemBits value
  ItemCode Code;              // its record address in the device library
  const char* Key;            // its name in the production record, its exports and devsim's output
  const char16_t* ValueLine;  // the message line that shows the value written, read or taken
  const char16_t* ReadWord;   // the item's word in the read job's language texts
  const char* WriteFailureLog;
  const char* ReadSuccessLog;  // none for the IMEI, whose read leaves no run-log line
  const char* ReadFailureLog;
};

// The five items, indexed by ItemId, in handling order: DS, WM, BM, LM, IM.
const std::array<ItemInfo, kItemCount>& ItemTable();
const ItemInfo& ItemInfoOf(ItemId id);
// The item stored at a record code; null for a code that names none.
const ItemInfo* ItemInfoOfCode(int32_t code);

// The check of a form: IsValidMac, IsValidImei, or for a plain text not empty and with
// HasNoBlankOrControl.
bool IsValidItemText(ItemForm form, const std::u16string& text);
