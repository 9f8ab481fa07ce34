/*
 * Appends members to body_ as comma-separated text and adds the surrounding braces or brackets
 * only in Str, so the writer can be read at any point and still grows afterwards.
 */
#include "report/JsonWriter.h"

#include "record/JsonText.h"

namespace report {

void CJsonWriter::Key(std::string_view key) {
  // An empty body means no member yet, so every member but the first is preceded by a comma.
  if (!body_.empty()) body_ += ',';
  // In an array the key is dropped.
  if (shape_ == Shape::Object) body_ += json::Quoted(key) + ":";
}

CJsonWriter& CJsonWriter::Text(std::string_view key, std::string_view text) { return Raw(key, json::Quoted(text)); }

CJsonWriter& CJsonWriter::OptionalText(std::string_view key, std::string_view text) {
  return text.empty() ? Raw(key, "null") : Text(key, text);
}

CJsonWriter& CJsonWriter::Number(std::string_view key, int64_t number) { return Raw(key, std::to_string(number)); }

CJsonWriter& CJsonWriter::Bool(std::string_view key, bool value) { return Raw(key, value ? "true" : "false"); }

CJsonWriter& CJsonWriter::Raw(std::string_view key, std::string_view json) {
  Key(key);
  body_ += json;
  return *this;
}

std::string CJsonWriter::Str() const { return shape_ == Shape::Object ? "{" + body_ + "}" : "[" + body_ + "]"; }

}  // namespace report
