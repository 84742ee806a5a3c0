#pragma once
// Observable properties: an object announces, by key, that a property is
// about to change and that it changed; observers hear both announcements.
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

class KeyValueObservable {
 public:
  enum class Phase { willChange, didChange };
  using Observer = std::function<void(std::string_view key, Phase phase)>;

  virtual ~KeyValueObservable() = default;

  // Observes `key`; returns a token for removeObserver (never 0).
  int addObserver(std::string key, Observer observer);
  void removeObserver(int token);

 protected:
  void willChangeValue(std::string_view key) { announce(key, Phase::willChange); }
  void didChangeValue(std::string_view key) { announce(key, Phase::didChange); }

 private:
  void announce(std::string_view key, Phase phase);

  struct Registration {
    int token;
    std::string key;
    Observer observer;
  };
  std::mutex mutex_;
  std::vector<Registration> observers_;
  int nextToken_ = 1;
};

}  // namespace orvane::platform
