/*
 * Resolves each image reference against the document's real folder, opens the target, and takes
 * its place, size, image properties and bytes from that one descriptor, so all of them describe
 * the same file. A reference that fails a step is skipped without an error, and the loop goes on
 * to the next. The byte budget is shared by the whole loop, so earlier references have first claim
 * on it.
 */
#include "MarkdownQuickLook/MarkdownAttachmentResolver_p.hpp"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "Platform/Core/Path.hpp"
#include "Platform/Core/URLComponents.hpp"
#include "Platform/Files/FileDescriptor.hpp"
#include "Platform/HostUI/ImageInfo.hpp"
#include "Platform/System/UniformType.hpp"

namespace orvane {
namespace {

std::optional<std::string> realPath(const std::string& path) {
  // With a null buffer realpath allocates the result itself, hence free as the deleter.
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

// Where the open file really is: the check above ran on a path, and any
// component of it may have been swapped for a link since.
std::optional<std::string> openedPath(const platform::FileDescriptor& fd) {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink(fd.procPath().c_str(), buffer, sizeof buffer);
  // readlink cuts a long target without an error, so a completely filled buffer counts as a
  // failure.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(n));
}

// The whole file, of the size it had when checked: exactly that many bytes
// are allocated, and a file that changed size since is not delivered.
std::optional<std::string> readExactly(int fd, std::size_t size) {
  std::string data(size, '\0');
  std::size_t filled = 0;
  while (filled < size) {
    ssize_t n = ::pread(fd, data.data() + filled, size - filled, static_cast<off_t>(filled));
    if (n < 0 && errno == EINTR) continue;
    // Zero here means the file ended before the size it was checked at.
    if (n <= 0) return std::nullopt;
    filled += static_cast<std::size_t>(n);
  }
  char more;
  // A read at the old end must find nothing; a byte there means the file has grown.
  if (::pread(fd, &more, 1, static_cast<off_t>(size)) != 0) return std::nullopt;
  return data;
}

}  // namespace

std::map<std::string, platform::QLPreviewReplyAttachment> resolveMarkdownAttachments(
    const std::vector<MarkdownPreviewAttachment>& attachments, const std::string& markdownPath,
    const MarkdownAttachmentLimits& limits) {
  std::map<std::string, platform::QLPreviewReplyAttachment> delivered;
  auto base = realPath(platform::path::deletingLastComponent(markdownPath).empty()
                           ? std::string(".")
                           : platform::path::deletingLastComponent(markdownPath));
  if (!base) return delivered;
  // The closing slash keeps "/docs/ab/x.png" from matching the folder "/docs/a".
  const std::string prefix = base->ends_with('/') ? *base : *base + "/";
  std::int64_t budget = limits.totalBudgetBytes;

  // Skipped references count towards this limit too.
  for (std::size_t i = 0; i < attachments.size() && i < limits.maximumExamined; ++i) {
    const auto& attachment = attachments[i];
    auto reference = platform::URLComponents::parse(attachment.relativePath);
    if (!reference || reference->scheme) continue;
    std::string path = platform::URLComponents::percentDecoded(reference->percentEncodedPath);
    // A decoded "%00" would end the path early once it is passed on as a C string.
    if (path.empty() || path.find('\0') != std::string::npos) continue;
    auto target = realPath(path.starts_with('/') ? path : platform::path::appendingComponent(*base, path));
    if (!target || !target->starts_with(prefix)) continue;

    platform::FileDescriptor fd;
    try {
      fd = platform::FileDescriptor::openRegularFile(*target, platform::FileDescriptor::Links::refuse);
    } catch (const platform::FileError&) {
      continue;
    }
    auto opened = openedPath(fd);
    if (!opened || !opened->starts_with(prefix)) continue;
    const auto size = static_cast<std::int64_t>(fd.size());
    // A file too big for what is left does not end the loop: with the default limits, four files
    // of 20,971,520 bytes leave 16,777,216, which a smaller fifth can still use.
    if (size > limits.maximumFileBytes || size > budget) continue;
    // The kind is what the bytes are, whatever the name says.
    auto image = platform::imageProperties(fd.get());
    if (!image) continue;
    auto type = platform::UniformType::fromFilenameExtension(image->filenameExtension, platform::UniformType::image());
    if (!type) continue;
    std::int64_t pixels;
    if (__builtin_mul_overflow(image->width, image->height, &pixels) || pixels > limits.maximumPixels) continue;

    auto data = readExactly(fd.get(), static_cast<std::size_t>(size));
    if (!data) continue;
    // Charged only after a complete read; a repeated identifier is charged again and replaces the
    // earlier entry.
    budget -= size;
    delivered[attachment.identifier] = {std::move(*data), type->identifier()};
  }
  return delivered;
}

}  // namespace orvane
