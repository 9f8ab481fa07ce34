/*
 * Brings identity values to the record's normal form and says why a value does not fit its item.
 * MAC items go through MacDigits and are then upper-cased. The IMEI item goes through ImeiBody on
 * UTF-16 text. Any other item, or a value that does not read as its shape, is kept as written.
 * ValueProblem builds on NormalValue, so a value is judged valid or not in its normal form.
 */
#include "record/ValueForm.h"

#include <cctype>

#include "items/ItemChecks.h"
#include "items/ItemTable.h"
#include "record/RecordTypes.h"
#include "text/TextCodec.h"

namespace record {
namespace {

constexpr size_t kMacDigits = 12;

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// "AABBCCDDEEFF" or "AA:BB:CC:DD:EE:FF" / "AA-BB-..." : the digits, or nothing.
std::optional<std::string> MacDigits(std::string_view text) {
  // Twelve digits plus five separators make 17 characters; any other length is no MAC.
  const bool separated = text.size() == kMacDigits + 5;
  if (text.size() != kMacDigits && !separated) return std::nullopt;
  // The character at index 2 sets the separator kind, and every other separator place must hold
  // the same one, so "AA:BB-CC:..." fails.
  const char separator = separated ? text[2] : '\0';
  if (separated && separator != ':' && separator != '-') return std::nullopt;
  std::string digits;
  for (size_t i = 0; i < text.size(); ++i) {
    // In the separated form, places 2, 5, 8, 11 and 14 hold separators.
    const bool separatorPlace = separated && i % 3 == 2;
    if (separatorPlace) {
      if (text[i] != separator) return std::nullopt;
    } else if (IsHexDigit(text[i])) {
      digits += text[i];
    } else {
      return std::nullopt;
    }
  }
  return digits;
}

// The text as a message can show it: a control character (a CSV's stray CR) as \xHH.
std::string Shown(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Only bytes below 0x20 and the byte 0x7F are escaped; bytes of 0x80 and up are kept as they
    // are.
    if (byte >= 0x20 && byte != 0x7F) {
      shown += c;
      continue;
    }
    shown += "\\x";
    shown += kHex[byte / 16];
    shown += kHex[byte % 16];
  }
  return shown;
}

}  // namespace

bool IsMacItem(ItemId item) { return item == ItemId::WM || item == ItemId::BM || item == ItemId::LM; }

std::optional<std::string> MacNormalForm(std::string_view text) {
  auto digits = MacDigits(text);
  if (!digits) return std::nullopt;
  for (char& c : *digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return digits;
}

std::string NormalValue(ItemId item, std::string_view text) {
  if (IsMacItem(item)) {
    // A MAC item's text that does not read as a MAC falls through and is returned as written.
    if (auto mac = MacNormalForm(text)) return *mac;
  }
  if (item == ItemId::IM) {
    if (auto body = ImeiBody(text::FromUtf8(text))) return text::ToUtf8(*body);
  }
  return std::string(text);
}

std::string SearchNormalForm(std::string_view text) {
  if (auto mac = MacNormalForm(text)) return *mac;
  // No item is known, so a text that is not a MAC is tried as an IMEI.
  return NormalValue(ItemId::IM, text);
}

std::string ValueProblem(ItemId item, std::string_view text) {
  const std::string key(ItemKey(item));
  if (text.empty()) return "the " + key + " value is empty";
  const std::string what = "the " + key + " value \"" + Shown(text) + "\"";
  // White space is checked before the form, so a value with a trailing CR gets this message, with
  // the CR shown as \x0D.
  if (!HasNoBlankOrControl(text::FromUtf8(text))) return what + " holds white space or a control character";
  const ItemForm form = ItemInfoOf(item).Form;
  // The normal form is what must fit, so a MAC typed with colons is accepted just like one typed
  // without them.
  if (IsValidItemText(form, text::FromUtf8(NormalValue(item, text)))) return {};
  if (form == ItemForm::Mac) return what + " is not a MAC address of one device";
  return what + " is not an IMEI (14 digits, or 15 ending in their check digit)";
}

}  // namespace record
