#pragma once
// The orvane command's registry. Each command lives in its own file and
// registers itself with a static HostCommand::Registration, so adding a
// command never touches main.cpp.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::host {

struct HostCommand {
  using Run = int (*)(std::span<const std::string> arguments);

  std::string name;     // first word on the command line, e.g. "drain"
  std::string summary;  // one line for `orvane --help`
  std::string usage;    // shown by `orvane help NAME` and on misuse
  Run run;

  struct Registration {
    explicit Registration(HostCommand command);
  };

  static const std::vector<HostCommand>& all();
};

}  // namespace orvane::host
