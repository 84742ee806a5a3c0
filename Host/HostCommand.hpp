#pragma once
// The orvane command's registry. Each command lives in its own file and
// registers itself with a static HostCommand::Registration, so adding a
// command never touches main.cpp:
//
//   const HostCommand::Registration registration({
//       .name = "extract",
//       .summary = "extract an archive as the main application does",
//       .usage = "orvane extract [--to DIR] ARCHIVE",   // one line per form
//       .run = run,
//       .details = "Options:\n  --to DIR   where the files go (default: beside the archive)",
//   });
//
// orvane answers `orvane help NAME`, `orvane NAME --help` and `-h` from these
// fields on standard output. What `run` does with its arguments, errors,
// output and progress is in Host/CommandLine.hpp and Host/Terminal.hpp.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::host {

struct HostCommand {
  // The arguments after the command's name; returns the exit status.
  using Run = int (*)(std::span<const std::string> arguments);

  // Texts that live as long as the program (literals): registering every
  // command at start-up copies none of them.
  std::string_view name;     // first word on the command line, e.g. "drain"
  std::string_view summary;  // one line for `orvane --help` and the help page
  std::string_view usage;    // the synopsis: one "orvane NAME ..." line per form
  Run run;
  std::string_view details;  // the rest of the help page: what it does, options

  struct Registration {
    explicit Registration(HostCommand command);
  };

  static const std::vector<HostCommand>& all();
};

}  // namespace orvane::host
