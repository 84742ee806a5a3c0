#pragma once
// Everything below a folder, as text: one line per item with its path, kind,
// mode, size, link target and a checksum of its bytes. Comparing two
// manifests shows whether anything below the folder changed. Links are
// listed, never followed.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

namespace orvane::testing {

// `leavingOut`, when given, is a folder below `folder` whose whole subtree
// (itself included) the manifest skips: what lies around a destination.
inline std::string folderManifest(const std::string& folder, const std::string& leavingOut = {}) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> lines;
  for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::none);
       it != fs::recursive_directory_iterator(); ++it) {
    const std::string path = it->path().string();
    if (!leavingOut.empty() && path == leavingOut) {
      it.disable_recursion_pending();
      continue;
    }
    struct stat info {};
    ::lstat(path.c_str(), &info);
    std::string line = std::to_string(info.st_mode) + " " + std::to_string(info.st_size);
    if (S_ISLNK(info.st_mode)) {
      line += " -> " + fs::read_symlink(it->path()).string();
    } else if (S_ISREG(info.st_mode)) {
      std::ifstream in(path, std::ios::binary);
      line += " #" + std::to_string(std::hash<std::string>{}(std::string(std::istreambuf_iterator<char>(in), {})));
    }
    lines[path.substr(folder.size())] = line;
  }
  std::string manifest;
  for (const auto& [path, line] : lines) manifest += path + " " + line + "\n";
  return manifest;
}

}  // namespace orvane::testing
