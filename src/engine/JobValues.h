#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "items/ItemId.h"
#include "port/MessageLine.h"

// What one job works on, fixed by job preparation: the items it handles and their
// values, and the loader file. The job never looks at the live selection again, so an
// item ticked or unticked in the Mode dialog during a job takes effect at the next one.
struct JobValues {
  std::array<std::u16string, kItemCount> Items;
  std::array<ItemSource, kItemCount> Sources{};  // where each value came from
  uint32_t Selected = 0;                         // ItemBits
  std::u16string LoaderPath;
  std::string Operator;  // who was signed in when the job was prepared (UTF-8); empty: nobody
  // Auto items whose values the line's pool handed out for this job (the station's own
  // ranges stay where they are), and the values each item's pool held after the take.
  std::array<bool, kItemCount> Pooled{};
  std::array<int64_t, kItemCount> PoolLeft{};
  // Lines the job shows after it emptied the list: values passed over, jobs found interrupted.
  struct Note {
    std::u16string Text;
    LineStyle Style = LINE_NOTE;
  };
  std::vector<Note> Notes;

  std::u16string& operator[](ItemId id) { return Items[ItemIndex(id)]; }
  const std::u16string& operator[](ItemId id) const { return Items[ItemIndex(id)]; }
  bool IsSelected(ItemId id) const { return (Selected & (1u << ItemIndex(id))) != 0; }
  ItemSource SourceOf(ItemId id) const { return Sources[ItemIndex(id)]; }
  bool IsPooled(ItemId id) const { return Pooled[ItemIndex(id)]; }
  bool AnyPooled() const {
    for (bool pooled : Pooled) {
      if (pooled) return true;
    }
    return false;
  }
  // The items whose values came from the station's own settings (ItemBits).
  uint32_t OwnItems() const {
    uint32_t own = Selected;
    for (size_t i = 0; i < kItemCount; ++i) {
      if (Pooled[i]) own &= ~(1u << i);
    }
    return own;
  }
};
