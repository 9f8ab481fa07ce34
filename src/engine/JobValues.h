#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "items/ItemId.h"

// What one job works on, fixed by job preparation: the items it handles and their
// values, and the loader file. The job never looks at the live selection again, so an
// item ticked or unticked in the Mode dialog during a job takes effect at the next one.
struct JobValues {
  std::array<std::u16string, kItemCount> Items;
  std::array<ItemSource, kItemCount> Sources{};  // where each value came from
  uint32_t Selected = 0;  // ItemBits
  std::u16string LoaderPath;
  std::vector<std::u16string> Notes;  // lines the job shows after it emptied the list

  std::u16string& operator[](ItemId id) { return Items[ItemIndex(id)]; }
  const std::u16string& operator[](ItemId id) const { return Items[ItemIndex(id)]; }
  bool IsSelected(ItemId id) const { return (Selected & (1u << ItemIndex(id))) != 0; }
  ItemSource SourceOf(ItemId id) const { return Sources[ItemIndex(id)]; }
};
