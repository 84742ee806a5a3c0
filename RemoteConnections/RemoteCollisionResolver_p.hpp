#pragma once
// The resolver over names already turned into comparison keys, so that
// planning many groups normalizes each existing name once.
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "RemoteConnections/RemoteConnectionKind.hpp"

namespace orvane::RemoteCollisionResolver {

// The form in which two names compare: NFC, lower-cased first when asked.
std::string comparisonKey(std::string_view name, bool caseInsensitive);

std::optional<std::string> resolveAgainstKeys(std::string_view name, const std::set<std::string>& takenKeys,
                                              RemoteCollisionPolicy policy, bool caseInsensitive);

}  // namespace orvane::RemoteCollisionResolver
