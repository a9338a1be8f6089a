// Descriptors in the loop (level-triggered readable notification) and the socket seam.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "LoopFixture.h"
#include "tumo/FileDescriptor.h"
#include "tumo/Sys.h"
#include "zel/Exception.h"

namespace {

using Zel::FileDescriptor;
using Zel::Sys;

// Reads at most `budget` datagrams per notification, as a time-budgeted reader does.
class Reader : public FileDescriptor::NotifieeConst {
 public:
  // Turning notifications on also makes the loop watch the descriptor. One without an active
  // notifiee is not watched.
  Reader(FileDescriptor *fd, int budget) : FileDescriptor::NotifieeConst(fd), budget_(budget) {
    notificationActiveIs(true);
  }
  void handleReadable() override {
    ++notifications;
    // With a budget of 0 the notification is counted but the data stays in the socket.
    for (int i = 0; i < budget_; ++i) {
      char buf[64];
      // On a blocking descriptor this hangs once the socket is empty, so a test either sets
      // nonBlockingIs or gives a budget no larger than what it has sent.
      ssize_t n = Sys::read(fileDescriptor()->descriptor(), buf, sizeof buf);
      if (n < 0) {
        // Saved at once, before another call can change errno. The return ends this notification;
        // the frames read so far stay counted.
        lastErrno = errno;
        return;
      }
      ++frames;
    }
  }
  int notifications = 0;
  int frames = 0;
  int lastErrno = 0;

 private:
  int budget_;
};

class TumoFileDescriptor : public TumoTest::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    // Datagram sockets keep message boundaries, so one write at sv[1] is exactly one frame for the
    // reader.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM, 0, sv), 0);
  }
  void TearDown() override {
    // Must come before the closes: the object does not own the number, and the loop should no
    // longer watch it when it is closed and free for reuse.
    fd->descriptorIs(-1);
    ::close(sv[0]);
    ::close(sv[1]);
    // The backend and the forced error are static state in Sys. Left in place, they would act on
    // later tests, and the backend may capture locals of a finished one.
    Sys::packetSocketBackendIs(nullptr);
    Sys::packetSocketErrorIs(0);
    LoopTest::TearDown();
  }
  void send(int n) {
    for (int i = 0; i < n; ++i) ASSERT_EQ(::write(sv[1], "frame", 5), 5);
  }
  int sv[2] = {-1, -1};
  Vorn::Ptr<FileDescriptor> fd = Vorn::make<FileDescriptor>("Fastdrop");
};

TEST_F(TumoFileDescriptor, ReadableIsPublishedOnEveryTurnWhileDataRemains) {
  fd->descriptorIs(sv[0]);
  // Needed because the third notification reads the last datagram and then tries again; a blocking
  // read would never return.
  fd->nonBlockingIs(true);
  auto r = Vorn::make<Reader>(fd.get(), 2);
  loop().runUntilIdle();
  EXPECT_EQ(r->notifications, 0);
  send(5);
  EXPECT_EQ(r->notifications, 0);  // only on a loop turn
  // Five frames are waiting and the budget is 2, so three stay behind and keep the descriptor
  // readable for the following turns.
  loop().runOnce();
  EXPECT_EQ(r->frames, 2);
  loop().runUntilIdle();
  // 2 + 2 + 1, the last read running into EAGAIN; then the socket is empty and the loop idle.
  EXPECT_EQ(r->notifications, 3);
  EXPECT_EQ(r->frames, 5);
  EXPECT_EQ(r->lastErrno, EAGAIN);
  EXPECT_TRUE(loop().idle());
}

TEST_F(TumoFileDescriptor, OnlyDescriptorsWithNotifieesAreWatched) {
  fd->descriptorIs(sv[0]);
  send(1);
  // A datagram is pending, yet the loop has nobody to tell.
  EXPECT_TRUE(loop().idle());  // nobody listens: not work
  auto r = Vorn::make<Reader>(fd.get(), 1);
  EXPECT_FALSE(loop().idle());
  r->notificationActiveIs(false);
  EXPECT_TRUE(loop().idle());
  r->notificationActiveIs(true);
  loop().runUntilIdle();
  EXPECT_EQ(r->frames, 1);
}

TEST_F(TumoFileDescriptor, ResettingTheDescriptorStopsNotificationsAndNeverCloses) {
  fd->descriptorIs(sv[0]);
  auto r = Vorn::make<Reader>(fd.get(), 1);
  send(1);
  fd->descriptorIs(-1);
  EXPECT_EQ(fd->descriptor(), -1);
  loop().runUntilIdle();
  EXPECT_EQ(r->notifications, 0);
  // F_GETFD fails with -1 on a closed number, so any other result shows that the descriptor is
  // still open.
  EXPECT_GE(::fcntl(sv[0], F_GETFD), 0);  // still open
  // Watching it again picks the pending datagram up.
  fd->descriptorIs(sv[0]);
  loop().runUntilIdle();
  EXPECT_EQ(r->frames, 1);
}

