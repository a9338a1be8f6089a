// The RPF-failure socket: the frame parser, the socket's life (open, bind, replace, close) and
// the bounded read loop with its VLAN -> interface -> VRF dispatch, through the socket seam.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mira/Mira.h"
#include "mira/RpfFailureFrame.h"
#include "mira/RpfFailureSocket.h"
#include "pkg/ip/IpStatus.h"
#include "state/route/MrouteTableColl.h"
#include "trace/DebugHandle.h"
#include "trace/Flitlog.h"
#include "trace/TraceLevels.h"
#include "tumo/EventLoop.h"
#include "tumo/Sys.h"
#include "zel/Assert.h"
#include "zel/Exception.h"

namespace {

using Fanorel::Mira;
using Fanorel::RpfFailureSocket;
using Fanorel::RpfFrameVerdict;
using Nivo::AddressFamily;
using Zel::Sys;
using Frame = std::vector<std::uint8_t>;

// Overwrites bytes in place and never grows the frame: `at` plus the number of bytes must stay
// within f.size(), so frames are built at full size before they are filled.
void put(Frame &f, std::size_t at, std::initializer_list<std::uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), f.begin() + static_cast<std::ptrdiff_t>(at));
}
// Big-endian over four bytes, whatever the host's order: VLAN 4094 (0x0ffe) is written as 00 00 0f
// fe.
void putVlan(Frame &f, std::size_t at, std::uint32_t vlan) {
  put(f, at,
      {static_cast<std::uint8_t>(vlan >> 24), static_cast<std::uint8_t>(vlan >> 16),
       static_cast<std::uint8_t>(vlan >> 8), static_cast<std::uint8_t>(vlan)});
}

// (10.0.0.1, 239.1.1.1) on `vlan`, `length` bytes (at least the 26 of the layout when longer).
Frame ipv4Frame(std::uint32_t vlan, std::size_t length = 26) {
  // Built with at least the whole layout so that the writes below stay in range even for a short
  // frame. The filler is not zero, so a field read from the wrong offset does not pass for an
  // empty one.
  Frame f(std::max<std::size_t>(length, 26), 0xee);
  put(f, 14, {10, 0, 0, 1});
  put(f, 18, {239, 1, 1, 1});
  putVlan(f, 22, vlan);
  // Cuts only now: a length of 25 loses the last VLAN byte, while 2048 changes nothing because the
  // frame already has that size.
  f.resize(length);
  return f;
}
// (2001:db8::1, ff0e::1) on `vlan`.
Frame ipv6Frame(std::uint32_t vlan, std::size_t length = 50) {
  // Zero filler here, because the addresses are written only at their ends: source in bytes 14 to
  // 29, group in 30 to 45, VLAN in 46 to 49.
  Frame f(std::max<std::size_t>(length, 50), 0);
  put(f, 14, {0x20, 0x01, 0x0d, 0xb8});
  f[29] = 1;
  put(f, 30, {0xff, 0x0e});
  f[45] = 1;
  putVlan(f, 46, vlan);
  f.resize(length);
  return f;
}

// --- The parser ---

