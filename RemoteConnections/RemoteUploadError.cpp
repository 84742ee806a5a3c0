#include "RemoteConnections/RemoteUploadError.hpp"

#include "Platform/HostUI/Bundle.hpp"

namespace orvane {
namespace {

// The running application's default strings table, keyed by the English
// text; the English text stands where there is no translation.
std::string localized(std::string_view english) { return platform::Bundle::main().localizedString(english); }

// Puts `argument` in place of the first "%@" of a localized format.
std::string formatted(const std::string& format, std::string_view argument) {
  const auto at = format.find("%@");
  if (at == std::string::npos) return format;
  std::string out = format.substr(0, at);
  out += argument;
  out += format.substr(at + 2);
  return out;
}

std::string describe(RemoteUploadError::Kind kind, const std::string& payload) {
  using Kind = RemoteUploadError::Kind;
  switch (kind) {
    case Kind::sourceMissing:
      return formatted(localized(RemoteUploadError::sourceMissingFormat), payload);
    case Kind::connectionMissing:
      return localized(RemoteUploadError::connectionMissingText);
    case Kind::connectionDisabled:
      return localized(RemoteUploadError::connectionDisabledText);
    case Kind::emptySelection:
      return localized(RemoteUploadError::emptySelectionText);
    case Kind::credentialsMissing:
      return localized(RemoteUploadError::credentialsMissingText);
    case Kind::unsupported:
    case Kind::authentication:
    case Kind::permission:
    case Kind::transport:
    case Kind::certificate:
    case Kind::hostKey:
      break;
  }
  return payload;
}

}  // namespace

RemoteUploadError::RemoteUploadError(Kind kind, std::string payload)
    : Error(describe(kind, payload)), kind_(kind), payload_(std::move(payload)) {}

}  // namespace orvane
