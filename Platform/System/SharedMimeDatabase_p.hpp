#pragma once
// The system's shared MIME database (freedesktop.org shared-mime-info), as
// far as uniform types need it: the media type of a file-name extension
// ("psd" -> "image/vnd.adobe.photoshop") and which types a type is a kind of.
// Read from "mime/globs2" and "mime/subclasses" under each data folder, each
// file bounded in size; a folder without a database adds nothing, so a
// missing database is an empty one.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

class SharedMimeDatabase {
 public:
  // Earlier folders win for an extension they know.
  static SharedMimeDatabase load(const std::vector<std::string>& dataFolders);
  // The database of dataDirectories(), read once on first use.
  static const SharedMimeDatabase& system();

  // The type of files named "*.<extension>". A case-sensitive pattern
  // matches its own spelling only, and wins over one of any case at equal
  // weight ("C" is C++, "c" is C); others match any case. Only patterns of that
  // exact form count ("*.tar.gz" names no extension). Absent when no pattern
  // names it, or when a folder's best-weighted patterns for it name two
  // types (".ts" is both translations and a video stream): the name alone
  // cannot tell.
  std::optional<std::string> typeForExtension(std::string_view extension) const;

  // Whether `type`, or a type it is a subclass of, has the top-level media
  // type `media` ("image" for "image/jxl").
  bool hasMediaType(std::string_view type, std::string_view media) const;

 private:
  struct Match {
    int weight = 0;
    std::string type;  // empty when ambiguous
  };
  using Matches = std::map<std::string, Match, std::less<>>;

  void addFolder(const std::string& folder);

  Matches caseSensitive_;
  Matches anyCase_;  // keyed by the lower-cased extension
  std::map<std::string, std::set<std::string>, std::less<>> parents_;
};

}  // namespace orvane::platform