TEST(RpfFailureFrame, ParsesEachFamilysLayoutAndRefusesWhatIsNotAnRpfFailure) {
  // `vlan` is what the parser reports even for a refused frame: 0 when it was refused before the
  // VLAN was read (too short, no family), otherwise the value found in the frame.
  struct Case {
    char const *name;
    AddressFamily af;
    Frame frame;
    RpfFrameVerdict verdict;
    std::uint32_t vlan;
  };
  // Changes the source alone and leaves the group and VLAN 10 valid, so the verdict can come only
  // from the source.
  auto withSource4 = [](std::initializer_list<std::uint8_t> s) {
    Frame f = ipv4Frame(10);
    put(f, 14, s);
    return f;
  };
  auto withGroup4 = [](std::initializer_list<std::uint8_t> g) {
    Frame f = ipv4Frame(10);
    put(f, 18, g);
    return f;
  };
  Frame zeroSource6 = ipv6Frame(10);
  std::fill(zeroSource6.begin() + 14, zeroSource6.begin() + 30, 0);
  Frame mcastSource6 = ipv6Frame(10);
  // First byte 0xff puts the source into ff00::/8, the IPv6 multicast range.
  mcastSource6[14] = 0xff;
  Frame unicastGroup6 = ipv6Frame(10);
  // Turns ff0e::1 into fe0e::1, just outside the multicast range.
  unicastGroup6[30] = 0xfe;
  // The limits on both sides: 26 and 50 bytes pass where 25 and 49 fail, and VLANs 1 and 4094 pass
  // where 0 and 4095 fail. 0x1000a has 10 in its low 16 bits, so a parser that narrowed the VLAN
  // before checking it would wrongly accept the frame as VLAN 10.
  Case const cases[] = {
      {"ipv4", AddressFamily::ipv4, ipv4Frame(10), RpfFrameVerdict::valid, 10},
      {"ipv4 longer", AddressFamily::ipv4, ipv4Frame(4094, 2048), RpfFrameVerdict::valid, 4094},
      {"ipv4 VLAN 1", AddressFamily::ipv4, ipv4Frame(1), RpfFrameVerdict::valid, 1},
      {"ipv4 25 bytes", AddressFamily::ipv4, ipv4Frame(10, 25), RpfFrameVerdict::tooShort, 0},
      {"ipv4 empty", AddressFamily::ipv4, Frame{}, RpfFrameVerdict::tooShort, 0},
      {"ipv4 VLAN 0", AddressFamily::ipv4, ipv4Frame(0), RpfFrameVerdict::invalidVlan, 0},
      {"ipv4 VLAN 4095", AddressFamily::ipv4, ipv4Frame(4095), RpfFrameVerdict::invalidVlan, 4095},
      {"ipv4 VLAN 65546", AddressFamily::ipv4, ipv4Frame(0x1000a), RpfFrameVerdict::invalidVlan, 0x1000a},
      {"ipv4 unicast group", AddressFamily::ipv4, withGroup4({10, 1, 1, 1}), RpfFrameVerdict::groupNotMulticast, 10},
      {"ipv4 group 240/4", AddressFamily::ipv4, withGroup4({240, 0, 0, 1}), RpfFrameVerdict::groupNotMulticast, 10},
      {"ipv4 multicast source", AddressFamily::ipv4, withSource4({224, 0, 0, 5}), RpfFrameVerdict::sourceInvalid, 10},
      {"ipv4 source 0.0.0.0", AddressFamily::ipv4, withSource4({0, 0, 0, 0}), RpfFrameVerdict::sourceInvalid, 10},
      {"ipv6", AddressFamily::ipv6, ipv6Frame(200), RpfFrameVerdict::valid, 200},
      {"ipv6 49 bytes", AddressFamily::ipv6, ipv6Frame(200, 49), RpfFrameVerdict::tooShort, 0},
      {"ipv4 frame read as ipv6", AddressFamily::ipv6, ipv4Frame(10), RpfFrameVerdict::tooShort, 0},
      {"ipv6 VLAN 4095", AddressFamily::ipv6, ipv6Frame(4095), RpfFrameVerdict::invalidVlan, 4095},
      {"ipv6 unicast group", AddressFamily::ipv6, unicastGroup6, RpfFrameVerdict::groupNotMulticast, 10},
      {"ipv6 multicast source", AddressFamily::ipv6, mcastSource6, RpfFrameVerdict::sourceInvalid, 10},
      {"ipv6 source ::", AddressFamily::ipv6, zeroSource6, RpfFrameVerdict::sourceInvalid, 10},
      {"no family", AddressFamily::unknown, ipv6Frame(10), RpfFrameVerdict::unknownFamily, 0},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    auto const f = Fanorel::parseRpfFailureFrame(c.af, c.frame.data(), c.frame.size());
    EXPECT_EQ(f.verdict, c.verdict) << Fanorel::rpfFrameVerdictName(f.verdict);
    EXPECT_EQ(f.vlan, c.vlan);
    // The result points into the caller's buffer instead of holding copies, so it is usable only
    // as long as the frame lives. For refused frames the pointers are not checked.
    if (c.verdict == RpfFrameVerdict::valid) {
      auto const &layout = c.af == AddressFamily::ipv4 ? Fanorel::rpfFrameLayoutIpv4 : Fanorel::rpfFrameLayoutIpv6;
      EXPECT_EQ(f.source, c.frame.data() + layout.sourceOffset);
      EXPECT_EQ(f.group, c.frame.data() + layout.groupOffset);
      EXPECT_EQ(f.addressLength, layout.addressLength);
    }
  }
  // A null buffer is refused even though the stated length would be enough.
  EXPECT_EQ(Fanorel::parseRpfFailureFrame(AddressFamily::ipv4, nullptr, 26).verdict, RpfFrameVerdict::tooShort);
}

// --- The socket ---

