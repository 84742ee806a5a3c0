#pragma once
// Host, port and user name of an SFTP server from the address the user
// typed ("deploy@server:2222/var/www", "sftp://[fe80::1]:2200"). Never fails:
// whatever cannot be read as a port stays part of the host.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::SFTPServerAddress {

struct Parts {
  std::string host;
  std::optional<std::int64_t> port;
  std::optional<std::string> username;

  bool operator==(const Parts& other) const;
};

Parts parse(std::string_view address);

}  // namespace orvane::SFTPServerAddress
