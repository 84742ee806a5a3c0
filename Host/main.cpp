/*
 * Finds the command named on the command line, runs it and turns its outcome into the exit status.
 * Commands arrive in a registry during static initialization, before main() looks them up. Options
 * ahead of the command name are handled here, and the words after it are passed on as they are. A
 * command's status then goes through two steps in a fixed order: lost standard output can turn it
 * into a failure, and a received signal can end the process instead of returning.
 */
#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "Host/CommandLine.hpp"
#include "Host/HostCommand.hpp"
#include "Host/InterruptToStop.hpp"
#include "Host/StandardOutput.hpp"
#include "Host/Terminal.hpp"
#include "Platform/Core/TimeZone.hpp"
#include "Platform/System/Log.hpp"

namespace orvane::host {
namespace {

// A local static is built at its first use, so a Registration in any source file can add to it
// whatever order the files are initialized in. Pointers into the vector are taken only once main()
// runs, as a later push_back could move its elements.
std::vector<HostCommand>& registry() {
  static std::vector<HostCommand> commands;
  return commands;
}

void printCommandList(TextOutput& to) {
  to << "usage: orvane [--verbose] COMMAND [ARGUMENTS...]\n"
        "       orvane help [COMMAND] | --help | --version\n\n"
        "Plays the operating system's part for Orvane's extensions.\n\n"
        "Commands:\n";
  // Pointers are sorted instead of the registry itself, whose order depends on static
  // initialization across files.
  std::vector<const HostCommand*> sorted;
  for (const auto& command : HostCommand::all()) sorted.push_back(&command);
  std::ranges::sort(sorted, {}, &HostCommand::name);
  // Pads names to 12 columns: "preview" gets 5 spaces, and a name of 12 characters or more still
  // gets one.
  for (const auto* command : sorted)
    to << "  " << command->name << std::string(command->name.size() < 12 ? 12 - command->name.size() : 1, ' ')
       << command->summary << "\n";
  to << "\nEvery command takes --help. --verbose (or ORVANE_VERBOSE=1) shows the log lines on standard error.\n"
        "Exit status: 0 done, 1 failed, 2 misused; a command stopped by Ctrl-C, SIGTERM or a closed\n"
        "terminal cleans up and ends by that signal (130, 143 or 129).\n";
}

// The synopsis lines of `usage`, without a "usage: " of their own, and what
// follows a blank line in it (older commands kept their help text there).
struct Synopsis {
  // Views into the usage text passed to synopsis(), valid only as long as that text is.
  std::vector<std::string_view> lines;
  std::string_view more;
};

Synopsis synopsis(std::string_view usage) {
  Synopsis result;
  if (const auto blank = usage.find("\n\n"); blank != std::string_view::npos) {
    result.more = usage.substr(blank + 2);
    usage = usage.substr(0, blank);
  }
  while (!usage.empty()) {
    const auto end = usage.find('\n');
    std::string_view line = usage.substr(0, end);
    usage = end == std::string_view::npos ? std::string_view{} : usage.substr(end + 1);
    // The prefix goes before the spaces, so a first line starting "usage: " and continuation lines
    // indented to match it come out alike.
    if (line.starts_with("usage: ")) line.remove_prefix(7);
    while (line.starts_with(' ')) line.remove_prefix(1);
    if (!line.empty()) result.lines.push_back(line);
  }
  return result;
}

// "usage: " before the first synopsis line, aligned spaces before the others.
void printUsage(TextOutput& to, const HostCommand& command) {
  bool first = true;
  // The loop keeps the temporary Synopsis alive because lines is a data member of it; reached
  // through a function returning a reference, it would be destroyed before the first pass.
  for (const auto line : synopsis(command.usage).lines) {
    to << (first ? "usage: " : "       ") << line << '\n';
    first = false;
  }
}

void printHelp(const HostCommand& command) {
  printUsage(out(), command);
  out() << '\n' << command.summary << ".\n";
  if (const auto more = synopsis(command.usage).more; !more.empty()) out() << '\n' << more << '\n';
  if (!command.details.empty()) out() << '\n' << command.details << '\n';
}

const HostCommand* find(std::string_view name) {
  const auto& all = HostCommand::all();
  auto it = std::ranges::find(all, name, &HostCommand::name);
  return it == all.end() ? nullptr : &*it;
}

int misuse(std::string_view message) {
  err() << "orvane: " << shown(message, STDERR_FILENO) << "\nTry 'orvane --help'.\n";
  return 2;
}

// Runs one command; every failure and misuse it throws ends here.
int runCommand(const HostCommand& command, std::span<const std::string> arguments) {
  const std::string prefix = "orvane " + std::string(command.name) + ": ";
  try {
    // Only the first argument is looked at; a later --help is left to the command's own parsing.
    // Throwing sends both cases through the same handler.
    if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h")) throw HelpRequested{};
    return command.run(arguments);
  } catch (const HelpRequested&) {
    printHelp(command);
    return 0;
  } catch (const UsageError& error) {
    err() << prefix << shown(error.what(), STDERR_FILENO) << '\n';
    printUsage(err(), command);
    err() << "Try 'orvane " << command.name << " --help'.\n";
    return 2;
  } catch (const std::exception& error) {
    err() << prefix << shown(error.what(), STDERR_FILENO) << '\n';
    return 1;
  }
}

// Results that did not reach standard output are a failure, whatever the
// command thought: a full disk or a closed pipe must not pass as done.
int finishStandardOutput(int status) {
  // failure() flushes first, so an error that shows only when the last buffered bytes are written
  // still counts. It replaces any status, even 2, with 1.
  const auto failure = standard_output::failure();
  if (!failure) return status;
  if (!standard_output::reported()) err() << "orvane: " << *failure << '\n';
  return 1;
}

// A command stopped by Ctrl-C or SIGTERM has cleaned up and said so; it now
// ends by that signal, as a program that did not catch it would, so that a
// shell loop running orvane stops too.
int endByInterrupt(int status) {
  const int signal = InterruptToStop::received();
  if (signal == 0) return status;
  // The default action has to be back before the signal is raised, or the installed handler would
  // just catch it again.
  std::signal(signal, SIG_DFL);
  sigset_t unblocked;
  sigemptyset(&unblocked);
  sigaddset(&unblocked, signal);
  // A blocked signal would stay pending and raise() would return. The return below is the fallback
  // with the shell's number, such as 128 + 2 = 130 for SIGINT.
  pthread_sigmask(SIG_UNBLOCK, &unblocked, nullptr);
  std::raise(signal);
  return 128 + signal;
}

}  // namespace

HostCommand::Registration::Registration(HostCommand command) { registry().push_back(std::move(command)); }

const std::vector<HostCommand>& HostCommand::all() { return registry(); }

}  // namespace orvane::host

