#include "Platform/HostUI/QuickLook.hpp"

#include <atomic>
#include <future>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace orvane::platform {
namespace {

// Set while the service waits on this thread for the preview it asked for.
thread_local bool tServiceWaits = false;

// The tasks of the preview entry. They run detached from their caller, but the
// process joins them before it exits, so none is cut off half-way. A task
// the service waits for runs on the service's own thread: a thread started
// for it cost a small preview about a tenth of its time.
class PreviewTasks {
 public:
  ~PreviewTasks() {
    std::list<Task> remaining;
    {
      std::lock_guard lock(mutex_);
      remaining.swap(tasks_);
    }
    for (auto& task : remaining) task.thread.join();
  }

  void start(std::function<void()> work) {
    if (tServiceWaits) {
      work();
      return;
    }
    std::lock_guard lock(mutex_);
    reapFinished();
    auto& task = tasks_.emplace_back();
    auto* done = &task.done;
    task.thread = std::thread([work = std::move(work), done] {
      work();
      done->store(true, std::memory_order_release);
    });
  }

 private:
  struct Task {
    std::thread thread;
    std::atomic<bool> done{false};
  };

  void reapFinished() {
    for (auto it = tasks_.begin(); it != tasks_.end();) {
      if (it->done.load(std::memory_order_acquire)) {
        it->thread.join();
        it = tasks_.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::mutex mutex_;
  std::list<Task> tasks_;
};

PreviewTasks& previewTasks() {
  static PreviewTasks tasks;
  return tasks;
}

}  // namespace

QLPreviewReply::QLPreviewReply(std::string contentType, PreviewContentSize contentSize, DataCreator createData)
    : contentType_(std::move(contentType)), contentSize_(contentSize), createData_(std::move(createData)) {}

const std::string& QLPreviewReply::data() {
  if (!data_) data_ = createData_ ? createData_(*this) : std::string();
  return *data_;
}

void QLPreviewProvider::providePreviewForFileRequest(QLFilePreviewRequest request,
                                                     CompletionHandler completionHandler) {
  previewTasks().start([this, request = std::move(request), completionHandler = std::move(completionHandler)] {
    std::optional<QLPreviewReply> reply;
    std::exception_ptr failure;
    try {
      reply.emplace(providePreview(request));
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      completionHandler(std::nullopt, failure);
    } else {
      completionHandler(std::move(reply), nullptr);
    }
  });
}

QLPreviewReply requestPreview(QLPreviewProvider& provider, const QLFilePreviewRequest& request) {
  std::promise<QLPreviewReply> answer;
  auto future = answer.get_future();
  const bool outerWait = tServiceWaits;
  tServiceWaits = true;
  provider.providePreviewForFileRequest(request, [&answer](std::optional<QLPreviewReply> reply,
                                                           std::exception_ptr error) {
    if (error) {
      answer.set_exception(error);
    } else if (reply) {
      answer.set_value(std::move(*reply));
    } else {
      answer.set_exception(std::make_exception_ptr(std::logic_error("preview completed with neither reply nor error")));
    }
  });
  tServiceWaits = outerWait;
  return future.get();
}

}  // namespace orvane::platform
