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

inline bool hasPrefix(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace orvane::testing
