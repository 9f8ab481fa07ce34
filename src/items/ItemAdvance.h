#pragma once

#include "items/ItemId.h"
#include "items/ItemSetting.h"

// The rule that moves one item's settings on after a device that passed: an Auto item
// takes its next Current and one value less is left; a File item (not the serial number)
// records its position. Input items, and any other source a hand-edited file may hold,
// carry no position. Pure: the caller holds the settings lock and saves.
void AdvanceItem(ItemId id, ItemSetting& item);
