/*
 * Exercises a rendezvous channel of ints with deadline receives. recv_deadline returns Timeout
 * when the deadline passes, and Disconnected once every sender has been reset, even in the middle
 * of a wait. It returns Message when a sender hands a value over. send returns true when a
 * receiver takes its value and false once the receiver is gone.
 */
#include "platform/sync/rendezvous_channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace varnel::platform::sync;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(RendezvousChannel, TimesOutThenReportsDisconnection) {
  auto [tx, rx] = rendezvous_channel<int>();
  const auto start = Clock::now();
  EXPECT_EQ(rx.recv_deadline(start + 20ms).status, RecvStatus::Timeout);
  // A Timeout is reported only after the deadline has actually passed.
  EXPECT_GE(Clock::now() - start, 20ms);
  auto copy = tx;
  tx.reset();
  // A deadline already reached, with one sender still alive, gives Timeout rather than
  // Disconnected.
  EXPECT_EQ(rx.recv_deadline(Clock::now()).status, RecvStatus::Timeout);  // one sender left
  EXPECT_FALSE(rx.disconnected());
  copy.reset();
  EXPECT_TRUE(rx.disconnected());
  EXPECT_EQ(rx.recv_deadline(Clock::now() + 1h).status, RecvStatus::Disconnected);
}

TEST(RendezvousChannel, ReleaseWakesAWaitingReceiverAtOnce) {
  auto [tx, rx] = rendezvous_channel<int>();
  std::thread t([rx = std::move(rx)]() mutable {
    // An hour-long wait: only the disconnection can end this test.
    EXPECT_EQ(rx.recv_deadline(Clock::now() + 1h).status, RecvStatus::Disconnected);
  });
  std::this_thread::sleep_for(10ms);
  // Resetting the last sender must wake the waiting receiver at once; otherwise the join below
  // waits out the hour.
  tx.reset();
  t.join();
}

TEST(RendezvousChannel, SendHandsOverToAWaitingReceiver) {
  auto [tx, rx] = rendezvous_channel<int>();
  // send completes only when the receiver below takes the value, so it returns true.
  std::thread t([tx = std::move(tx)]() mutable { EXPECT_TRUE(tx.send(7)); });
  auto r = rx.recv_deadline(Clock::now() + 1h);
  EXPECT_EQ(r.status, RecvStatus::Message);
  EXPECT_EQ(r.value, std::optional<int>(7));
  t.join();
  { auto gone = std::move(rx); }
}

TEST(RendezvousChannel, SendFailsWhenTheReceiverIsGone) {
  auto [tx, rx] = rendezvous_channel<int>();
  { auto gone = std::move(rx); }
  EXPECT_FALSE(tx.send(1));
}
