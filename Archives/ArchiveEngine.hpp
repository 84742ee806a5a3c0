#pragma once
// What the archive service asks of an archive tool: look into an archive
// without unpacking it, unpack it into a staging folder, or pack items into a
// new archive. The service never reads an archive format itself; tests stand
// in for the tool with their own engine.
//
// Every operation may block for as long as the tool runs; a stop requested
// on `stop` ends the tool and fails with ArchiveServiceError::cancelled.
// Progress arrives as fractions from 0 to 1, in order, on the calling thread
// or another, never concurrently.
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Archives/ArchiveJobModels.hpp"
#include "Platform/Core/FileURL.hpp"

namespace orvane {

// A place the engine reads or writes: the user's archive or items, by path,
// or a place in a job's staging folder, named relative to that folder, which
// the service holds open. The tool is started in the held folder and told
// the relative path, so that another user who renames the folder's path
// while the tool runs redirects nothing. `url` names the same place by path,
// for messages and for engines that only work by path.
struct EnginePath {
  platform::FileURL url;
  int folder = -1;        // the held folder's descriptor; -1 for a path of the user's
  std::string relative;   // below `folder`

  EnginePath(platform::FileURL place) : url(std::move(place)) {}
  EnginePath(platform::FileURL place, int heldFolder, std::string below)
      : url(std::move(place)), folder(heldFolder), relative(std::move(below)) {}
  bool isHeld() const { return folder >= 0; }
};

class ArchiveEngine {
 public:
  using ProgressHandler = std::function<void(double fraction)>;
  virtual ~ArchiveEngine() = default;

  virtual ArchiveInspection inspect(const EnginePath& archive, const std::optional<std::string>& password,
                                    std::stop_token stop = {}) const = 0;

  // When both are held, they are held in the same folder.
  virtual void extract(const EnginePath& archive, const EnginePath& staging,
                       const std::optional<std::string>& password, const ProgressHandler& onProgress,
                       std::stop_token stop = {}) const = 0;

  // `itemNames` are names of items inside `workingDirectory`. The folder the
  // staged archive is written in is never packed, even when it lies inside
  // an item.
  virtual void compress(const std::vector<std::string>& itemNames, const platform::FileURL& workingDirectory,
                        const EnginePath& stagedArchive, ArchiveCreationFormat format,
                        const std::optional<std::string>& password, const ProgressHandler& onProgress,
                        std::stop_token stop = {}) const = 0;
};

}  // namespace orvane
