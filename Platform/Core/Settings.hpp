#pragma once
// A settings suite in the manner of the platform's user defaults: a map from
// key to a typed property value, with the platform's typed readings.
// Implementations: InMemorySettingsSuite here; a file-backed suite shared
// between processes lives beside the app-group container.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvane::platform {

using Bytes = std::vector<std::uint8_t>;

struct PropertyValue;
using PropertyArray = std::vector<PropertyValue>;
using PropertyDictionary = std::map<std::string, PropertyValue, std::less<>>;

// One stored value: bool, integer, double, string, data, array or dictionary.
struct PropertyValue {
  using Storage = std::variant<bool, std::int64_t, double, std::string, Bytes, PropertyArray, PropertyDictionary>;
  Storage storage;

  PropertyValue() : storage(false) {}
  PropertyValue(bool v) : storage(v) {}
  PropertyValue(int v) : storage(std::int64_t{v}) {}
  PropertyValue(std::int64_t v) : storage(v) {}
  PropertyValue(double v) : storage(v) {}
  PropertyValue(const char* v) : storage(std::string(v)) {}
  PropertyValue(std::string v) : storage(std::move(v)) {}
  PropertyValue(Bytes v) : storage(std::move(v)) {}
  PropertyValue(PropertyArray v) : storage(std::move(v)) {}
  PropertyValue(PropertyDictionary v) : storage(std::move(v)) {}
  PropertyValue(const std::vector<std::string>& strings);

  template <class T>
  const T* get() const { return std::get_if<T>(&storage); }
  bool operator==(const PropertyValue&) const = default;
};

class SettingsSuite {
 public:
  virtual ~SettingsSuite() = default;

  // Raw access.
  virtual std::optional<PropertyValue> object(std::string_view key) const = 0;
  virtual void set(std::string_view key, PropertyValue value) = 0;
  virtual void remove(std::string_view key) = 0;
  virtual std::vector<std::string> keys() const = 0;
  // Writes pending changes and picks up other writers' changes; true on success.
  virtual bool synchronize() { return true; }

  // Typed readings, as the platform performs them.
  // integer: integers as they are, doubles truncated, bools 0/1, strings
  // parsed as a leading decimal integer; 0 for anything else or absent.
  std::int64_t integer(std::string_view key) const;
  double doubleValue(std::string_view key) const;
  // boolean: bools; non-zero numbers; strings beginning (after spaces, a sign
  // and zeros) with Y, y, T, t or a digit 1-9 ("YES", "true", "1"); else false.
  bool boolean(std::string_view key) const;
  // Only a stored value of the named type counts; anything else is absent.
  std::optional<std::string> string(std::string_view key) const;
  std::optional<std::vector<std::string>> stringArray(std::string_view key) const;
  std::optional<PropertyArray> array(std::string_view key) const;
  std::optional<PropertyDictionary> dictionary(std::string_view key) const;
  std::optional<Bytes> data(std::string_view key) const;
};

// The boolean reading of one value (shared with callers that hold a value).
bool booleanValue(const PropertyValue& value);
std::int64_t integerValue(const PropertyValue& value);

// A process-local suite; thread-safe.
class InMemorySettingsSuite final : public SettingsSuite {
 public:
  InMemorySettingsSuite() = default;
  std::optional<PropertyValue> object(std::string_view key) const override;
  void set(std::string_view key, PropertyValue value) override;
  void remove(std::string_view key) override;
  std::vector<std::string> keys() const override;

  // How many times set() or remove() ran, so tests can see "wrote nothing".
  int writeCount() const;

 private:
  mutable std::mutex mutex_;
  PropertyDictionary values_;
  int writes_ = 0;
};

}  // namespace orvane::platform
