/*
 * Builds FTP URLs from a typed server address. Both public functions start from one shared step
 * that checks the kind, parses the text and reduces it to scheme, host and port. The folder
 * variant then adds its escaped segments to the still empty path. Bad input leaves as a thrown
 * RemoteUploadError, so callers never receive a partial URL.
 */
#include "RemoteConnections/FTPServerAddress.hpp"

#include <string>

#include "Platform/Core/TextScanning.hpp"
#include "RemoteConnections/RemoteUploadError.hpp"

namespace orvane::FTPServerAddress {
namespace {

using platform::URL;
using platform::URLComponents;

URLComponents baseComponents(std::string_view serverInput, RemoteConnectionKind kind,
                             std::optional<std::int64_t> port, RemoteFTPSMode ftpsMode) {
  if (kind != RemoteConnectionKind::ftp && kind != RemoteConnectionKind::ftps)
    throw RemoteUploadError::unsupported(std::string(notFTPMessage));

  std::string text(platform::text::trimmed(serverInput));
  if (text.empty()) throw RemoteUploadError::transport(std::string(emptyAddressMessage));
  // Lets a bare "server:21" parse as host and port. The scheme added here is provisional, since
  // the right one is set below.
  if (text.find("://") == std::string::npos) text.insert(0, "ftp://");

  auto components = URLComponents::parse(text);
  if (!components || !components->percentEncodedHost || components->percentEncodedHost->empty())
    throw RemoteUploadError::transport(std::string(unparsableAddressMessage));

  if (port) components->port = *port;
  // Explicit TLS begins on an ordinary FTP connection and so keeps the "ftp" scheme. For the plain
  // ftp kind the mode is ignored.
  const bool implicitTLS = kind == RemoteConnectionKind::ftps && ftpsMode == RemoteFTPSMode::implicitTLS;
  components->scheme = implicitTLS ? "ftps" : "ftp";
  components->percentEncodedUser.reset();
  components->percentEncodedPassword.reset();
  components->percentEncodedPath.clear();
  components->percentEncodedQuery.reset();
  components->percentEncodedFragment.reset();
  // A port outside 0 to 65535 cannot be assembled; it is reported here rather
  // than written into the URL.
  if (!components->string()) throw RemoteUploadError::transport(std::string(invalidAddressMessage));
  return *components;
}

}  // namespace

URL baseURL(std::string_view serverInput, RemoteConnectionKind kind, std::optional<std::int64_t> port,
            RemoteFTPSMode ftpsMode) {
  // Dereferencing relies on the assembly check at the end of `baseComponents`.
  return *baseComponents(serverInput, kind, port, ftpsMode).url();
}

URL destinationURL(std::string_view serverInput, std::string_view destinationPath, RemoteConnectionKind kind,
                   std::optional<std::int64_t> port, RemoteFTPSMode ftpsMode) {
  URLComponents components = baseComponents(serverInput, kind, port, ftpsMode);
  std::size_t start = 0;
  // The "<=" allows one round for an empty path and for what follows a final slash; such empty
  // pieces add nothing. "/a//b" gives "/a" and "/b", and the line after the loop completes it to
  // "/a/b/".
  while (start <= destinationPath.size()) {
    const auto slash = std::min(destinationPath.find('/', start), destinationPath.size());
    const std::string_view piece = destinationPath.substr(start, slash - start);
    if (!piece.empty()) components.percentEncodedPath += '/' + URLComponents::percentEncodedPathSegment(piece);
    start = slash + 1;
  }
  // A path with no pieces stays empty, so the result equals the base URL.
  if (!components.percentEncodedPath.empty()) components.percentEncodedPath += "/";
  return *components.url();
}

}  // namespace orvane::FTPServerAddress
