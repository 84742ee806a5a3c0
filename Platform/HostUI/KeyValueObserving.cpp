/*
 * Keeps a mutex-guarded list of registrations and, on each announcement, copies the matching
 * callbacks out and calls them in the order they were added.
 */
#include "Platform/HostUI/KeyValueObserving.hpp"

#include <algorithm>

namespace orvane::platform {

int KeyValueObservable::addObserver(std::string key, Observer observer) {
  std::lock_guard lock(mutex_);
  const int token = nextToken_++;
  observers_.push_back({token, std::move(key), std::move(observer)});
  return token;
}

void KeyValueObservable::removeObserver(int token) {
  std::lock_guard lock(mutex_);
  std::erase_if(observers_, [token](const Registration& r) { return r.token == token; });
}

void KeyValueObservable::announce(std::string_view key, Phase phase) {
  // An observer removed during an announcement may still be called from this copy; one added
  // meanwhile waits for the next.
  std::vector<Observer> matching;
  {
    std::lock_guard lock(mutex_);
    for (const auto& r : observers_)
      if (r.key == key) matching.push_back(r.observer);
  }
  // Observers run without the lock so that they may observe or remove.
  for (const auto& observer : matching) observer(key, phase);
}

}  // namespace orvane::platform
