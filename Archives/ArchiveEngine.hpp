#pragma once
// What the archive service asks of an archive engine: inspect an archive
// without unpacking it, extract it into a staging folder, create one from
// items. A stop requested on `stop` ends the call with
// ArchiveServiceError::cancelled.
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
  // Receives the fraction done (0 to 1), from any thread.
  using ProgressCallback = std::function<void(double fraction)>;

  virtual ~ArchiveEngine() = default;

  virtual ArchiveInspection inspect(const platform::FileURL& archive, const std::optional<std::string>& password,
                                    std::stop_token stop = {}) const = 0;
  virtual void extract(const platform::FileURL& archive, const platform::FileURL& intoStaging,
                       const std::optional<std::string>& password, const ProgressCallback& onProgress,
                       std::stop_token stop = {}) const = 0;
  virtual void compress(const std::vector<std::string>& itemNames, const platform::FileURL& workingDirectory,
                        const platform::FileURL& toStagedArchive, ArchiveCreationFormat format,
                        const std::optional<std::string>& password, const ProgressCallback& onProgress,
                        std::stop_token stop = {}) const = 0;
};

}  // namespace orvane
