#pragma once
// The names the archive service gives what it publishes: the new archive of a
// compression and the folder of a merged multi-part download. Pure text rules,
// no file system.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::archivenaming {

// Published when the requested folder name leaves nothing usable.
inline constexpr std::string_view fallbackMergedFolderName = "Google Drive Download";
// The longest merged folder name, in user-perceived characters.
inline constexpr std::size_t maximumMergedFolderNameCharacters = 180;
// ...and in bytes: a file name holds at most 255 bytes on the target file
// systems, and a taken name grows by a blank and a number.
inline constexpr std::size_t maximumMergedFolderNameBytes = 240;

// `archiveName` + "." + `extension`; absent when the name is empty, "." or
// "..", holds "/" or NUL, or the whole file name takes 256 bytes or more. The
// name is otherwise taken as given: blanks, leading dots and a name that
// already ends in an archive extension pass unchanged.
std::optional<std::string> archiveFileName(std::string_view archiveName, std::string_view extension);

// The requested folder name made publishable: blanks and line breaks trimmed
// from both ends, each "/", ":" and NUL replaced by "-" (a NUL would end the
// name early in every system call), the fallback for a result that is empty,
// "." or "..", and the rest cut to its first 180 characters and 240 bytes
// without splitting a character.
std::string sanitizedOutputFolderName(std::string_view requested);

}  // namespace orvane::archivenaming
