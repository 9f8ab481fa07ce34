/*
 * Reads and writes the engineer file's text. ParseEngineers walks it line by line and splits each
 * line at its first ':'. It checks the name with NameProblem and the hash with a printable-ASCII
 * test, and stops at the first bad line. FormatEngineers writes the same lines back, each ending
 * in "\n".
 */
#include "access/EngineerList.h"

#include <algorithm>
#include <set>

namespace lock {
namespace {

constexpr size_t kMaxNameLength = 64;

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7f; }
// A byte that continues a UTF-8 character rather than starting one.
bool IsContinuation(unsigned char byte) { return (byte & 0xc0) == 0x80; }

// Any printable ASCII byte except the space, so a hash holds neither spaces nor UTF-8.
bool IsHashCharacter(unsigned char byte) { return byte > 0x20 && byte < 0x7f; }

AccessError LineError(size_t number, const std::string& what) {
  return Failure(AccessErrorKind::Malformed, "line " + std::to_string(number) + ": " + what);
}

}  // namespace

std::optional<std::string> NameProblem(std::string_view name) {
  static const std::string kRule = "a name is 1 to 64 printable characters without ':' or control characters";
  // Counts characters by the bytes that start one, so "é" (two bytes) counts once. The control
  // test below is per byte, and bytes of 0x80 and above never count as control.
  const size_t characters = std::count_if(name.begin(), name.end(), [](char c) { return !IsContinuation(c); });
  if (characters == 0) return "the name is empty (" + kRule + ")";
  if (characters > kMaxNameLength) return "the name is longer than 64 characters (" + kRule + ")";
  if (name.find(':') != std::string_view::npos) return "the name holds ':' (" + kRule + ")";
  if (std::any_of(name.begin(), name.end(), [](char c) { return IsControl(c); })) {
    return "the name holds a control character (" + kRule + ")";
  }
  return std::nullopt;
}

Result<std::vector<Engineer>> ParseEngineers(std::string_view text) {
  std::vector<Engineer> engineers;
  std::set<std::string, std::less<>> names;
  size_t number = 0;
  for (size_t start = 0; start < text.size(); ++number) {
    // A last line without "\n" ends at the text's end. After a final "\n", start reaches the size
    // and the loop stops, so no empty line is read there.
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    const size_t colon = line.find(':');
    // Line numbers are one-based. An empty line also fails here.
    if (colon == std::string_view::npos) return LineError(number + 1, "no ':' between a name and a password hash");
    const std::string_view name = line.substr(0, colon);
    const std::string_view hash = line.substr(colon + 1);
    if (const auto problem = NameProblem(name)) return LineError(number + 1, *problem);
    if (hash.empty() || !std::all_of(hash.begin(), hash.end(), [](char c) { return IsHashCharacter(c); })) {
      return LineError(number + 1, "no password hash after the ':'");
    }
    // A repeated name fails the whole text rather than replacing the first. The message quotes the
    // name but never the hash.
    if (!names.emplace(name).second) return LineError(number + 1, "the name " + std::string(name) + " comes twice");
    engineers.push_back({std::string(name), std::string(hash)});
  }
  return engineers;
}

std::string FormatEngineers(const std::vector<Engineer>& engineers) {
  std::string text;
  for (const Engineer& engineer : engineers) text += engineer.Name + ":" + engineer.Hash + "\n";
  return text;
}

}  // namespace lock
