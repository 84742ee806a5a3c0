/*
 * Checks the glyph in the kit's bundle first and the strings tables second, and throws at the
 * first one missing, so a single call reports at most one problem. The messages list the folders
 * searched, to show where an incomplete installation should be looked into.
 */
#include "Host/Resources.hpp"

#include <stdexcept>
#include <string>
#include <vector>

#include "OrvaneActionKit/OrvaneActionKitResources.hpp"
#include "Platform/HostUI/Bundle.hpp"

namespace orvane::host {
namespace {

std::string listed(const std::vector<std::string>& folders) {
  std::string text;
  for (const auto& folder : folders) text += (text.empty() ? "" : ", ") + folder;
  return text;
}

}  // namespace

void requireResources() {
  namespace kit = OrvaneActionKitResources;
  const auto bundle = kit::bundle();
  if (!bundle || !bundle->pathForResource(kit::glyphName, kit::glyphType))
    throw std::runtime_error("cannot find the product glyph \"" + std::string(kit::bundleName) + "/" +
                             std::string(kit::glyphName) + "." + std::string(kit::glyphType) +
                             "\" in " + listed(kit::searchedFolders()) + " (is orvane installed with its resources?)");
  // Named where they belong when the resource folder itself is missing.
  const auto& main = platform::Bundle::main();
  // If the main bundle sits in the first candidate folder, the message names that folder alone,
  // otherwise all candidates. front() needs a list that is not empty.
  const auto folders = platform::Bundle::mainResourceFolders();
  if (main.localizations().empty())
    throw std::runtime_error("cannot find the strings tables (\"<language>.lproj/Localizable.strings\") in " +
                             (main.resourcePath() == folders.front() ? main.resourcePath() : listed(folders)) +
                             " (is orvane installed with its resources?)");
}

}  // namespace orvane::host
