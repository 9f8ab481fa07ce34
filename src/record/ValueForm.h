#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "items/ItemId.h"

// The normal form in which the production record stores and compares identity values, so
// that "00:11:22:33:44:5a" typed in a search finds the MAC a job wrote as "00112233445A",
// and an IMEI given with its check digit is the IMEI given without it. No state; any thread.
namespace record {

// Wi-Fi, Bluetooth and LAN MAC.
bool IsMacItem(ItemId item);

// 12 hex digits in either case, alone or as six pairs separated by ":" or by "-" (one kind
// throughout), as 12 upper-case hex digits; nothing for any other text.
std::optional<std::string> MacNormalForm(std::string_view text);

// A MAC item's value in MacNormalForm when it reads as a MAC; an IMEI's as its 14-digit
// body when it is an IMEI (14 digits, or 15 with the right check digit); anything else as
// written (no case change, no trimming).
std::string NormalValue(ItemId item, std::string_view text);

// The normal form of a searched text whose item is not known: a MAC's when it reads as a
// MAC, else an IMEI's body when it is a 15-digit IMEI, else the text as written.
std::string SearchNormalForm(std::string_view text);

// Why `text` is no value of the item (English, naming the item's key); empty when it is
// one: not empty, no white space or control character anywhere, and in normal form of the
// item's shape (IsValidItemText).
std::string ValueProblem(ItemId item, std::string_view text);

}  // namespace record
