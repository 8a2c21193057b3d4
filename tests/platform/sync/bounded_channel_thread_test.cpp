/*
 * Exercises a one-slot bool channel across threads. A second try_send into a full slot reports
 * Full, and a blocking send waits until the receiver takes the pending value. Once every sender is
 * gone, recv ends with nullopt. Once the receiver is gone, sending fails.
 */
#include "platform/sync/bounded_channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace varnel::platform::sync;
using namespace std::chrono_literals;

TEST(BoundedChannel, PostFoldsIntoOneSlotAndIgnoresClosed) {
  auto [tx, rx] = bounded_channel<bool>();
  EXPECT_EQ(tx.try_send(false), TrySendResult::Sent);
  // Nine more attempts all report Full: the slot holds one value and extra sends are not queued
  // behind it.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(tx.try_send(false), TrySendResult::Full);
  EXPECT_EQ(rx.recv(), std::optional<bool>(false));
  EXPECT_EQ(tx.try_send(true), TrySendResult::Sent);
  EXPECT_EQ(rx.recv(), std::optional<bool>(true));
  { auto gone = std::move(rx); }
  // With the receiver destroyed, try_send reports Disconnected rather than Full, and send returns
  // false instead of blocking.
  EXPECT_EQ(tx.try_send(false), TrySendResult::Disconnected);
  EXPECT_FALSE(tx.send(true));
}

TEST(BoundedChannel, SendWaitsForRoomWhileAWakeUpIsPending) {
  auto [tx, rx] = bounded_channel<bool>();
  ASSERT_EQ(tx.try_send(false), TrySendResult::Sent);
  std::atomic<bool> sent{false};
  // The thread takes its own copy of tx. Its send must block, because the slot still holds the
  // first value.
  std::thread stopper([&, tx = tx]() mutable {
    EXPECT_TRUE(tx.send(true));
    sent = true;
  });
  // This gives the sender time to reach its blocking send; sent still being false shows that it
  // waits.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(sent.load());
  EXPECT_EQ(rx.recv(), std::optional<bool>(false));  // the pending wake-up first
  EXPECT_EQ(rx.recv(), std::optional<bool>(true));
  stopper.join();
  EXPECT_TRUE(sent.load());
}

TEST(BoundedChannel, ReceiveReportsWhenEverySenderIsGone) {
  auto [tx, rx] = bounded_channel<bool>();
  auto second = tx;
  // Both senders move into the lambda and are destroyed when the thread ends, which leaves the
  // channel with no sender.
  std::thread t([tx = std::move(tx), second = std::move(second)]() mutable {
    std::this_thread::sleep_for(10ms);
    (void)tx.try_send(false);
  });
  EXPECT_EQ(rx.recv(), std::optional<bool>(false));
  t.join();
  EXPECT_EQ(rx.recv(), std::nullopt);
}