int main(int argc, char** argv) {
  using namespace orvane::host;
  orvane::platform::timezone::nameLocalZone();
  std::vector<std::string> args(argv + 1, argv + argc);
  std::size_t first = 0;
  // Stops at the first word without a leading "-", so in "orvane --verbose preview --raw FILE"
  // only --verbose is read here.
  for (; first < args.size() && args[first].starts_with("-"); ++first) {
    const std::string& option = args[first];
    if (option == "--help" || option == "-h") {
      printCommandList(out());
      return finishStandardOutput(0);
    }
    if (option == "--version") {
      out() << "orvane " << ORVANE_VERSION << '\n';
      return finishStandardOutput(0);
    }
    if (option == "--verbose") {
      orvane::platform::setLogEcho(true);
      continue;
    }
    if (option == "--") {
      // Steps past the "--", so the next word is taken as the command name even if it starts with
      // "-".
      ++first;
      break;
    }
    return misuse("unknown option \"" + option + "\"");
  }
  // The same list as --help, but naming no command is a misuse: it goes to standard error with
  // status 2.
  if (first == args.size()) {
    printCommandList(err());
    return 2;
  }
  const std::string& name = args[first];
  const auto rest = std::span<const std::string>(args).subspan(first + 1);
  if (name == "help") {
    if (rest.empty()) {
      printCommandList(out());
      return finishStandardOutput(0);
    }
    const HostCommand* command = find(rest[0]);
    if (!command) return misuse("unknown command \"" + rest[0] + "\"");
    printHelp(*command);
    return finishStandardOutput(0);
  }
  const HostCommand* command = find(name);
  if (!command) return misuse("unknown command \"" + name + "\"");
  // Output is flushed before the signal is raised, since death by a signal runs no static
  // destructors and would lose what is still buffered.
  return endByInterrupt(finishStandardOutput(runCommand(*command, rest)));
}
