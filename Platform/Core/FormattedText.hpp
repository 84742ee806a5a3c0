#pragma once
// printf-style formats of the target system's localized texts, with every
// argument already rendered as text: "%@" takes the next text, "%d", "%ld",
// "%lld", "%i" and "%u" the next (decimal) one, "%1$@" or "%2$d" name the
// argument by position, as translations that reorder words do; "%%" is one
// percent sign. A placeholder with no argument left, or anything else after a
// "%", stays as written.
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform::text {

std::string formatted(std::string_view format, const std::vector<std::string>& arguments);

}  // namespace orvane::platform::text
