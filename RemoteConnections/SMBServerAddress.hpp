#pragma once
// SMB addresses: the normalized URL of what the user typed, the share it
// points into, the share's root URL, and a host name the resolver can look up
// when the address came from a Bonjour service name.
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Core/URLComponents.hpp"

namespace orvane::SMBServerAddress {

inline constexpr std::string_view emptyAddressMessage = "Enter an SMB server or share.";
inline constexpr std::string_view invalidAddressMessage = "Enter an SMB address such as smb://server/share.";

// The trimmed text, with "smb://" put in front when it has no "://", parsed
// and otherwise unchanged. Throws RemoteUploadError (transport) when it is
// empty, does not parse, is not "smb" (any case) or has no host.
platform::URL normalizedURL(std::string_view address);

// The first non-empty piece of the decoded path ("Team Docs" for
// smb://server/Team%20Docs/2024); absent when there is none.
std::optional<std::string> shareDisplayName(const platform::URL& url);
// The same, lower-cased.
std::optional<std::string> shareName(const platform::URL& url);
// smb://server:445/Share for smb://user@server:445/Share/sub?x#y; absent for
// another scheme, no host or no share.
std::optional<platform::URL> shareRootURL(const platform::URL& url);

// The URL's host made resolvable; absent when the URL has no host.
std::optional<std::string> resolvableHost(const platform::URL& url);
// "Office-NAS._smb._tcp.local." gives "Office-NAS.local"; "server." gives "server".
std::string resolvableHost(std::string_view host);

}  // namespace orvane::SMBServerAddress
