#pragma once
// Fanorel::RpfFailureSocket: the RPF-failure packet socket of one address family's routing root.
// The forwarding plane sends the CPU a short frame for every packet that failed its route's RPF
// check; this object opens the raw packet socket for the family's protocol number, reads the
// frames in runs bounded by fastdropLoopQuantum (the clock is looked at every 50 reads, handled
// or dropped), finds each frame's VRF from its VLAN (VLAN -> interface -> IP status -> VRF,
// "default" when the interface has no IP status) and hands it to that VRF's Mira. Malformed,
// foreign-interface, outgoing and non-multicast frames are dropped and counted (drops()); a read
// error other than EAGAIN throws Zel::Errno ("read").
//
// The root owns one as a member and asks nothing else of it:
//
//   RpfFailureSocket rpfSocket_{[this] { return initialized_; }, af, intfVlanIdTable, ipGenStatus,
//                               [this](L3::VrfName const &v) { return mira(v).get(); }, fileDescriptor};
//   ctor step 4: rpfSocket_.handleReadable();  step 13: rpfSocket_.handleSocket();
//   hasNotificationActiveIs(a): rpfSocket_.hasNotificationActiveIs(a);   (off until then)
//   handleInitialized step 23: rpfSocket_.doOpenSocket();   (no-op under MIRA_NO_FASTDROPS)
//   handleDel step 3:          rpfSocket_.doCloseSocket();
//   forward socket(), socketIs(), fileDescriptor(), fileDescriptorIs(), fileDescriptorDel(),
//   handleReadableReviews(), handleReadableCount(), fastdropLoopQuantum(), cpuDeliveryIfindex()...
//
// The host names the CPU delivery interface (cpuDeliveryIfindexIs) before the socket opens; the
// socket is then bound to it and frames from other interfaces are dropped. Without one it listens
// on every interface and says so once at level 1.
//
// Never: close socket() yourself (socketIs and doCloseSocket do, after taking it out of the event
// loop), or let the Mira lookup return a Mira that the call may delete (handleRpfFailure runs
// inside the read loop).

#include <array>
#include <cstdint>
#include <functional>

#include "mira/RpfFailureFrame.h"
#include "nivo/AddressFamily.h"
#include "pkg/ip/IntfVlanIdTable.h"
#include "pkg/ip/IpGenStatus.h"
#include "pkg/l3/Vrf.h"
#include "tumo/FileDescriptor.h"
#include "vorn/Ptr.h"
#include "zel/System.h"

namespace Fanorel {

class Mira;

class RpfFailureSocket {
 public:
  using Initialized = std::function<bool()>;
  // The VRF's Mira, or null.
  using MiraLookup = std::function<Mira *(L3::VrfName const &)>;

  static constexpr std::uint16_t protocolIpv4 = 0x002C;
  static constexpr std::uint16_t protocolIpv6 = 0x1046;
  static constexpr int receiveBufferSize = 200;
  static constexpr std::size_t frameBufferSize = 2048;
  static constexpr std::uint32_t readsPerDeadlineCheck = 50;
  static constexpr Zel::Seconds defaultLoopQuantum = 0.05;

  // Frames read and not handed to a Mira, by reason. A frame for a VRF without a Mira is not a
  // drop: it is handled (counted in handleReadableCount) as the VRF has nothing to do with it.
  struct Drops {
    std::uint64_t foreignInterface = 0;  // received on another interface than the bound one
    std::uint64_t outgoing = 0;          // sent by this host (PACKET_OUTGOING)
    std::uint64_t tooShort = 0;
    std::uint64_t invalidVlan = 0;
    std::uint64_t groupNotMulticast = 0;
    std::uint64_t sourceInvalid = 0;
    std::uint64_t total() const noexcept {
      return foreignInterface + outgoing + tooShort + invalidVlan + groupNotMulticast + sourceInvalid;
    }
  };

  // The file descriptor object may be null: handleSocket then creates one named "Fastdrop".
  RpfFailureSocket(Initialized initialized, Nivo::AddressFamily af, Vorn::PtrConst<IntfVlanId::Table> intfVlanIdTable,
                   Vorn::PtrConst<IpGen::Status> ipGenStatus, MiraLookup mira,
                   Vorn::Ptr<Zel::FileDescriptor> fileDescriptor = nullptr);
  ~RpfFailureSocket();
  RpfFailureSocket(RpfFailureSocket const &) = delete;
  RpfFailureSocket &operator=(RpfFailureSocket const &) = delete;

  Nivo::AddressFamily af() const noexcept { return af_; }

