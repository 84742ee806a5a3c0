#pragma once
// The base URL of an FTP or FTPS server and of a folder on it, from the
// address the user typed: the right scheme for the TLS mode, the port, and
// nothing else (no user, password, path, query or fragment).
#include <cstdint>
#include <optional>
#include <string_view>

#include "Platform/Core/URLComponents.hpp"
#include "RemoteConnections/RemoteConnectionKind.hpp"

namespace orvane::FTPServerAddress {

inline constexpr std::string_view notFTPMessage = "The connection is not FTP or FTPS.";
inline constexpr std::string_view emptyAddressMessage = "Enter an FTP server address.";
inline constexpr std::string_view unparsableAddressMessage = "Enter an FTP address such as ftp://server or server:21.";
inline constexpr std::string_view invalidAddressMessage = "The FTP server address is invalid.";

// Scheme, host and port only, with an empty path. `port`, when given,
// replaces a port written in the text. Throws RemoteUploadError: unsupported
// for a kind other than ftp or ftps; transport for an empty or unparsable
// address, and for a port outside 0 to 65535.
platform::URL baseURL(std::string_view serverInput, RemoteConnectionKind kind, std::optional<std::int64_t> port,
                      RemoteFTPSMode ftpsMode);

// The base URL with each non-empty "/"-separated piece of `destinationPath`
// appended as an escaped folder segment ending in "/".
platform::URL destinationURL(std::string_view serverInput, std::string_view destinationPath,
                             RemoteConnectionKind kind, std::optional<std::int64_t> port, RemoteFTPSMode ftpsMode);

}  // namespace orvane::FTPServerAddress
