#pragma once
// The platform's strings-table format: `"key" = "value";` pairs with C
// comments and backslash escapes (\" \\ \n \t \r \Uxxxx).
#include <map>
#include <string>
#include <string_view>

namespace orvane::platform::strings_table {

// Parses a table. Parsing stops at the first malformed entry and keeps the
// entries before it; a table is a resource we ship, not hostile input, but a
// broken one must not take the extension down.
std::map<std::string, std::string, std::less<>> parse(std::string_view source);

}  // namespace orvane::platform::strings_table
