#include "MarkdownQuickLook/MarkdownAttachmentResolver.hpp"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>

#include "Platform/FileDescriptor.hpp"
#include "Platform/ImageInfo.hpp"
#include "Platform/Path.hpp"
#include "Platform/URLComponents.hpp"
#include "Platform/UniformType.hpp"

namespace orvane {
namespace {

std::optional<std::string> realPath(const std::string& path) {
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

// Where the open file really is: the check above ran on a path, and any
// component of it may have been swapped for a link since.
std::optional<std::string> openedPath(const platform::FileDescriptor& fd) {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink(fd.procPath().c_str(), buffer, sizeof buffer);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(n));
}

std::optional<std::string> readAtMost(int fd, std::int64_t limit) {
  std::string data;
  data.resize(static_cast<std::size_t>(limit) + 1);
  std::size_t filled = 0;
  while (filled < data.size()) {
    ssize_t n = ::pread(fd, data.data() + filled, data.size() - filled, static_cast<off_t>(filled));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  data.resize(filled);
  return data;
}

bool pixelsWithin(const std::string& path, std::int64_t maximumPixels) {
  auto size = platform::imagePixelSize(path);
  if (!size) return false;
  std::int64_t pixels;
  if (__builtin_mul_overflow(size->width, size->height, &pixels)) return false;
  return pixels <= maximumPixels;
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
  const std::string prefix = base->ends_with('/') ? *base : *base + "/";
  std::int64_t budget = limits.totalBudgetBytes;

  for (std::size_t i = 0; i < attachments.size() && i < limits.maximumExamined; ++i) {
    const auto& attachment = attachments[i];
    auto reference = platform::URLComponents::parse(attachment.relativePath);
    if (!reference || reference->scheme) continue;
    std::string path = platform::URLComponents::percentDecoded(reference->percentEncodedPath);
    if (path.empty() || path.find('\0') != std::string::npos) continue;
    auto target = realPath(path.starts_with('/') ? path : platform::path::appendingComponent(*base, path));
    if (!target || !target->starts_with(prefix)) continue;

    platform::FileDescriptor fd(::open(target->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) continue;
    auto opened = openedPath(fd);
    if (!opened || !opened->starts_with(prefix)) continue;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    std::int64_t size = info.st_size;
    if (size > limits.maximumFileBytes || size > budget) continue;
    auto type = platform::UniformType::fromFilenameExtension(platform::path::extension(*opened));
    if (!type || !type->conforms(platform::UniformType::image())) continue;
    if (!pixelsWithin(fd.procPath(), limits.maximumPixels)) continue;

    auto data = readAtMost(fd.get(), std::min(budget, limits.maximumFileBytes));
    if (!data || static_cast<std::int64_t>(data->size()) > budget ||
        static_cast<std::int64_t>(data->size()) > limits.maximumFileBytes)
      continue;
    budget -= static_cast<std::int64_t>(data->size());
    delivered[attachment.identifier] = {std::move(*data), type->identifier()};
  }
  return delivered;
}

}  // namespace orvane
