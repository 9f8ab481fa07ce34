#pragma once

#include <array>

#include "items/ItemId.h"

// The language keys of each item's messages in the jobs and their preparation, indexed
// by ItemId. A few keys do not follow the others' pattern (IDS_ERROR_SN_FAIL beside
// IDS_INFO_WIFIMAC_FAIL); they are the language files' own names and stay as they are.
struct ItemTexts {
  const char16_t* WriteStart;
  const char16_t* WritePass;
  const char16_t* WriteFailure;
  const char16_t* UsedUp;     // its Auto range has no value left
  const char16_t* Malformed;  // its value fails the item's check
};

inline constexpr std::array<ItemTexts, kItemCount> kItemTexts{{
    {u"IDS_INFO_SN_WRITE", u"IDS_INFO_SN_PASS", u"IDS_ERROR_SN_FAIL", u"IDS_ERROR_OUT_OF_DEVSN",
     u"IDS_ERROR_INVALID_DEVSN"},
    {u"IDS_INFO_WIFIMAC_WRITE", u"IDS_INFO_WIFIMAC_PASS", u"IDS_INFO_WIFIMAC_FAIL", u"IDS_ERROR_OUT_OF_WIFIMAC",
     u"IDS_ERROR_INVALID_WIFIMAC"},
    {u"IDS_INFO_BTMAC_WRITE", u"IDS_INFO_BTMAC_PASS", u"IDS_INFO_BTMAC_FAIL", u"IDS_ERROR_OUT_OF_BTMAC",
     u"IDS_ERROR_INVALID_BTMAC"},
    {u"IDS_INFO_LANMAC_WRITE", u"IDS_INFO_LANMAC_PASS", u"IDS_INFO_LANMAC_FAIL", u"IDS_ERROR_OUT_OF_LANMAC",
     u"IDS_ERROR_INVALID_LANMAC"},
    {u"IDS_INFO_IMEI_WRITE", u"IDS_INFO_IMEI_PASS", u"IDS_ERROR_IMEI_FAIL", u"IDS_ERROR_OUT_OF_IMEI",
     u"IDS_ERROR_INVALID_IMEI"},
}};
static_assert(kItemTexts.size() == kItemCount);

inline const ItemTexts& ItemTextsOf(ItemId id) { return kItemTexts[ItemIndex(id)]; }
