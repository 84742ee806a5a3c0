#include "Archives/SevenZipEngine.hpp"

#include "Archives/ArchiveStaging_p.hpp"
#include "Archives/ZIPDirectory_p.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <array>
#include <mutex>
#include <span>

#include "OrvaneActionKit/OrvaneProduct.hpp"
#include "Platform/Core/FormattedText.hpp"
#include "Platform/Core/Path.hpp"
#include "Platform/Core/SaturatingArithmetic.hpp"
#include "Platform/Core/Text.hpp"
#include "Platform/Core/TextScanning.hpp"
#include "Platform/HostUI/Bundle.hpp"
#include "Platform/Process/ChildProcess.hpp"
#include "Platform/Process/Task.hpp"
#include "Platform/System/Log.hpp"

namespace orvane {
namespace {

namespace path = platform::path;
namespace text = platform::text;
using platform::FileURL;
using platform::ProcessRunResult;

constexpr std::string_view pathKey = "Path = ";
constexpr std::string_view sizeKey = "Size = ";
constexpr std::string_view encryptedLine = "Encrypted = +";
constexpr std::string_view passwordFragments[] = {"wrong password", "encrypted archive", "enter password"};
constexpr std::string_view diskFullFragments[] = {"there is no space on disk", "no space left"};
// The tool asks for a password on standard output; asking is not failing.
constexpr std::string_view passwordPrompt = "(will not be echoed)";
constexpr std::string_view redactedPassword = "-p\u2022\u2022\u2022";
// Heads the tool's list of files it warned about ("WARNINGS for files:",
// "Scan WARNINGS for files and folders:"); each entry reads
// "PATH : errno=13 : Permission denied".
constexpr std::string_view warningListHeader = "WARNINGS for files";
constexpr std::string_view errnoMarker = " : errno=";

const platform::Logger& log() {
  static const platform::Logger logger{std::string(OrvaneProduct::logSubsystem), "archive-engine"};
  return logger;
}

// A warning-list entry without the errno number: "PATH : Permission denied".
std::string warnedFile(std::string_view entry) {
  const auto marker = entry.find(errnoMarker);
  if (marker == std::string_view::npos) return std::string(entry);
  const auto reason = entry.find(" : ", marker + errnoMarker.size());
  if (reason == std::string_view::npos) return std::string(entry.substr(0, marker));
  return std::string(entry.substr(0, marker)) + std::string(entry.substr(reason));
}

std::string joined(const std::vector<std::string>& pieces, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += separator;
    out += pieces[i];
  }
  return out;
}

// Split on spaces, every piece that begins with "-p" (and is longer) hidden,
// joined with single spaces; line breaks inside pieces stay.
std::string redactedText(std::string_view message) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= message.size()) {
    const auto end = std::min(message.find(' ', start), message.size());
    const std::string_view piece = message.substr(start, end - start);
    if (!piece.empty())
      pieces.emplace_back(piece.size() > 2 && piece.starts_with("-p") ? redactedPassword : piece);
    start = end + 1;
  }
  return joined(pieces, " ");
}

// The last lines of the tool's output, shared between the run and its line
// handler. A ring of 50 strings whose storage is reused line after line.
class OutputCollector {
 public:
  void append(const std::string& line) {
    std::lock_guard lock(mutex_);
    ring_[next_ % ring_.size()].assign(line);
    ++next_;
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    const std::size_t count = std::min(next_, ring_.size());
    std::vector<std::string> out;
    out.reserve(count);
    for (std::size_t i = next_ - count; i < next_; ++i) out.push_back(ring_[i % ring_.size()]);
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::array<std::string, SevenZipEngine::retainedOutputLines> ring_;
  std::size_t next_ = 0;
};

// What a listing said so far, and which limit stopped it.
class InspectionAccumulator {
 public:
  enum class Limit { none, entries, outputBytes };

