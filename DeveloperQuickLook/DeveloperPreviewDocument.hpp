#pragma once
// What every developer page builder returns.
#include <string>

namespace orvane {

struct DeveloperPreviewDocument {
  std::string html;    // the whole page
  std::string title;   // the file's last path component
  bool wasTruncated = false;  // the page shows less than the file holds

  friend bool operator==(const DeveloperPreviewDocument&, const DeveloperPreviewDocument&) = default;
};

}  // namespace orvane
