#pragma once
// The vocabularies of a saved connection: the kind of server, how FTPS starts
// TLS, what an upload does with a name that exists, how the connection
// authenticates. Each is stored by its name string.
#include <array>
#include <cstdint>
#include <string_view>

#include "Platform/Core/Json.hpp"
#include "Platform/Core/RawValue.hpp"

namespace orvane {

enum class RemoteConnectionKind : std::uint8_t { smb, sftp, ftp, ftps, googleDrive, oneDrive };

template <>
struct RawValueTable<RemoteConnectionKind> {
  static constexpr std::array<std::string_view, 6> names{"smb", "sftp", "ftp", "ftps", "googleDrive", "oneDrive"};
};

std::string_view displayName(RemoteConnectionKind kind);

enum class RemoteFTPSMode : std::uint8_t { explicitTLS, implicitTLS };

template <>
struct RawValueTable<RemoteFTPSMode> {
  static constexpr std::array<std::string_view, 2> names{"explicitTLS", "implicitTLS"};
};

std::string_view displayName(RemoteFTPSMode mode);

enum class RemoteCollisionPolicy : std::uint8_t { rename, skip, overwrite, ask };

template <>
struct RawValueTable<RemoteCollisionPolicy> {
  static constexpr std::array<std::string_view, 4> names{"rename", "skip", "overwrite", "ask"};
};

enum class RemoteAuthenticationKind : std::uint8_t { password, privateKey, oauth };

template <>
struct RawValueTable<RemoteAuthenticationKind> {
  static constexpr std::array<std::string_view, 3> names{"password", "privateKey", "oauth"};
};

// JSON form of each: the name string; an unknown name fails to decode.
platform::json::Json toJSON(RemoteConnectionKind kind);
platform::json::Json toJSON(RemoteFTPSMode mode);
platform::json::Json toJSON(RemoteCollisionPolicy policy);
platform::json::Json toJSON(RemoteAuthenticationKind kind);
RemoteConnectionKind remoteConnectionKindFromJSON(const platform::json::Json& value);
RemoteFTPSMode remoteFTPSModeFromJSON(const platform::json::Json& value);
RemoteCollisionPolicy remoteCollisionPolicyFromJSON(const platform::json::Json& value);
RemoteAuthenticationKind remoteAuthenticationKindFromJSON(const platform::json::Json& value);

}  // namespace orvane
