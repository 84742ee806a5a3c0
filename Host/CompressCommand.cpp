// orvane compress ITEM... [--format zip|7z] [--password-stdin] [--to DIR] [-0]:
// plays the main application compressing a selection. The items must share
// one folder; the archive is named after the single item, or "Archive" for
// several, lands beside them or in DIR under a free name, and its path is
// printed. On a terminal a progress line on standard error shows each phase.
#include <optional>
#include <string>
#include <vector>

#include "Archives/ArchiveService.hpp"
#include "Host/ArchiveCommandSupport.hpp"
#include "Host/CommandLine.hpp"
#include "Host/HostCommand.hpp"
#include "Host/StandardOutput.hpp"
#include "Platform/Core/Error.hpp"
#include "Platform/Core/Path.hpp"

namespace orvane::host {
namespace {

using namespace archivecommand;
using platform::FileURL;

constexpr const char* usage = "orvane compress ITEM... [--format zip|7z] [--password-stdin] [--to DIR] [-0]";
constexpr const char* details =
    "Packs the items into a new archive and prints its path. The items must be in one folder;\n"
    "the archive is named after the item, or \"Archive\" for several, and never replaces a file:\n"
    "a taken name becomes \"Archive 2.zip\" and so on. Links are packed as links.\n\n"
    "Options:\n"
    "  --format FORMAT      zip (the default) or 7z\n"
    "  --password-stdin     encrypt with the first line of standard input as the password\n"
    "                       (7z also hides the names)\n"
    "  --to DIR             put the archive in DIR instead of beside the items\n"
    "  -0, --null           end the printed path with a NUL byte instead of a line break\n\n"
    "Exit status: 0 when the archive was made, 1 when the job failed, 2 on bad usage,\n"
    "128 + N when signal N stopped it (nothing is then left behind).";
constexpr std::string_view severalItemsName = "Archive";

int run(std::span<const std::string> words) {
  ArchiveCreationFormat format = ArchiveCreationFormat::zip;
  JobOptions options;
  Arguments arguments(words);
  while (const auto option = arguments.nextOption()) {
    // An option that take() accepts is finished with; --format and the refusal are reached only
    // for those it declines. It is given the reader as well, so that it can draw an option's value
    // from the same cursor.
    if (options.take(*option, arguments)) {
      continue;
    } else if (*option == "--format") {
      const std::string value = arguments.value();
      const auto chosen = fromRawValue<ArchiveCreationFormat>(value);
      if (!chosen) throw UsageError("unknown format \"" + value + "\" (zip or 7z)");
      format = *chosen;
    } else {
      arguments.unknownOption();
    }
  }
  const std::vector<std::string>& items = arguments.operands();
  // operands() without a count accepts an empty list, so the check is made here; the front() calls
  // below depend on it.
  if (items.empty()) throw UsageError("no item given");

  // Asked for only after the options and items have been accepted, so misuse is reported before
  // the password is needed.
  const std::optional<std::string> password = options.password();

  JobRunner runner("compress", options.nullTerminated);
  // Made from the word as typed and used only to describe the job; the archive's own name is
  // worked out inside the job from the standardized URL, and the two may differ for a relative
  // path.
  const std::string title = items.size() == 1 ? std::string(platform::path::lastComponent(items.front()))
                                              : std::string(severalItemsName);
  // The two empty arguments are where extract passes the total bytes and the archive as given; a
  // compression supplies neither.
  runner.run("compressing " + title, std::nullopt, std::nullopt, [&](JobContext& job) {
    // The three empty fields are filled below, in an order that matters: the destination and the
    // name are both derived from the first item's URL, so the items must be added first.
    ArchiveCompressionRequest request{{}, {}, {}, format, password};
    for (const std::string& item : items) request.itemURLs.push_back(FileURL::fileURL(absolute(item)).standardized());
    request.destinationDirectory = options.destinationFolder(request.itemURLs.front());
    // The item "/a/x.txt" alone gives the name "x.txt"; together with "/a/y.txt" it gives
    // "Archive".
    request.archiveName = items.size() == 1 ? std::string(platform::path::lastComponent(request.itemURLs.front().path))
                                            : std::string(severalItemsName);
    // A job returns a list of paths, and a compression makes a single archive, hence the list of
    // one.
    return std::vector<FileURL>{job.service.compress(request, job.onPhase, job.stop)};
  });
  return runner.exitStatus();
}

const HostCommand::Registration registration({
    .name = "compress",
    .summary = "pack items of one folder into a new ZIP or 7z archive",
    .usage = usage,
    .run = run,
    .details = details,
});

}  // namespace
}  // namespace orvane::host
