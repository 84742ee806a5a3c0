#pragma once
// The local time zone, named once for the whole process.
//
// While TZ is unset the C library looks at /etc/localtime again for every
// time it converts to local time (libarchive does that twice for every ZIP
// or 7z entry it lists; the archive tool several times for every entry it
// lists or writes). TZ=":/etc/localtime" names the very file the library
// would read, so times convert exactly as before, the zone read once.
#include <string_view>

namespace orvane::platform::timezone {

// The setting that names the zone the C library uses when TZ is unset.
inline constexpr std::string_view localZoneSetting = ":/etc/localtime";

// Sets TZ to `localZoneSetting` when the environment has no TZ at all; a TZ
// that is set, even empty, is kept. Called first thing in main, while the
// process has one thread (setenv is not safe beside other threads).
void nameLocalZone();

}  // namespace orvane::platform::timezone
