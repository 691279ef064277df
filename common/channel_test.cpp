/*
 * Checks the channel across threads: an unbuffered send waits for its receiver, a failed send
 * leaves nothing behind, and buffered values outlive closing. Unbuffered sends that must block run
 * on threads of their own, while the test thread receives, cancels or closes.
 */
#include "common/channel.h"

#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "common/testing/clocks.h"

namespace qm {
namespace {

TEST(Channel, AnUnbufferedSendReturnsOnlyOnceTheValueWasTaken) {
  Channel<int> channel;
  std::atomic<bool> sent{false};
  std::jthread sender([&] {
    channel.send(1);
    sent = true;
    channel.send(2);
  });
  EXPECT_EQ(channel.receive(), 1);
  // Polls, because receive can return before the sender has woken and stored the flag.
  EXPECT_TRUE(test::eventually([&] { return sent.load(); }));
  EXPECT_EQ(channel.receive(), 2);
  sender.join();
  channel.close();
  EXPECT_EQ(channel.receive(), std::nullopt);
  EXPECT_THROW(channel.send(3), ChannelClosed);
}

TEST(Channel, AFailedSendDeliversNothing) {
  Channel<int> channel;
  CancelScope scope;
  std::future<void> sending =
      std::async(std::launch::async, [&] { channel.send(7, scope.context()); });
  // Nobody receives; the sender gives up with its context and takes the value back.
  scope.cancel();
  EXPECT_THROW(sending.get(), Canceled);
  channel.close();
  EXPECT_EQ(channel.receive(), std::nullopt);

  Channel<int> closing;
  std::future<void> waiting = std::async(std::launch::async, [&] { closing.send(8); });
  // The close may come before the send starts or while it waits; both must end in ChannelClosed.
  closing.close();
  EXPECT_THROW(waiting.get(), ChannelClosed);
  EXPECT_EQ(closing.receive(), std::nullopt);
}

TEST(Channel, ABufferedOneKeepsValuesForReceiversAfterItCloses) {
  Channel<int> channel(2);
  channel.send(1);
  channel.send(2);
  channel.close();
  EXPECT_EQ(channel.receive(), 1);
  EXPECT_EQ(channel.receive(), 2);
  EXPECT_EQ(channel.receive(), std::nullopt);

  // The channel is open and empty, so only the ended context can end this receive.
  Channel<int> empty;
  CancelScope scope;
  scope.cancel();
  EXPECT_THROW(empty.receive(scope.context()), Canceled);
}

}  // namespace
}  // namespace qm
