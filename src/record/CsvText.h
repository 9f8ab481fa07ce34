#pragma once

#include <string>
#include <string_view>
#include <vector>

// Comma-separated text as RFC 4180 has it: a field holding a comma, a double quote, a
// carriage return or a line feed is put in double quotes, its double quotes doubled; every
// line ends with CR LF. Bytes pass through unchanged (UTF-8 stays UTF-8), but for one
// case: a field starting with "=", "+", "-", "@", a tab or a CR gets an apostrophe in front
// (and quotes), so that a spreadsheet opening the file shows it as text instead of running
// it as a formula. A script reading the file drops a leading apostrophe from such a field.
namespace csv {

std::string Field(std::string_view text);
// The fields joined by commas, with the line end.
std::string Line(const std::vector<std::string>& fields);

}  // namespace csv
