/*
 * Parses JSON text into a JsonValue tree for tests that check devsim's printed output. Parse first
 * rejects text whose bytes do not survive a UTF-8 decode and re-encode. It then walks the viewed
 * text with one cursor, at_. Value picks by the next character among the literals, String, Array,
 * Object and NumberValue, and the containers call Value again for each element. Each step returns
 * none on the first mismatch, and that none is passed straight up, so one bad byte anywhere fails
 * the whole parse.
 */
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/TextCodec.h"

// Reads back what devsim prints for scripts. It takes the JSON grammar strictly,
// including that the text is UTF-8 and that strings hold no raw control characters,
// and answers none for anything else: output a script could not parse fails a test.
struct JsonValue {
  // Type decides which field holds the content: Flag for Bool, Number for Number, Text for String,
  // Items for Array and Members for Object; the other fields keep their defaults.
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind Type = Kind::Null;
  bool Flag = false;
  double Number = 0;
  std::string Text;
  std::vector<JsonValue> Items;
  // Members are pushed as they are read, so they keep the text's order and any repeated names.
  std::vector<std::pair<std::string, JsonValue>> Members;

  // The member `key`, or a null value when there is none.
  const JsonValue& operator[](std::string_view key) const {
    // A function-local static, so the returned reference stays valid after the call; it is
    // default-built and therefore Null. For a repeated name, the first member wins.
    static const JsonValue kMissing;
    for (const auto& [name, value] : Members)
      if (name == key) return value;
    return kMissing;
  }
  bool IsNull() const { return Type == Kind::Null; }
};

class JsonReader {
 public:
  static std::optional<JsonValue> Parse(std::string_view text) {
    // Decoding and re-encoding must give back the same bytes, because String below copies raw
    // bytes into Text one by one.
    if (text::ToUtf8(text::FromUtf8(text)) != text) return std::nullopt;  // not UTF-8
    JsonReader reader(text);
    auto value = reader.Value();
    reader.SkipSpace();
    // Only whitespace may follow the value, so "[] []" stops at the second bracket and fails.
    if (!value || reader.at_ != text.size()) return std::nullopt;
    return value;
  }

 private:
  explicit JsonReader(std::string_view text) : text_(text) {}

  bool AtEnd() const { return at_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[at_]; }
  void SkipSpace() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) ++at_;
  }
  bool Take(std::string_view word) {
    // substr clamps at the end of the text, so a cut-off word such as "tru" compares unequal and
    // consumes nothing.
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  std::optional<JsonValue> Value() {
    SkipSpace();
    JsonValue value;
    if (Take("null")) return value;
    for (bool flag : {true, false}) {
      if (!Take(flag ? "true" : "false")) continue;
      value.Type = JsonValue::Kind::Bool;
      value.Flag = flag;
      return value;
    }
    if (Peek() == '"') {
      auto text = String();
      if (!text) return std::nullopt;
      value.Type = JsonValue::Kind::String;
      value.Text = *text;
      return value;
    }
    if (Peek() == '[') return Array();
    if (Peek() == '{') return Object();
    // Anything left unmatched falls through to NumberValue, which refuses it. This includes the
    // end of text, where Peek gives '\0'.
    return NumberValue();
  }

  std::optional<JsonValue> Array() {
    JsonValue value;
    value.Type = JsonValue::Kind::Array;
    // Skips the '[' that Value saw. An item followed by neither ',' nor ']' fails the final Take,
    // as "[1 2]" does. A trailing comma fails because Value then meets ']'.
    ++at_;
    SkipSpace();
    if (Take("]")) return value;
    do {
      auto item = Value();
      if (!item) return std::nullopt;
      value.Items.push_back(std::move(*item));
      SkipSpace();
    } while (Take(","));
    return Take("]") ? std::optional(value) : std::nullopt;
  }

  std::optional<JsonValue> Object() {
    JsonValue value;
    value.Type = JsonValue::Kind::Object;
    ++at_;
    SkipSpace();
    if (Take("}")) return value;
    do {
      SkipSpace();
      // Names must be quoted strings. "{a:1}" and the trailing comma in {"a":1,} both leave no
      // name here.
      auto name = Peek() == '"' ? String() : std::nullopt;
      SkipSpace();
      if (!name || !Take(":")) return std::nullopt;
      auto member = Value();
      if (!member) return std::nullopt;
      value.Members.emplace_back(std::move(*name), std::move(*member));
      SkipSpace();
    } while (Take(","));
    return Take("}") ? std::optional(value) : std::nullopt;
  }

  std::optional<JsonValue> NumberValue() {
    const size_t start = at_;
    Take("-");
    // A leading 0 takes no more integer digits. For "01" this returns 0 with at_ at 1, and Parse
    // then fails because text remains.
    if (!Take("0")) {
      if (!std::isdigit(static_cast<unsigned char>(Peek()))) return std::nullopt;
      Digits();
    }
    // A fraction or an exponent needs at least one digit, so "1." fails.
    if (Take(".") && !Digits()) return std::nullopt;
    if (Take("e") || Take("E")) {
      if (!Take("+")) Take("-");
      if (!Digits()) return std::nullopt;
    }
    JsonValue value;
    value.Type = JsonValue::Kind::Number;
    // Only the characters just checked are copied, so strtod reads exactly those; "-1.5e3" gives
    // -1500.
    value.Number = std::strtod(std::string(text_.substr(start, at_ - start)).c_str(), nullptr);
    return value;
  }

  bool Digits() {
    const size_t start = at_;
    while (std::isdigit(static_cast<unsigned char>(Peek()))) ++at_;
    return at_ > start;
  }

  std::optional<uint32_t> Hex4() {
    // at_ moves past each digit as it is read; "00e9" gives 0xE9.
    if (at_ + 4 > text_.size()) return std::nullopt;
    uint32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
      unit = unit * 16 +
             static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
    }
    return unit;
  }

  std::optional<std::string> String() {
    ++at_;
    std::u16string escaped;  // \u escapes gather as UTF-16, so surrogate pairs join
    std::string out;
    auto flush = [&] {
      out += text::ToUtf8(escaped);
      escaped.clear();
    };
    while (!AtEnd() && Peek() != '"') {
      const char c = text_[at_++];
      // Raw bytes below 0x20, such as a literal tab, are refused; 0x7F and multibyte UTF-8 bytes
      // are copied as they stand.
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        flush();
        out += c;
        continue;
      }
      const char kind = AtEnd() ? '\0' : text_[at_++];
      if (kind == 'u') {
        auto unit = Hex4();
        if (!unit) return std::nullopt;
        escaped += static_cast<char16_t>(*unit);
        continue;
      }
      // kFrom and kTo are parallel: the escape letter's index in kFrom picks its character in kTo.
      // A backslash at the very end gives kind '\0' and fails.
      static constexpr std::string_view kFrom = "\"\\/bfnrt", kTo = "\"\\/\b\f\n\r\t";
      const size_t index = kFrom.find(kind);
      if (kind == '\0' || index == std::string_view::npos) return std::nullopt;
      flush();
      out += kTo[index];
    }
    flush();
    // A string that runs to the end of the text without its closing quote fails here.
    return Take("\"") ? std::optional(out) : std::nullopt;
  }

  std::string_view text_;
  size_t at_ = 0;
};