class RpfFailureSocketTest : public ::testing::Test {
 protected:
  // The assertion handler, event loop, ring, debug sink and socket backend are process-wide, so
  // each test starts by putting them into a known state.
  void SetUp() override {
    Zel::assertionHandlerIs(&Zel::throwOnAssert);
    Tumo::eventLoop().resetForTest();
    Flitlog::clear();
    Vorn::Platform::debugSinkIs([this](Vorn::DebugRecord const &r) {
      if (r.handle->name() == "Mira::MiraRoot") traces.push_back({r.level, r.text});
    });
    // Each socket the code opens hands its other end to the test, together with the arguments of
    // the call. The last element of each vector therefore belongs to the newest socket.
    Sys::packetSocketBackendIs([this](int end, int type, int protocol) {
      testEnds.push_back(end);
      types.push_back(type);
      protocols.push_back(protocol);
    });
    intfVlanIdTable = Vorn::make<IntfVlanId::Table>("intfVlanIdTable");
    ipStatus = Vorn::make<Ip::Status>("status");
    ipGenStatus = Vorn::make<IpGen::Ipv4Status>(ipStatus);
    // Built without an IP status behind it, so an IPv6 look-up finds no interface and falls back
    // to the "default" VRF.
    ip6GenStatus = Vorn::make<IpGen::Ipv6Status>(nullptr);
    // Vlan10 in VRF red, Vlan20 without IP status, Vlan30 in VRF blue (which has no Mira).
    for (unsigned v : {10u, 20u, 30u})
      intfVlanIdTable->internalVlanIdIs(Nivo::IntfId(fmt::format("Vlan{}", v)), Bridging::VlanIdOrNone(v));
    ipStatus->ipIntfStatusIs(Nivo::IntfId("Vlan10"), L3::VrfName("red"));
    ipStatus->ipIntfStatusIs(Nivo::IntfId("Vlan30"), L3::VrfName("blue"));
    // VRF blue is left out on purpose: Vlan30 leads to a VRF whose look-up gives null.
    for (auto const *vrf : {"default", "red"}) mira[vrf] = makeMira(vrf, AddressFamily::ipv4);
    fileDescriptor = Vorn::make<Zel::FileDescriptor>("fastdrop");
  }
  // The socket goes first, while the descriptor object, the loop and the Miras its callbacks reach
  // still exist. The static switches are then put back, since a leftover error, sink or backend
  // would act on the next test, and the sink and backend hold a pointer to this fixture.
  void TearDown() override {
    socket = nullptr;
    for (int end : testEnds) ::close(end);
    mira.clear();
    Sys::packetSocketBackendIs(nullptr);
    Sys::packetSocketErrorIs(0);
    RpfFailureSocket::noFastdropsIsForTest(false);
    Vorn::Platform::debugSinkIs({});
    Vorn::Platform::traceReset();
    Tumo::eventLoop().resetForTest();
  }

  // Gives the Mira the mroute table of its VRF from the family's collection, creating it if
  // needed. Collaborators that counting frames does not call for are passed as null.
  Vorn::Ptr<Mira> makeMira(char const *vrf, AddressFamily af) {
    auto &coll = af == AddressFamily::ipv4 ? coll4 : coll6;
    return Mira::MiraIs(L3::VrfName(vrf), coll->vrfMrouteTableIs(L3::VrfName(vrf)), nullptr, nullptr, nullptr, nullptr,
                        nullptr, hwStatus, nullptr, nullptr, intfVlanIdTable, Fanorel::LagOperation::keepLag, nullptr,
                        nullptr, nullptr, nullptr, nullptr, reviewInfo, nullptr, nullptr, nullptr, nullptr, nullptr,
                        changeSet, nullptr);
  }

