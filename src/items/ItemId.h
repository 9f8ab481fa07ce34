#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The five identity items, in the order in which they are handled everywhere: prepared,
// written, read, advanced and shown. Every per-item table is indexed by this order.
enum class ItemId { DS, WM, BM, LM, IM };
constexpr int kItemCount = 5;

constexpr std::array<ItemId, kItemCount> kAllItems{ItemId::DS, ItemId::WM, ItemId::BM, ItemId::LM, ItemId::IM};

constexpr size_t ItemIndex(ItemId id) { return static_cast<size_t>(id); }

// Where an item's value comes from (ItemSetting::SourceNumber).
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

// Record addresses of the items in the device library. They do not follow the handling
// order: the LAN MAC's code comes before the Bluetooth MAC's.
enum ItemCode : int32_t {
  ITEM_SN = 1,
  ITEM_WIFI_MAC = 2,
  ITEM_LAN_MAC = 3,
  ITEM_BT_MAC = 4,
  ITEM_IMEI = 5,
};