TEST_F(TumoFileDescriptor, NonBlockingSetsTheFlagAndFollowsANewDescriptor) {
  fd->nonBlockingIs(true);  // no descriptor yet: kept
  fd->descriptorIs(sv[0]);
  EXPECT_TRUE(::fcntl(sv[0], F_GETFL) & O_NONBLOCK);
  fd->nonBlockingIs(false);
  EXPECT_FALSE(::fcntl(sv[0], F_GETFL) & O_NONBLOCK);
}

TEST_F(TumoFileDescriptor, ABadDescriptorIsAnErrorOrIsDroppedAndCounted) {
  // Duplicating and closing yields a number that was just valid and is now not open.
  int const closed = ::dup(sv[0]);
  ::close(closed);
  // With this set, a new descriptor gets O_NONBLOCK as soon as it is assigned, and setting the
  // flag fails on a closed number.
  fd->nonBlockingIs(true);
  EXPECT_THROW(fd->descriptorIs(closed), Zel::Errno);
  EXPECT_EQ(fd->descriptor(), -1);

  // A regular file cannot be polled: it stays unwatched and the loop carries on.
  FILE *file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  auto other = Vorn::make<FileDescriptor>("file");
  other->descriptorIs(::fileno(file));
  auto r = Vorn::make<Reader>(other.get(), 1);
  // Taken as a baseline, so that only the difference made by this test counts.
  auto const failures = loop().descriptorRegistrationFailures();
  loop().runUntilIdle();
  // Exactly one more: the file is not tried again on each turn.
  EXPECT_EQ(loop().descriptorRegistrationFailures(), failures + 1);
  EXPECT_EQ(r->notifications, 0);
  // Detached first, since fclose closes the number underneath.
  other->descriptorIs(-1);
  std::fclose(file);
}

TEST_F(TumoFileDescriptor, SeveralObjectsOnOneDescriptorAreEachNotified) {
  auto twin = Vorn::make<FileDescriptor>("twin");
  fd->descriptorIs(sv[0]);
  twin->descriptorIs(sv[0]);
  // Never reads, so the only datagram is there for b whichever of the two is told first, and b's
  // single read cannot block.
  auto a = Vorn::make<Reader>(fd.get(), 0);
  auto b = Vorn::make<Reader>(twin.get(), 1);
  send(1);
  loop().runOnce();
  EXPECT_EQ(a->notifications, 1);
  EXPECT_EQ(b->notifications, 1);
  // TearDown detaches fd only; twin has to let go of the same number here, before it is closed.
  twin->descriptorIs(-1);
}

TEST_F(TumoFileDescriptor, ThePacketBackendHandsTheTestTheOtherEndOfASocketpair) {
  int testEnd = -1, gotType = 0, gotProtocol = 0;
  // Called with the far end of the pair. That end now belongs to the test, which closes it itself.
  Sys::packetSocketBackendIs([&](int end, int type, int protocol) {
    testEnd = end;
    gotType = type;
    gotProtocol = protocol;
  });
  int const s = Sys::socket(AF_PACKET, SOCK_RAW | SOCK_NONBLOCK, htons(0x002C));
  ASSERT_GE(s, 0);
  // SOCK_NONBLOCK was asked for as well, but the backend is given the bare type. The flag still
  // takes effect, as the EAGAIN below shows.
  EXPECT_EQ(gotType, SOCK_RAW);
  EXPECT_EQ(gotProtocol, htons(0x002C));
  int const size = 200;
  EXPECT_EQ(Sys::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &size, sizeof size), 0);

  char buf[2048];
  EXPECT_EQ(Sys::read(s, buf, sizeof buf), -1);
  EXPECT_EQ(errno, EAGAIN);
  // Sends only the first 26 of the 36 characters: the length argument sets the frame size. The
  // last argument is the interface index.
  ASSERT_EQ(Sys::packetSocketSend(testEnd, "0123456789abcdefghijklmnopqrstuvwxyz", 26, 3), 26);
  EXPECT_EQ(Sys::read(s, buf, sizeof buf), 26);
  EXPECT_EQ(std::memcmp(buf, "0123456789abcdefghijklmnopqrstuvwxyz", 26), 0);

  // Other families still go to libc.
  int const udp = Sys::socket(AF_INET, SOCK_DGRAM, 0);
  EXPECT_GE(udp, 0);
  EXPECT_EQ(Sys::close(udp), 0);
  EXPECT_EQ(Sys::close(s), 0);
  ::close(testEnd);
}

