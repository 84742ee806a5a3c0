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

  ArchiveInspection inspection{1, 10, false};
  Unpacking unpack = [](const platform::FileURL&, const ProgressHandler&, std::stop_token) {};
  mutable std::atomic<int> inspections{0};
  mutable std::atomic<int> extractions{0};

  ArchiveInspection inspect(const platform::FileURL&, const std::optional<std::string>&, std::stop_token) const override {
    ++inspections;
    return inspection;
  }
  void extract(const platform::FileURL&, const platform::FileURL& intoStaging, const std::optional<std::string>&,
               const ProgressHandler& onProgress, std::stop_token stop) const override {
    ++extractions;
    unpack(intoStaging, onProgress, stop);
  }
  void compress(const std::vector<std::string>&, const platform::FileURL&, const platform::FileURL&,
                ArchiveCreationFormat, const std::optional<std::string>&, const ProgressHandler&,
                std::stop_token) const override {
    throw std::logic_error("not used");
  }
};

}  // namespace orvane::testing
