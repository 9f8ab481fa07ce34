#pragma once

#include <array>

#include "app/ControlIds.h"
#include "items/ItemId.h"

// The main window's box of each item and the label beside it, indexed by ItemId.
struct ItemBoxIds {
  int Box;
  int Label;
};

inline constexpr std::array<ItemBoxIds, kItemCount> kItemBoxes{{
    {IDC_SN_BOX, IDC_SN_LABEL},
    {IDC_WIFIMAC_BOX, IDC_WIFIMAC_LABEL},
    {IDC_BTMAC_BOX, IDC_BTMAC_LABEL},
    {IDC_LANMAC_BOX, IDC_LANMAC_LABEL},
    {IDC_IMEI_BOX, IDC_IMEI_LABEL},
}};
static_assert(kItemBoxes.size() == kItemCount);

inline int ItemBoxId(ItemId id) { return kItemBoxes[ItemIndex(id)].Box; }