  // The line handler: false once a limit was reached.
  bool consume(const std::string& line) {
    std::lock_guard lock(mutex_);
    if (limit_ != Limit::none) return false;
    using platform::saturatingAdd;
    outputBytes_ = saturatingAdd(outputBytes_, saturatingAdd(static_cast<std::int64_t>(line.size()), 1));
    if (outputBytes_ > SevenZipEngine::maximumOutputBytes) {
      limit_ = Limit::outputBytes;
      return false;
    }
    tail_.append(line);
    tally(line);
    if (entryCount_ > SevenZipEngine::maximumEntries) {
      limit_ = Limit::entries;
      return false;
    }
    return true;
  }

  // The same tally without limits or tail.
  void tally(std::string_view line) {
    if (line.starts_with(pathKey)) {
      ++entryCount_;
    } else if (const auto size = line.starts_with(sizeKey) ? text::int64Value(line.substr(sizeKey.size()))
                                                           : std::nullopt;
               size && *size > 0) {
      totalBytes_ = platform::saturatingAdd(totalBytes_, *size);
    } else if (line == encryptedLine) {
      encrypted_ = true;
    }
  }

  Limit limit() const {
    std::lock_guard lock(mutex_);
    return limit_;
  }
  std::int64_t entryCount() const {
    std::lock_guard lock(mutex_);
    return entryCount_;
  }
  ArchiveInspection inspection() const {
    std::lock_guard lock(mutex_);
    return {entryCount_, totalBytes_, encrypted_};
  }
  std::vector<std::string> tail() const { return tail_.lines(); }

