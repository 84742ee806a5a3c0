/*
 * Decides which name an item gets in a folder where its own may be taken. Existing names are first
 * turned into comparison keys, and candidates are tested against those keys. The chosen name is
 * built from the original text, so keys are never handed out.
 */
#include "RemoteConnections/RemoteCollisionResolver.hpp"

#include "Platform/Core/Text.hpp"
#include "RemoteConnections/RemoteCollisionResolver_p.hpp"
#include "RemoteConnections/RemoteSourcePlanner.hpp"

namespace orvane::RemoteCollisionResolver {

std::string comparisonKey(std::string_view name, bool caseInsensitive) {
  return platform::text::nfc(caseInsensitive ? platform::text::lowercased(name) : std::string(name));
}

std::optional<std::string> resolveAgainstKeys(std::string_view name, const std::set<std::string>& takenKeys,
                                              RemoteCollisionPolicy policy, bool caseInsensitive) {
  const auto taken = [&](std::string_view candidate) {
    return takenKeys.contains(comparisonKey(candidate, caseInsensitive));
  };
  // The policy matters only for a taken name.
  if (!taken(name)) return std::string(name);
  switch (policy) {
    case RemoteCollisionPolicy::skip: return std::nullopt;
    case RemoteCollisionPolicy::overwrite: return std::string(name);
    case RemoteCollisionPolicy::rename:
    case RemoteCollisionPolicy::ask: break;
  }
  // Ends within |takenKeys| + 1 attempts: each candidate differs from the last.
  for (std::int64_t attempt = 2;; ++attempt) {
    // With "a.txt" and "a 2.txt" taken, attempt 2 fails and attempt 3 returns "a 3.txt".
    std::string candidate = RemoteSourcePlanner::renamed(name, attempt);
    if (!taken(candidate)) return candidate;
  }
}

std::optional<std::string> resolve(std::string_view name, const std::set<std::string>& existing,
                                   RemoteCollisionPolicy policy, bool caseInsensitive) {
  std::set<std::string> keys;
  // Names that differ only in form, or in case when that is ignored, collapse into one key.
  for (const auto& e : existing) keys.insert(comparisonKey(e, caseInsensitive));
  return resolveAgainstKeys(name, keys, policy, caseInsensitive);
}

}  // namespace orvane::RemoteCollisionResolver
