#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace dca {

/// Releases a handle with the C library's own function `Free`; unique_ptr never calls it with a
/// null handle.
template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* handle) const {
    static_cast<void>(Free(handle));
  }
};

/// Owns a handle of pointer type `Handle` (HFONT, Display*, ...) until `Free` releases it.
template <class Handle, auto Free>
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<Handle>, FreeWith<Free>>;

/// Owns a handle of value type (a file descriptor) until `Free` releases it; `kInvalid` is the
/// value that holds nothing.
template <class Handle, auto Free, Handle kInvalid>
class UniqueValue {
 public:
  UniqueValue() = default;
  explicit UniqueValue(Handle handle) : handle_(handle) {}
  UniqueValue(const UniqueValue&) = delete;
  UniqueValue& operator=(const UniqueValue&) = delete;
  UniqueValue(UniqueValue&& other) noexcept : handle_(other.release()) {}
  UniqueValue& operator=(UniqueValue&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~UniqueValue() { reset(); }

  [[nodiscard]] Handle get() const { return handle_; }
  [[nodiscard]] explicit operator bool() const { return handle_ != kInvalid; }
  /// Gives the handle up without releasing it.
  [[nodiscard]] Handle release() { return std::exchange(handle_, kInvalid); }
  /// Releases the handle held, if any, and holds `handle` instead.
  void reset(Handle handle = kInvalid) {
    const Handle old = std::exchange(handle_, handle);
    if (old != kInvalid) {
      static_cast<void>(Free(old));
    }
  }

 private:
  Handle handle_ = kInvalid;
};

}  // namespace dca
