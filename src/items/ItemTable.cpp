/*
 * Holds the constant table of the five identity items and the lookups over it. An id is found by
 * direct index, a device record code by a linear search, and a value is checked by its form. A
 * compile-time check keeps the rows in ItemId order, which the direct index relies on.
 */
#include "items/ItemTable.h"

#include "items/ItemChecks.h"

namespace {

// The IMEI row leaves both read log texts null; the MAC rows count their ranges in base 16 and the
// others in base 10.
constexpr std::array<ItemInfo, kItemCount> kItems{{
    {ItemId::DS, u"DS", u"DEV SN", ItemForm::Text, 10, ITEM_BIT_DS, ITEM_SN, "sn", u"DEVSN:%s", u"SN",
     "Write SN failed.", "Read SN successfully.", "Read SN failed."},
    {ItemId::WM, u"WM", u"WIFI MAC", ItemForm::Mac, 16, ITEM_BIT_WM, ITEM_WIFI_MAC, "wifi_mac", u"WIFIMAC:%s",
     u"WIFIMAC", "Write WifiMac failed.", "Read WifiMac successfully.", "Read WifiMac failed."},
    {ItemId::BM, u"BM", u"BT MAC", ItemForm::Mac, 16, ITEM_BIT_BM, ITEM_BT_MAC, "bt_mac", u"BTMAC:%s", u"BTMAC",
     "Write BtMac failed.", "Read BtMac successfully.", "Read BtMac failed."},
    {ItemId::LM, u"LM", u"LAN MAC", ItemForm::Mac, 16, ITEM_BIT_LM, ITEM_LAN_MAC, "lan_mac", u"LANMAC:%s", u"LANMAC",
     "Write LanMac failed.", "Read LanMac successfully.", "Read LanMac failed."},
    {ItemId::IM, u"IM", u"IMEI", ItemForm::Imei, 10, ITEM_BIT_IM, ITEM_IMEI, "imei", u"IMEI:%s", u"IMEI",
     "Write IMEI failed.", nullptr, nullptr},
}};

// ItemInfoOf indexes the table by the id's value, so the table keeps the enum's order.
constexpr bool TableFollowsIds() {
  for (size_t i = 0; i < kItems.size(); ++i)
    if (ItemIndex(kItems[i].Id) != i || kItems[i].Id != kAllItems[i]) return false;
  return true;
}
// Moving a row out of the enum's order stops the build here, before ItemInfoOf could hand out the
// wrong item.
static_assert(TableFollowsIds());

}  // namespace

const std::array<ItemInfo, kItemCount>& ItemTable() { return kItems; }

const ItemInfo& ItemInfoOf(ItemId id) { return kItems[ItemIndex(id)]; }

// Codes do not follow the handling order (the LAN MAC's code comes before the Bluetooth MAC's), so
// the table is searched instead of indexed.
const ItemInfo* ItemInfoOfCode(int32_t code) {
  for (const ItemInfo& info : kItems) {
    if (info.Code == code) return &info;
  }
  return nullptr;
}

bool IsValidItemText(ItemForm form, const std::u16string& text) {
  switch (form) {
    case ItemForm::Mac: return IsValidMac(text);
    case ItemForm::Imei: return IsValidImei(text);
    case ItemForm::Text: break;
  }
  // For a plain text, an empty value or one holding any blank or control character is refused.
  return !text.empty() && HasNoBlankOrControl(text);
}
