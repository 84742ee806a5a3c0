#pragma once
// Everything below a folder, as text: one line per item with its path, kind,
// mode, size, link target and a checksum of its bytes. Comparing two
// manifests shows whether anything below the folder changed.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

namespace orvane::testing {

inline std::string folderManifest(const std::string& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> lines;
  for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::none);
       it != fs::recursive_directory_iterator(); ++it) {
    const std::string path = it->path().string();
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
