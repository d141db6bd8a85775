/*
 * Exercises the in-process transport on its own, with no peer attached, on a fake clock that the
 * tests advance by hand. Bytes fed at once or for a later time come back through the host's read
 * calls, and host writes are checked against the transport's record.
 */
#include "debuglib/protocol/fake_transport.h"

#include <gtest/gtest.h>

namespace jx::dbg {
namespace {

TEST(FakeTransport, PeekAndReadFollowTheTransportContract) {
  jx::FakeClock clock;
  FakeTransport t(clock);
  t.Feed({0x42});
  EXPECT_EQ(t.PeekByte(1), 0x42);
  EXPECT_EQ(t.PeekByte(2), 0);
  EXPECT_EQ(t.Available(1), 1);
  EXPECT_EQ(t.ReadByte(), 0x42);
  EXPECT_FALSE(t.HasData());
  EXPECT_EQ(t.ReadByte(), 0);
}

TEST(FakeTransport, ScheduledBytesArriveWithTheClock) {
  jx::FakeClock clock(100);
  FakeTransport t(clock);
  // Fed in the reverse of their due times: at 120 only 0x02 is readable, at 150 both are, and the
  // reads follow the due times, not the order of feeding.
  t.FeedAt({0x01}, 150);
  t.FeedAt({0x02}, 120);
  EXPECT_EQ(t.Available(1), 0);
  clock.Advance(20);
  EXPECT_EQ(t.Available(2), 1);
  clock.Advance(30);
  EXPECT_EQ(t.Available(2), 2);
  EXPECT_EQ(t.ReadByte(), 0x02);
  EXPECT_EQ(t.ReadByte(), 0x01);
}

TEST(FakeTransport, CloseAndRatesWhileClosed) {
  jx::FakeClock clock;
  FakeTransport t(clock);
  EXPECT_TRUE(t.Close());
  EXPECT_FALSE(t.Close()) << "closing a closed transport changes nothing";
  t.SetBaudRate(250000);
  EXPECT_EQ(t.BaudRate(), 250000);
  t.WriteString({0x01});
  EXPECT_TRUE(t.Written().empty()) << "a closed transport sends nothing";
  EXPECT_TRUE(t.Open(0));
  t.WriteByte(0x06);
  EXPECT_EQ(t.Written(), (Bytes{0x06}));
}

TEST(FakeTransport, PurgeRxDropsWhatHasArrivedOnly) {
  jx::FakeClock clock;
  FakeTransport t(clock);
  t.Feed({1, 2, 3});
  t.FeedAt({4}, 10);
  t.PurgeRx();
  EXPECT_EQ(t.Available(1), 0);
  clock.Advance(10);
  EXPECT_EQ(t.ReadByte(), 4);
}

}  // namespace
}  // namespace jx::dbg
