#pragma once
// Shared helpers for the queue's tests: a temporary root, requests, raw
// files and folder listings.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RequestMailbox/IPCRequest.hpp"
#include "RequestMailbox/RequestQueue.hpp"
#include "TestSupport/FileContents.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

namespace orvane::testing {

inline IPCRequest makeRequest(platform::Date timestamp, FinderAction action = FinderAction::ping,
                              platform::Uuid id = platform::Uuid::random()) {
  FinderActionContext context;
  context.target = "/folder";
  return IPCRequest(id, timestamp, action, context);
}

// Every entry of a folder, hidden ones too, sorted; empty when it is missing.
inline std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

inline bool hasPrefix(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace orvane::testing