// A packet socket tells where each frame came from, and the bind is visible to the test.
TEST_F(TumoFileDescriptor, ThePacketBackendCarriesInterfaceAndPacketTypeAndTheBind) {
  int testEnd = -1;
  Sys::packetSocketBackendIs([&](int end, int, int) { testEnd = end; });
  int const s = Sys::socket(AF_PACKET, SOCK_RAW | SOCK_NONBLOCK, htons(0x1046));
  ASSERT_GE(s, 0);
  EXPECT_EQ(Sys::packetSocketsOpen(), 1u);
  // 0 means open but not bound; a closed socket gives -1, as checked at the end.
  EXPECT_EQ(Sys::packetSocketBoundIfindex(s), 0);

  sockaddr_ll ll{};
  ll.sll_family = AF_PACKET;
  ll.sll_protocol = htons(0x1046);
  ll.sll_ifindex = 12;
  ASSERT_EQ(Sys::bind(s, reinterpret_cast<sockaddr const *>(&ll), sizeof ll), 0);
  EXPECT_EQ(Sys::packetSocketBoundIfindex(s), 12);
  sockaddr_in wrong{};
  wrong.sin_family = AF_INET;
  // The address family is checked before anything is stored, so the earlier bind to interface 12
  // stays.
  EXPECT_EQ(Sys::bind(s, reinterpret_cast<sockaddr const *>(&wrong), sizeof wrong), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(Sys::packetSocketBoundIfindex(s), 12);

  // Without a packet type the frame arrives as PACKET_HOST; the second frame names its type.
  ASSERT_EQ(Sys::packetSocketSend(testEnd, "abc", 3, 12), 3);
  ASSERT_EQ(Sys::packetSocketSend(testEnd, "defgh", 5, 4, PACKET_OUTGOING), 5);
  char buf[64];
  sockaddr_ll from{};
  socklen_t fromLength = sizeof from;
  ASSERT_EQ(Sys::recvfrom(s, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &fromLength), 3);
  EXPECT_EQ(fromLength, sizeof from);
  EXPECT_EQ(from.sll_family, AF_PACKET);
  EXPECT_EQ(from.sll_protocol, htons(0x1046));
  EXPECT_EQ(from.sll_ifindex, 12);
  EXPECT_EQ(from.sll_pkttype, PACKET_HOST);
  // A frame longer than the buffer is cut to it, as on a datagram socket.
  ASSERT_EQ(Sys::recvfrom(s, buf, 2, 0, reinterpret_cast<sockaddr *>(&from), &fromLength), 2);
  EXPECT_EQ(from.sll_ifindex, 4);
  EXPECT_EQ(from.sll_pkttype, PACKET_OUTGOING);
  // The cut frame "defgh" gave "de" and the rest was thrown away, so nothing is left to read. Null
  // address pointers are accepted.
  EXPECT_EQ(Sys::recvfrom(s, buf, sizeof buf, 0, nullptr, nullptr), -1);
  EXPECT_EQ(errno, EAGAIN);

  EXPECT_EQ(Sys::close(s), 0);
  EXPECT_EQ(Sys::packetSocketsOpen(), 0u);
  EXPECT_EQ(Sys::packetSocketBoundIfindex(s), -1);
  ::close(testEnd);
}

TEST_F(TumoFileDescriptor, PacketSocketsCanBeMadeToFail) {
  // No peer is needed here, so the far end is closed at once and does not leak.
  Sys::packetSocketBackendIs([](int end, int, int) { ::close(end); });
  Sys::packetSocketErrorIs(EPERM);
  // Cleared so that the EPERM below can only come from this call.
  errno = 0;
  EXPECT_EQ(Sys::socket(AF_PACKET, SOCK_RAW, htons(0x1046)), -1);
  EXPECT_EQ(errno, EPERM);
  Sys::packetSocketErrorIs(0);
  int const s = Sys::socket(AF_PACKET, SOCK_RAW, htons(0x1046));
  EXPECT_GE(s, 0);
  Sys::close(s);
}

TEST_F(TumoFileDescriptor, TheRegistryCreatesDescriptorObjects) {
  auto e = Zel::TypeRegistry::instance().create("Zel::FileDescriptor", "Fastdrop");
  // The registry hands back a more general pointer; the cast is checked before d is used.
  auto d = Vorn::ptrCast<FileDescriptor>(e);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->name(), "Fastdrop");
  EXPECT_EQ(d->descriptor(), -1);
}

}  // namespace
