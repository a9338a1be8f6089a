// The debug print commands: the lines they write for the VLAN, Ethernet-group and failed-route
// views, and the connection they write to: only a local client of the allowed uid is answered,
// and a peer that has gone (or a socket that is full) ends the command without SIGPIPE.

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "AsyncHarness.h"
#include "programmer/async/ProgrammerCommandRequest.h"
#include "zel/Reflect.h"

namespace AsyncTest {
namespace {

using Status = StatusToPrint;

// A connected Unix-domain socket pair: the command writes to one end, the test reads the other.
class Peer {
 public:
  // The type is a parameter so that a test can also make a datagram pair. The client end is
  // non-blocking, otherwise read() would hang once the output is drained. The agent end stays
  // blocking unless a test changes it.
  explicit Peer(int type = SOCK_STREAM) {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, type, 0, fds), 0);
    agent_ = fds[0];
    client_ = fds[1];
    ::fcntl(client_, F_SETFL, O_NONBLOCK);
  }
  ~Peer() {
    ::close(agent_);
    closeClient();
  }
  // Each call wraps the same descriptor in a new connection, so a failure recorded in one is not
  // seen by the next. Tests that look at ok(), error() or writes() therefore keep a single
  // connection.
  Vorn::Ptr<CommandConnection> connection() const { return CommandConnection::CommandConnectionIs(agent_); }
  int agentFd() const { return agent_; }
  void closeClient() {
    // The destructor calls this again, so the descriptor is set to -1 after closing. Closing it
    // twice could hit an unrelated descriptor that had been given the same number.
    if (client_ >= 0) ::close(client_);
    client_ = -1;
  }
  // Everything written so far.
  std::string read() {
    std::string out;
    char buf[4096];
    // Ends on 0 when the agent end is closed and on -1 when nothing is waiting. Since it drains
    // the socket, each call returns only what was written after the previous one.
    for (ssize_t n; (n = ::read(client_, buf, sizeof(buf))) > 0;) out.append(buf, static_cast<std::size_t>(n));
    return out;
  }

 private:
  int agent_ = -1;
  int client_ = -1;
};

class AsyncCommand : public AsyncHarness {
 protected:
  void SetUp() override {
    AsyncHarness::SetUp();
    enableReview();
    c0 = addChip("chip0", 0);
    // Together with the flood-set programmer these two tables make three programmers, which is why
    // the expected outputs below have a part for each of three. The flood-set part comes first, as
    // its VRF name is empty.
    table("blue");
    table("red");
    start();
    // The request is bound to the root that exists at this point, so it has to be made after
    // start().
    request = ProgrammerCommandRequest::ProgrammerCommandRequestIs(root());
  }
  // The flood-set programmer holds VLAN 10 programmed and VLAN 20 in progress; "blue" and "red"
  // hold no VLAN.
  void floodsets() {
    l2Route(Key::makeRouteKeyVlanFloodset(Bridging::VlanId(10)), 10, {1, 2});
    // Completes only what is pending now. The requests for VLAN 20 are made afterwards and stay
    // open, which leaves one VLAN programmed and the other in progress.
    completeAll();
    l2Route(Key::makeRouteKeyVlanFloodset(Bridging::VlanId(20)), 20, {3});
  }

  Vorn::Ptr<RecordingChip> c0;
  Vorn::Ptr<ProgrammerCommandRequest> request;
  Peer peer;
};

