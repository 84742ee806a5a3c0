/*
 * Carries named notifications between processes through inotify: posting opens and closes a file
 * named after the notification, and the kernel reports that close to the processes watching the
 * folder. The first registration starts the watch and its thread. From there an event goes from
 * watch to dispatch, which queues a block per matching registration, and deliver looks the token
 * up again before calling the handler. One mutex guards the registrations, which callers, the
 * watching thread and the queues all reach.
 */
#include "Platform/System/DarwinNotifier.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Core/Path.hpp"
#include "Platform/Files/UserDirectories.hpp"

namespace orvane::platform::notify {
namespace {

constexpr std::string_view notifyFolder = "orvane-notify";

// The folder of the notification files, settled once per process so that
// posting and watching always agree.
const std::optional<std::string>& notifyDirectory() {
  // A failure is kept as well: if the folder cannot be had on the first call, later posts and
  // registrations in this process fail too.
  static const std::optional<std::string> directory = []() -> std::optional<std::string> {
    const auto runtime = userRuntimeDirectory();
    if (!runtime) return std::nullopt;
    std::string folder = path::appendingComponent(*runtime, notifyFolder);
    if (!ensurePrivateDirectory(folder)) return std::nullopt;
    return folder;
  }();
  return directory;
}

// A file name for any notification name: letters, digits, "_", "-" and
// inner dots stay, every other byte becomes %XX.
std::string fileName(std::string_view name) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    // "%" is itself escaped, so different names never share a file. Escaping "/" and a leading dot
    // keeps the result a single component other than "." or "..": "a/b c" becomes "a%2Fb%20c" and
    // ".x" becomes "%2Ex".
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                       c == '-' || (c == '.' && i > 0);
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

struct Registration {
  std::string fileName;
  DispatchQueue* queue;
  std::function<void(std::int32_t)> handler;
};

class Center {
 public:
  static Center& shared() {
    // Never destroyed: the watching thread lives until the process ends.
    static Center* center = new Center;
    return *center;
  }

  Status add(std::string_view name, std::int32_t* token, DispatchQueue& queue,
             std::function<void(std::int32_t)> handler) {
    std::lock_guard lock(mutex_);
    if (!startWatching()) return statusFailed;
    // Tokens are not reused, and stopping at the maximum keeps the increment below from
    // overflowing.
    if (nextToken_ == std::numeric_limits<std::int32_t>::max()) return statusFailed;
    const std::int32_t assigned = nextToken_++;
    registrations_.emplace(assigned, Registration{fileName(name), &queue, std::move(handler)});
    *token = assigned;
    return statusOK;
  }

  Status remove(std::int32_t token) {
    std::lock_guard lock(mutex_);
    return registrations_.erase(token) == 1 ? statusOK : statusInvalidToken;
  }

 private:
  Center() = default;

  // Call with mutex_ held, so that two first registrations cannot start two threads.
  bool startWatching() {
    if (inotify_ >= 0) return true;
    const auto& directory = notifyDirectory();
    if (!directory) return false;
    const int fd = inotify_init1(IN_CLOEXEC);
    if (fd < 0) return false;
    // The watch exists before add returns, so the kernel queues a post made right after
    // registration even if the thread is not reading yet.
    if (inotify_add_watch(fd, directory->c_str(), IN_CLOSE_WRITE | IN_ONLYDIR) < 0) {
      ::close(fd);
      return false;
    }
    // Set before the thread starts, because watch reads it without the lock.
    inotify_ = fd;
    std::thread([this] { watch(); }).detach();
    return true;
  }

  void watch() {
    alignas(inotify_event) char buffer[16 * 1024];
    while (true) {
      const ssize_t length = ::read(inotify_, buffer, sizeof buffer);
      if (length < 0) {
        if (errno == EINTR) continue;
        return;
      }
      for (ssize_t offset = 0; offset < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
        // Events vary in size: len counts the name with its zero padding, so a 16-byte header with
        // len 16 advances the offset by 32.
        offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (event->mask & IN_Q_OVERFLOW)
          dispatch(std::nullopt);  // events were lost: better a spurious call than a missed one
        else if (event->len > 0)
          dispatch(std::string(event->name));
      }
    }
  }

  // Hands every matching registration's handler to its queue; the handler
  // runs only if the registration still exists by then.
  void dispatch(const std::optional<std::string>& name) {
    std::lock_guard lock(mutex_);
    for (const auto& [token, registration] : registrations_) {
      if (name && registration.fileName != *name) continue;
      // The block carries the token, not the handler, so a cancel made before it runs still takes
      // effect. It must not run inside async, since deliver locks the mutex held here.
      registration.queue->async([this, token = token] { deliver(token); });
    }
  }

  void deliver(std::int32_t token) {
    std::function<void(std::int32_t)> handler;
    {
      std::lock_guard lock(mutex_);
      auto it = registrations_.find(token);
      if (it == registrations_.end()) return;
      // Copied so the call happens without the lock, which lets a handler cancel itself or
      // register another. A cancel arriving after this copy no longer stops the call.
      handler = it->second.handler;
    }
    handler(token);
  }

  std::mutex mutex_;
  std::map<std::int32_t, Registration> registrations_;
  std::int32_t nextToken_ = 1;
  int inotify_ = -1;
};

}  // namespace

Status post(std::string_view name) {
  if (name.empty()) return statusInvalidName;
  const auto& directory = notifyDirectory();
  if (!directory) return statusFailed;
  // The encoding matches the one used in add, so the event's name can be compared with the stored
  // one directly.
  const std::string file = path::appendingComponent(*directory, fileName(name));
  // Closing a file opened for writing is the event the watchers wait for.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return statusFailed;
  ::close(fd);
  return statusOK;
}

Status registerDispatch(std::string_view name, std::int32_t* token, DispatchQueue& queue,
                        std::function<void(std::int32_t)> handler) {
  if (name.empty()) return statusInvalidName;
  // An empty handler would otherwise throw on the queue, when deliver calls it.
  if (!token || !handler) return statusFailed;
  return Center::shared().add(name, token, queue, std::move(handler));
}

Status cancel(std::int32_t token) {
  if (token == 0) return statusInvalidToken;
  return Center::shared().remove(token);
}

}  // namespace orvane::platform::notify
