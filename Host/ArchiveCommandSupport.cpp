/*
 * A command first offers its options to JobOptions, which only records them; the password and the
 * destination folder are worked out when asked for. JobRunner::run then builds the service on
 * first use, feeds the job's phases to a progress line and prints the published paths. The prompt
 * and failure messages go to standard error, which keeps standard output for those paths. Failures
 * and signals outlast the single job, so exitStatus is meant for after the last one.
 */
#include "Host/ArchiveCommandSupport.hpp"
#include "Host/StandardOutput.hpp"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "Archives/ArchiveServiceError.hpp"
#include "Archives/SevenZipEngine.hpp"
#include "Platform/Core/Error.hpp"
#include "Platform/Core/Path.hpp"
#include "Platform/HostUI/Bundle.hpp"
#include "Platform/Process/Task.hpp"

namespace orvane::host::archivecommand {
namespace {

constexpr std::size_t maximumPasswordBytes = 65'536;

// An empty line counts as read, with an empty password; none means that input ended before a
// single byte came.
enum class PasswordReading { read, none, tooLong };

// One line from standard input, not echoed on a terminal (where it is asked
// for), without its line break.
PasswordReading readPassword(std::string& password) {
  const bool terminal = ::isatty(STDIN_FILENO) == 1;
  termios saved{};
  if (terminal) {
    // Flushed because the prompt has no line break and the read that follows blocks.
    err() << "Password: " << flush;
    ::tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    // Only echo is switched off, so the terminal's line editing and signal keys go on working.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  bool ended = false;
  bool tooLong = false;
  // An int keeps EOF apart from the byte 0xFF.
  for (int c; (c = std::getchar()) != EOF;) {
    if (c == '\n') {
      ended = true;
      break;
    }
    // Tested before the append, so exactly 65,536 bytes fit. A carriage return before the line
    // feed counts too: 65,536 characters ended by CR LF are too long.
    if (password.size() == maximumPasswordBytes) {
      tooLong = true;
      break;
    }
    password += static_cast<char>(c);
  }
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    // The user's Return was not echoed, so the cursor is still on the prompt's line.
    err() << '\n';
  }
  if (tooLong) return PasswordReading::tooLong;
  if (!ended && password.empty()) return PasswordReading::none;
  // Input with CR LF line ends would otherwise leave the CR in the password: "abc\r\n" gives
  // "abc".
  if (password.ends_with('\r')) password.pop_back();
  return PasswordReading::read;
}

// stat follows symbolic links, so a link to a folder counts; a path that cannot be examined does
// not.
bool isFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The phases of a job on its progress line.
void show(ProgressLine& line, const ArchiveJobPhase& phase, std::optional<std::int64_t> totalBytes) {
  switch (phase.kind) {
    case ArchiveJobPhase::Kind::preparing: return line.update("preparing");
    case ArchiveJobPhase::Kind::materializing: return line.update("downloading");
    case ArchiveJobPhase::Kind::inspecting: return line.update("inspecting");
    case ArchiveJobPhase::Kind::publishing: return line.update("publishing");
    case ArchiveJobPhase::Kind::running: return line.progress(phase.fraction, totalBytes);
  }
}

}  // namespace

// False leaves the option to the caller. When --to is repeated, the last one wins.
bool JobOptions::take(std::string_view option, Arguments& arguments) {
  if (option == "--password-stdin") {
    passwordFromStandardInput = true;
  } else if (option == "--to") {
    destination = arguments.value();
    if (destination->empty()) throw UsageError("--to needs a folder");
  } else if (option == "-0" || option == "--null") {
    nullTerminated = true;
  } else {
    return false;
  }
  return true;
}

// Each call reads standard input again, so call it once and keep the result.
std::optional<std::string> JobOptions::password() const {
  if (!passwordFromStandardInput) return std::nullopt;
  std::string password;
  switch (readPassword(password)) {
    case PasswordReading::read: return password;
    case PasswordReading::none: throw Error("no password on standard input");
    case PasswordReading::tooLong: throw Error("the password on standard input is longer than 64 KiB");
  }
  return std::nullopt;
}

// Only a given PLACE is checked for existence, and the error quotes it as typed, not in its
// absolute form.
platform::FileURL JobOptions::destinationFolder(const platform::FileURL& firstItem) const {
  const std::string folder = destination ? absolute(*destination) : platform::path::deletingLastComponent(firstItem.path);
  if (destination && !isFolder(folder)) throw Error("the folder \"" + *destination + "\" does not exist");
  return platform::FileURL::fileURL(folder, true).standardized();
}

std::string absolute(const std::string& path) {
  if (path.starts_with('/')) return path;
  // Given a null buffer, getcwd allocates one of the needed size, which must be released with
  // free.
  char* cwd = ::getcwd(nullptr, 0);
  if (!cwd) throw Error("cannot read the working directory");
  std::string joined = platform::path::appendingComponent(cwd, path);
  std::free(cwd);
  return joined;
}

JobRunner::JobRunner(std::string_view command, bool nullTerminated)
    : command_(command), nullTerminated_(nullTerminated) {}

// Built on first use and kept for later jobs. When detection throws, service_ stays empty and the
// next call tries again.
const ArchiveService& JobRunner::service() {
  if (service_) return *service_;
  const auto environment = SevenZipAdapter::processEnvironment();
  const auto self =
      platform::FileURL::fileURL(platform::path::appendingComponent(platform::Bundle::main().bundlePath(), "orvane"));
  try {
    service_.emplace(std::make_shared<SevenZipEngine>(SevenZipEngine::detect(environment, self)),
                     platform::FileAccessCoordinator());
  } catch (const ArchiveServiceError& error) {
    const auto looked = SevenZipAdapter::candidatePath(environment, self);
    throw Error(std::string(error.what()) + (looked ? " (looked for " + *looked + ")" : ""));
  }
  return *service_;
}

const ArchiveEngine& JobRunner::engine() { return service().engine(); }

bool JobRunner::run(const std::string& title, std::optional<std::int64_t> totalBytes,
                    const std::optional<std::string>& subject, const Job& job) {
  // Jobs still waiting after an interrupt are skipped without a message.
  if (interrupted()) return false;
  std::vector<platform::FileURL> published;
  try {
    // Fetched inside the try, so a missing tool is reported like any failed job, and before the
    // progress line exists. That line is destroyed on leaving the block, ahead of any message or
    // path printed below.
    const ArchiveService& jobs = service();
    ProgressLine line(title);
    JobContext context{jobs, [&](const ArchiveJobPhase& phase) { show(line, phase, totalBytes); }, line,
                       stop_.get_token()};
    published = job(context);
  } catch (const platform::CancellationError&) {
    fail(subject, "interrupted; nothing was published");
    return false;
  } catch (const std::exception& error) {
    // A job that a signal stopped fails as that (the tool the signal also
    // reached fails with it), unless the service itself has more to say,
    // such as a merge that could not be fully rolled back.
    const auto* serviceError = dynamic_cast<const ArchiveServiceError*>(&error);
    const bool ownWords = serviceError && serviceError->kind() == ArchiveServiceError::Kind::engineFailure &&
                          serviceError->exitStatus() == 0;
    // After an interrupt, an engineFailure with exit status 2 is told as interrupted, while one
    // with status 0 keeps its own text.
    fail(subject, interrupted() && !ownWords ? "interrupted; nothing was published" : error.what());
    return false;
  }
  // A signal that arrives once the job has returned does not hold back its paths; it shows in
  // exitStatus instead.
  for (const platform::FileURL& item : published)
    out() << shown(item.path, STDOUT_FILENO) << (nullTerminated_ ? '\0' : '\n');
  out() << flush;
  return true;
}

void JobRunner::fail(const std::optional<std::string>& subject, std::string_view message) {
  failed_ = true;
  // Subject and message go through shown together, since either may carry a file name.
  err() << "orvane " << command_ << ": " << shown((subject ? *subject + ": " : std::string()) + std::string(message), STDERR_FILENO)
        << '\n';
}

int JobRunner::exitStatus() const {
  // main() then ends the process by the signal itself.
  if (const int signal = InterruptToStop::received()) return 128 + signal;
  return failed_ ? 1 : 0;
}

}  // namespace orvane::host::archivecommand