  // The socket as the root holds it: switched on, not yet opened.
  void makeSocket(AddressFamily af = AddressFamily::ipv4, bool withDescriptorObject = true) {
    // Every family but IPv6 gets the IPv4 status, the unknown one included, so that a socket of
    // unknown family can be built and fail only on opening.
    Vorn::PtrConst<IpGen::Status> const status = af == AddressFamily::ipv6 ? ip6GenStatus : ipGenStatus;
    // The callbacks capture the fixture and not its values: a test may change `initialized` or
    // replace an entry of `mira` after the socket is made, and the next frame sees it.
    socket = std::make_unique<RpfFailureSocket>([this] { return initialized; }, af, intfVlanIdTable, status,
                                                [this](L3::VrfName const &vrf) {
                                                  auto const it = mira.find(vrf.stringValue());
                                                  return it == mira.end() ? nullptr : it->second.get();
                                                },
                                                withDescriptorObject ? fileDescriptor : nullptr);
    // Run by hand while there is no socket: neither call may read, count a run or install a
    // descriptor.
    socket->handleReadable();
    socket->handleSocket();
    socket->hasNotificationActiveIs(true);
  }
  // A failed ASSERT leaves only this helper, not the test that called it.
  void open() {
    socket->doOpenSocket();
    ASSERT_GE(socket->socket(), 0);
  }
  // Writes to the newest socket's peer, so open() must have run first: with no end recorded,
  // back() would be undefined. After a reopening, frames go to the replacement.
  void send(Frame const &f, int ifindex = 0, unsigned char packetType = PACKET_HOST) {
    ASSERT_EQ(Sys::packetSocketSend(testEnds.back(), f.data(), f.size(), ifindex, packetType),
              static_cast<ssize_t>(f.size()));
  }
  void send(unsigned n, Frame const &f) {
    for (unsigned i = 0; i < n; ++i) send(f);
  }
  // Every time read moves loop time on by more than the budget: each deadline check finds it passed.
  void deadlineAlwaysPassed() { Tumo::eventLoop().readAdvanceIs(1.0); }
  // One pass of the loop. A descriptor that is still readable afterwards is served on the next
  // turn, which lets the tests count runs one by one.
  void turn() { Tumo::eventLoop().runOnce(); }
  // Throws for a VRF without a Mira, so it cannot be asked about blue.
  std::uint64_t miraFrames(char const *vrf) { return mira.at(vrf)->rpfFailureCount(); }
  // Counts the lines captured by the debug sink that contain `part`; a negative level matches
  // every level.
  std::size_t traced(std::string const &part, int level = -1) const {
    return static_cast<std::size_t>(std::count_if(traces.begin(), traces.end(), [&](auto const &t) {
      return t.second.find(part) != std::string::npos && (level < 0 || t.first == level);
    }));
  }
  // The same count over the in-memory ring, for messages that are looked for there and not in the
  // debug sink.
  static std::size_t ringTraced(std::string const &part) {
    auto const lines = Flitlog::lines();
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](Flitlog::Line const &l) {
      return l.handle == "Mira::MiraRoot" && l.text.find(part) != std::string::npos;
    }));
  }
  // Only EBADF means closed. The kernel reuses numbers, so the answer holds only as long as
  // nothing else was opened since the descriptor was closed.
  static bool descriptorOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

  bool initialized = true;
  Vorn::Ptr<Fanorel::MrouteTableColl> coll4 = Vorn::make<Fanorel::MrouteTableColl>(AddressFamily::ipv4);
  Vorn::Ptr<Fanorel::MrouteTableColl> coll6 = Vorn::make<Fanorel::MrouteTableColl>(AddressFamily::ipv6);
  Vorn::Ptr<Routing::Multicast::Fib::Hardware::Status> hwStatus =
      Vorn::make<Routing::Multicast::Fib::Hardware::Status>("status");
  Vorn::Ptr<Fanorel::ReviewInfo> reviewInfo = Vorn::make<Fanorel::ReviewInfo>();
  Vorn::Ptr<Fanorel::DirtyChangeSet> changeSet = Vorn::make<Fanorel::DirtyChangeSet>();
  Vorn::Ptr<IntfVlanId::Table> intfVlanIdTable;
  Vorn::Ptr<Ip::Status> ipStatus;
  Vorn::Ptr<IpGen::Status> ipGenStatus;
  Vorn::Ptr<IpGen::Status> ip6GenStatus;
  std::map<std::string, Vorn::Ptr<Mira>> mira;
  Vorn::Ptr<Zel::FileDescriptor> fileDescriptor;
  std::unique_ptr<RpfFailureSocket> socket;
  // The test owns these ends and closes them in TearDown; the socket under test closes only its
  // own side.
  std::vector<int> testEnds, types, protocols;
  // Level and text of each captured line.
  std::vector<std::pair<int, std::string>> traces;
};

