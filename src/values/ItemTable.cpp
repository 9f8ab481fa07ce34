/*
 * Holds the fixed facts of the five identity items in one constant table, hands it out whole or by
 * id, and picks the validity check that fits an item's form. ItemInfoOf is a plain array lookup by
 * the enum's value, which stays sound only while the compile-time order check below holds.
 */
#include "values/ItemTable.h"

#include "values/ItemChecks.h"

namespace {

constexpr std::array<ItemInfo, kItemCount> kItems{{
    {ItemId::DS, u"DS", u"DEV SN", ItemForm::Text, 10, ITEM_BIT_DS},
    {ItemId::WM, u"WM", u"WIFI MAC", ItemForm::Mac, 16, ITEM_BIT_WM},
    {ItemId::BM, u"BM", u"BT MAC", ItemForm::Mac, 16, ITEM_BIT_BM},
    {ItemId::LM, u"LM", u"LAN MAC", ItemForm::Mac, 16, ITEM_BIT_LM},
    {ItemId::IM, u"IM", u"IMEI", ItemForm::Imei, 10, ITEM_BIT_IM},
}};

// ItemInfoOf indexes the table by the id's value, so the table keeps the enum's order.
constexpr bool TableFollowsIds() {
  for (size_t i = 0; i < kItems.size(); ++i)
    if (static_cast<size_t>(kItems[i].Id) != i) return false;
  return true;
}
static_assert(TableFollowsIds());

}  // namespace

const std::array<ItemInfo, kItemCount>& ItemTable() { return kItems; }

const ItemInfo& ItemInfoOf(ItemId id) { return kItems[static_cast<size_t>(id)]; }

bool IsValidItemText(ItemForm form, const std::u16string& text) {
  switch (form) {
    case ItemForm::Mac:
      return IsValidMac(text);
    case ItemForm::Imei:
      return IsValidImei(text);
    case ItemForm::Text:
      break;
  }
  // A Text item, the serial number, has no format rule of its own: any non-empty text passes.
  return !text.empty();
}
