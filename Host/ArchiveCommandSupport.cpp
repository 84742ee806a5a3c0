#include "Host/ArchiveCommandSupport.hpp"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "Archives/SevenZipEngine.hpp"
#include "Host/InterruptToStop.hpp"
#include "Host/Terminal.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/ByteCountText.hpp"
#include "Platform/Error.hpp"
#include "Platform/Path.hpp"
#include "Platform/Task.hpp"

namespace orvane::host::archivecommand {
namespace {

constexpr std::size_t maximumPasswordBytes = 65'536;

}  // namespace

std::shared_ptr<const ArchiveEngine> makeEngine() {
  return std::make_shared<SevenZipEngine>(SevenZipEngine::detect(
      SevenZipAdapter::processEnvironment(),
      platform::FileURL::fileURL(platform::path::appendingComponent(platform::Bundle::main().bundlePath(), "orvane"))));
}

std::optional<std::string> readPassword() {
  const bool terminal = ::isatty(STDIN_FILENO) == 1;
  termios saved{};
  if (terminal) {
    std::cerr << "Password: " << std::flush;
    ::tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string password;
  bool ended = false;
  bool tooLong = false;
  for (int c; (c = std::getchar()) != EOF;) {
    if (c == '\n') {
      ended = true;
      break;
    }
    if (password.size() == maximumPasswordBytes) {
      tooLong = true;
      break;
    }
    password += static_cast<char>(c);
  }
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::cerr << '\n';
  }
  if (tooLong || (!ended && password.empty())) return std::nullopt;
  if (password.ends_with('\r')) password.pop_back();
  return password;
}

std::string absolute(const std::string& path) {
  if (path.starts_with('/')) return path;
  char* cwd = ::getcwd(nullptr, 0);
  if (!cwd) throw Error("cannot read the working directory");
  std::string joined = platform::path::appendingComponent(cwd, path);
  std::free(cwd);
  return joined;
}

bool OutputOptions::take(std::string_view option, Arguments& arguments) {
  if (option == "--password-stdin") {
    passwordFromStandardInput = true;
  } else if (option == "--to") {
    destination = arguments.value();
    if (destination->empty()) throw UsageError("--to needs a folder");
  } else {
    return false;
  }
  return true;
}

std::optional<std::string> OutputOptions::password() const {
  if (!passwordFromStandardInput) return std::nullopt;
  auto password = readPassword();
  if (!password) throw Error("no password on standard input");
  return password;
}

platform::FileURL OutputOptions::destinationFolder(const platform::FileURL& firstItem) const {
  const std::string folder = destination ? absolute(*destination) : platform::path::deletingLastComponent(firstItem.path);
  return platform::FileURL::fileURL(folder, true).standardized();
}

PhaseLine::PhaseLine(std::string jobName, std::optional<ArchiveInspection> totals)
    : enabled_(::isatty(STDERR_FILENO) == 1), name_(shown(jobName, STDERR_FILENO)), totals_(totals) {}

PhaseLine::~PhaseLine() { clear(); }

void PhaseLine::show(const ArchiveJobPhase& phase) {
  if (!enabled_) return;
  std::lock_guard guard(lock_);
  const auto now = std::chrono::steady_clock::now();
  if (phase.kind == ArchiveJobPhase::Kind::running && now - lastDrawn_ < std::chrono::milliseconds(100)) return;
  lastDrawn_ = now;
  std::string line = name_ + ": ";
  switch (phase.kind) {
    case ArchiveJobPhase::Kind::preparing: line += "preparing"; break;
    case ArchiveJobPhase::Kind::materializing: line += "downloading"; break;
    case ArchiveJobPhase::Kind::inspecting: line += "inspecting"; break;
    case ArchiveJobPhase::Kind::publishing: line += "publishing"; break;
    case ArchiveJobPhase::Kind::running: line += bar(phase.fraction); break;
  }
  std::fprintf(stderr, "\r\033[K%s", line.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void PhaseLine::clear() {
  std::lock_guard guard(lock_);
  if (!drawn_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
}

std::string PhaseLine::bar(double fraction) const {
  const double f = fraction >= 0 && fraction <= 1 ? fraction : 0;
  constexpr int width = 24;
  const int filled = static_cast<int>(f * width);
  std::string text = '[' + std::string(filled, '#') + std::string(width - filled, '.') + "] ";
  text += std::to_string(static_cast<int>(f * 100)) + "%";
  if (totals_) {
    const auto done = static_cast<std::int64_t>(f * static_cast<double>(totals_->totalUncompressedBytes));
    text += "  " + platform::bytecount::fileStyle(done) + " of " +
            platform::bytecount::fileStyle(totals_->totalUncompressedBytes) + ", " +
            platform::bytecount::groupedInteger(totals_->entryCount) + " entries";
  }
  return text;
}

int runJob(std::string_view command, const std::string& title, const Job& job) {
  std::stop_source stop;
  const InterruptToStop interrupts(stop);
  try {
    const ArchiveService service(makeEngine(), platform::FileAccessCoordinator());
    PhaseLine line(title);
    const platform::FileURL published =
        job(service, [&](const ArchiveJobPhase& phase) { line.show(phase); }, stop.get_token());
    line.clear();
    std::cout << shown(published.path) << '\n';
  } catch (const platform::CancellationError&) {
    std::cerr << "orvane " << command << ": interrupted; nothing was published\n";
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "orvane " << command << ": " << error.what() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace orvane::host::archivecommand
