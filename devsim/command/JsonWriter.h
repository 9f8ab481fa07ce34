#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <vector>

// Builds one compact JSON document, as the devsim command prints it for scripts.
// Values, keys and nesting are written in call order; commas and quoting are the
// writer's business, pairing each Begin with its End and giving every object member
// a Key first is the caller's. Not shared between threads.
namespace devsim {

class CJsonWriter {
 public:
  CJsonWriter& BeginObject();
  CJsonWriter& EndObject();
  CJsonWriter& BeginArray();
  CJsonWriter& EndArray();
  // The name of the next object member; its value follows with the next call.
  CJsonWriter& Key(std::string_view name);
  CJsonWriter& String(std::string_view text);
  template <std::integral Integer>
  requires(!std::same_as<Integer, bool>) CJsonWriter& Number(Integer value) { return Literal(std::to_string(value)); }
  CJsonWriter& Bool(bool value);
  CJsonWriter& Null();

  // The document so far; a whole document once every Begin has had its End.
  [[nodiscard]] const std::string& Text() const { return text_; }

  // `text` as a JSON string literal. Quotes, backslashes and control characters are
  // escaped; UTF-8 stays as it is, so paths and names remain readable, and a byte that
  // is not valid UTF-8 becomes U+FFFD, so the document always parses.
  [[nodiscard]] static std::string Quoted(std::string_view text);

 private:
  CJsonWriter& Literal(std::string_view literal);
  CJsonWriter& Open(char bracket);
  CJsonWriter& Close(char bracket);
  void SeparateValue();

  std::string text_;
  std::vector<bool> levelHasValue_;  // per open object or array: a comma goes before its next member
  bool afterKey_ = false;
};

}  // namespace devsim
