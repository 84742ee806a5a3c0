// orvane new-file DIR --kind text|markdown|word|excel [--name BASE]: plays the
// main application performing the Finder menu's new-file actions. Creates an
// empty text or Markdown file, or a blank Word or Excel document, in DIR under
// the first free name and prints the new file's path.
#include <iostream>
#include <optional>

#include "Host/HostCommand.hpp"
#include "OrvaneActionKit/BlankOfficeDocuments.hpp"
#include "OrvaneActionKit/NewFileWriter.hpp"

namespace orvane::host {
namespace {

constexpr const char* usage = "usage: orvane new-file DIR --kind text|markdown|word|excel [--name BASE]";
constexpr const char* help =
    "\n\nCreates a new file in DIR and prints its path: an empty text (.txt) or Markdown (.md)\n"
    "file, or a blank Word (.docx) or Excel (.xlsx) document. The name is BASE (\"Untitled\"\n"
    "unless given) with the kind's extension, or BASE 2, BASE 3, ... when that is taken;\n"
    "nothing is ever replaced.\n\n"
    "Exit status: 0 when the file was created, 1 when it could not be, 2 on bad usage.";
constexpr std::string_view defaultBaseName = "Untitled";

std::optional<NewFileTemplate> templateFor(std::string_view kind) {
  if (kind == "text") return NewFileTemplate{"txt", ""};
  if (kind == "markdown") return NewFileTemplate{"md", ""};
  if (kind == "word") return NewFileTemplate{"docx", BlankDOCX::data()};
  if (kind == "excel") return NewFileTemplate{"xlsx", BlankXLSX::data()};
  return std::nullopt;
}

int misuse(const std::string& problem) {
  std::cerr << "orvane new-file: " << problem << '\n' << usage << '\n';
  return 2;
}

int run(std::span<const std::string> arguments) {
  std::optional<std::string> folder;
  std::optional<NewFileTemplate> fileTemplate;
  std::string baseName(defaultBaseName);
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool isOption = !optionsEnded && argument.starts_with("-") && argument != "-";
    if (isOption && (argument == "--help" || argument == "-h")) {
      std::cout << usage << help << '\n';
      return 0;
    }
    if (isOption && argument == "--") {
      optionsEnded = true;
    } else if (isOption && (argument == "--kind" || argument == "--name")) {
      if (i + 1 == arguments.size()) return misuse(argument + " needs a value");
      const std::string& value = arguments[++i];
      if (argument == "--name") {
        baseName = value;
      } else if (!(fileTemplate = templateFor(value))) {
        return misuse("unknown kind \"" + value + "\"");
      }
    } else if (isOption) {
      return misuse("unknown option \"" + argument + "\"");
    } else if (folder) {
      return misuse("one folder only");
    } else {
      folder = argument;
    }
  }
  if (!folder) return misuse("no folder given");
  if (!fileTemplate) return misuse("no --kind given");

  std::string created;
  try {
    created = NewFileWriter().create(platform::FileURL::fileURL(*folder, true), baseName, *fileTemplate).path;
  } catch (const std::exception& error) {
    std::cerr << "orvane new-file: " << error.what() << '\n';
    return 1;
  }
  std::cout << created << '\n' << std::flush;
  if (!std::cout) {
    std::cerr << "orvane new-file: cannot write to standard output (created " << created << ")\n";
    return 1;
  }
  return 0;
}

const HostCommand::Registration registration({
    .name = "new-file",
    .summary = "create a new text, Markdown, Word or Excel file as the main application",
    .usage = std::string(usage) + help,
    .run = run,
});

}  // namespace
}  // namespace orvane::host