TEST_F(AsyncCommand, VlanFloodsetsPerProgrammerInCollectionOrder) {
  floodsets();
  request->doPrintVlans(peer.connection(), Bridging::VlanIdOrNone(), Status::printAllGroups);
  EXPECT_EQ(peer.read(), "Vlan 10: Et1,Et2,\nVlan 20: Et3,\nno vlan floodsets\nno vlan floodsets\n");

  request->doPrintVlans(peer.connection(), Bridging::VlanIdOrNone(), Status::printProgrammed);
  EXPECT_EQ(peer.read(), "Vlan 10: Et1,Et2,\nno vlan floodsets\nno vlan floodsets\n");

  // Not programmed: what the route table asks for; a VLAN without programming state lists none.
  auto vs = root()->asyncMrouteSm(L3::VrfName(""))->l2Status()->vlanStatusIs(Bridging::VlanId(30));
  // This VLAN has a status entry but no route behind it, so there is no output set to list. VLAN
  // 20 counts as not programmed while its requests are pending and shows the ports its route asks
  // for.
  vs->vlanFloodsetStatus = ProgrammingStatus::notProgrammed;
  request->doPrintVlans(peer.connection(), Bridging::VlanIdOrNone(), Status::printNotProgrammed);
  EXPECT_EQ(peer.read(), "Vlan 20: Et3,\nVlan 30: \nno vlan floodsets\nno vlan floodsets\n");

  request->doPrintVlans(peer.connection(), Bridging::VlanIdOrNone(20), Status::printAllGroups);
  EXPECT_EQ(peer.read(), "Vlan 20: Et3,\nno vlan floodsets\nno vlan floodsets\n");

  // A summary prints no VLAN lines even though VLANs 10 and 20 exist. Each command writes one line
  // for each of the three programmers, so the single read below gets three lines of one text and
  // then three of the other.
  for (auto print : {&ProgrammerCommandRequest::doPrintVlans, &ProgrammerCommandRequest::doPrintVlanMulticastFloodsets})
    ((*request).*print)(peer.connection(), Bridging::VlanIdOrNone(), Status::printSummary);
  EXPECT_EQ(peer.read(),
            "no vlan floodsets\nno vlan floodsets\nno vlan floodsets\nno default route\nno default route\n"
            "no default route\n");
}

TEST_F(AsyncCommand, InterfaceListHasEveryPortOnceSortedAndTheCpu) {
  PortVlanSet pvs;
  // Two ports in two VLANs make four port and VLAN pairs, yet each port may appear only once.
  // Ethernet2 is added first so that insertion order would give a wrong list.
  for (char const *port : {"Ethernet2", "Ethernet1"})
    for (std::uint16_t vlan : {10, 20}) pvs.portVlanIs(PortVlan(Nivo::IntfId(port), vlan));
  pvs.toCpuIs(true);
  auto set = coll->getOifSet(pvs);
  auto conn = peer.connection();
  std::ostringstream line;
  // The caller puts the start of the line into the stream; doPrintOifSet appends the ports and
  // writes the whole line. With a null set, as further down, the prefix still goes out, followed
  // by the newline.
  line << "Vlan 10: ";
  EXPECT_TRUE(doPrintOifSet(*conn, set.get(), line));
  std::string const cpuFirst = "Vlan 10: Cpu,Et1,Et2,\n";
  std::string const cpuLast = "Vlan 10: Et1,Et2,Cpu,\n";
  // Where the CPU stands depends on how IntfId orders its name, so the test asks the same operator
  // instead of fixing one place.
  EXPECT_EQ(peer.read(), Nivo::IntfId("Cpu") < Nivo::IntfId("Ethernet1") ? cpuFirst : cpuLast);
  std::ostringstream empty;
  empty << "Vlan 11: ";
  EXPECT_TRUE(doPrintOifSet(*conn, nullptr, empty));
  EXPECT_EQ(peer.read(), "Vlan 11: \n");
}

