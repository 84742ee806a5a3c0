/*
 * Converts the connection enumerations to and from JSON, and supplies user-facing labels for two
 * of them. Labels come from tables indexed by the enumerator's number, while JSON goes through one
 * pair of templates built on the raw names. The two texts are independent: googleDrive is shown as
 * "Google Drive" but stored as "googleDrive", so a label can be reworded without touching saved
 * data.
 */
#include "RemoteConnections/RemoteConnectionKind.hpp"

namespace orvane {
namespace {

template <class E>
struct DisplayName {
  E value;
  std::string_view text;
};

constexpr std::array<DisplayName<RemoteConnectionKind>, 6> kindDisplayNames{{
    {RemoteConnectionKind::smb, "SMB"},
    {RemoteConnectionKind::sftp, "SFTP"},
    {RemoteConnectionKind::ftp, "FTP"},
    {RemoteConnectionKind::ftps, "FTPS"},
    {RemoteConnectionKind::googleDrive, "Google Drive"},
    {RemoteConnectionKind::oneDrive, "OneDrive"},
}};
constexpr std::array<DisplayName<RemoteFTPSMode>, 2> ftpsModeDisplayNames{{
    {RemoteFTPSMode::explicitTLS, "Explicit (AUTH TLS)"},
    {RemoteFTPSMode::implicitTLS, "Implicit (port 990)"},
}};
// displayName indexes these tables without searching them, so row order must equal enumerator
// order. A row out of place stops the build here instead of showing the wrong label.
static_assert(rowsFollowCases(kindDisplayNames, &DisplayName<RemoteConnectionKind>::value));
static_assert(rowsFollowCases(ftpsModeDisplayNames, &DisplayName<RemoteFTPSMode>::value));

template <class E>
platform::json::Json nameJSON(E value) {
  return std::string(rawValue(value));
}

// The lambda turns a name into its enumerator, and typeName is passed along to identify the
// enumeration being decoded.
template <class E>
E fromNameJSON(const platform::json::Json& value, std::string_view typeName) {
  return platform::json::named(value, [](std::string_view name) { return fromRawValue<E>(name); }, typeName);
}

}  // namespace

// Unchecked lookup: ftps has number 3 and so reads the fourth row, "FTPS". A value cast from a
// number outside the enumeration would read past the table.
std::string_view displayName(RemoteConnectionKind kind) { return kindDisplayNames[static_cast<std::size_t>(kind)].text; }
std::string_view displayName(RemoteFTPSMode mode) { return ftpsModeDisplayNames[static_cast<std::size_t>(mode)].text; }

platform::json::Json toJSON(RemoteConnectionKind kind) { return nameJSON(kind); }
platform::json::Json toJSON(RemoteFTPSMode mode) { return nameJSON(mode); }
platform::json::Json toJSON(RemoteCollisionPolicy policy) { return nameJSON(policy); }
platform::json::Json toJSON(RemoteAuthenticationKind kind) { return nameJSON(kind); }

RemoteConnectionKind remoteConnectionKindFromJSON(const platform::json::Json& value) {
  return fromNameJSON<RemoteConnectionKind>(value, "RemoteConnectionKind");
}
RemoteFTPSMode remoteFTPSModeFromJSON(const platform::json::Json& value) {
  return fromNameJSON<RemoteFTPSMode>(value, "RemoteFTPSMode");
}
RemoteCollisionPolicy remoteCollisionPolicyFromJSON(const platform::json::Json& value) {
  return fromNameJSON<RemoteCollisionPolicy>(value, "RemoteCollisionPolicy");
}
RemoteAuthenticationKind remoteAuthenticationKindFromJSON(const platform::json::Json& value) {
  return fromNameJSON<RemoteAuthenticationKind>(value, "RemoteAuthenticationKind");
}

}  // namespace orvane
