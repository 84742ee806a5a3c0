/*
 * Builds a log line in one pass over the format, copying plain text and putting the next argument
 * in place of each specifier it recognizes. For "Sent %{public}s" with "ping", the braces are
 * skipped, the "s" ends the specifier, and the result is "Sent ping".
 */
#include "OrvaneSync/FinderSyncLog_p.hpp"

namespace orvane::FinderSyncLog {

std::string format(std::string_view format, std::initializer_list<std::string_view> arguments) {
  std::string out;
  auto next = arguments.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 >= format.size()) {
      out += format[i];
      continue;
    }
    std::size_t j = i + 1;
    if (format[j] == '{') {
      const auto close = format.find('}', j);
      if (close == std::string_view::npos) {
        out += format[i];
        continue;
      }
      j = close + 1;
    }
    while (j < format.size() && format[j] == 'l') ++j;  // length modifiers
    // An unsupported conversion such as "%x" stays as literal text and uses up no argument.
    if (j >= format.size() || (format[j] != 'd' && format[j] != 's' && format[j] != '@')) {
      out += format[i];
      continue;
    }
    // A specifier left over after the last argument vanishes from the line; surplus arguments are
    // ignored.
    if (next != arguments.end()) out += *next++;
    i = j;
  }
  return out;
}

}  // namespace orvane::FinderSyncLog
