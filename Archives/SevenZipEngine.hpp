#pragma once
// The archive engine over the "7zz" tool. A listing is tallied line by line
// under its own limits (500,000 entries, 64 MiB of output), so a hostile
// archive cannot flood memory before extraction has begun; progress lines
// become fractions; a failure becomes one ArchiveServiceError in the user's
// words, read from the tool's last 50 output lines and its error tail. A
// password reaches the tool only on its standard input, and never a log or
// an error text. In a held staging folder the tool is started in the folder
// itself and given relative paths, so its output cannot be redirected by
// renaming the folder, and its messages never show the folder's path. The
// tool is killed when the thread that waits for it ends, however it ends.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Archives/ArchiveEngine.hpp"
#include "Archives/ArchiveServiceError.hpp"
#include "Archives/SevenZipAdapter.hpp"
#include "Platform/Process/ProcessRunner.hpp"

namespace orvane {

class SevenZipEngine : public ArchiveEngine {
 public:
  static constexpr std::int64_t maximumEntries = 500'000;
  static constexpr std::int64_t maximumOutputBytes = 67'108'864;  // 64 MiB
  static constexpr std::size_t retainedOutputLines = 50;
  static constexpr std::string_view passwordWithLineBreakText =
      "The password cannot contain line breaks or NUL characters.";
  static constexpr std::string_view nonASCIIZIPPasswordText =
      "A ZIP password can only contain ASCII letters, digits and symbols. Choose the 7Z format for other characters.";
  // What the tool's messages mean, in the user's words.
  static constexpr std::string_view notAnArchiveText = "The file is not an archive, or not one that can be read.";
  static constexpr std::string_view folderNotArchiveFormat = "\u201C%@\u201D is a folder, not an archive.";
  static constexpr std::string_view archiveNotFoundText = "The archive could not be found.";
  static constexpr std::string_view damagedArchiveFormat = "The archive is damaged or incomplete (%@).";
  static constexpr std::string_view unsupportedMethodText =
      "The archive uses a compression method that cannot be unpacked.";
  static constexpr std::string_view cannotWriteFormat = "An item could not be written (%@).";
  static constexpr std::string_view linkOutsideFormat = "link \"%@\" points outside the extracted folder";

  SevenZipEngine(SevenZipInstallation installation, std::shared_ptr<const platform::ProcessRunning> runner);

  // The engine over the detected tool and the system's process runner;
  // throws ArchiveServiceError::archiveToolUnavailable when there is none.
  static SevenZipEngine detect(const SevenZipAdapter::Environment& environment,
                               const std::optional<platform::FileURL>& appExecutableURL);

  const SevenZipInstallation& installation() const { return installation_; }

  // Throws ArchiveServiceError (tooManyEntries, archiveMetadataTooLarge,
  // wrongPassword, or the mapped failure); an encrypted archive without a
  // password is an inspection that needs one, not an error.
  // A plain ZIP (ZIPDirectory_p.hpp) is read in this process, to the same
  // facts; everything else is listed by the tool.
  ArchiveInspection inspect(const EnginePath& archive, const std::optional<std::string>& password,
                            std::stop_token stop = {}) const override;
  // The inspection by the tool's listing alone.
  ArchiveInspection inspectWithTool(const EnginePath& archive, const std::optional<std::string>& password,
                                    std::stop_token stop = {}) const;
  void extract(const EnginePath& archive, const EnginePath& staging, const std::optional<std::string>& password,
               const ProgressHandler& onProgress, std::stop_token stop = {}) const override;
  void compress(const std::vector<std::string>& itemNames, const platform::FileURL& workingDirectory,
                const EnginePath& stagedArchive, ArchiveCreationFormat format,
                const std::optional<std::string>& password, const ProgressHandler& onProgress,
                std::stop_token stop = {}) const override;

  // The error for a run that ended with a non-zero status, from its last
  // output lines and error tail: a password message, a full disk (whose
  // sizes the caller knows better: both are 0 here), a link the tool
  // refused, a file that is no archive, a damaged archive, an item that could
  // not be written; else the first line that mentions an error (or none).
  static ArchiveServiceError mapFailure(const platform::ProcessRunResult& result,
                                        const std::vector<std::string>& recentOutput = {},
                                        bool passwordProvided = false);
  // The fraction a progress line shows ("45% 3 - a.jpg" gives 0.45).
  static std::optional<double> parseProgress(std::string_view line);
  // The tally of a whole listing, without limits.
  static ArchiveInspection parseInspection(const std::vector<std::string>& listing);

 private:
  platform::ProcessRunResult runTool(const std::vector<std::string>& arguments,
                                     const platform::WorkingFolder& workingDirectory,
                                     const std::optional<std::string>& password,
                                     const platform::OutputLineHandler& onOutputLine, std::stop_token stop) const;
  // Why a listing that failed without a word failed, from the tool's header.
  std::optional<ArchiveServiceError> diagnose(const EnginePath& archive, const std::optional<std::string>& password,
                                              std::int32_t status, std::stop_token stop) const;
  void runWithProgress(const std::vector<std::string>& arguments, const platform::WorkingFolder& workingDirectory,
                       const std::optional<std::string>& password, const ProgressHandler& onProgress,
                       std::stop_token stop) const;

  SevenZipInstallation installation_;
  std::shared_ptr<const platform::ProcessRunning> runner_;
};

}  // namespace orvane
