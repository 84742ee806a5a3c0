#include "OrvaneActionKit/OrvaneActionKitResources_p.hpp"

#include <string>
#include <vector>

#include <dlfcn.h>

#include "Platform/Path.hpp"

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

std::optional<platform::Bundle> bundle() {
  const auto& main = platform::Bundle::main();
  std::vector<std::string> places{main.resourcePath()};
  if (auto code = codeFolder()) places.push_back(*code);
  places.push_back(main.bundlePath());
  for (const auto& place : places)
    if (auto found = platform::Bundle::open(platform::path::appendingComponent(place, bundleName))) return found;
  return std::nullopt;
}

}  // namespace orvane::OrvaneActionKitResources
