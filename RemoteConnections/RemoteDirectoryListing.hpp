#pragma once
// Directory listings of FTP servers, as text, turned into entries. Two line
// formats are read: the Unix long listing (`ls -l` style, with or without a
// group column, "@" and "+" markers allowed) and the DOS style
// ("01-05-24  09:15AM  <DIR>  Reports"). Reading is total: a line in neither
// format is skipped, never an error. Symbolic links are left out, and so is
// every name that is not a single path component (".", "..", or one holding
// "/" or NUL), since callers build remote paths from these names.
#include <string>
#include <string_view>
#include <vector>

namespace orvane::RemoteDirectoryListing {

struct Entry {
  std::string name;
  bool isDirectory = false;

  // Names by canonical equivalence.
  bool operator==(const Entry& other) const;
};

// In listing order; duplicates stay; names keep inner spaces.
std::vector<Entry> entries(std::string_view listing);

// The directory names, in the order people see names listed.
std::vector<std::string> directoryNames(std::string_view listing);

}  // namespace orvane::RemoteDirectoryListing
