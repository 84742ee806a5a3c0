#pragma once
// Why an archive could not be listed for a preview. The texts are fixed
// English, not localized.
#include <string>

#include "Platform/Core/Error.hpp"
#include "Platform/Core/RawValue.hpp"

namespace orvane {

class ArchivePreviewError : public Error {
 public:
  enum class Kind { unreadableArchive, archiveToolUnavailable, timedOut };

  // libarchive's message, or empty (then described by a fixed text).
  static ArchivePreviewError unreadableArchive(std::string message);
  static ArchivePreviewError archiveToolUnavailable();
  static ArchivePreviewError timedOut();

  Kind kind() const { return kind_; }
  // The payload of unreadableArchive; empty for the other kinds.
  const std::string& detail() const { return detail_; }

  bool operator==(const ArchivePreviewError& other) const {
    return kind_ == other.kind_ && detail_ == other.detail_;
  }

 private:
  ArchivePreviewError(Kind kind, std::string detail);
  Kind kind_;
  std::string detail_;
};

template <>
struct RawValueTable<ArchivePreviewError::Kind> {
  static constexpr std::array<std::string_view, 3> names{"unreadableArchive", "archiveToolUnavailable", "timedOut"};
};

}  // namespace orvane