TEST_F(RpfFailureSocketTest, OpensTheFamilysPacketSocketAndPutsItIntoTheLoopNonBlocking) {
  Vorn::Platform::traceLevelIs("Mira::MiraRoot", 0);
  struct Case {
    AddressFamily af;
    int protocol;
  };
  for (auto const c : {Case{AddressFamily::ipv4, 0x002C}, Case{AddressFamily::ipv6, 0x1046}}) {
    SCOPED_TRACE(fmt::format("{}", c.af));
    makeSocket(c.af);
    EXPECT_EQ(socket->socket(), -1);
    EXPECT_EQ(fileDescriptor->descriptor(), -1);
    open();
    EXPECT_EQ(types.back(), SOCK_RAW);
    // Packet sockets take the protocol in network byte order: on a little-endian host 0x002C is
    // passed as 0x2C00.
    EXPECT_EQ(protocols.back(), htons(c.protocol));
    EXPECT_EQ(socket->fileDescriptor(), fileDescriptor);
    EXPECT_EQ(fileDescriptor->descriptor(), socket->socket());
    EXPECT_TRUE(fileDescriptor->nonBlocking());
    // Asks the kernel as well as the object: the read loop stops on EAGAIN, so a descriptor left
    // blocking would hang the loop once the queue is empty.
    EXPECT_NE(::fcntl(socket->socket(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(traced(fmt::format("af: {} Listening on fd {}", c.af, socket->socket()), 0), 1u);
    // Both families share one descriptor object, and the next round expects it to be back at -1.
    socket->doCloseSocket();
  }
}

TEST_F(RpfFailureSocketTest, WithoutADescriptorObjectTheSocketMakesAFastdropOneFromTheStart) {
  makeSocket(AddressFamily::ipv4, /*withDescriptorObject=*/false);
  ASSERT_TRUE(socket->fileDescriptor());
  EXPECT_EQ(socket->fileDescriptor()->name(), "Fastdrop");
  EXPECT_EQ(socket->fileDescriptor()->descriptor(), -1);
  open();
  EXPECT_EQ(socket->fileDescriptor()->descriptor(), socket->socket());
  send(ipv4Frame(10));
  turn();
  EXPECT_EQ(socket->handleReadableCount(), 1u);
}

TEST_F(RpfFailureSocketTest, TheRunEndsOnTheBudgetAfterTheFiftiethFrameAndTheNextGoesOn) {
  makeSocket();
  open();
  send(120, ipv4Frame(10));
  // The frames are queued first; from here on the first deadline check of a run ends it. The
  // checks fall after every 50 frames, which splits 120 into runs of 50, 50 and 20.
  deadlineAlwaysPassed();
  turn();
  EXPECT_EQ(socket->handleReadableCount(), 50u);
  EXPECT_EQ(socket->handleReadableReviews(), 1u);
  EXPECT_EQ(miraFrames("red"), 50u);
  turn();  // still readable: the 51st frame on
  EXPECT_EQ(socket->handleReadableCount(), 100u);
  EXPECT_EQ(miraFrames("red"), 100u);
  turn();  // 20 left, then EAGAIN
  EXPECT_EQ(socket->handleReadableCount(), 120u);
  EXPECT_EQ(socket->handleReadableReviews(), 3u);
  EXPECT_EQ(miraFrames("red"), 120u);
  // The last run ended on EAGAIN and not on the deadline, so nothing readable is left behind.
  EXPECT_TRUE(Tumo::eventLoop().idle());
}

TEST_F(RpfFailureSocketTest, WithinTheBudgetOneRunDrainsTheSocket) {
  makeSocket();
  open();
  send(120, ipv4Frame(10));
  // Loop time is not pushed on here, so the checks after frames 50 and 100 find budget left and
  // the run goes on until EAGAIN.
  turn();
  EXPECT_EQ(socket->handleReadableCount(), 120u);
  EXPECT_EQ(socket->handleReadableReviews(), 1u);
}

// Dropped frames count toward the deadline check too: a flood of them cannot hold the loop.
TEST_F(RpfFailureSocketTest, BadFramesAreDroppedAndCountedAndStillEndTheRunOnTheBudget) {
  Frame unicastGroup = ipv4Frame(10);
  put(unicastGroup, 18, {10, 9, 9, 9});
  Frame zeroSource = ipv4Frame(10);
  put(zeroSource, 14, {0, 0, 0, 0});
  // The member pointer names the one counter that should move; comparing total() with it shows
  // that no other did.
  struct Case {
    char const *name;
    Frame frame;
    std::uint64_t RpfFailureSocket::Drops::*counter;
  };
  Case const cases[] = {
      {"25 bytes", ipv4Frame(10, 25), &RpfFailureSocket::Drops::tooShort},
      {"VLAN 0", ipv4Frame(0), &RpfFailureSocket::Drops::invalidVlan},
      {"VLAN 4095", ipv4Frame(4095), &RpfFailureSocket::Drops::invalidVlan},
      {"unicast group", unicastGroup, &RpfFailureSocket::Drops::groupNotMulticast},
      {"source 0.0.0.0", zeroSource, &RpfFailureSocket::Drops::sourceInvalid},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    makeSocket();
    open();
    // The round before left the clock jumping on every read; this stops it until the frames are
    // queued.
    Tumo::eventLoop().readAdvanceIs(0);
    send(120, c.frame);
    deadlineAlwaysPassed();
    turn();
    EXPECT_EQ(socket->drops().*c.counter, 50u);
    EXPECT_EQ(socket->drops().total(), 50u);
    // Dropped frames are kept out of the readable count, yet the run that read them is counted.
    EXPECT_EQ(socket->handleReadableCount(), 0u);
    EXPECT_EQ(socket->handleReadableReviews(), 1u);
    turn();
    EXPECT_EQ(socket->drops().*c.counter, 100u);
    EXPECT_EQ(socket->handleReadableReviews(), 2u);
    turn();
    EXPECT_EQ(socket->drops().*c.counter, 120u);
    EXPECT_EQ(socket->handleReadableReviews(), 3u);
    EXPECT_EQ(miraFrames("red") + miraFrames("default"), 0u);
    socket->doCloseSocket();
  }
}

TEST_F(RpfFailureSocketTest, AnInvalidVlanIsTracedToTheRingAndTheLoopGoesOn) {
  Vorn::Platform::traceLevelIs("Mira::MiraRoot", 9);
  makeSocket();
  open();
  // Two bad frames ahead of a good one, all read in a single run: a drop must move on to the next
  // frame and not end the loop.
  send(ipv4Frame(4095));
  send(ipv4Frame(10, 25));
  send(ipv4Frame(10));
  turn();
  EXPECT_EQ(ringTraced("Ignore RpfFailure with invalid vlan 4095"), 1u);
  EXPECT_EQ(socket->drops().invalidVlan, 1u);
  EXPECT_EQ(socket->drops().tooShort, 1u);
  EXPECT_EQ(socket->handleReadableCount(), 1u);
  EXPECT_EQ(miraFrames("red"), 1u);
}

TEST_F(RpfFailureSocketTest, AnEmptySocketStillCountsARun) {
  makeSocket();
  open();
  turn();
  EXPECT_EQ(socket->handleReadableReviews(), 0u);  // not readable, not called
  // Called directly, the handler meets EAGAIN on its first read and still counts a run, with no
  // frame in it.
  socket->handleReadable();
  EXPECT_EQ(socket->handleReadableReviews(), 1u);
  EXPECT_EQ(socket->handleReadableCount(), 0u);
}

TEST_F(RpfFailureSocketTest, NothingIsReadBeforeInitialisationNorWithoutASocket) {
  makeSocket();
  socket->handleReadable();  // no socket yet: no read of descriptor -1
  EXPECT_EQ(socket->handleReadableReviews(), 0u);
  open();
  // The handler returns before reading, so the three frames stay queued in the kernel and are
  // delivered once initialisation is done, not lost.
  initialized = false;
  send(3, ipv4Frame(10));
  socket->handleReadable();
  EXPECT_EQ(socket->handleReadableReviews(), 0u);
  EXPECT_EQ(socket->handleReadableCount(), 0u);
  initialized = true;
  turn();
  EXPECT_EQ(socket->handleReadableCount(), 3u);
}

TEST_F(RpfFailureSocketTest, TheVlanLeadsThroughItsInterfaceToTheVrfsMira) {
  Vorn::Platform::traceLevelIs("Mira::MiraRoot", 9);
  makeSocket();
  open();
  send(ipv4Frame(10));  // Vlan10, VRF red
  send(ipv4Frame(20));  // Vlan20 has no IP status: "default"
  send(ipv4Frame(30));  // Vlan30 in VRF blue, which has no Mira
  send(ipv4Frame(40));  // no interface at all: "default"
  turn();
  EXPECT_EQ(miraFrames("red"), 1u);
  EXPECT_EQ(miraFrames("default"), 2u);
  // A frame counts as read once it parses, whether or not its VRF has a Mira to take it; a missing
  // Mira is not a drop either.
  EXPECT_EQ(socket->handleReadableCount(), 4u);  // blue's frame included
  EXPECT_EQ(socket->drops().total(), 0u);
  EXPECT_EQ(traced("ERROR: Unable to find intfStatus for Vlan20( 20) fallback to default vrf, af: ipv4", 1), 1u);
  // Vlan20 and the unmapped VLAN 40 each cause one fallback message.
  EXPECT_EQ(traced("ERROR: Unable to find intfStatus for", 1), 2u);
  EXPECT_EQ(traced("Received RPF failure for Vlan 10 belonging to vrf red af: ipv4", 9), 1u);
  EXPECT_EQ(traced("Received RPF failure for Vlan 30 belonging to vrf blue af: ipv4", 9), 1u);
}

TEST_F(RpfFailureSocketTest, TheIpv6LayoutFindsItsVlanAtOffset46) {
  // Replaces the IPv4 Mira of the same VRF, so the count below belongs to the IPv6 one.
  mira["default"] = makeMira("default", AddressFamily::ipv6);
  makeSocket(AddressFamily::ipv6);
  open();
  send(ipv6Frame(10));
  send(ipv6Frame(10, 49));
  turn();
  // VLAN 10 would lead to red through the IPv4 status, so landing in "default" also shows that the
  // IPv6 socket uses its own status.
  EXPECT_EQ(miraFrames("default"), 1u);  // the IPv6 status is not mounted: "default"
  EXPECT_EQ(socket->drops().tooShort, 1u);
}

TEST_F(RpfFailureSocketTest, BoundToTheCpuDeliveryInterfaceFramesFromOthersAreDropped) {
  makeSocket();
  // Named before opening, so the bind happens as part of doOpenSocket.
  socket->cpuDeliveryIfindexIs(7);
  open();
  EXPECT_EQ(Sys::packetSocketBoundIfindex(socket->socket()), 7);
  EXPECT_EQ(socket->boundIfindex(), 7);
  send(ipv4Frame(10), 7);
  send(ipv4Frame(10), 8);                   // another interface
  send(ipv4Frame(10), 7, PACKET_OUTGOING);  // our own
  turn();
  EXPECT_EQ(miraFrames("red"), 1u);
  EXPECT_EQ(socket->handleReadableCount(), 1u);
  EXPECT_EQ(socket->drops().foreignInterface, 1u);
  // An outgoing frame is refused even on the right interface and has its own counter, apart from
  // foreign ones.
  EXPECT_EQ(socket->drops().outgoing, 1u);

  // A new interface re-binds the open socket.
  socket->cpuDeliveryIfindexIs(9);
  EXPECT_EQ(Sys::packetSocketBoundIfindex(socket->socket()), 9);
  send(ipv4Frame(10), 7);
  send(ipv4Frame(10), 9);
  turn();
  EXPECT_EQ(miraFrames("red"), 2u);
  // The counters run on across the re-bind: one frame from interface 8 earlier, and now one from
  // 7, which has become foreign.
  EXPECT_EQ(socket->drops().foreignInterface, 2u);
}

TEST_F(RpfFailureSocketTest, WithoutACpuDeliveryInterfaceItListensEverywhereAndSaysSoOnce) {
  Vorn::Platform::traceLevelIs("Mira::MiraRoot", 1);
  makeSocket();
  open();
  // The second opening replaces the socket but must not repeat the message.
  open();
  EXPECT_EQ(traced("no CPU delivery interface named", 1), 1u);
  // Index 0 binds a packet socket to all interfaces, so frames from 3 and 4 both arrive.
  EXPECT_EQ(Sys::packetSocketBoundIfindex(socket->socket()), 0);
  send(ipv4Frame(10), 3);
  send(ipv4Frame(10), 4);
  turn();
  EXPECT_EQ(miraFrames("red"), 2u);
}

TEST_F(RpfFailureSocketTest, AFailedSocketCallRaisesCreatingSocket) {
  makeSocket();
  // Makes the seam fail the socket call with this errno until TearDown clears it.
  Sys::packetSocketErrorIs(EPERM);
  try {
    socket->doOpenSocket();
    FAIL() << "no exception";
  } catch (Zel::Errno const &e) {
    EXPECT_EQ(e.operation(), "creating socket");
    EXPECT_EQ(e.errnoValue(), EPERM);
  }
  // The failure leaves nothing half installed: neither the number nor the descriptor object
  // changes.
  EXPECT_EQ(socket->socket(), -1);
  EXPECT_EQ(fileDescriptor->descriptor(), -1);
}

TEST_F(RpfFailureSocketTest, AFailedRebindKeepsTheSocketAndTheNamedInterface) {
  Sys::packetSocketBackendIs(nullptr);  // libc: binding a socketpair end fails
  makeSocket();
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM, 0, sv), 0);
  // The socket takes over sv[0] and closes it in the end; the test closes only the other end.
  socket->socketIs(sv[0]);
  ::close(sv[1]);
  EXPECT_THROW(socket->cpuDeliveryIfindexIs(5), Zel::Errno);
  // Still 0 and not 5: the named interface changes only together with a successful bind, so it
  // never claims a restriction the socket does not have.
  EXPECT_EQ(socket->cpuDeliveryIfindex(), 0);
  EXPECT_EQ(socket->socket(), sv[0]);
}

// One socket per root: a second initialisation replaces the socket and closes the first.
TEST_F(RpfFailureSocketTest, ReopeningClosesThePreviousDescriptor) {
  makeSocket();
  open();
  int const first = socket->socket();
  open();
  int const second = socket->socket();
  ASSERT_NE(second, -1);
  // The numbers differ because the new socket is opened while the first is still open; closed
  // beforehand, the first number could have been handed out again.
  EXPECT_NE(first, second);
  EXPECT_FALSE(descriptorOpen(first));
  EXPECT_EQ(Sys::packetSocketsOpen(), 1u);
  // The object must follow to the new number, or the loop would go on watching a closed one.
  EXPECT_EQ(fileDescriptor->descriptor(), second);
  send(ipv4Frame(10));
  turn();
  EXPECT_EQ(socket->handleReadableCount(), 1u);
}

TEST_F(RpfFailureSocketTest, TheDeletionStepClosesTheSocketAndKeepsItsNumber) {
  makeSocket();
  open();
  int const fd = socket->socket();
  socket->doCloseSocket();
  EXPECT_EQ(fileDescriptor->descriptor(), -1);
  // The number outlives the close, so socket() alone does not tell whether the socket is open; the
  // descriptor object's -1 does.
  EXPECT_EQ(socket->socket(), fd);
  EXPECT_EQ(Sys::packetSocketsOpen(), 0u);
  // By now the number may belong to some other file in the process, so reading it could take that
  // file's data.
  socket->handleReadable();  // the closed number is never read
  EXPECT_EQ(socket->handleReadableReviews(), 0u);
  socket->doCloseSocket();  // twice closes nothing more
  socket = nullptr;
  EXPECT_EQ(Sys::packetSocketsOpen(), 0u);
}

// The kernel hands the closed number out again: still a new socket to install and read.
TEST_F(RpfFailureSocketTest, ASocketOpenedAfterTheDeletionStepIsInstalledEvenUnderTheOldNumber) {
  makeSocket();
  open();
  int const fd = socket->socket();
  socket->doCloseSocket();
  open();
  // POSIX hands out the lowest free number, so the old one returns. Comparing old and new numbers
  // would see no change and leave the descriptor object at -1.
  EXPECT_EQ(socket->socket(), fd);
  EXPECT_EQ(fileDescriptor->descriptor(), fd);
  send(ipv4Frame(10));
  turn();
  EXPECT_EQ(socket->handleReadableCount(), 1u);
}

TEST_F(RpfFailureSocketTest, DestroyedWithoutTheDeletionStepItLeavesNoDescriptorBehind) {
  makeSocket();
  open();
  int const fd = socket->socket();
  socket = nullptr;
  EXPECT_EQ(Sys::packetSocketsOpen(), 0u);
  EXPECT_FALSE(descriptorOpen(fd));
  // The descriptor object outlives the socket, so destruction has to clear it; otherwise the loop
  // would keep watching a number that is closed or reused.
  EXPECT_EQ(fileDescriptor->descriptor(), -1);
}

TEST_F(RpfFailureSocketTest, MiraNoFastdropsKeepsTheSocketClosed) {
  // Set before the socket is built, since it is a static switch that applies to the whole process
  // until TearDown clears it.
  RpfFailureSocket::noFastdropsIsForTest(true);
  makeSocket(AddressFamily::ipv4, /*withDescriptorObject=*/false);
  socket->doOpenSocket();
  EXPECT_EQ(socket->socket(), -1);
  // The backend was never called: the switch stops the opening before any system call. The
  // descriptor object exists all the same.
  EXPECT_TRUE(testEnds.empty());
  ASSERT_TRUE(socket->fileDescriptor());
  EXPECT_EQ(socket->fileDescriptor()->name(), "Fastdrop");
  socket->doCloseSocket();
  EXPECT_EQ(socket->socket(), -1);
}

TEST_F(RpfFailureSocketTest, AReadErrorOtherThanEagainIsReportedAndRaised) {
  makeSocket();
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  socket->socketIs(pipeFds[0]);  // recvfrom on a pipe: ENOTSOCK
  testing::internal::CaptureStdout();
  try {
    socket->handleReadable();
    ADD_FAILURE() << "no exception";
  } catch (Zel::Errno const &e) {
    EXPECT_EQ(e.operation(), "read");
    EXPECT_EQ(e.errnoValue(), ENOTSOCK);
  }
  // The message is printed before the exception leaves the handler.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), fmt::format("read failed errno {}\n", ENOTSOCK));
  // A run that ends in an error is not counted, unlike one that ends on EAGAIN.
  EXPECT_EQ(socket->handleReadableReviews(), 0u);
  socket->socketIs(-1);  // closes the pipe's read end
  EXPECT_FALSE(descriptorOpen(pipeFds[0]));
  ::close(pipeFds[1]);
}

TEST_F(RpfFailureSocketTest, ANewDescriptorObjectIsWatchedAndReadAtOnce) {
  makeSocket();
  open();
  send(2, ipv4Frame(10));
  auto other = Vorn::make<Zel::FileDescriptor>("other");
  // Both objects now carry the same number, which is why the old one is cleared below before the
  // next frame is expected through the new one alone.
  other->descriptorIs(socket->socket());
  socket->fileDescriptorIs(other);
  // Both queued frames are read by the change itself, without a turn of the loop.
  EXPECT_EQ(socket->handleReadableCount(), 2u);  // run once on the change
  send(ipv4Frame(10));
  fileDescriptor->descriptorIs(-1);  // the old object no longer reaches the socket
  turn();
  EXPECT_EQ(socket->handleReadableCount(), 3u);
  // Returns the object it lets go of; after that the third frame stays unread although `other`
  // still holds the open descriptor.
  EXPECT_EQ(socket->fileDescriptorDel(), other);
  send(ipv4Frame(10));
  turn();
  EXPECT_EQ(socket->handleReadableCount(), 3u);
  // The socket no longer knows `other` and cannot clear it when it closes, so the test does.
  other->descriptorIs(-1);
}

TEST_F(RpfFailureSocketTest, SwitchedOffTheReadableNotificationReadsNothing) {
  makeSocket();
  open();
  socket->hasNotificationActiveIs(false);
  send(ipv4Frame(10));
  turn();
  EXPECT_EQ(socket->handleReadableReviews(), 0u);
  // The frame sent while the switch was off is still queued in the kernel, so the next turn reads
  // it.
  socket->hasNotificationActiveIs(true);
  turn();
  EXPECT_EQ(socket->handleReadableCount(), 1u);
}

TEST_F(RpfFailureSocketTest, AnUnknownFamilyFailsTheAssertionOnOpening) {
  // Building the socket with an unknown family is allowed; the family is checked only on opening.
  makeSocket(AddressFamily::unknown);
  try {
    socket->doOpenSocket();
    FAIL() << "no assertion";
  } catch (Zel::AssertionFailure const &e) {
    // The text is the failed expression itself, thrown as an exception by the handler installed in
    // SetUp.
    EXPECT_STREQ(e.what(), "0 && \"Unknown Address family\"");
  }
  // The assertion comes before the socket call, so no descriptor can leak.
  EXPECT_TRUE(testEnds.empty());
}

}  // namespace
