#include "OrvaneActionKit/OrvaneActionKitResources.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <dlfcn.h>

#include "Platform/Core/Path.hpp"

namespace orvane::OrvaneActionKitResources {
namespace {

// The folder of the executable or shared library this function was linked into.
std::optional<std::string> codeFolder() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&codeFolder), &info) == 0 || !info.dli_fname) return std::nullopt;
  std::string file(info.dli_fname);
  if (file.empty() || file.front() != '/') return std::nullopt;
  return platform::path::deletingLastComponent(file);
}

}  // namespace

std::vector<std::string> searchedFolders() {
  // The main bundle's resource folder is the first of these that exists;
  // each is listed, so that a message can say where the bundle belongs.
  std::vector<std::string> places = platform::Bundle::mainResourceFolders();
  places.pop_back();
  if (auto code = codeFolder()) places.push_back(*code);
  places.push_back(platform::Bundle::main().bundlePath());
  std::vector<std::string> unique;
  for (auto& place : places)
    if (std::ranges::find(unique, place) == unique.end()) unique.push_back(std::move(place));
  return unique;
}

std::optional<platform::Bundle> bundle() {
  for (const auto& place : searchedFolders())
    if (auto found = platform::Bundle::open(platform::path::appendingComponent(place, bundleName))) return found;
  return std::nullopt;
}

}  // namespace orvane::OrvaneActionKitResources
