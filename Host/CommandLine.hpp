#pragma once
// Reading a command's arguments the way Unix tools do. A command's `run`
//
//   - walks its options with Arguments::nextOption() and takes their values
//     with value() or integerValue(); "--name=VALUE" and "--name VALUE" both
//     work, options and operands may be mixed, "--" ends the options;
//   - leaves --help/-h (and --verbose) to the reader: the first prints the
//     command's help on standard output and exits 0, the second shows the
//     log lines on standard error;
//   - throws UsageError("what was wrong") for misuse: orvane prints it with
//     the command's usage on standard error and exits 2;
//   - throws any other exception (an orvane::Error, std::runtime_error) for a
//     failure: orvane prints "orvane COMMAND: what()" and exits 1;
//   - writes results to standard output only (out()); orvane checks the
//     writes after `run` returns and exits 1 when they failed, saying why
//     (Host/StandardOutput.hpp).
//
//   Arguments arguments(words);
//   while (const auto option = arguments.nextOption()) {
//     if (*option == "--out") out = arguments.value();
//     else arguments.unknownOption();
//   }
//   const auto files = arguments.operands();
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::host {

// Misuse of the command line; the message says what was wrong.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Thrown by the reader on --help or -h; orvane answers with the help text.
struct HelpRequested {};

class Arguments {
 public:
  explicit Arguments(std::span<const std::string> words) : words_(words) {}

  // The next option ("-x", "--name"), or nothing once only operands remain.
  std::optional<std::string> nextOption();
  // The value of the option nextOption() returned last; UsageError when none.
  std::string value();
  // That value as a whole number within [minimum, maximum].
  std::int64_t integerValue(std::int64_t minimum, std::int64_t maximum);
  // Refuses the option nextOption() returned last.
  [[noreturn]] void unknownOption() const;

  // The operands, in order; call after nextOption() returned nothing.
  const std::vector<std::string>& operands() const { return operands_; }
  // Exactly `count` operands, or a UsageError naming what is missing or extra.
  const std::vector<std::string>& operands(std::size_t count, std::string_view names) const;

 private:
  std::span<const std::string> words_;
  std::size_t next_ = 0;
  bool optionsEnded_ = false;
  std::string option_;
  std::optional<std::string> attached_;  // the VALUE of "--name=VALUE"
  std::vector<std::string> operands_;
};

// `text` as a whole decimal number; UsageError "not an integer: TEXT".
std::int64_t parseInteger(std::string_view text);

// UsageError when both options were given: "--a and --b cannot be used together".
void refuseTogether(std::string_view first, bool firstGiven, std::string_view second, bool secondGiven);

}  // namespace orvane::host
