/*
 * Turns call-ordered writer calls into compact JSON text. Every value goes through SeparateValue,
 * which uses a stack of per-level flags and the after-key flag to decide whether a comma goes
 * first. Open and Close push and pop that stack. Keys and strings pass through Quoted, which
 * repairs the UTF-8 and escapes it.
 */
#include "command/JsonWriter.h"

#include <cstdio>

#include "text/TextCodec.h"

namespace devsim {
namespace {

// The escapes JSON names; other control characters take the \u form.
const char* ShortEscape(char c) {
  switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: return nullptr;
  }
}

}  // namespace

std::string CJsonWriter::Quoted(std::string_view text) {
  // The round trip through UTF-16 keeps valid UTF-8 as it was and turns broken bytes into U+FFFD.
  const std::string utf8 = text::ToUtf8(text::FromUtf8(text));
  std::string out = "\"";
  for (char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (const char* escape = ShortEscape(c)) {
      out += escape;
    } else if (byte < 0x20 || byte == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + '"';
}

void CJsonWriter::SeparateValue() {
  // A value right after a Key belongs to that member, and the key already wrote the member's
  // comma.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (levelHasValue_.empty()) return;
  // Example: BeginObject, Key a, Number 1, Key b gives {"a":1,"b": because the second key finds
  // its level already holding a value.
  if (levelHasValue_.back()) text_ += ',';
  levelHasValue_.back() = true;
}

CJsonWriter& CJsonWriter::Literal(std::string_view literal) {
  SeparateValue();
  text_ += literal;
  return *this;
}

CJsonWriter& CJsonWriter::Open(char bracket) {
  SeparateValue();
  text_ += bracket;
  levelHasValue_.push_back(false);
  return *this;
}

CJsonWriter& CJsonWriter::Close(char bracket) {
  // Close does not call SeparateValue because the container was counted as a value when it opened.
  // A Close with no level open still appends the bracket.
  text_ += bracket;
  if (!levelHasValue_.empty()) levelHasValue_.pop_back();
  return *this;
}

CJsonWriter& CJsonWriter::BeginObject() { return Open('{'); }
CJsonWriter& CJsonWriter::EndObject() { return Close('}'); }
CJsonWriter& CJsonWriter::BeginArray() { return Open('['); }
CJsonWriter& CJsonWriter::EndArray() { return Close(']'); }

CJsonWriter& CJsonWriter::Key(std::string_view name) {
  SeparateValue();
  text_ += Quoted(name);
  text_ += ':';
  afterKey_ = true;
  return *this;
}

CJsonWriter& CJsonWriter::String(std::string_view text) { return Literal(Quoted(text)); }
CJsonWriter& CJsonWriter::Bool(bool value) { return Literal(value ? "true" : "false"); }
CJsonWriter& CJsonWriter::Null() { return Literal("null"); }

}  // namespace devsim
