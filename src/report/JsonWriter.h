#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Builds one JSON object or array member by member, escaping every text through
// json::Quoted; a nested value goes in as the finished text of another writer. Not shared.
namespace report {

class CJsonWriter {
 public:
  enum class Shape { Object, Array };
  explicit CJsonWriter(Shape shape = Shape::Object) : shape_(shape) {}

  // Members of an object; an empty Key is for an array's elements.
  CJsonWriter& Text(std::string_view key, std::string_view text);
  // null when `text` is empty.
  CJsonWriter& OptionalText(std::string_view key, std::string_view text);
  CJsonWriter& Number(std::string_view key, int64_t number);
  CJsonWriter& Bool(std::string_view key, bool value);
  // `json` must be a complete JSON value (another writer's Str(), or null).
  CJsonWriter& Raw(std::string_view key, std::string_view json);

  // The object or array as it stands, closed.
  [[nodiscard]] std::string Str() const;

 private:
  void Key(std::string_view key);

  Shape shape_;
  std::string body_;
};

}  // namespace report
