#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "RemoteConnections/FTPServerAddress.hpp"
#include "RemoteConnections/RemoteUploadError.hpp"
#include "RemoteConnections/SFTPServerAddress.hpp"
#include "RemoteConnections/SMBServerAddress.hpp"

using namespace orvane;
using Kind = RemoteConnectionKind;
using Mode = RemoteFTPSMode;
using platform::URL;

namespace {

// The error an address operation throws, or absent when it succeeds.
template <class Operation>
std::optional<RemoteUploadError> errorOf(Operation operation) {
  try {
    operation();
  } catch (const RemoteUploadError& error) {
    return error;
  }
  return std::nullopt;
}

URL url(const char* text) { return *URL::parse(text); }

}  // namespace

TEST(FTPServerAddress, BaseURLTable) {
  struct Case {
    std::string input;
    Kind kind;
    std::optional<std::int64_t> port;
    Mode mode;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"server", Kind::ftp, {}, Mode::explicitTLS, "ftp://server"},
      {"server", Kind::ftp, 2121, Mode::explicitTLS, "ftp://server:2121"},
      {"server:21", Kind::ftp, {}, Mode::explicitTLS, "ftp://server:21"},
      {"server:21", Kind::ftp, 990, Mode::explicitTLS, "ftp://server:990"},
      {"  server\n", Kind::ftp, {}, Mode::explicitTLS, "ftp://server"},
      {"ftp://user@server/pub?x#y", Kind::ftp, {}, Mode::explicitTLS, "ftp://server"},
      {"ftp://user:secret@server:2100/pub/", Kind::ftp, {}, Mode::explicitTLS, "ftp://server:2100"},
      {"server", Kind::ftps, {}, Mode::explicitTLS, "ftp://server"},
      {"server", Kind::ftps, {}, Mode::implicitTLS, "ftps://server"},
      {"server", Kind::ftp, {}, Mode::implicitTLS, "ftp://server"},
      {"sftp://server", Kind::ftp, {}, Mode::explicitTLS, "ftp://server"},
      {"FTP://Server.Example", Kind::ftp, {}, Mode::explicitTLS, "ftp://Server.Example"},
      {"[fe80::1]:2121", Kind::ftp, {}, Mode::explicitTLS, "ftp://[fe80::1]:2121"},
      {"server", Kind::ftp, 0, Mode::explicitTLS, "ftp://server:0"},
      {"server", Kind::ftp, 65535, Mode::explicitTLS, "ftp://server:65535"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FTPServerAddress::baseURL(c.input, c.kind, c.port, c.mode).absoluteString(), c.expected) << c.input;
}

TEST(FTPServerAddress, FailuresTable) {
  using K = RemoteUploadError::Kind;
  struct Case {
    std::string input;
    Kind kind;
    std::optional<std::int64_t> port;
    K error;
    std::string_view message;
  };
  const std::vector<Case> cases = {
      {"", Kind::sftp, {}, K::unsupported, FTPServerAddress::notFTPMessage},
      {"server", Kind::smb, {}, K::unsupported, FTPServerAddress::notFTPMessage},
      {" \t\n", Kind::ftp, {}, K::transport, FTPServerAddress::emptyAddressMessage},
      {"ftp://", Kind::ftp, {}, K::transport, FTPServerAddress::unparsableAddressMessage},
      {"ftp:///path", Kind::ftp, {}, K::transport, FTPServerAddress::unparsableAddressMessage},
      {"my server", Kind::ftp, {}, K::transport, FTPServerAddress::unparsableAddressMessage},
      {"server:ftp", Kind::ftp, {}, K::transport, FTPServerAddress::unparsableAddressMessage},
      // A port that is no port fails instead of producing "ftp://server:-5".
      {"server", Kind::ftp, -5, K::transport, FTPServerAddress::invalidAddressMessage},
      {"server", Kind::ftps, 65536, K::transport, FTPServerAddress::invalidAddressMessage},
      {"server", Kind::ftp, INT64_MIN, K::transport, FTPServerAddress::invalidAddressMessage},
      {"server", Kind::ftp, INT64_MAX, K::transport, FTPServerAddress::invalidAddressMessage},
  };
  for (const auto& c : cases) {
    const auto error = errorOf([&] { FTPServerAddress::baseURL(c.input, c.kind, c.port, Mode::explicitTLS); });
    ASSERT_TRUE(error) << c.input;
    EXPECT_EQ(error->kind(), c.error) << c.input;
    EXPECT_EQ(error->errorDescription(), c.message) << c.input;
    EXPECT_EQ(error->isRetryable(), c.error == K::transport);
  }
}

