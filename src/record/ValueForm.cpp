#include "record/ValueForm.h"

#include <cctype>

namespace record {
namespace {

constexpr size_t kMacDigits = 12;

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// "AABBCCDDEEFF" or "AA:BB:CC:DD:EE:FF" / "AA-BB-..." : the digits, or nothing.
std::optional<std::string> MacDigits(std::string_view text) {
  const bool separated = text.size() == kMacDigits + 5;
  if (text.size() != kMacDigits && !separated) return std::nullopt;
  const char separator = separated ? text[2] : '\0';
  if (separated && separator != ':' && separator != '-') return std::nullopt;
  std::string digits;
  for (size_t i = 0; i < text.size(); ++i) {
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
    if (auto mac = MacNormalForm(text)) return *mac;
  }
  return std::string(text);
}

}  // namespace record
