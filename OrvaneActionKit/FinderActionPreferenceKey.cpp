/*
 * Raises the stored schema version to the current one when it is lower, touching no other setting.
 */
#include "OrvaneActionKit/FinderActionPreferenceKey.hpp"

namespace orvane {

std::int64_t OrvaneSettingsSchema::migrate(platform::SettingsSuite& settings) {
  const std::int64_t stored = settings.integer(versionKey);
  if (stored >= currentVersion) return stored;
  settings.set(versionKey, currentVersion);
  return currentVersion;
}

}  // namespace orvane
