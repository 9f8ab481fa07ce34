#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// printf-style formatting for format texts that may come from a file (language texts):
// only the arguments actually given are substituted; a conversion that has no argument
// left, does not match its argument's type, or is not one of %s %d %u %x with an
// optional zero flag and width (%02d, %03d, %02x ...), is copied literally. "%%" gives
// "%". Nothing is ever read beyond the argument list and "%n" writes nothing.
namespace text {

template <typename Char>
class BasicFormatArg {
 public:
  enum class Kind { Text, Signed, Unsigned };

  BasicFormatArg(const std::basic_string<Char>& value) : kind_(Kind::Text), text_(value) {}
  BasicFormatArg(std::basic_string_view<Char> value) : kind_(Kind::Text), text_(value) {}
  BasicFormatArg(const Char* value) : kind_(Kind::Text), text_(value ? value : std::basic_string_view<Char>()) {}
  BasicFormatArg(int value) : kind_(Kind::Signed), signed_(value) {}
  BasicFormatArg(long value) : kind_(Kind::Signed), signed_(value) {}
  BasicFormatArg(long long value) : kind_(Kind::Signed), signed_(value) {}
  BasicFormatArg(unsigned value) : kind_(Kind::Unsigned), unsigned_(value) {}
  BasicFormatArg(unsigned long value) : kind_(Kind::Unsigned), unsigned_(value) {}
  BasicFormatArg(unsigned long long value) : kind_(Kind::Unsigned), unsigned_(value) {}

  Kind kind() const { return kind_; }
  std::basic_string_view<Char> text() const { return text_; }
  int64_t signedValue() const { return kind_ == Kind::Unsigned ? static_cast<int64_t>(unsigned_) : signed_; }
  uint64_t unsignedValue() const { return kind_ == Kind::Signed ? static_cast<uint64_t>(signed_) : unsigned_; }

 private:
  Kind kind_;
  std::basic_string_view<Char> text_;
  int64_t signed_ = 0;
  uint64_t unsigned_ = 0;
};

using FormatArg = BasicFormatArg<char16_t>;
using FormatArgA = BasicFormatArg<char>;

std::u16string SafeFormat(std::u16string_view format, std::initializer_list<FormatArg> args);
std::string SafeFormatA(std::string_view format, std::initializer_list<FormatArgA> args);

}  // namespace text
