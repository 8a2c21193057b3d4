#pragma once
// A channel of capacity one. The post (`try_send`) never blocks and takes no
// lock, so the audio thread can wake the analysis thread from under the ring's
// mutex; `send` waits for room; `recv` waits for a message and reports when
// every sender is gone. Waiting uses futex-backed atomic waits.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace varnel::platform::sync {

enum class TrySendResult { Sent, Full, Disconnected };

namespace detail {

template <typename T>
struct BoundedChannelState {
  enum : uint32_t { kEmpty, kWriting, kFull, kReading };
  std::atomic<uint32_t> slot{kEmpty};
  T value{};
  std::atomic<uint32_t> senders{1};
  std::atomic<bool> receiver_alive{true};
  // Bumped on every change that a waiting receiver or sender may care about.
  std::atomic<uint32_t> wake{0};

  void signal() {
    wake.fetch_add(1);
    wake.notify_all();
  }
  bool try_put(T& v) {
    uint32_t expected = kEmpty;
    if (!slot.compare_exchange_strong(expected, kWriting)) return false;
    value = std::move(v);
    slot.store(kFull);
    signal();
    return true;
  }
  std::optional<T> try_take() {
    uint32_t expected = kFull;
    if (!slot.compare_exchange_strong(expected, kReading)) return std::nullopt;
    std::optional<T> v(std::move(value));
    slot.store(kEmpty);
    signal();
    return v;
  }
};

}  // namespace detail

template <typename T>
class BoundedSender {
 public:
  explicit BoundedSender(std::shared_ptr<detail::BoundedChannelState<T>> s) : s_(std::move(s)) {}
  BoundedSender(const BoundedSender& o) : s_(o.s_) {
    if (s_) s_->senders.fetch_add(1);
  }
  BoundedSender(BoundedSender&& o) noexcept = default;
  BoundedSender& operator=(BoundedSender o) noexcept {
    std::swap(s_, o.s_);
    return *this;
  }
  ~BoundedSender() { release(); }

  // Posts without waiting; a full slot or a gone receiver drops the message.
  TrySendResult try_send(T v) noexcept {
    if (!s_->receiver_alive.load()) return TrySendResult::Disconnected;
    return s_->try_put(v) ? TrySendResult::Sent : TrySendResult::Full;
  }

  // Waits for room. False when the receiver is gone (the message is not sent).
  bool send(T v) {
    for (;;) {
      uint32_t seen = s_->wake.load();
      if (!s_->receiver_alive.load()) return false;
      if (s_->try_put(v)) return true;
      s_->wake.wait(seen);
    }
  }

 private:
  void release() {
    if (s_ && s_->senders.fetch_sub(1) == 1) s_->signal();
    s_.reset();
  }
  std::shared_ptr<detail::BoundedChannelState<T>> s_;
};

template <typename T>
class BoundedReceiver {
 public:
  explicit BoundedReceiver(std::shared_ptr<detail::BoundedChannelState<T>> s) : s_(std::move(s)) {}
  BoundedReceiver(BoundedReceiver&&) noexcept = default;
  BoundedReceiver& operator=(BoundedReceiver&& o) noexcept {
    release();
    s_ = std::move(o.s_);
    return *this;
  }
  BoundedReceiver(const BoundedReceiver&) = delete;
  BoundedReceiver& operator=(const BoundedReceiver&) = delete;
  ~BoundedReceiver() { release(); }

  // Waits for a message; nullopt once every sender is gone and the slot is empty.
  std::optional<T> recv() {
    for (;;) {
      uint32_t seen = s_->wake.load();
      if (auto v = s_->try_take()) return v;
      if (s_->senders.load() == 0) return s_->try_take();
      s_->wake.wait(seen);
    }
  }

 private:
  void release() {
    if (!s_) return;
    s_->receiver_alive.store(false);
    s_->signal();
    s_.reset();
  }
  std::shared_ptr<detail::BoundedChannelState<T>> s_;
};

template <typename T>
std::pair<BoundedSender<T>, BoundedReceiver<T>> bounded_channel() {
  auto s = std::make_shared<detail::BoundedChannelState<T>>();
  return {BoundedSender<T>(s), BoundedReceiver<T>(s)};
}

}  // namespace varnel::platform::sync
