// The packet access stand-in: arrival order, receiving only while enabled, the receive limits,
// the packetsWaiting signal a reader follows, and safe views of short messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "nivo/IpHdr.h"
#include "nivo/MrtNotifySocketPam.h"
#include "nivo/Pam.h"
#include "nivo/Pkt.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Nivo::Pkt;
using Routing::Multicast::Notify::MrtNotifySocketPam;

// Bytes count up from first and wrap after 255, so message(3, 254) holds 254, 255, 0. A different
// first byte tells messages apart, and the running count shows which end of a message was cut.
Bytes message(std::size_t n, std::uint8_t first = 0) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(first + i);
  return b;
}

Bytes bytesOf(Pkt const &p) { return Bytes(p.data().begin(), p.data().end()); }

// Logs every published attribute (packetsWaiting with its count); on packetsWaiting it reads at
// most `budget` messages, as a time-budgeted reader does.
class Reader : public Zel::NotifieeConst {
 public:
  // With the default budget of 0 the reader logs but never takes a message, so tests can pop the
  // queue themselves.
  explicit Reader(Nivo::Pam *pam, int budget = 0) : Zel::NotifieeConst(pam), pam_(pam), budget_(budget) {
    notificationActiveIs(true);
  }
  void onAttribute(Zel::AttrId a, Zel::Change const &) override {
    std::string entry = a->name;
    // The count is logged before the loop below pops anything, so it shows the queue as the
    // arrival left it.
    if (a == Nivo::Pam::attrPacketsWaiting_) entry += "=" + std::to_string(pam_->packetsWaiting());
    log.push_back(entry);
    if (a != Nivo::Pam::attrPacketsWaiting_) return;
    for (int i = 0; i < budget_; ++i) {
      Vorn::Ptr<Pkt> p = pam_->rxPkt();
      // A null packet means the queue is empty, so a budget larger than the backlog ends early.
      if (!p) break;
      read.push_back(bytesOf(*p));
    }
  }
  std::vector<std::string> log;
  std::vector<Bytes> read;

 private:
  // Not owned. The fixture holds the endpoint, and the readers are locals of the test body, so
  // they are gone before it is.
  Nivo::Pam *pam_;
  int budget_;
};

class PamTest : public ::testing::Test {
 protected:
  // The buffer size belongs to a global manager, and one test shrinks it to 64. Setting it before
  // and after each test keeps that from cutting messages elsewhere.
  void SetUp() override { Nivo::globalPktManager().bufferSizeIs(Nivo::PktManager::defaultBufferSize); }
  void TearDown() override { Nivo::globalPktManager().bufferSizeIs(Nivo::PktManager::defaultBufferSize); }

  Vorn::Ptr<MrtNotifySocketPam> pam_ = Vorn::make<MrtNotifySocketPam>("MrouteMrtNotify");
};

TEST_F(PamTest, MessagesComeOutInArrivalOrderAndEachArrivalIsPublished) {
  Reader reader(pam_.get());
  pam_->enabledIs(true);
  for (std::uint8_t first : {10, 20, 30}) pam_->inject(message(24, first));
  EXPECT_EQ(reader.log,
            (std::vector<std::string>{"enabled", "packetsWaiting=1", "packetsWaiting=2", "packetsWaiting=3"}));
  for (std::uint8_t first : {10, 20, 30}) {
    Vorn::Ptr<Pkt> p = pam_->rxPkt();
    ASSERT_TRUE(p);
    EXPECT_EQ(bytesOf(*p), message(24, first));
  }
  EXPECT_FALSE(pam_->rxPkt());
  EXPECT_EQ(pam_->packetsWaiting(), 0u);
  // The reader's own pops publish nothing.
  EXPECT_EQ(reader.log.size(), 4u);
}

