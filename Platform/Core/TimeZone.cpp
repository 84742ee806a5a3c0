/*
 * Gives the process a default TZ, leaving one from the environment as it is.
 */
#include "Platform/Core/TimeZone.hpp"

#include <cstdlib>
#include <string>

namespace orvane::platform::timezone {

void nameLocalZone() {
  if (std::getenv("TZ") == nullptr) ::setenv("TZ", std::string(localZoneSetting).c_str(), 0);
}

}  // namespace orvane::platform::timezone
