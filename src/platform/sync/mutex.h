#pragma once
// A value that can only be reached through its lock.

#include <mutex>
#include <utility>

namespace varnel::platform::sync {

template <typename T>
class Mutex {
 public:
  template <typename... Args>
  explicit Mutex(Args&&... args) : value_(std::forward<Args>(args)...) {}

  class Guard {
   public:
    explicit Guard(Mutex& m) : lock_(m.mutex_), value_(&m.value_) {}
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

   private:
    std::unique_lock<std::mutex> lock_;
    T* value_;
  };

  Guard lock() { return Guard(*this); }

 private:
  std::mutex mutex_;
  T value_;
};

}  // namespace varnel::platform::sync
