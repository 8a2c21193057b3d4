#pragma once
// A channel of capacity zero: a send waits until a receiver takes the value.
// The receive waits until a deadline and reports a message, a timeout or the
// disconnection (every sender gone). Used to stop background threads, where
// releasing the sending end is the signal, so this is not a real-time path
// and a mutex with a condition variable is fine.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace varnel::platform::sync {

enum class RecvStatus { Message, Timeout, Disconnected };

template <typename T>
struct RecvResult {
  RecvStatus status;
  std::optional<T> value;  // set for Message
};

namespace detail {

template <typename T>
struct RendezvousState {
  std::mutex mutex;
  std::condition_variable cv;
  size_t senders = 1;
  bool receiver_alive = true;
  size_t receivers_waiting = 0;
  std::optional<T> slot;
  uint64_t taken = 0;  // counts hand-overs, so a sender knows its value went
};

}  // namespace detail

template <typename T>
class RendezvousSender {
 public:
  explicit RendezvousSender(std::shared_ptr<detail::RendezvousState<T>> s) : s_(std::move(s)) {}
  RendezvousSender(const RendezvousSender& o) : s_(o.s_) {
    if (s_) {
      std::lock_guard lock(s_->mutex);
      ++s_->senders;
    }
  }
  RendezvousSender(RendezvousSender&& o) noexcept : s_(std::move(o.s_)) {}
  RendezvousSender& operator=(RendezvousSender o) noexcept {
    std::swap(s_, o.s_);
    return *this;
  }
  ~RendezvousSender() { reset(); }

  // Drops this end; the last one gone disconnects the channel and wakes the
  // receiver at once.
  void reset() {
    if (!s_) return;
    {
      std::lock_guard lock(s_->mutex);
      --s_->senders;
    }
    s_->cv.notify_all();
    s_.reset();
  }

  // Waits for a receiver to take the value; false when the receiver is gone.
  bool send(T v) {
    std::unique_lock lock(s_->mutex);
    s_->cv.wait(lock, [&] { return !s_->receiver_alive || (!s_->slot && s_->receivers_waiting > 0); });
    if (!s_->receiver_alive) return false;
    s_->slot.emplace(std::move(v));
    const uint64_t ticket = s_->taken;
    s_->cv.notify_all();
    s_->cv.wait(lock, [&] { return s_->taken != ticket || !s_->receiver_alive; });
    if (s_->taken != ticket) return true;
    s_->slot.reset();
    return false;
  }

 private:
  std::shared_ptr<detail::RendezvousState<T>> s_;
};

template <typename T>
class RendezvousReceiver {
 public:
  explicit RendezvousReceiver(std::shared_ptr<detail::RendezvousState<T>> s) : s_(std::move(s)) {}
  RendezvousReceiver(RendezvousReceiver&&) noexcept = default;
  RendezvousReceiver& operator=(RendezvousReceiver&& o) noexcept {
    release();
    s_ = std::move(o.s_);
    return *this;
  }
  RendezvousReceiver(const RendezvousReceiver&) = delete;
  RendezvousReceiver& operator=(const RendezvousReceiver&) = delete;
  ~RendezvousReceiver() { release(); }

  // Whether every sender is gone, without waiting: a look cheap enough for
  // a loop of long work (a wait with a past deadline still sleeps).
  bool disconnected() {
    std::lock_guard lock(s_->mutex);
    return s_->senders == 0;
  }

  RecvResult<T> recv_deadline(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(s_->mutex);
    ++s_->receivers_waiting;
    s_->cv.notify_all();  // a waiting sender may hand over now
    const bool ready = s_->cv.wait_until(lock, deadline, [&] { return s_->slot || s_->senders == 0; });
    --s_->receivers_waiting;
    if (s_->slot) {
      RecvResult<T> r{RecvStatus::Message, std::move(s_->slot)};
      s_->slot.reset();
      ++s_->taken;
      s_->cv.notify_all();
      return r;
    }
    if (ready) return {RecvStatus::Disconnected, std::nullopt};
    return {RecvStatus::Timeout, std::nullopt};
  }

 private:
  void release() {
    if (!s_) return;
    {
      std::lock_guard lock(s_->mutex);
      s_->receiver_alive = false;
    }
    s_->cv.notify_all();
    s_.reset();
  }
  std::shared_ptr<detail::RendezvousState<T>> s_;
};

template <typename T>
std::pair<RendezvousSender<T>, RendezvousReceiver<T>> rendezvous_channel() {
  auto s = std::make_shared<detail::RendezvousState<T>>();
  return {RendezvousSender<T>(s), RendezvousReceiver<T>(s)};
}

}  // namespace varnel::platform::sync
