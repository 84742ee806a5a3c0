#pragma once
// Coordinated file access: the one gateway through which new files are
// written, archives are read and published, and cloud items are asked to be
// downloaded. A call blocks until access is granted, runs the accessor on the
// calling thread with the URL it was granted, and then either returns the
// accessor's value or fails with exactly one error, chosen in this order:
//   1. the coordination's own error (even when the accessor already ran),
//   2. AccessError::coordinationDidNotRun (no error, but the accessor never ran),
//   3. the accessor's own exception, unchanged (callers can catch their types),
//   4. otherwise the accessor's value.
//
// On the target system the coordination is system-wide. Linux has no such
// service, so the standard coordination here makes readers and writers take
// turns within this process: a writer of a path waits for every other thread
// that reads or writes the same path, an item inside it, or a folder holding
// it; readers share. A thread never waits for its own claims, so a nested call
// cannot deadlock. There are no cloud items: a file that can be examined is
// never ubiquitous, and one that cannot fails with that FileError.
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "Platform/Core/Error.hpp"
#include "Platform/Core/FileURL.hpp"

namespace orvane::platform {

// Option bit sets, passed on unchanged to the coordination.
struct FileReadingOptions {
  std::uint32_t rawValue = 0;
  auto operator<=>(const FileReadingOptions&) const = default;
};
struct FileWritingOptions {
  std::uint32_t rawValue = 0;
  static constexpr std::uint32_t forMerging = 4;  // the new-file writer's option
  auto operator<=>(const FileWritingOptions&) const = default;
};

// The downloading status of a cloud item that is fully present and current.
inline constexpr std::string_view ubiquitousItemDownloadingStatusCurrent = "NSURLUbiquitousItemDownloadingStatusCurrent";

// The system's side of coordination and cloud items; tests substitute it.
class FileCoordination {
 public:
  using Block = std::function<void(const FileURL& granted)>;

  struct UbiquitousValues {
    std::optional<bool> isUbiquitousItem;
    std::optional<std::string> downloadingStatus;
  };

  virtual ~FileCoordination() = default;
  static const FileCoordination& standard();

  // Both values in one query; throws when the item cannot be examined.
  virtual UbiquitousValues ubiquitousValues(const FileURL& url) const;
  // Asks for a cloud item to be downloaded; throws when refused.
  virtual void startDownloadingUbiquitousItem(const FileURL& url) const;

  // Run `block` (at most once) once access is granted and return the
  // coordination's error, or null. Neither throws what `block` throws: the
  // block given by FileAccessCoordinator never throws.
  virtual std::exception_ptr coordinateReading(const FileURL& url, FileReadingOptions options, const Block& block) const;
  virtual std::exception_ptr coordinateWriting(const FileURL& url, FileWritingOptions options, const Block& block) const;
};

class FileAccessCoordinator {
 public:
  class AccessError : public Error {
   public:
    enum class Kind { coordinationDidNotRun };
    explicit AccessError(Kind kind = Kind::coordinationDidNotRun);
    Kind kind() const noexcept { return kind_; }
    bool operator==(const AccessError& other) const noexcept { return kind_ == other.kind_; }

   private:
    Kind kind_;
  };

  FileAccessCoordinator() = default;
  // Coordinates through `coordination`, which must outlive every copy.
  explicit FileAccessCoordinator(const FileCoordination& coordination) : coordination_(&coordination) {}

  // True when a cloud download was started just now and the caller must wait
  // before reading; false when there is nothing to wait for.
  bool requestUbiquitousDownloadIfNeeded(const FileURL& url) const;
  // The item's cloud downloading status, absent when it has none; throws
  // when the item cannot be examined.
  std::optional<std::string> ubiquitousItemDownloadingStatus(const FileURL& url) const;

  template <class Accessor>
  auto coordinateReading(const FileURL& url, FileReadingOptions options, Accessor&& accessor) const {
    return coordinate(std::forward<Accessor>(accessor), [&](const FileCoordination::Block& block) {
      return coordination_->coordinateReading(url, options, block);
    });
  }

  template <class Accessor>
  auto coordinateWriting(const FileURL& url, FileWritingOptions options, Accessor&& accessor) const {
    return coordinate(std::forward<Accessor>(accessor), [&](const FileCoordination::Block& block) {
      return coordination_->coordinateWriting(url, options, block);
    });
  }

 private:
  template <class Accessor, class Call>
  static auto coordinate(Accessor&& accessor, Call&& call) {
    using Result = std::invoke_result_t<Accessor&, const FileURL&>;
    using Value = std::conditional_t<std::is_void_v<Result>, std::monostate, Result>;
    std::optional<std::variant<Value, std::exception_ptr>> slot;
    const std::exception_ptr coordinationError = call([&](const FileURL& granted) {
      try {
        if constexpr (std::is_void_v<Result>) {
          accessor(granted);
          slot.emplace(std::in_place_index<0>);
        } else {
          slot.emplace(std::in_place_index<0>, accessor(granted));
        }
      } catch (...) {
        slot.emplace(std::in_place_index<1>, std::current_exception());
      }
    });
    if (coordinationError) std::rethrow_exception(coordinationError);
    if (!slot) throw AccessError();
    if (slot->index() == 1) std::rethrow_exception(std::get<1>(*slot));
    if constexpr (!std::is_void_v<Result>) return std::move(std::get<0>(*slot));
  }

  const FileCoordination* coordination_ = &FileCoordination::standard();
};

}  // namespace orvane::platform

// All AccessError values are equal and hash alike.
template <>
struct std::hash<orvane::platform::FileAccessCoordinator::AccessError> {
  std::size_t operator()(const orvane::platform::FileAccessCoordinator::AccessError& error) const noexcept {
    return std::hash<int>{}(static_cast<int>(error.kind()));
  }
};
