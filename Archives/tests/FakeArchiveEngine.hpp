#pragma once
// An archive engine whose inspection and unpacking a test writes itself, for
// service tests in which the real tool is not the point.
#include <atomic>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Archives/ArchiveEngine.hpp"
#include "Archives/ArchiveServiceError.hpp"

namespace orvane::testing {

class FakeArchiveEngine : public ArchiveEngine {
 public:
  using Unpacking = std::function<void(const platform::FileURL& staging, const ProgressHandler& onProgress,
                                       std::stop_token stop)>;

  using Packing = std::function<void(const std::vector<std::string>& itemNames, const platform::FileURL& workingDirectory,
                                     const platform::FileURL& stagedArchive, const ProgressHandler& onProgress,
                                     std::stop_token stop)>;

  ArchiveInspection inspection{1, 10, false};
  // When set, the inspection of each archive in place of `inspection`.
  std::function<ArchiveInspection(const platform::FileURL& archive)> inspectionOf;
  Unpacking unpack = [](const platform::FileURL&, const ProgressHandler&, std::stop_token) {};
  Packing pack = [](const std::vector<std::string>&, const platform::FileURL&, const platform::FileURL&,
                    const ProgressHandler&, std::stop_token) { throw std::logic_error("not used"); };
  mutable std::atomic<int> inspections{0};
  mutable std::atomic<int> extractions{0};
  mutable std::atomic<int> compressions{0};

  // The fake works by path: it is given the places' paths.
  ArchiveInspection inspect(const EnginePath& archive, const std::optional<std::string>&,
                            std::stop_token) const override {
    ++inspections;
    return inspectionOf ? inspectionOf(archive.url) : inspection;
  }
  void extract(const EnginePath&, const EnginePath& intoStaging, const std::optional<std::string>&,
               const ProgressHandler& onProgress, std::stop_token stop) const override {
    ++extractions;
    unpack(intoStaging.url, onProgress, stop);
  }
  void compress(const std::vector<std::string>& itemNames, const platform::FileURL& workingDirectory,
                const EnginePath& toStagedArchive, ArchiveCreationFormat, const std::optional<std::string>&,
                const ProgressHandler& onProgress, std::stop_token stop) const override {
    ++compressions;
    pack(itemNames, workingDirectory, toStagedArchive.url, onProgress, stop);
  }
};

}  // namespace orvane::testing