  // The descriptor; -1 = none. socketIs stores a different one, runs handleSocket and then
  // closes the one it replaced (when not -1).
  int socket() const noexcept { return socket_; }
  void socketIs(int fd);
  // Creates the "Fastdrop" descriptor object when there is none, else takes the present one off
  // its descriptor first; then puts socket() into it, non-blocking. Traces at level 0.
  void handleSocket();

  Vorn::Ptr<Zel::FileDescriptor> const &fileDescriptor() const noexcept { return fileDescriptor_; }
  // A different object (null allowed): stop watching the old one, watch the new one, then run
  // handleReadable once. The old object keeps its descriptor.
  void fileDescriptorIs(Vorn::Ptr<Zel::FileDescriptor> fd);
  // Stops watching the object and returns it.
  Vorn::Ptr<Zel::FileDescriptor> fileDescriptorDel();

  // The readable notification reaches handleReadable only while on; starts off, as the root's
  // other reactors do until its creator switches it on.
  bool hasNotificationActive() const noexcept { return active_; }
  void hasNotificationActiveIs(bool on);

  // One bounded run over the socket (nothing before initialized, or without a socket).
  void handleReadable();
  std::uint64_t handleReadableReviews() const noexcept { return handleReadableReviews_; }
  std::uint64_t handleReadableReviewsInc(std::uint64_t n = 1) noexcept { return handleReadableReviews_ += n; }
  std::uint64_t handleReadableCount() const noexcept { return handleReadableCount_; }
  std::uint64_t handleReadableCountInc(std::uint64_t n = 1) noexcept { return handleReadableCount_ += n; }
  Zel::Seconds fastdropLoopQuantum() const noexcept { return fastdropLoopQuantum_; }
  void fastdropLoopQuantumIs(Zel::Seconds q) noexcept { fastdropLoopQuantum_ = q; }
  Drops const &drops() const noexcept { return drops_; }

  // The host's CPU delivery interface (kernel interface index; 0 = none named). Applied when the
  // socket opens; changing it while open re-binds (a failed bind throws Zel::Errno ("binding
  // socket") and keeps the previous binding).
  int cpuDeliveryIfindex() const noexcept { return cpuDeliveryIfindex_; }
  void cpuDeliveryIfindexIs(int ifindex);
  // The interface the open socket is bound to; 0 = every interface.
  int boundIfindex() const noexcept { return boundIfindex_; }

  // The opening step of the root's initialisation: nothing under MIRA_NO_FASTDROPS; otherwise
  // opens, sizes and binds the family's packet socket and installs it with socketIs. Failures:
  // Zel::Errno ("creating socket", "binding socket"); assertions "err == 0" and
  // "0 && \"Unknown Address family\"".
  void doOpenSocket();
  // The root's deletion step: the descriptor object loses its descriptor and the socket is
  // closed; socket() keeps its value.
  void doCloseSocket();

  // "MIRA_NO_FASTDROPS" as read when the library was loaded.
  static bool noFastdrops() noexcept;
  // Tests only: what a load with (or without) the variable would have read.
  static void noFastdropsIsForTest(bool v) noexcept;

 private:
  class Reactor;
  enum class FrameOutcome : std::uint8_t { handled, dropped };
  FrameOutcome handleFrame(std::uint32_t length, int ifindex, unsigned char packetType);
  L3::VrfName vrfOfVlan(std::uint32_t vlan) const;
  void bind(int fd, int ifindex);
  void installSocket(int fd, int boundIfindex);

  Initialized initialized_;
  Nivo::AddressFamily const af_;
  Vorn::PtrConst<IntfVlanId::Table> const intfVlanIdTable_;
  Vorn::PtrConst<IpGen::Status> const ipGenStatus_;
  MiraLookup const mira_;
  int socket_ = -1;
  // socket_ is a descriptor of ours, not yet closed (the deletion step closes it and keeps the
  // number).
  bool socketOpen_ = false;
  Vorn::Ptr<Zel::FileDescriptor> fileDescriptor_;
  Vorn::Ptr<Reactor> reactor_;
  bool active_ = false;
  std::uint64_t handleReadableReviews_ = 0;
  std::uint64_t handleReadableCount_ = 0;
  Zel::Seconds fastdropLoopQuantum_ = defaultLoopQuantum;
  Drops drops_;
  int cpuDeliveryIfindex_ = 0;
  int boundIfindex_ = 0;
  bool unboundTraced_ = false;
  // One buffer for every read of every run.
  std::array<std::uint8_t, frameBufferSize> frame_{};
};

}  // namespace Fanorel
