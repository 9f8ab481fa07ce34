#include "text/SafeFormat.h"

#include <cstdint>
#include <optional>

namespace text {
namespace {

// Widths beyond this are not taken as conversions, so a format from a file cannot make
// the result arbitrarily large.
constexpr int kMaxWidthDigits = 3;

template <typename Char>
struct Conversion {
  bool ZeroPad = false;
  size_t Width = 0;
  Char Type = 0;
  size_t Length = 0;  // of the whole conversion text, "%" included
};

// Parses "%[0][width]type" at format[start]; nothing when it is not one of the
// conversions this formatter knows.
template <typename Char>
std::optional<Conversion<Char>> ParseConversion(std::basic_string_view<Char> format, size_t start) {
  Conversion<Char> conversion;
  size_t i = start + 1;
  if (i < format.size() && format[i] == '0') {
    conversion.ZeroPad = true;
    ++i;
  }
  int digits = 0;
  while (i < format.size() && format[i] >= '0' && format[i] <= '9' && !(digits == 0 && format[i] == '0')) {
    if (++digits > kMaxWidthDigits) return std::nullopt;
    conversion.Width = conversion.Width * 10 + static_cast<size_t>(format[i] - '0');
    ++i;
  }
  if (i >= format.size()) return std::nullopt;
  const Char type = format[i];
  if (type != 's' && type != 'd' && type != 'u' && type != 'x') return std::nullopt;
  conversion.Type = type;
  conversion.Length = i + 1 - start;
  return conversion;
}

template <typename Char>
std::basic_string<Char> Digits(uint64_t value, unsigned base) {
  std::basic_string<Char> digits;
  do {
    digits.insert(digits.begin(), static_cast<Char>("0123456789abcdef"[value % base]));
    value /= base;
  } while (value != 0);
  return digits;
}

// %u and %x show a negative argument as printf shows a negative int: in two's complement
// of its own width.
template <typename Char>
uint64_t AsUnsigned(const BasicFormatArg<Char>& arg) {
  const int64_t value = arg.signedValue();
  if (arg.kind() == BasicFormatArg<Char>::Kind::Signed && value < 0 && value >= INT32_MIN) {
    return static_cast<uint32_t>(value);
  }
  return arg.unsignedValue();
}

// The text of one conversion for its argument, or nothing when their types do not match.
template <typename Char>
std::optional<std::basic_string<Char>> Render(const Conversion<Char>& conversion, const BasicFormatArg<Char>& arg) {
  using Kind = typename BasicFormatArg<Char>::Kind;
  const bool isText = arg.kind() == Kind::Text;
  if ((conversion.Type == 's') != isText) return std::nullopt;

  std::basic_string<Char> sign;
  std::basic_string<Char> body;
  if (conversion.Type == 's') {
    body = arg.text();
  } else if (conversion.Type == 'd') {
    if (arg.kind() == Kind::Unsigned) {
      body = Digits<Char>(arg.unsignedValue(), 10);
    } else {
      const int64_t value = arg.signedValue();
      if (value < 0) sign = static_cast<Char>('-');
      body = Digits<Char>(value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value), 10);
    }
  } else {
    body = Digits<Char>(AsUnsigned(arg), conversion.Type == 'x' ? 16 : 10);
  }

  const size_t length = sign.size() + body.size();
  if (length >= conversion.Width) return sign + body;
  const size_t padding = conversion.Width - length;
  if (conversion.ZeroPad && conversion.Type != 's') return sign + std::basic_string<Char>(padding, '0') + body;
  return std::basic_string<Char>(padding, ' ') + sign + body;
}

template <typename Char>
std::basic_string<Char> Format(std::basic_string_view<Char> format, std::initializer_list<BasicFormatArg<Char>> args) {
  std::basic_string<Char> out;
  out.reserve(format.size());
  auto nextArg = args.begin();
  for (size_t i = 0; i < format.size();) {
    if (format[i] != '%') {
      out += format[i++];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += static_cast<Char>('%');
      i += 2;
      continue;
    }
    const auto conversion = ParseConversion(format, i);
    if (!conversion) {
      // Not a conversion of ours ("%n", "%f", a lone "%"): the text stays as written.
      out += format[i++];
      continue;
    }
    std::optional<std::basic_string<Char>> rendered;
    if (nextArg != args.end()) rendered = Render(*conversion, *nextArg++);
    out += rendered ? *rendered : std::basic_string<Char>(format.substr(i, conversion->Length));
    i += conversion->Length;
  }
  return out;
}

}  // namespace

std::u16string SafeFormat(std::u16string_view format, std::initializer_list<FormatArg> args) {
  return Format(format, args);
}

std::string SafeFormatA(std::string_view format, std::initializer_list<FormatArgA> args) {
  return Format(format, args);
}

}  // namespace text
