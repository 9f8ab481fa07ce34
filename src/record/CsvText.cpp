#include "record/CsvText.h"

namespace csv {

namespace {

// A spreadsheet takes a cell starting with one of these for a formula, and may run what it
// names, whatever the rest of the text; an apostrophe in front makes it read as text.
bool ReadsAsFormula(std::string_view text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

}  // namespace

std::string Field(std::string_view text) {
  const bool formula = ReadsAsFormula(text);
  if (!formula && text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = formula ? "\"'" : "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string Line(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += Field(fields[i]);
  }
  line += "\r\n";
  return line;
}

}  // namespace csv
