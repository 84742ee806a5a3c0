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
#include "Platform/FileURL.hpp"

namespace orvane {

class ArchiveEngine {
 public:
  using ProgressHandler = std::function<void(double fraction)>;
  virtual ~ArchiveEngine() = default;

  virtual ArchiveInspection inspect(const platform::FileURL& archive, const std::optional<std::string>& password,
                                    std::stop_token stop = {}) const = 0;

  virtual void extract(const platform::FileURL& archive, const platform::FileURL& staging,
                       const std::optional<std::string>& password, const ProgressHandler& onProgress,
                       std::stop_token stop = {}) const = 0;

  // `itemNames` are names of items inside `workingDirectory`.
  virtual void compress(const std::vector<std::string>& itemNames, const platform::FileURL& workingDirectory,
                        const platform::FileURL& stagedArchive, ArchiveCreationFormat format,
                        const std::optional<std::string>& password, const ProgressHandler& onProgress,
                        std::stop_token stop = {}) const = 0;
};

}  // namespace orvane
