/*
 * Quotes text as a JSON string one byte at a time, so UTF-8 sequences pass through unchanged.
 */
#include "record/JsonText.h"

#include <cstdio>

namespace json {
namespace {

void AppendEscaped(std::string& out, char c) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    default: break;
  }
  if (static_cast<unsigned char>(c) < 0x20) {
    // Eight bytes hold the six characters plus the terminating NUL.
    char code[8];
    std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
    out += code;
  } else {
    out += c;
  }
}

}  // namespace

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) AppendEscaped(out, c);
  out += '"';
  return out;
}

}  // namespace json
