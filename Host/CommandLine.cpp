/*
 * Walks a command's words with a single cursor that nextOption() and value() share, so an option's
 * value has to be taken before the next option is asked for. Operands met on the way are set
 * aside, and their list is complete only when nextOption() has returned nothing. Misuse leaves as
 * a UsageError that names the option or word at fault.
 */
#include "Host/CommandLine.hpp"

#include <charconv>
#include <utility>

#include "Platform/System/Log.hpp"

namespace orvane::host {

std::optional<std::string> Arguments::nextOption() {
  // Otherwise a value left untaken would be handed to the next option.
  attached_.reset();
  while (next_ < words_.size()) {
    const std::string& word = words_[next_++];
    // A lone "-" counts as an operand.
    if (optionsEnded_ || word.size() < 2 || word.front() != '-') {
      operands_.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded_ = true;
      continue;
    }
    if (word == "--help" || word == "-h") throw HelpRequested{};
    if (word == "--verbose") {
      platform::setLogEcho(true);
      continue;
    }
    const auto equals = word.find('=');
    // Splits at the first "=": "--to=a=b" gives "--to" and "a=b", while "-x=1" stays one option.
    if (word.starts_with("--") && equals != std::string::npos) {
      option_ = word.substr(0, equals);
      attached_ = word.substr(equals + 1);
    } else {
      option_ = word;
    }
    return option_;
  }
  return std::nullopt;
}

std::string Arguments::value() {
  if (attached_) return *std::exchange(attached_, std::nullopt);
  if (next_ >= words_.size()) throw UsageError(option_ + " needs a value");
  // Taken whatever it looks like, even with a leading dash.
  return words_[next_++];
}

std::int64_t Arguments::integerValue(std::int64_t minimum, std::int64_t maximum) {
  const std::string text = value();
  const std::int64_t number = parseInteger(text);
  if (number < minimum || number > maximum)
    throw UsageError(option_ + " takes a number from " + std::to_string(minimum) + " to " + std::to_string(maximum) +
                     ", not " + text);
  return number;
}

void Arguments::unknownOption() const { throw UsageError("unknown option \"" + option_ + "\""); }

const std::vector<std::string>& Arguments::operands(std::size_t count, std::string_view names) const {
  if (operands_.size() < count) throw UsageError("missing " + std::string(names));
  if (operands_.size() > count) throw UsageError("unexpected argument \"" + operands_[count] + "\"");
  return operands_;
}

std::int64_t parseInteger(std::string_view text) {
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // Comparing `end` refuses trailing text such as "12x", which from_chars would read as 12.
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    throw UsageError("not an integer: " + std::string(text));
  return number;
}

void refuseTogether(std::string_view first, bool firstGiven, std::string_view second, bool secondGiven) {
  if (firstGiven && secondGiven)
    throw UsageError(std::string(first) + " and " + std::string(second) + " cannot be used together");
}

}  // namespace orvane::host
