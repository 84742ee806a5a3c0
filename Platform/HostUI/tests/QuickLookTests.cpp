/*
 * Runs small preview providers through both ways of asking for a preview: requestPreview, which
 * returns the reply or throws, and providePreviewForFileRequest, which hands a reply or an error
 * to a callback. The tests pin down when the reply's data is made, how often the callback runs and
 * on which thread the provider works.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "Platform/HostUI/QuickLook.hpp"

using namespace orvane::platform;

namespace {
class EchoProvider : public QLPreviewProvider {
 public:
  QLPreviewReply providePreview(const QLFilePreviewRequest& request) override {
    if (request.fileURL.ends_with(".bad")) throw std::runtime_error("refused " + request.fileURL);
    // Runs only when the data is asked for, after this method has returned, so the request is
    // captured by value. The provider is captured by pointer and must outlive the reply.
    QLPreviewReply reply(std::string(htmlContentType), {900, 720}, [this, request](QLPreviewReply& r) {
      ++created;
      r.stringEncoding = StringEncoding::utf8;
      r.attachments["img"] = {"PNG", "image/png"};
      return "<p>" + request.fileURL + "</p>";
    });
    reply.title = request.fileURL;
    return reply;
  }
  std::atomic<int> created{0};
};
}  // namespace

TEST(QuickLook, ReplyCreatesItsDataOnceWhenAsked) {
  EchoProvider provider;
  auto reply = requestPreview(provider, {"/x/a.md"});
  EXPECT_EQ(reply.contentType(), "text/html");
  EXPECT_EQ(reply.contentSize(), (PreviewContentSize{900, 720}));
  EXPECT_EQ(reply.title, "/x/a.md");
  // The counter is still zero and the encoding unset because both change only inside the data
  // closure. The two data() calls below then raise it to one, so the second gets the stored
  // result.
  EXPECT_EQ(provider.created, 0);
  EXPECT_FALSE(reply.stringEncoding.has_value());
  EXPECT_EQ(reply.data(), "<p>/x/a.md</p>");
  EXPECT_EQ(reply.data(), "<p>/x/a.md</p>");
  EXPECT_EQ(provider.created, 1);
  EXPECT_EQ(reply.stringEncoding, StringEncoding::utf8);
  EXPECT_EQ(reply.attachments.at("img").contentType, "image/png");
}

TEST(QuickLook, EntryCompletesExactlyOnceWithReplyOrError) {
  EchoProvider provider;
  std::atomic<int> calls{0};
  std::promise<std::string> outcome;
  provider.providePreviewForFileRequest({"/x/y.bad"}, [&](std::optional<QLPreviewReply> reply, std::exception_ptr error) {
    ++calls;
    try {
      // Caught just below like any other error, so a wrongly delivered reply shows up as a
      // mismatched message instead of a hang.
      if (reply) throw std::logic_error("reply with error case");
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      outcome.set_value(e.what());
    }
  });
  auto future = outcome.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(future.get(), "refused /x/y.bad");
  EXPECT_EQ(calls, 1);
  EXPECT_THROW(requestPreview(provider, {"/z.bad"}), std::runtime_error);
}

TEST(QuickLook, TheEntryReturnsAtOnceUnlessTheServiceWaitsForIt) {
  class Recorder : public QLPreviewProvider {
   public:
    QLPreviewReply providePreview(const QLFilePreviewRequest&) override {
      ranOn = std::this_thread::get_id();
      return QLPreviewReply(std::string(htmlContentType), {900, 720}, [](QLPreviewReply&) { return std::string(); });
    }
    std::thread::id ranOn;
  } provider;
  requestPreview(provider, {"/x/a.md"});
  EXPECT_EQ(provider.ranOn, std::this_thread::get_id()) << "the service's own thread";

  std::promise<void> done;
  provider.providePreviewForFileRequest({"/x/b.md"}, [&](std::optional<QLPreviewReply>, std::exception_ptr) { done.set_value(); });
  // The callback refers to locals of this test, and `ranOn` is written by another thread; waiting
  // here puts that write before the read below.
  done.get_future().wait();
  EXPECT_NE(provider.ranOn, std::this_thread::get_id()) << "a task of its own";
}
