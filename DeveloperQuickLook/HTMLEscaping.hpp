#pragma once
// The one HTML escaping of every developer page: "&" first, then "<", ">",
// the double quote and the apostrophe.
#include <string>
#include <string_view>

namespace orvane::html {

void appendEscaped(std::string& out, std::string_view text);
std::string escaped(std::string_view text);

}  // namespace orvane::html
