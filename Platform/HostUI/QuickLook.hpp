#pragma once
// A stand-in for the quick-preview service's provider interface. The service
// hands a provider one file request at a time; the provider answers with a
// reply that describes an HTML page (content type, content size, text
// encoding, title, named attachments) and produces the page's bytes only when
// the service asks for them.
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "Platform/Core/TextDecoding.hpp"

namespace orvane::platform {

inline constexpr std::string_view htmlContentType = "text/html";

// The largest file a preview reads and renders: 12 MiB. Both preview
// extensions answer a larger file with their "too large" error.
inline constexpr std::int64_t maximumPreviewFileBytes = 12 * 1'048'576;

struct QLFilePreviewRequest {
  std::string fileURL;  // an absolute file path
};

struct PreviewContentSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const PreviewContentSize&, const PreviewContentSize&) = default;
};

// One named resource the page refers to as "cid:" + its name.
struct QLPreviewReplyAttachment {
  std::string data;
  std::string contentType;
};

class QLPreviewReply {
 public:
  // Produces the page bytes; may set the reply's encoding and attachments.
  // A throw reaches the service as the preview's failure.
  using DataCreator = std::function<std::string(QLPreviewReply&)>;

  QLPreviewReply(std::string contentType, PreviewContentSize contentSize, DataCreator createData);

  const std::string& contentType() const { return contentType_; }
  PreviewContentSize contentSize() const { return contentSize_; }

  std::string title;
  std::optional<StringEncoding> stringEncoding;
  std::map<std::string, QLPreviewReplyAttachment> attachments;

  // What the service does when it shows the reply: runs the data creator
  // (once; later calls return the same bytes) and hands back the page.
  const std::string& data();

 private:
  std::string contentType_;
  PreviewContentSize contentSize_;
  DataCreator createData_;
  std::optional<std::string> data_;
};

// The base of every preview provider. The service calls the entry
// `providePreviewForFileRequest`; a provider implements `providePreview`.
class QLPreviewProvider {
 public:
  // Exactly one of the two is set.
  using CompletionHandler = std::function<void(std::optional<QLPreviewReply>, std::exception_ptr)>;

  QLPreviewProvider() = default;
  virtual ~QLPreviewProvider() = default;
  QLPreviewProvider(const QLPreviewProvider&) = delete;
  QLPreviewProvider& operator=(const QLPreviewProvider&) = delete;

  // Starts one task that runs `providePreview` for the request and then calls
  // `completionHandler` exactly once, with the reply or with the error.
  // Returns at once. The provider must outlive the task.
  void providePreviewForFileRequest(QLFilePreviewRequest request, CompletionHandler completionHandler);

  // The preview operation itself, run inside the task.
  virtual QLPreviewReply providePreview(const QLFilePreviewRequest& request) = 0;
};

// What the service does for one file: runs the provider's entry and waits
// for its completion. Rethrows the provider's error. As it waits anyway, the
// entry's task runs on the caller's thread.
QLPreviewReply requestPreview(QLPreviewProvider& provider, const QLFilePreviewRequest& request);

}  // namespace orvane::platform
