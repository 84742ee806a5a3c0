#pragma once
// The name a selected item gets in a remote folder that already holds
// `existing` names, under the connection's collision policy: a free name is
// kept; a taken one is skipped (absent), overwritten (kept), or renamed to
// the first free "name 2.ext", "name 3.ext", … (rename and ask alike).
// Names compare by canonical equivalence, and without regard to case when
// `caseInsensitive` (both sides lower-cased); the name returned keeps its case.
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "RemoteConnections/RemoteConnectionKind.hpp"

namespace orvane::RemoteCollisionResolver {

std::optional<std::string> resolve(std::string_view name, const std::set<std::string>& existing,
                                   RemoteCollisionPolicy policy, bool caseInsensitive);

}  // namespace orvane::RemoteCollisionResolver