TEST_F(PamTest, ReceivesOnlyWhileEnabled) {
  Reader reader(pam_.get());
  // A message that arrives while disabled is dropped, not held for later: enabling does not bring
  // it back, and it leaves no entry in the log.
  pam_->inject(message(20));  // not yet enabled
  EXPECT_EQ(pam_->packetsWaiting(), 0u);
  EXPECT_FALSE(pam_->rxPkt());
  pam_->enabledIs(true);
  pam_->inject(message(20, 1));
  pam_->inject(message(20, 2));
  // Disabling drops what waits, as closing the socket does, and the reactor sees it gone.
  pam_->enabledIs(false);
  EXPECT_EQ(pam_->packetsWaiting(), 0u);
  EXPECT_FALSE(pam_->rxPkt());
  pam_->inject(message(20, 3));
  EXPECT_FALSE(pam_->rxPkt());
  pam_->enabledIs(true);
  pam_->enabledIs(true);  // unchanged: silent
  pam_->inject(message(20, 4));
  Vorn::Ptr<Pkt> p = pam_->rxPkt();
  ASSERT_TRUE(p);
  EXPECT_EQ(bytesOf(*p), message(20, 4));
  // The three enabled entries are on, off and on again. The count restarts at 1 after the drop,
  // and disabling with two messages waiting publishes no packetsWaiting entry of its own.
  EXPECT_EQ(reader.log, (std::vector<std::string>{"enabled", "packetsWaiting=1", "packetsWaiting=2", "enabled",
                                                  "enabled", "packetsWaiting=1"}));
}

// The kept length is the smallest of the message length, the endpoint's limit and the buffer size:
// 300 bytes with limits 8124 and 64 leave 64.
TEST_F(PamTest, MessagesAreCutAtTheReceiveLimits) {
  struct Case {
    std::uint32_t maxRxPktData;
    std::uint32_t bufferSize;
    std::size_t length;
    std::size_t kept;
  } const cases[] = {
      {8124, 8124, 8124, 8124},                         // both limits, exactly
      {8124, 8124, 9000, 8124}, {100, 8124, 300, 100},  // the endpoint's limit
      {8124, 64, 300, 64},                              // the packet buffers' size
      {8124, 8124, 20, 20},     {0, 8124, 20, 0},       // an empty packet, still one message
      {8124, 8124, 0, 0},
  };
  pam_->enabledIs(true);
  for (auto const &c : cases) {
    pam_->maxRxPktDataIs(c.maxRxPktData);
    Nivo::globalPktManager().bufferSizeIs(c.bufferSize);
    Bytes const m = message(c.length, 7);
    pam_->inject(m);
    Vorn::Ptr<Pkt> p = pam_->rxPkt();
    // A packet cut to nothing is still a packet, so it must not look like the null that means an
    // empty queue.
    ASSERT_TRUE(p) << c.length;
    EXPECT_EQ(p->size(), c.kept) << c.length;
    // The front of the message survives and the tail is lost.
    EXPECT_EQ(bytesOf(*p), Bytes(m.begin(), m.begin() + static_cast<std::ptrdiff_t>(c.kept))) << c.length;
  }
  // A limit set while messages wait applies only to later arrivals.
  pam_->maxRxPktDataIs(50);
  // The cut is made on arrival, not on reading: the first 40 bytes pass under the limit of 50 and
  // stay whole after it drops to 10, while the second message keeps 10.
  pam_->inject(message(40));
  pam_->maxRxPktDataIs(10);
  pam_->inject(message(40));
  EXPECT_EQ(pam_->rxPkt()->size(), 40u);
  EXPECT_EQ(pam_->rxPkt()->size(), 10u);
}

