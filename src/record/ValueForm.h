#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "items/ItemId.h"

// The normal form in which the production record stores and compares identity values, so
// that "00:11:22:33:44:5a" typed in a search finds the MAC a job wrote as "00112233445A".
namespace record {

// Wi-Fi, Bluetooth and LAN MAC.
bool IsMacItem(ItemId item);

// 12 hex digits in either case, alone or as six pairs separated by ":" or by "-" (one kind
// throughout), as 12 upper-case hex digits; nothing for any other text.
std::optional<std::string> MacNormalForm(std::string_view text);

// A MAC item's value in MacNormalForm when it reads as a MAC, else as written; the serial
// number and the IMEI as written (no case change, no trimming).
std::string NormalValue(ItemId item, std::string_view text);

}  // namespace record