 private:
  mutable std::mutex mutex_;
  std::int64_t entryCount_ = 0;
  std::int64_t totalBytes_ = 0;
  bool encrypted_ = false;
  std::int64_t outputBytes_ = 0;
  Limit limit_ = Limit::none;
  OutputCollector tail_;
};

std::string localized(std::string_view english, std::vector<std::string> arguments = {}) {
  return text::formatted(platform::Bundle::main().localizedString(english), arguments);
}

bool containsAny(std::string_view haystack, std::span<const std::string_view> needles) {
  for (std::string_view needle : needles)
    if (haystack.find(needle) != std::string_view::npos) return true;
  return false;
}


// After a run that failed for no reason the tool could name: a folder, or
// nothing, given as the archive, for which the tool only says that it cannot
// find one, or the system's error number.
void explainPlainFailure(const ArchiveServiceError& error, const FileURL& archive) {
  const std::string said = error.engineMessage().value_or("");
  if (error.kind() != ArchiveServiceError::Kind::engineFailure ||
      (said != localized(SevenZipEngine::archiveNotFoundText) && said.find("No such file or directory") == std::string::npos))
    return;
  struct stat info {};
  if (::stat(archive.path.c_str(), &info) != 0 && errno == ENOENT)
    throw ArchiveServiceError::engineFailure(error.exitStatus(), localized(SevenZipEngine::archiveNotFoundText));
  if (S_ISDIR(info.st_mode))
    throw ArchiveServiceError::engineFailure(
        error.exitStatus(),
        localized(SevenZipEngine::folderNotArchiveFormat, {std::string(path::lastComponent(archive.path))}));
}

// What to leave out of an archive written in a staging folder named
// `folderName`: that folder, when the archive is made inside one of the
// items, and every other folder named in its form (the service's prefix and
// a UUID), which another job may be filling while the tool reads the tree.
// Anything else of the user's, a ".orvane-archive-notes" included, is packed.
// Nothing is left out of an archive written elsewhere.
std::string stagingFolderPattern(std::string_view folderName) {
  std::string uuidShape;  // 8-4-4-4-12 characters
  for (const std::size_t run : {8, 4, 4, 4, 12}) {
    if (!uuidShape.empty()) uuidShape += '-';
    uuidShape.append(run, '?');
  }
  if (!folderName.starts_with(staging::folderPrefix) || folderName.size() != staging::folderPrefix.size() + uuidShape.size())
    return {};
  return std::string(staging::folderPrefix) + uuidShape;
}

// The tool's own phrases and what they mean. A line holding `phrase` (in any
// letter case) gives the error; the first rule that matches anywhere in the
// tool's last words wins, so a link the tool refused outranks the write that
// failed because of it.
enum class Meaning { linkOutside, notAnArchive, damaged, unsupportedMethod, notFound, cannotWrite };
struct PhraseRule {
  std::string_view phrase;
  Meaning meaning;
};
constexpr PhraseRule phraseRules[] = {
    {"dangerous link path was ignored", Meaning::linkOutside},
    {"cannot open the file as", Meaning::notAnArchive},
    {"can not open the file as", Meaning::notAnArchive},
    {"is not archive", Meaning::notAnArchive},
    {"unexpected end of archive", Meaning::damaged},
    {"unexpected end of data", Meaning::damaged},
    {"headers error", Meaning::damaged},
    {"crc failed", Meaning::damaged},
    {"data error", Meaning::damaged},
    {"unconfirmed start of archive", Meaning::damaged},
    {"there are data after the end of archive", Meaning::damaged},
    {"unsupported method", Meaning::unsupportedMethod},
    {"cannot find archive", Meaning::notFound},
    {"cannot open output file", Meaning::cannotWrite},
    {"cannot create", Meaning::cannotWrite},
};

// The tool's fields on one message line ("ERROR: what : errno=N : reason :
// ./name"), without the "ERROR:" label, the errno number and the "./" that
// the tool puts before a name in its working folder.
std::vector<std::string> fieldsOf(std::string_view line) {
  std::vector<std::string> fields;
  for (std::string_view label : {"ERROR:", "WARNING:"})
    if (line.starts_with(label)) line.remove_prefix(label.size());
  std::size_t start = 0;
  while (start <= line.size()) {
    const std::size_t end = std::min(line.find(" : ", start), line.size());
    std::string_view field = text::trimmingSpacesAndTabs(line.substr(start, end - start));
    if (field.starts_with("./")) field.remove_prefix(2);
    if (!field.empty() && !field.starts_with("errno=")) fields.emplace_back(field);
    start = end + 3;
  }
  return fields;
}

std::optional<ArchiveServiceError> meaningOf(const std::string& combined, std::int32_t status) {
  for (const PhraseRule& rule : phraseRules) {
    std::string_view rest(combined);
    while (!rest.empty()) {
      const auto end = std::min(rest.find('\n'), rest.size());
      const std::string_view line = text::trimmingSpacesAndTabs(rest.substr(0, end));
      rest.remove_prefix(std::min(end + 1, rest.size()));
      const std::string lower = text::lowercased(line);
      const auto at = lower.find(rule.phrase);
      if (at == std::string::npos) continue;
      const std::vector<std::string> fields = fieldsOf(line);
      const auto engineFailure = [&](std::string_view format, std::vector<std::string> arguments = {}) {
        return ArchiveServiceError::engineFailure(status, redactedText(localized(format, std::move(arguments))));
      };
      switch (rule.meaning) {
        case Meaning::linkOutside: {
          // "Dangerous link path was ignored : NAME : TARGET"
          const std::string name = fields.size() > 1 ? std::string(path::lastComponent(fields[1])) : std::string();
          return ArchiveServiceError::unsafeArchiveContent(localized(SevenZipEngine::linkOutsideFormat, {name}));
        }
        case Meaning::notAnArchive: return engineFailure(SevenZipEngine::notAnArchiveText);
        case Meaning::damaged: return engineFailure(SevenZipEngine::damagedArchiveFormat,
                                                    {std::string(line.substr(at, rule.phrase.size()))});
        case Meaning::unsupportedMethod: return engineFailure(SevenZipEngine::unsupportedMethodText);
        case Meaning::notFound: return engineFailure(SevenZipEngine::archiveNotFoundText);
        case Meaning::cannotWrite: {
          // "Cannot open output file : REASON : NAME": the name, then the reason.
          std::string detail;
          for (std::size_t i = fields.size(); i-- > 1;) detail += (detail.empty() ? "" : ": ") + fields[i];
          return engineFailure(SevenZipEngine::cannotWriteFormat, {detail.empty() ? std::string(line) : detail});
        }
      }
    }
  }
  return std::nullopt;
}
}  // namespace

