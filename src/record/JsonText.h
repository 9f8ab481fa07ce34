#pragma once

#include <string>
#include <string_view>

// JSON text pieces for the record's exports.
namespace json {

// `text` (UTF-8) as a JSON string with its quotes: '"' and '\' escaped, control characters
// as \n, \r, \t, \b, \f or \u00XX; every other byte as it is.
std::string Quoted(std::string_view text);

}  // namespace json