TEST(FTPServerAddress, DestinationURLAppendsEscapedFolders) {
  const auto destination = [](std::string_view path) {
    return FTPServerAddress::destinationURL("server:21", path, Kind::ftp, {}, Mode::explicitTLS).absoluteString();
  };
  EXPECT_EQ(destination("/a b/c"), "ftp://server:21/a%20b/c/");
  EXPECT_EQ(destination("/incoming//2024/"), "ftp://server:21/incoming/2024/");
  EXPECT_EQ(destination("/"), "ftp://server:21");
  EXPECT_EQ(destination(""), "ftp://server:21");
  EXPECT_EQ(destination("100%/#1?/M\xC3\xA4rz"), "ftp://server:21/100%25/%231%3F/M%C3%A4rz/");
  EXPECT_TRUE(errorOf([] { FTPServerAddress::destinationURL("server", "/a", Kind::ftp, -1, Mode::explicitTLS); }));
}

TEST(SFTPServerAddress, ParseTable) {
  using Parts = SFTPServerAddress::Parts;
  struct Case {
    std::string input;
    Parts parts;
  };
  const std::vector<Case> cases = {
      {"sftp://deploy@server:2222/var/www", {"server", 2222, "deploy"}},
      {"SSH://server", {"server", {}, {}}},
      {"sftp://ssh://server", {"server", {}, {}}},
      {"ssh://sftp://server", {"sftp:", {}, {}}},  // each prefix is tested once, in order
      {"a@b@server", {"server", {}, "a@b"}},
      {"@server", {"server", {}, {}}},
      {"[fe80::1]:2200", {"fe80::1", 2200, {}}},
      {"[fe80::1]", {"fe80::1", {}, {}}},
      {"[fe80::1]:", {"fe80::1", {}, {}}},
      {"[fe80::1]x:22", {"fe80::1", {}, {}}},
      {"[fe80::1]:ssh", {"fe80::1", {}, {}}},
      {"[fe80::1", {"[fe80::1", {}, {}}},
      {"fe80::1", {"fe80::1", {}, {}}},
      {"server:", {"server:", {}, {}}},
      {"server:ssh", {"server:ssh", {}, {}}},
      {"server:-5", {"server", -5, {}}},
      {"server:+22", {"server", 22, {}}},
      {"server:99999999999999999999", {"server:99999999999999999999", {}, {}}},
      {"  user@host:22  ", {"host", 22, "user"}},
      {"", {"", {}, {}}},
  };
  for (const auto& c : cases) {
    const Parts parsed = SFTPServerAddress::parse(c.input);
    EXPECT_EQ(parsed, c.parts) << c.input << " -> host " << parsed.host;
  }
}

TEST(SMBServerAddress, NormalizedURL) {
  EXPECT_EQ(SMBServerAddress::normalizedURL("server/Share").absoluteString(), "smb://server/Share");
  EXPECT_EQ(SMBServerAddress::normalizedURL("SMB://server").absoluteString(), "SMB://server");
  EXPECT_EQ(SMBServerAddress::normalizedURL(" smb://u@nas:445/S?x#y ").absoluteString(), "smb://u@nas:445/S?x#y");
  struct Case {
    std::string input;
    std::string_view message;
  };
  const std::vector<Case> failures = {
      {"", SMBServerAddress::emptyAddressMessage},
      {" \n", SMBServerAddress::emptyAddressMessage},
      {"afp://server", SMBServerAddress::invalidAddressMessage},
      {"smb://", SMBServerAddress::invalidAddressMessage},
      {"smb:///Share", SMBServerAddress::invalidAddressMessage},
      {"my nas/Share", SMBServerAddress::invalidAddressMessage},
      {"://server", SMBServerAddress::invalidAddressMessage},
  };
  for (const auto& c : failures) {
    const auto error = errorOf([&] { SMBServerAddress::normalizedURL(c.input); });
    ASSERT_TRUE(error) << c.input;
    EXPECT_EQ(error->kind(), RemoteUploadError::Kind::transport);
    EXPECT_EQ(error->errorDescription(), c.message) << c.input;
  }
}

