#pragma once
// The pure rules that turn a request context, the menu settings and the
// installed terminals into the product's Finder menu. Same inputs, same tree:
// nothing here reads settings, files or clocks.
#include <vector>

#include "OrvaneActionKit/FinderActionContext.hpp"
#include "OrvaneActionKit/FinderMenuConfiguration.hpp"
#include "OrvaneActionKit/TerminalCatalog.hpp"

namespace orvane::FinderMenuPolicy {

// The menu tree: at most one level of groups, separators only inside the
// open-in group. `installedTerminals` are in catalogue order.
std::vector<FinderMenuEntry> entries(const FinderActionContext& context, const FinderMenuConfiguration& configuration,
                                     const std::vector<TerminalDefinition>& installedTerminals);

// The configured terminal when it is installed (under any of its
// identifiers), else the installed Terminal, else the first installed one.
const TerminalDefinition* resolvedDefaultTerminal(const FinderMenuConfiguration& configuration,
                                                  const std::vector<TerminalDefinition>& installedTerminals);

}  // namespace orvane::FinderMenuPolicy