TEST_F(AsyncCommand, EthernetGroups) {
  Nivo::EthAddr const mac("01:00:5e:01:01:01");
  l2Route(Key::makeRouteKeyEthGroup(Bridging::VlanId(10), mac), 10, {4});
  completeAll();
  // The zero address selects every group. The two VRF programmers have none and print a zero line
  // each, so one group gives three lines in all.
  request->doPrintEthGroups(peer.connection(), Bridging::VlanIdOrNone(), Nivo::EthAddr(), Status::printAllGroups);
  EXPECT_EQ(peer.read(), mac.stringValue() + " Et4,\n00:00:00:00:00:00 \n00:00:00:00:00:00 \n");
  // An address no group of the VLAN has: one zero line per programmer.
  request->doPrintEthGroups(peer.connection(), Bridging::VlanIdOrNone(10), Nivo::EthAddr("01:00:5e:02:02:02"),
                            Status::printAllGroups);
  EXPECT_EQ(peer.read(), "00:00:00:00:00:00 \n00:00:00:00:00:00 \n00:00:00:00:00:00 \n");
  request->doPrintEthGroups(peer.connection(), Bridging::VlanIdOrNone(), Nivo::EthAddr(), Status::printSummary);
  EXPECT_EQ(peer.read(), "");
  auto vs = root()->asyncMrouteSm(L3::VrfName(""))->l2Status()->vlanStatus(Bridging::VlanId(10));
  // The result tells whether a group was printed. The group is programmed, so the first call
  // returns false and writes nothing, and the read below finds only the line of the second call.
  EXPECT_FALSE(request->doPrintVlanEthGroups(peer.connection(), vs, mac, Status::printNotProgrammed));
  EXPECT_TRUE(request->doPrintVlanEthGroups(peer.connection(), vs, mac, Status::printProgrammed));
  EXPECT_EQ(peer.read(), mac.stringValue() + " Et4,\n");
}

TEST_F(AsyncCommand, FailedRoutesWithTheirReasons) {
  request->doPrintFailedGroups(peer.connection());
  EXPECT_EQ(peer.read(), "");
  // Makes the output-set request fail inside the call, so the route is already in the failed
  // collection when route() returns and no completion is needed.
  c0->failOifSetImmediateIs(true);
  Key const key = sg("10.0.0.1", "239.1.1.1");
  route(key, 10, {1});
  char expected[128];
  // The widths are minimums: a key and a reason that fit give 30 + 1 + 50 + 1 = 82 characters.
  // Both texts are taken from the live objects, so what is checked is the layout and not their
  // wording.
  std::snprintf(expected, sizeof(expected), "%30s:%50s\n", key.pretty().c_str(), zm(key)->reason().pretty().c_str());
  request->doPrintFailedGroups(peer.connection());
  EXPECT_EQ(peer.read(), expected);
}

TEST_F(AsyncCommand, WithoutARootNothingIsWritten) {
  floodsets();
  // Without a root not even the "no vlan floodsets" lines appear. The flood sets were set up first
  // so that silence cannot simply come from having nothing to print.
  request->mrouteRootSmIs(nullptr);
  request->doPrintVlans(peer.connection(), Bridging::VlanIdOrNone(), Status::printAllGroups);
  request->doPrintEthGroups(peer.connection(), Bridging::VlanIdOrNone(), Nivo::EthAddr(), Status::printAllGroups);
  request->doPrintFailedGroups(peer.connection());
  EXPECT_EQ(peer.read(), "");
}

// ---- the connection

TEST_F(AsyncCommand, OnlyALocalClientOfTheAllowedUidIsAnswered) {
  floodsets();
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  int const inet = ::socket(AF_INET, SOCK_STREAM, 0);
  Peer datagram(SOCK_DGRAM);
  struct Case {
    char const *what;
    Vorn::Ptr<CommandConnection> connection;
  };
  // Each case breaks a different condition: not a socket, the wrong address family, the wrong
  // socket type, an invalid descriptor and a null connection. Each must be refused and counted
  // exactly once.
  for (auto const &c : std::vector<Case>{
           {"a pipe", CommandConnection::CommandConnectionIs(pipeFds[1])},
           {"an internet socket", CommandConnection::CommandConnectionIs(inet)},
           {"a datagram socket", datagram.connection()},
           {"no descriptor", CommandConnection::CommandConnectionIs(-1)},
           {"no connection", nullptr},
       }) {
    SCOPED_TRACE(c.what);
    std::uint64_t const before = request->refusedConnections();
    request->doPrintVlans(c.connection, Bridging::VlanIdOrNone(), Status::printAllGroups);
    EXPECT_EQ(request->refusedConnections(), before + 1);
    if (c.connection) {
      EXPECT_FALSE(c.connection->local());
    }
  }
  ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
  char buf[16];
  // The empty non-blocking pipe gives -1, so a result below 1 means that no byte was written.
  EXPECT_LT(::read(pipeFds[0], buf, sizeof(buf)), 1);
  EXPECT_EQ(datagram.read(), "");

  // A local client of another uid.
  auto conn = peer.connection();
  ASSERT_TRUE(conn->local());
  EXPECT_EQ(*conn->peerUid(), ::geteuid());
  // Both ends of the pair belong to this process, so the peer has the test's own uid. Moving the
  // allowed uid away by one produces a mismatch without needing a second user.
  request->allowedUidIs(::geteuid() + 1);
  request->doPrintVlans(conn, Bridging::VlanIdOrNone(), Status::printAllGroups);
  EXPECT_EQ(peer.read(), "");
  request->allowedUidIs(::geteuid());
  // The same connection is answered once the uid matches again: the check is made for each
  // command, and a refusal does not mark the connection as failed.
  request->doPrintVlans(conn, Bridging::VlanIdOrNone(), Status::printProgrammed);
  EXPECT_NE(peer.read(), "");
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  ::close(inet);
}