TEST(SMBServerAddress, Shares) {
  EXPECT_EQ(SMBServerAddress::shareDisplayName(url("smb://server/Team%20Docs/2024")), "Team Docs");
  EXPECT_EQ(SMBServerAddress::shareName(url("smb://server/Team%20Docs/2024")), "team docs");
  EXPECT_EQ(SMBServerAddress::shareName(url("smb://server/%C3%84rger")), "\xC3\xA4rger");
  EXPECT_EQ(SMBServerAddress::shareDisplayName(url("afp://server//Share")), "Share");  // scheme plays no part
  EXPECT_FALSE(SMBServerAddress::shareDisplayName(url("smb://server")));
  EXPECT_FALSE(SMBServerAddress::shareDisplayName(url("smb://server/")));
  EXPECT_FALSE(SMBServerAddress::shareName(url("smb://server//")));

  const auto root = [](const char* text) -> std::optional<std::string> {
    const auto r = SMBServerAddress::shareRootURL(url(text));
    if (!r) return std::nullopt;
    return r->absoluteString();
  };
  EXPECT_EQ(root("smb://user@server:445/Share%20A/sub/dir?x#y"), "smb://server:445/Share%20A");
  EXPECT_EQ(root("smb://server/Share/x"), "smb://server/Share");
  EXPECT_EQ(root("SMB://server//Share"), "SMB://server/Share");
  EXPECT_FALSE(root("afp://server/Share"));
  EXPECT_FALSE(root("smb://server"));
  EXPECT_FALSE(root("smb:///Share"));
}

TEST(SMBServerAddress, ResolvableHostTable) {
  struct Case {
    std::string input, expected;
  };
  const std::vector<Case> cases = {
      {"Office-NAS._smb._tcp.local.", "Office-NAS.local"},
      {"Office-NAS._SMB._TCP", "Office-NAS.local"},
      {"NAS._afpovertcp._tcp.local", "NAS.local"},
      {"NAS._cifs._tcp.local..", "NAS.local"},
      {"NAS._smb._tcp.example", "NAS.local"},
      {"NAS.lan", "NAS.lan"},
      {"server.", "server"},
      {"...", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SMBServerAddress::resolvableHost(std::string_view(c.input)), c.expected) << c.input;

  EXPECT_EQ(SMBServerAddress::resolvableHost(url("smb://Office-NAS._smb._tcp.local./Share")), "Office-NAS.local");
  EXPECT_EQ(SMBServerAddress::resolvableHost(url("smb://[fe80::1]/Share")), "fe80::1");
  EXPECT_FALSE(SMBServerAddress::resolvableHost(url("smb:///Share")));
  EXPECT_FALSE(SMBServerAddress::resolvableHost(url("relative/path")));
}

TEST(RemoteUploadError, DescriptionsAndRetry) {
  EXPECT_EQ(RemoteUploadError::transport("x").errorDescription(), "x");
  EXPECT_STREQ(RemoteUploadError::transport("x").what(), "x");
  EXPECT_EQ(RemoteUploadError::sourceMissing("/tmp/a").errorDescription(), "The source no longer exists: /tmp/a");
  EXPECT_EQ(RemoteUploadError::sourceMissing("/tmp/%@").errorDescription(), "The source no longer exists: /tmp/%@");
  EXPECT_EQ(RemoteUploadError::connectionMissing().errorDescription(), "The remote connection no longer exists.");
  EXPECT_EQ(RemoteUploadError::connectionDisabled().errorDescription(), "The remote connection is disabled.");
  EXPECT_EQ(RemoteUploadError::emptySelection().errorDescription(), "Select at least one file or folder to upload.");
  EXPECT_EQ(RemoteUploadError::credentialsMissing().errorDescription(), "Credentials are missing.");
  EXPECT_EQ(RemoteUploadError::hostKey("changed").errorDescription(), "changed");
  EXPECT_TRUE(RemoteUploadError::transport("x").isRetryable());
  EXPECT_FALSE(RemoteUploadError::certificate("x").isRetryable());
  EXPECT_FALSE(RemoteUploadError::sourceMissing("x").isRetryable());
}
