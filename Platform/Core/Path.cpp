/*
 * Splits and joins slash-separated names by searching for the last slash or dot. All but
 * appendingComponent drop trailing slashes first, so "/a/b/" and "/a/b" give the same result. A
 * returned string_view is a slice of the caller's text and must not outlive it; the other results
 * own their characters.
 */
#include "Platform/Core/Path.hpp"

namespace orvane::platform::path {
namespace {

// Stops at one character, so "///" becomes "/" and the root survives.
std::string_view trimTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

std::string_view lastComponent(std::string_view path) {
  path = trimTrailingSlashes(path);
  if (path == "/") return path;
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view extension(std::string_view path) {
  const std::string_view name = lastComponent(path);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
  return name.substr(dot + 1);
}

std::string deletingExtension(std::string_view path) {
  const std::string_view trimmed = trimTrailingSlashes(path);
  const std::string_view ext = extension(trimmed);
  if (ext.empty()) return std::string(trimmed);
  // For "/a/b.txt/" the trimmed text has 8 characters and the extension 3, so 8 - 3 - 1 = 4 keeps
  // "/a/b".
  return std::string(trimmed.substr(0, trimmed.size() - ext.size() - 1));
}

std::string deletingLastComponent(std::string_view path) {
  path = trimTrailingSlashes(path);
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  if (slash == 0) return "/";
  // The cut can leave slashes of its own: "a//b" is cut to "a/" and then trimmed to "a".
  return std::string(trimTrailingSlashes(path.substr(0, slash)));
}

std::string appendingComponent(std::string_view base, std::string_view component) {
  std::string out(base);
  // An empty base returns the component as it stands, leading slashes included.
  if (out.empty()) return std::string(component);
  if (out.back() != '/') out += '/';
  while (!component.empty() && component.front() == '/') component.remove_prefix(1);
  out += component;
  return out;
}

}  // namespace orvane::platform::path
