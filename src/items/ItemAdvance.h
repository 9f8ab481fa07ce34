#pragma once

#include <cstdint>

#include "items/ItemId.h"
#include "items/ItemSetting.h"
#include "items/RangeRules.h"

// The rule that moves one item's settings on after a device that passed: an Auto item
// takes its next Current and one value less is left; a File item (not the serial number)
// records its position. Input items, and any other source a hand-edited file may hold,
// carry no position. Pure: the caller holds the settings lock and saves.
void AdvanceItem(ItemId id, ItemSetting& item);

// How the item's Auto range counts as AdvanceItem steps it: the serial number between its
// prefix and suffix, the others by their form. Pure.
RangeShape RangeShapeOf(ItemId id, const ItemSetting& item);

// The values the item's Auto range still gives, Current included, counted by the range
// rule from Current to End and never more than Left says: a hand-edited
// file's count cannot promise values the range does not give. Pure.
int64_t ValuesLeft(ItemId id, const ItemSetting& item);
