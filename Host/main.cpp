#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "Host/HostCommand.hpp"

namespace orvane::host {
namespace {

std::vector<HostCommand>& registry() {
  static std::vector<HostCommand> commands;
  return commands;
}

void printHelp(std::ostream& out) {
  out << "usage: orvane COMMAND [ARGUMENTS...]\n\n"
         "Plays the operating system's part for Orvane's extensions.\n\n"
         "Commands:\n";
  std::vector<const HostCommand*> sorted;
  for (const auto& command : HostCommand::all()) sorted.push_back(&command);
  std::ranges::sort(sorted, {}, &HostCommand::name);
  for (const auto* command : sorted) {
    out << "  " << command->name << std::string(command->name.size() < 10 ? 10 - command->name.size() : 1, ' ')
        << command->summary << "\n";
  }
  out << "  help      show this list, or `orvane help COMMAND` for one command\n";
}

const HostCommand* find(const std::string& name) {
  const auto& all = HostCommand::all();
  auto it = std::ranges::find(all, name, &HostCommand::name);
  return it == all.end() ? nullptr : &*it;
}

}  // namespace

HostCommand::Registration::Registration(HostCommand command) { registry().push_back(std::move(command)); }

const std::vector<HostCommand>& HostCommand::all() { return registry(); }

}  // namespace orvane::host

int main(int argc, char** argv) {
  using namespace orvane::host;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    printHelp(args.empty() ? std::cerr : std::cout);
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "help") {
    if (args.size() < 2) {
      printHelp(std::cout);
      return 0;
    }
    const HostCommand* command = find(args[1]);
    if (!command) {
      std::cerr << "orvane: unknown command \"" << args[1] << "\"\n";
      return 2;
    }
    std::cout << command->usage << "\n";
    return 0;
  }
  const HostCommand* command = find(args[0]);
  if (!command) {
    std::cerr << "orvane: unknown command \"" << args[0] << "\" (see orvane --help)\n";
    return 2;
  }
  return command->run(std::span<const std::string>(args).subspan(1));
}
