#include "text/TextCodec.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

namespace text {
namespace {

constexpr char16_t kEscapeBase = 0xDC00;
constexpr char16_t kReplacement = 0xFFFD;

bool IsEscapedByte(char16_t unit) { return unit >= 0xDC80 && unit <= 0xDCFF; }
bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// One iconv descriptor, converting one character at a time from a clean state.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (Valid()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // The converted bytes, or an empty string when the input is not one whole character.
  std::string Convert(const char* input, size_t length) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buffer[16];
    char* in = const_cast<char*>(input);
    char* out = buffer;
    size_t inLeft = length;
    size_t outLeft = sizeof buffer;
    if (iconv(cd_, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return {};
    return std::string(buffer, static_cast<size_t>(out - buffer));
  }

 private:
  iconv_t cd_;
};

// char16_t in memory, as the tables read and write it.
constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

// glibc knows the code page as "CP936" and as "GBK"; a build may lack one of the names.
std::unique_ptr<Converter> OpenCp936(bool toCodePage) {
  for (const char* name : {"CP936", "GBK"}) {
    auto converter = toCodePage ? std::make_unique<Converter>(name, kUtf16) : std::make_unique<Converter>(kUtf16, name);
    if (converter->Valid()) return converter;
  }
  return nullptr;
}

// Code page 936 as two lookup tables built once from iconv. A byte sequence counts as a
// character only when it converts back to the very same bytes, so that decoding followed
// by encoding reproduces any input exactly, whatever duplicates the converter's table has.
class Cp936Tables {
 public:
  static const Cp936Tables& Instance() {
    static const Cp936Tables tables;
    return tables;
  }

  // The character of a lead byte alone (0x80..0xFF), or 0.
  char16_t Single(uint8_t byte) const { return decode_[byte]; }
  // The character of a lead and trail byte, or 0.
  char16_t Double(uint8_t lead, uint8_t trail) const { return decode_[(lead << 8) | trail]; }
  // The bytes of a character as (lead << 8 | trail) or a single byte, or 0 when unmappable.
  uint16_t Encode(char16_t unit) const { return encode_[unit]; }

 private:
  Cp936Tables() : decode_(0x10000), encode_(0x10000) {
    for (char16_t c = 0; c < 0x80; ++c) {
      decode_[c] = c;
      encode_[c] = c;
    }
    BuildEncodeTable();
    BuildDecodeTable();
  }

  void BuildEncodeTable() {
    auto toCp936 = OpenCp936(true);
    if (!toCp936) return;
    for (uint32_t c = 0x80; c < 0x10000; ++c) {
      if (IsHighSurrogate(c) || IsLowSurrogate(c)) continue;
      const char16_t unit = static_cast<char16_t>(c);
      const std::string bytes = toCp936->Convert(reinterpret_cast<const char*>(&unit), sizeof unit);
      if (bytes.size() == 1 && static_cast<uint8_t>(bytes[0]) >= 0x80) {
        encode_[c] = static_cast<uint8_t>(bytes[0]);
      } else if (bytes.size() == 2 && static_cast<uint8_t>(bytes[0]) >= 0x80) {
        encode_[c] = static_cast<uint16_t>((static_cast<uint8_t>(bytes[0]) << 8) | static_cast<uint8_t>(bytes[1]));
      }
    }
  }

  void BuildDecodeTable() {
    auto fromCp936 = OpenCp936(false);
    if (!fromCp936) return;
    for (uint32_t lead = 0x80; lead <= 0xFF; ++lead) {
      const char single[1] = {static_cast<char>(lead)};
      Accept(static_cast<uint16_t>(lead), fromCp936->Convert(single, 1));
      for (uint32_t trail = 0x40; trail <= 0xFF; ++trail) {
        const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        Accept(static_cast<uint16_t>((lead << 8) | trail), fromCp936->Convert(pair, 2));
      }
    }
  }

  void Accept(uint16_t bytes, const std::string& utf16) {
    if (utf16.size() != sizeof(char16_t)) return;
    char16_t unit;
    std::copy_n(utf16.data(), sizeof unit, reinterpret_cast<char*>(&unit));
    if (unit < 0x80 || encode_[unit] != bytes) return;
    decode_[bytes] = unit;
  }

  std::vector<char16_t> decode_;  // indexed by (lead << 8 | trail), or by a lone byte
  std::vector<uint16_t> encode_;  // indexed by the UTF-16 code unit
};

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

// Decodes one UTF-8 sequence at bytes[i]; returns its length, or 0 when it is invalid
// (overlong forms, surrogates, values beyond U+10FFFF, a missing continuation byte).
size_t DecodeUtf8Sequence(std::string_view bytes, size_t i, char32_t& c) {
  const uint8_t lead = static_cast<uint8_t>(bytes[i]);
  size_t length;
  char32_t minimum;
  if (lead < 0x80) {
    c = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, minimum = 0x80, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, minimum = 0x800, c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, minimum = 0x10000, c = lead & 0x07;
  } else {
    return 0;
  }
  if (bytes.size() - i < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    const uint8_t next = static_cast<uint8_t>(bytes[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::u16string DecodeCp936(std::string_view bytes) {
  const Cp936Tables& tables = Cp936Tables::Instance();
  std::u16string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const uint8_t lead = static_cast<uint8_t>(bytes[i]);
    if (lead < 0x80) {
      out += static_cast<char16_t>(lead);
      i += 1;
    } else if (char16_t pair = i + 1 < bytes.size() ? tables.Double(lead, static_cast<uint8_t>(bytes[i + 1])) : 0) {
      out += pair;
      i += 2;
    } else if (char16_t single = tables.Single(lead)) {
      out += single;
      i += 1;
    } else {
      out += static_cast<char16_t>(kEscapeBase + lead);
      i += 1;
    }
  }
  return out;
}

std::string EncodeCp936(std::u16string_view text) {
  const Cp936Tables& tables = Cp936Tables::Instance();
  std::string out;
  out.reserve(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (IsEscapedByte(unit)) {
      out += static_cast<char>(unit - kEscapeBase);
    } else if (unit == 0) {
      out += '\0';
    } else if (const uint16_t code = tables.Encode(unit)) {
      if (code > 0xFF) out += static_cast<char>(code >> 8);
      out += static_cast<char>(code & 0xFF);
    } else {
      // A surrogate pair stands for one character, and so for one "?".
      if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) ++i;
      out += '?';
    }
  }
  return out;
}

bool Cp936JoinsNext(std::u16string_view text, char next) {
  if (text.empty()) return false;
  const Cp936Tables& tables = Cp936Tables::Instance();
  const char16_t last = text.back();
  const uint16_t code = IsEscapedByte(last) ? static_cast<uint16_t>(last - kEscapeBase) : tables.Encode(last);
  return code >= 0x80 && code <= 0xFF && tables.Double(static_cast<uint8_t>(code), static_cast<uint8_t>(next)) != 0;
}

std::u16string FromUtf8(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    char32_t c;
    const size_t length = DecodeUtf8Sequence(bytes, i, c);
    AppendUtf16(out, length ? c : kReplacement);
    i += length ? length : 1;
  }
  return out;
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      c = kReplacement;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::u16string FromAscii(std::string_view ascii) {
  std::u16string out;
  out.reserve(ascii.size());
  for (char c : ascii) out += static_cast<char16_t>(static_cast<uint8_t>(c));
  return out;
}

}  // namespace text