// Without MSG_NOSIGNAL the first write below would kill the test program with SIGPIPE.
TEST_F(AsyncCommand, PeerGoneEndsTheCommandAtTheFirstFailedWrite) {
  c0->failOifSetImmediateIs(true);
  for (int i = 1; i <= 5; ++i) route(sg("10.0.0.1", ("239.1.1." + std::to_string(i)).c_str()), 10, {1});
  auto conn = peer.connection();
  peer.closeClient();
  request->doPrintFailedGroups(conn);
  EXPECT_FALSE(conn->ok());
  EXPECT_EQ(conn->error(), EPIPE);
  // Five failed routes mean five lines. The first write fails with EPIPE and is counted, and the
  // other four are not attempted.
  EXPECT_EQ(conn->writes(), 1u);
  request->doPrintVlans(conn, Bridging::VlanIdOrNone(), Status::printSummary);
  EXPECT_EQ(conn->writes(), 1u);  // the connection stays failed
}

TEST_F(AsyncCommand, FullNonBlockingSocketEndsTheCommand) {
  c0->failOifSetImmediateIs(true);
  for (int i = 1; i <= 200; ++i) route(sg("10.0.0.1", ("239.1.1." + std::to_string(i)).c_str()), 10, {1});
  // The kernel raises such a small request to its own minimum, so a few lines still fit before the
  // socket is full. At 82 characters or more per line, 200 lines come to at least 16400 bytes,
  // which is meant to exceed it. Nobody reads, so the agent end must also be non-blocking or the
  // command would hang.
  int const size = 1;
  ::setsockopt(peer.agentFd(), SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
  ::fcntl(peer.agentFd(), F_SETFL, O_NONBLOCK);
  auto conn = peer.connection();
  request->doPrintFailedGroups(conn);
  EXPECT_FALSE(conn->ok());
  // POSIX allows either value for a full non-blocking socket, and they need not be equal on every
  // platform.
  EXPECT_TRUE(conn->error() == EAGAIN || conn->error() == EWOULDBLOCK);
  EXPECT_LT(conn->writes(), 200u);
  EXPECT_GT(conn->writes(), 1u);
}

TEST_F(AsyncCommand, ReachedByNameWithTheVlanTypeCheckingTheVlan) {
  floodsets();
  Zel::call(*request, "doPrintVlans",
            {{"socket", Vorn::Ptr<Vorn::Node>(peer.connection())}, {"vlan", 10}, {"status", "printProgrammed"}});
  EXPECT_EQ(peer.read(), "Vlan 10: Et1,Et2,\nno vlan floodsets\nno vlan floodsets\n");
  // VLAN 4095 is reserved in 802.1Q. The conversion to the VLAN type throws before the command
  // runs, so nothing reaches the peer. The status is given here as a number, and as an enumerator
  // name above.
  EXPECT_THROW(Zel::call(*request, "doPrintVlans",
                         {{"socket", Vorn::Ptr<Vorn::Node>(peer.connection())}, {"vlan", 4095}, {"status", 0}}),
               Zel::ArgumentException);
  EXPECT_EQ(peer.read(), "");
}

}  // namespace
}  // namespace AsyncTest
