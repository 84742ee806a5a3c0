#pragma once
// Reads the progress lines of the two upload tools, one line at a time and
// without state: curl's progress meter, sftp's progress line and sftp's
// "Uploading <local> to <remote>" announcement. A line of another shape
// gives nothing; nothing here fails, so every line read can be fed in.
#include <optional>
#include <string>
#include <string_view>

namespace orvane::TransferProgressMeter {

// The percentage sent (fifth column) of a curl meter line of more than 8
// columns whose first, third and fifth columns are integers, the first and
// fifth from 0 to 100.
std::optional<int> curlPercentage(std::string_view line);

// The last "N%" column of an sftp line of more than 4 columns, when N is
// from 0 to 100 (a later out-of-range one ends the search with nothing).
std::optional<int> sftpPercentage(std::string_view line);

// The local path between the first "Uploading " and the last " to ".
std::optional<std::string> sftpUploadingSource(std::string_view line);

}  // namespace orvane::TransferProgressMeter
