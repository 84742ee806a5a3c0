// orvane new-file DIR --kind text|markdown|word|excel [--name BASE]: plays the
// main application performing the Finder menu's new-file actions. Creates an
// empty text or Markdown file, or a blank Word or Excel document, in DIR under
// the first free name and prints the new file's path.
#include <optional>

#include "Host/CommandLine.hpp"
#include "Host/HostCommand.hpp"
#include "Host/StandardOutput.hpp"
#include "Host/Terminal.hpp"
#include "OrvaneActionKit/BlankOfficeDocuments.hpp"
#include "OrvaneActionKit/NewFileWriter.hpp"

namespace orvane::host {
namespace {

constexpr const char* usage = "orvane new-file DIR --kind text|markdown|word|excel [--name BASE]";
constexpr const char* details =
    "Creates a new file in DIR and prints its path: an empty text (.txt) or Markdown (.md)\n"
    "file, or a blank Word (.docx) or Excel (.xlsx) document. The name is BASE (\"Untitled\"\n"
    "unless given) with the kind's extension, or \"BASE 2\", \"BASE 3\", ... when that is\n"
    "taken; nothing is ever replaced.\n\n"
    "Options:\n"
    "  --kind KIND   text, markdown, word or excel\n"
    "  --name BASE   the name before the extension: one name, no \"/\"\n\n"
    "Exit status: 0 when the file was created, 1 when it could not be, 2 on bad usage.";
constexpr std::string_view defaultBaseName = "Untitled";

// The match is exact and case-sensitive, so "Word" or "docx" is refused like any other unknown
// kind. Text and Markdown start with no bytes at all, but .docx and .xlsx are ZIP packages, which
// zero bytes would not form, so those kinds carry a ready blank document.
NewFileTemplate templateFor(std::string_view kind) {
  if (kind == "text") return {"txt", ""};
  if (kind == "markdown") return {"md", ""};
  if (kind == "word") return {"docx", BlankDOCX::data()};
  if (kind == "excel") return {"xlsx", BlankXLSX::data()};
  throw UsageError("unknown kind \"" + std::string(kind) + "\" (text, markdown, word or excel)");
}

// All words are parsed and checked before the writer is called, so a misuse leaves the folder
// untouched. runCommand turns a UsageError into status 2 and other standard exceptions into 1.
int run(std::span<const std::string> words) {
  Arguments arguments(words);
  std::optional<NewFileTemplate> fileTemplate;
  std::string baseName(defaultBaseName);
  // A repeated option replaces the earlier one: "--kind text --kind word" makes a .docx.
  while (const auto option = arguments.nextOption()) {
    if (*option == "--kind")
      fileTemplate = templateFor(arguments.value());
    else if (*option == "--name")
      baseName = arguments.value();
    else
      arguments.unknownOption();
  }
  const std::string folder = arguments.operands(1, "DIR").front();
  if (folder.empty()) throw UsageError("an empty argument names no folder");
  // Still empty only when no --kind was seen, as templateFor either returns a template or throws;
  // the dereference below relies on this.
  if (!fileTemplate) throw UsageError("no --kind given");
  const auto created = NewFileWriter().create(platform::FileURL::fileURL(folder, true), baseName, *fileTemplate);
  out() << shown(created.path) << '\n';
  return 0;
}

// Constructed during static initialization, which puts the command into the registry that main()
// searches by name.
const HostCommand::Registration registration({
    .name = "new-file",
    .summary = "create a new text, Markdown, Word or Excel file as the main application",
    .usage = usage,
    .run = run,
    .details = details,
});

}  // namespace
}  // namespace orvane::host