SevenZipEngine::SevenZipEngine(SevenZipInstallation installation,
                               std::shared_ptr<const platform::ProcessRunning> runner)
    : installation_(std::move(installation)), runner_(std::move(runner)) {}

SevenZipEngine SevenZipEngine::detect(const SevenZipAdapter::Environment& environment,
                                      const std::optional<FileURL>& appExecutableURL) {
  auto found = SevenZipAdapter::detect(environment, appExecutableURL);
  if (!found) throw ArchiveServiceError::archiveToolUnavailable();
  return SevenZipEngine(std::move(*found), std::make_shared<platform::SystemProcessRunner>());
}

ProcessRunResult SevenZipEngine::runTool(const std::vector<std::string>& arguments,
                                         const platform::WorkingFolder& workingDirectory,
                                         const std::optional<std::string>& password,
                                         const platform::OutputLineHandler& onOutputLine, std::stop_token stop) const {
  // The tool reads a password up to the first line break, and would silently
  // use a shorter one than the user typed.
  if (password && password->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
    throw ArchiveServiceError::engineFailure(
        0, platform::Bundle::main().localizedString(passwordWithLineBreakText));
  log().notice("7zz run: " + joined(SevenZipAdapter::redactedArguments(arguments), " "));
  // Once to open the archive, once more where the tool asks to confirm.
  std::optional<std::string> input;
  if (password) input = *password + "\n" + *password + "\n";
  ProcessRunResult result;
  try {
    result = runner_->run(installation_.executableURL.path, arguments, workingDirectory, input, onOutputLine, stop);
  } catch (const platform::CancellationError&) {
    throw ArchiveServiceError::cancelled();
  }
  if (result.terminationStatus != 0 && !result.stoppedByOutputHandler)
    log().error("7zz exit " + std::to_string(result.terminationStatus) +
                " stderr: " + redactedText(result.standardError));
  return result;
}

ArchiveInspection SevenZipEngine::inspect(const EnginePath& archive, const std::optional<std::string>& password,
                                          std::stop_token stop) const {
  // A plain ZIP (the user's, or one just made in a held folder) is read
  // here, as the tool would list it, without starting the tool; a ZIP lists
  // alike with or without a password.
  if (text::lowercased(path::extension(archive.isHeld() ? archive.relative : archive.url.path)) == "zip") {
    const std::optional<ArchiveInspection> read =
        archive.isHeld() ? zipdirectory::inspect(archive.folder, archive.relative, maximumOutputBytes, stop)
                         : zipdirectory::inspect(archive.url.path, maximumOutputBytes, stop);
    if (read) return *read;
  }
  return inspectWithTool(archive, password, stop);
}

ArchiveInspection SevenZipEngine::inspectWithTool(const EnginePath& archive, const std::optional<std::string>& password,
                                                  std::stop_token stop) const {
  InspectionAccumulator tally;
  const ProcessRunResult result =
      runTool(SevenZipAdapter::inspectArguments(archive.isHeld() ? archive.relative : archive.url.path, password),
              archive.isHeld() ? platform::WorkingFolder::held(archive.folder)
                               : platform::WorkingFolder(path::deletingLastComponent(archive.url.path)),
              password, [&](const std::string& line) { return tally.consume(line); }, stop);
  switch (tally.limit()) {
    case InspectionAccumulator::Limit::entries: throw ArchiveServiceError::tooManyEntries(tally.entryCount());
    case InspectionAccumulator::Limit::outputBytes: throw ArchiveServiceError::archiveMetadataTooLarge();
    case InspectionAccumulator::Limit::none: break;
  }
  if (result.terminationStatus != 0) {
    ArchiveServiceError error = mapFailure(result, tally.tail(), password.has_value());
    if (error.kind() == ArchiveServiceError::Kind::engineFailure && error.engineMessage().value_or("").empty())
      error = diagnose(archive, password, result.terminationStatus, stop).value_or(error);
    if (!archive.isHeld()) explainPlainFailure(error, archive.url);
    const auto kind = error.kind();
    if (kind == ArchiveServiceError::Kind::passwordRequired || kind == ArchiveServiceError::Kind::wrongPassword) {
      if (password) throw ArchiveServiceError::wrongPassword();
      return ArchiveInspection{0, 0, true};
    }
    throw error;
  }
  return tally.inspection();
}

std::optional<ArchiveServiceError> SevenZipEngine::diagnose(const EnginePath& archive,
                                                            const std::optional<std::string>& password,
                                                            std::int32_t status, std::stop_token stop) const {
  // The tool says why it could not list an archive only in the header that
  // the listing proper leaves out; the header ends before the first entry.
  constexpr std::string_view endOfHeader = "----------";
  OutputCollector header;
  bool ended = false;
  const ProcessRunResult result = runTool(
      SevenZipAdapter::diagnosisArguments(archive.isHeld() ? archive.relative : archive.url.path, password),
      archive.isHeld() ? platform::WorkingFolder::held(archive.folder)
                       : platform::WorkingFolder(path::deletingLastComponent(archive.url.path)),
      password,
      [&](const std::string& line) {
        ended = line == endOfHeader;
        if (!ended) header.append(line);
        return !ended;
      },
      stop);
  ArchiveServiceError said = mapFailure({status, result.standardError, false}, header.lines(), password.has_value());
  if (said.kind() == ArchiveServiceError::Kind::engineFailure && said.engineMessage().value_or("").empty())
    return std::nullopt;
  return said;
}

void SevenZipEngine::runWithProgress(const std::vector<std::string>& arguments,
                                     const platform::WorkingFolder& workingDirectory,
                                     const std::optional<std::string>& password, const ProgressHandler& onProgress,
                                     std::stop_token stop) const {
  OutputCollector tail;
  const ProcessRunResult result = runTool(
      arguments, workingDirectory, password,
      [&](const std::string& line) {
        tail.append(line);
        if (const auto fraction = parseProgress(line); fraction && onProgress) onProgress(*fraction);
        return true;
      },
      stop);
  if (result.terminationStatus != 0) throw mapFailure(result, tail.lines(), password.has_value());
}

void SevenZipEngine::extract(const EnginePath& archive, const EnginePath& staging,
                             const std::optional<std::string>& password, const ProgressHandler& onProgress,
                             std::stop_token stop) const {
  if (archive.isHeld() && archive.folder != staging.folder)
    throw std::logic_error("an archive held in one folder cannot be unpacked into another");
  try {
    if (!staging.isHeld()) {
      runWithProgress(SevenZipAdapter::extractArguments(archive.url.path, staging.url.path, password),
                      staging.url.path, password, onProgress, stop);
    } else {
      runWithProgress(SevenZipAdapter::extractArguments(archive.isHeld() ? archive.relative : archive.url.path,
                                                        staging.relative, password),
                      platform::WorkingFolder::held(staging.folder), password, onProgress, stop);
    }
  } catch (const ArchiveServiceError& error) {
    if (!archive.isHeld()) explainPlainFailure(error, archive.url);
    throw;
  }
}

void SevenZipEngine::compress(const std::vector<std::string>& itemNames, const FileURL& workingDirectory,
                              const EnginePath& stagedArchive, ArchiveCreationFormat format,
                              const std::optional<std::string>& password, const ProgressHandler& onProgress,
                              std::stop_token stop) const {
  // The tool refuses such a ZIP password with nothing but "E_INVALIDARG".
  if (format == ArchiveCreationFormat::zip && password && !text::isASCII(*password))
    throw ArchiveServiceError::engineFailure(0, platform::Bundle::main().localizedString(nonASCIIZIPPasswordText));
  std::vector<std::string> itemPaths;
  itemPaths.reserve(itemNames.size());
  for (const auto& name : itemNames)
    itemPaths.push_back(FileURL::fileURL(path::appendingComponent(workingDirectory.path, name), false).standardized().path);
  const std::string archiveFolder = path::deletingLastComponent(stagedArchive.url.path);
  const std::string excluded = stagingFolderPattern(path::lastComponent(archiveFolder));
  if (!stagedArchive.isHeld()) {
    runWithProgress(SevenZipAdapter::compressArguments(stagedArchive.url.path, itemPaths, format, password, excluded),
                    archiveFolder, password, onProgress, stop);
    return;
  }
  runWithProgress(SevenZipAdapter::compressArguments(stagedArchive.relative, itemPaths, format, password, excluded),
                  platform::WorkingFolder::held(stagedArchive.folder), password, onProgress, stop);
}

ArchiveServiceError SevenZipEngine::mapFailure(const ProcessRunResult& result,
                                               const std::vector<std::string>& recentOutput, bool passwordProvided) {
  std::vector<std::string> said;
  for (const auto& line : recentOutput)
    if (line.find(passwordPrompt) == std::string::npos) said.push_back(line);
  const std::string combined = joined(said, "\n") + "\n" + result.standardError;
  const std::string lower = text::lowercased(combined);
  if (containsAny(lower, passwordFragments))
    return passwordProvided ? ArchiveServiceError::wrongPassword() : ArchiveServiceError::passwordRequired();
  if (containsAny(lower, diskFullFragments)) return ArchiveServiceError::insufficientDiskSpace(0, 0);
  if (std::optional<ArchiveServiceError> meant = meaningOf(combined, result.terminationStatus)) return *meant;

  std::string message;
  std::optional<std::string> firstWarnedFile;
  bool inWarningList = false;
  std::string_view rest(combined);
  while (!rest.empty()) {
    const auto end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = text::trimmingSpacesAndTabs(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (line.empty()) continue;
    if (text::lowercased(line).find("error") != std::string::npos) {
      message = std::string(line);
      break;
    }
    if (inWarningList && !firstWarnedFile && !line.starts_with("---")) firstWarnedFile = warnedFile(line);
    inWarningList = line.find(warningListHeader) != std::string_view::npos;
  }
  // Warnings alone (status 1: a file that could not be read) say nothing
  // about an error; the tool's list of the files concerned names them.
  if (message.empty() && firstWarnedFile) message = "WARNING: " + *firstWarnedFile;
  return ArchiveServiceError::engineFailure(result.terminationStatus, redactedText(message));
}

std::optional<double> SevenZipEngine::parseProgress(std::string_view line) {
  const auto percent = line.find('%');
  if (percent == std::string_view::npos) return std::nullopt;
  std::size_t start = percent;
  while (start > 0 && line[start - 1] >= '0' && line[start - 1] <= '9') --start;
  if (start == percent) return std::nullopt;
  double number = 0;
  const auto [end, error] = std::from_chars(line.data() + start, line.data() + percent, number);
  if (error == std::errc::result_out_of_range) return 1.0;  // more digits than a double holds: far above 100
  if (error != std::errc() || end != line.data() + percent) return std::nullopt;
  const double fraction = number / 100;
  if (!(fraction > 0)) return 0.0;
  return fraction > 1 ? 1.0 : fraction;
}

ArchiveInspection SevenZipEngine::parseInspection(const std::vector<std::string>& listing) {
  InspectionAccumulator tally;
  for (const auto& line : listing) tally.tally(line);
  return tally.inspection();
}

}  // namespace orvane