TEST_F(PamTest, AReaderThatLeavesMessagesBehindReadsThemAtTheNextArrival) {
  Reader reader(pam_.get(), 1);
  pam_->enabledIs(true);
  // Arrivals during the reader's absence pile up; each later signal reads one more, in order.
  reader.notificationActiveIs(false);
  pam_->inject(message(20, 1));
  pam_->inject(message(20, 2));
  reader.notificationActiveIs(true);
  pam_->inject(message(20, 3));
  // Becoming active again reads nothing by itself. The third arrival signals a count of 3, the
  // budget of 1 takes the oldest message, and two stay behind.
  EXPECT_EQ(reader.read, (std::vector<Bytes>{message(20, 1)}));
  EXPECT_EQ(pam_->packetsWaiting(), 2u);
  pam_->inject(message(20, 4));
  pam_->inject(message(20, 5));
  EXPECT_EQ(reader.read, (std::vector<Bytes>{message(20, 1), message(20, 2), message(20, 3)}));
  // Arrivals four and five each add one message and trigger one read, so the backlog returns to 2
  // and the signalled count is 3 both times.
  EXPECT_EQ(reader.log.back(), "packetsWaiting=3");
}

TEST_F(PamTest, SocketSettingsAreKeptAndPublishedOnChange) {
  Reader reader(pam_.get());
  EXPECT_EQ(pam_->name(), "MrouteMrtNotify");
  EXPECT_FALSE(pam_->enabled());
  EXPECT_EQ(pam_->maxRxPktData(), Nivo::Pam::defaultMaxRxPktData);
  pam_->netNsIs(Nivo::NamespaceName("ns-red"));
  pam_->netNsIs(Nivo::NamespaceName("ns-red"));
  pam_->optionsIs(2);
  pam_->optionsIs(2);
  pam_->maxRxPktDataIs(8124);
  pam_->maxRxPktDataIs(8124);
  EXPECT_EQ(pam_->netNs(), Nivo::NamespaceName("ns-red"));
  EXPECT_EQ(pam_->options(), 2u);
  EXPECT_EQ(pam_->maxRxPktData(), 8124u);
  // The second call with the same value is silent, so a setting appears once. The entries also
  // show that the new values differ from the defaults; a default of 8124 would publish nothing.
  EXPECT_EQ(reader.log, (std::vector<std::string>{"netNs", "options", "maxRxPktData"}));
}

TEST_F(PamTest, ShortMessagesAreDeliveredWithTheirLengthAndViewedSafely) {
  pam_->enabledIs(true);
  pam_->inject(message(12, 0x45));
  pam_->inject(Bytes{});
  Vorn::Ptr<Pkt> shortPkt = pam_->rxPkt();
  Vorn::Ptr<Pkt> emptyPkt = pam_->rxPkt();
  ASSERT_TRUE(shortPkt && emptyPkt);
  EXPECT_EQ(shortPkt->size(), 12u);
  EXPECT_LT(shortPkt->size(), Nivo::IpHdr::minBytes);
  // headerBytes reports what the first byte claims, not what arrived: 0x45 gives 5 * 4 = 20
  // although the message has 12 bytes. A reader has to compare the packet size as well. With no
  // first byte to read, the result is 0.
  EXPECT_EQ(Nivo::IpHdr(shortPkt->data()).headerBytes(), 20u);
  EXPECT_EQ(emptyPkt->size(), 0u);
  EXPECT_EQ(Nivo::IpHdr(emptyPkt->data()).headerBytes(), 0u);
}

TEST(IpHdrTest, HeaderBytesIsFourTimesTheIhl) {
  struct Case {
    std::uint8_t byte0;
    unsigned headerBytes;
  } const cases[] = {{0x45, 20}, {0x46, 24}, {0x4f, 60}, {0x00, 0}, {0xf5, 20}};
  // The low four bits count 32-bit words, so 0x46 gives 6 * 4 = 24 and 0x4f gives 60. The version
  // bits are ignored, as 0xf5 shows, and values below the 20-byte minimum are reported unchanged.
  for (auto const &c : cases) {
    Bytes const b{c.byte0, 0, 0, 0};
    // Widened to int because a uint8_t would be streamed as a character.
    EXPECT_EQ(Nivo::IpHdr(b).headerBytes(), c.headerBytes) << int{c.byte0};
  }
}

}  // namespace
