// The interface prefix publisher: the connected subnets of an interface's addresses as prefix
// routes of its PIM interface status, a subnet kept while any address holds it, the interface's
// publishers of two applications sharing one publication, and destruction withdrawing every
// prefix (its map entry first).

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "mira/PrefixIntfSm.h"
#include "pkg/ip/IpGenStatus.h"
#include "pkg/routing/PimIntfStatus.h"
#include "zel/Subscription.h"

namespace {

using Fanorel::PrefixIntfSm;
using Nivo::IpGenAddrWithMask;
using Nivo::IpGenPrefix;
using Routing::Multicast::Fib::PimIntf::IntfStatus;
using Routing::Multicast::Fib::PimIntf::PrefixKey;
using Routing::Multicast::Fib::PimIntf::Status;

// Addresses are changed in an IP status, and the tests check what the publisher under test writes
// to the PIM interface status: a map entry from VRF and prefix to interface, and a route under the
// interface. The recorder subscribes to both places and logs writes in order, while routes() reads
// the final state and checks it against the map. Tests that compare the log call take() first to
// discard the writes of their setup. A publication lasts as long as a returned publisher pointer
// is held, so setting that pointer to null is how the tests trigger withdrawal.
Nivo::IntfId const vlan10("Vlan10");
Nivo::IntfId const vlan20("Vlan20");
using Routes = std::vector<std::string>;

// Every write to the PIM interface status, in order: "map+ red 10.1.1.0/24", "route- 10.1.1.0/24",
// "intf+ Vlan10".
class Recorder : public Vorn::Node {
 public:
  // Vlan10 may have no status entry yet, in which case the interface subscription starts without a
  // notifier and onStatus attaches it later. Notifications are switched on only after both
  // subscriptions exist, because onStatus uses intfSub_.
  explicit Recorder(Vorn::Ptr<Status> s) : status_(std::move(s)) {
    statusSub_ = Vorn::make<Zel::Subscription<Recorder>>(this, &Recorder::onStatus, status_.get());
    intfSub_ = Vorn::make<Zel::Subscription<Recorder>>(this, &Recorder::onIntf, status_->intfStatus(vlan10).get());
    statusSub_->notificationActiveIs(true);
    intfSub_->notificationActiveIs(true);
  }
  // Both subscriptions were given a plain pointer to this recorder, so they are detached before
  // its members go away.
  ~Recorder() override {
    statusSub_->ownerDel();
    intfSub_->ownerDel();
  }
  // Empties the log as it returns it, so each call covers only the writes since the previous one.
  std::vector<std::string> take() { return std::exchange(log_, {}); }

 private:
  void onStatus(Zel::AttrId attr, Zel::Change const &c) {
    if (attr == Status::attrSrcToIntfMap_) {
      // The change supplies the key only. The sign comes from looking the key up again, so it
      // shows the state at the time of the callback.
      auto const &k = c.key<PrefixKey>();
      log_.push_back(fmt::format("map{} {} {}", status_->srcToIntfMapHas(k) ? '+' : '-', k.vrfName, k.prefix));
    } else if (attr == Status::attrIntfStatus_ && c.key<Nivo::IntfId>() == vlan10) {
      auto const is = status_->intfStatus(vlan10);
      log_.push_back(fmt::format("intf{} {}", is ? '+' : '-', vlan10));
      // Follows the interface's entry as it appears or goes. Without this, routes written to a
      // newly created entry would never be logged; on removal the notifier becomes null.
      intfSub_->notifierIs(is.get());
    }
  }
  void onIntf(Zel::AttrId attr, Zel::Change const &c) {
    if (attr != IntfStatus::attrRoute_) return;
    auto const &p = c.key<IpGenPrefix>();
    auto const is = status_->intfStatus(vlan10);
    // A missing interface entry also logs as a removed route, which avoids using a null pointer.
    log_.push_back(fmt::format("route{} {}", is && is->routeHas(p) ? '+' : '-', p));
  }

  Vorn::Ptr<Status> const status_;
  Vorn::Ptr<Zel::Subscription<Recorder>> statusSub_;
  Vorn::Ptr<Zel::Subscription<Recorder>> intfSub_;
  std::vector<std::string> log_;
};

class PrefixIntfSmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ipStatus = Vorn::make<Ip::Status>("ip");
    ipGenStatus = Vorn::make<IpGen::Ipv4Status>(ipStatus);
    pim = Vorn::make<Status>("pim");
    recorder = Vorn::make<Recorder>(pim);
    ipIntf = ipStatus->ipIntfStatusIs(vlan10, L3::VrfName("red"));
  }
  void TearDown() override {
    // The publisher goes first, while the status objects it writes to and the recorder watching
    // them still exist.
    publisher = nullptr;
    recorder = nullptr;
  }

  Vorn::Ptr<PrefixIntfSm> publish() { return PrefixIntfSm::PrefixIntfSmIs(vlan10, ipGenStatus, pim); }
  // The prefix routes of Vlan10, each checked against its map entry.
  std::vector<std::string> routes() const {
    std::vector<std::string> out;
    auto const is = pim->intfStatus(vlan10);
    // An interface without a status entry also gives an empty list, so tests that care about the
    // entry itself check intfStatus separately.
    if (!is) return out;
    for (auto const &[p, info] : is->route()) {
      // The key uses the interface's current VRF, so after a VRF move this looks for the entry
      // under the new name.
      EXPECT_EQ(pim->srcToIntfMap(PrefixKey(ipIntf->vrf(), p)), vlan10) << p << " has no map entry";
      EXPECT_EQ(info->owner(), is.get());
      out.push_back(fmt::format("{}", p));
    }
    return out;
  }
  void secondary(char const *a) { ipIntf->addrIs(IpGenAddrWithMask(a)); }
  void secondaryDel(char const *a) { ipIntf->addrDel(IpGenAddrWithMask(a)); }
  // Text with no characters becomes a default-constructed address instead of being parsed, which
  // gives the tests a second way to say that there is no active address.
  void active(char const *a) { ipIntf->activeAddrIs(*a ? IpGenAddrWithMask(a) : IpGenAddrWithMask()); }

  Vorn::Ptr<Ip::Status> ipStatus;
  Vorn::Ptr<IpGen::Ipv4Status> ipGenStatus;
  Vorn::Ptr<Status> pim;
  Vorn::Ptr<Recorder> recorder;
  Vorn::Ptr<Ip::IpIntfStatus> ipIntf;
  Vorn::Ptr<PrefixIntfSm> publisher;
};

TEST_F(PrefixIntfSmTest, StartPublishesEverySubnetMapEntryFirst) {
  active("10.1.1.5/24");
  secondary("10.2.2.9/16");
  recorder->take();
  publisher = publish();
  EXPECT_TRUE(publisher->initialized());
  EXPECT_EQ(publisher->prefix(), IpGenPrefix("10.1.1.0/24"));
  EXPECT_EQ(publisher->ipGenAddrWithMask(), IpGenAddrWithMask("0.0.0.0/0"));
  EXPECT_EQ(recorder->take(), (Routes{"intf+ Vlan10", "map+ red 10.1.1.0/24", "route+ 10.1.1.0/24",
                                      "map+ red 10.2.0.0/16", "route+ 10.2.0.0/16"}));
  EXPECT_EQ(routes(), (Routes{"10.1.1.0/24", "10.2.0.0/16"}));
}

TEST_F(PrefixIntfSmTest, TheActiveAddressMovesItsPrefix) {
  active("10.1.1.5/24");
  publisher = publish();
  recorder->take();

  active("10.1.1.7/24");
  EXPECT_EQ(recorder->take(), Routes{}) << "same subnet: nothing is written";

  active("10.3.3.3/24");
  // The old prefix is withdrawn completely before the new one is published, and the map entry
  // leads in both halves.
  EXPECT_EQ(recorder->take(), (Routes{"map- red 10.1.1.0/24", "route- 10.1.1.0/24", "map+ red 10.3.3.0/24",
                                      "route+ 10.3.3.0/24"}));

  // The zero address and the default-constructed one must both clear the prefix. A real address is
  // set before each, so there is something to withdraw every time.
  for (char const *none : {"0.0.0.0/0", ""}) {
    active("10.4.4.4/24");
    active(none);
    EXPECT_EQ(routes(), Routes{}) << "active " << none;
    EXPECT_EQ(publisher->prefix(), IpGenPrefix());
  }
}

TEST_F(PrefixIntfSmTest, SecondaryAddressesComeAndGo) {
  active("10.1.1.5/24");
  publisher = publish();
  secondary("10.2.2.1/24");
  secondary("10.9.0.1/16");
  EXPECT_EQ(routes(), (Routes{"10.1.1.0/24", "10.2.2.0/24", "10.9.0.0/16"}));
  secondaryDel("10.9.0.1/16");
  EXPECT_EQ(routes(), (Routes{"10.1.1.0/24", "10.2.2.0/24"}));

  // The active address reported among the addresses is the active-address notification's.
  secondary("10.1.1.5/24");
  secondaryDel("10.1.1.5/24");
  EXPECT_EQ(routes(), (Routes{"10.1.1.0/24", "10.2.2.0/24"}));
}

// A subnet stays while any configured address of the interface lies in it.
struct SharedCase {
  char const *name;
  char const *active;
  std::vector<char const *> secondaries;
  // Applied in turn: an address to remove ("-a"), or a new active address ("=a").
  std::vector<char const *> steps;
  Routes expected;
};
// Lets googletest print the case name in its messages instead of the raw bytes of the structure.
void PrintTo(SharedCase const &c, std::ostream *os) { *os << c.name; }

class PrefixIntfSmSharedTest : public PrefixIntfSmTest, public ::testing::WithParamInterface<SharedCase> {};

TEST_P(PrefixIntfSmSharedTest, ASharedSubnetStaysWhileOneAddressHoldsIt) {
  SharedCase const &c = GetParam();
  active(c.active);
  publisher = publish();
  for (auto const *a : c.secondaries) secondary(a);
  // The first character selects the action and the rest is the address. A lone "=" leaves no text,
  // so it clears the active address.
  for (std::string const step : c.steps) {
    if (step[0] == '-')
      secondaryDel(step.c_str() + 1);
    else
      active(step.c_str() + 1);
  }
  EXPECT_EQ(routes(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrefixIntfSmSharedTest,
    ::testing::Values(
        SharedCase{"secondaryGoesActiveHolds", "10.1.1.5/24", {"10.1.1.9/24"}, {"-10.1.1.9/24"}, {"10.1.1.0/24"}},
        SharedCase{"oneOfTwoSecondariesGoes", "10.1.1.5/24", {"10.2.2.1/24", "10.2.2.2/24"}, {"-10.2.2.1/24"},
                   {"10.1.1.0/24", "10.2.2.0/24"}},
        SharedCase{"bothSecondariesGo", "10.1.1.5/24", {"10.2.2.1/24", "10.2.2.2/24"},
                   {"-10.2.2.1/24", "-10.2.2.2/24"}, {"10.1.1.0/24"}},
        SharedCase{"activeGoesSecondaryHolds", "10.1.1.5/24", {"10.1.1.9/24"}, {"="}, {"10.1.1.0/24"}},
        SharedCase{"activeMovesSecondaryHolds", "10.1.1.5/24", {"10.1.1.9/24"}, {"=10.3.3.3/24"},
                   {"10.1.1.0/24", "10.3.3.0/24"}},
        SharedCase{"activeMovesThenSecondaryGoes", "10.1.1.5/24", {"10.1.1.9/24"}, {"=10.3.3.3/24", "-10.1.1.9/24"},
                   {"10.3.3.0/24"}},
        SharedCase{"activeComesBackIntoHeldSubnet", "10.1.1.5/24", {"10.1.1.9/24"}, {"=", "=10.1.1.6/24",
                   "-10.1.1.9/24"}, {"10.1.1.0/24"}}),
    [](auto const &info) { return std::string(info.param.name); });

TEST_F(PrefixIntfSmTest, DestructionWithdrawsEveryPrefixMapEntryFirst) {
  active("10.1.1.5/24");
  secondary("10.2.2.1/24");
  secondary("10.2.2.2/24");
  publisher = publish();
  recorder->take();
  publisher = nullptr;
  auto const log = recorder->take();
  // The interface entry goes last, after its routes have been withdrawn one by one, so observers
  // see every removal.
  EXPECT_EQ(log, (Routes{"map- red 10.1.1.0/24", "route- 10.1.1.0/24", "map- red 10.2.2.0/24", "route- 10.2.2.0/24",
                         "intf- Vlan10"}));
  EXPECT_TRUE(pim->srcToIntfMap().empty());
  EXPECT_FALSE(pim->intfStatus(vlan10));
  // The IP status no longer reaches the publisher.
  active("10.5.5.5/24");
  EXPECT_EQ(recorder->take(), Routes{});
}

TEST_F(PrefixIntfSmTest, TwoApplicationsShareTheInterfacesPublication) {
  active("10.1.1.5/24");
  publisher = publish();
  auto second = publish();
  EXPECT_EQ(PrefixIntfSm::publisherCount(*pim, vlan10), 2u);
  // Both publishers point to the same interface status, which is why the first one to be released
  // must not take it down.
  EXPECT_EQ(second->intfStatus(), publisher->intfStatus());
  recorder->take();

  // Both see each change; it is made once.
  secondary("10.2.2.1/24");
  active("10.3.3.3/24");
  // Two publishers are notified of each address change, yet each map entry and route is written
  // once; a second write would show up as an extra line here.
  EXPECT_EQ(recorder->take(), (Routes{"map+ red 10.2.2.0/24", "route+ 10.2.2.0/24", "map- red 10.1.1.0/24",
                                      "route- 10.1.1.0/24", "map+ red 10.3.3.0/24", "route+ 10.3.3.0/24"}));

  // The first to go leaves everything; the other goes on following the addresses.
  publisher = nullptr;
  EXPECT_EQ(recorder->take(), Routes{});
  EXPECT_EQ(PrefixIntfSm::publisherCount(*pim, vlan10), 1u);
  // Shows that the survivor handles removals too, including a subnet that was published while both
  // were alive.
  secondaryDel("10.2.2.1/24");
  EXPECT_EQ(routes(), Routes{"10.3.3.0/24"});

  // The last one withdraws.
  second = nullptr;
  EXPECT_EQ(routes(), Routes{});
  EXPECT_FALSE(pim->intfStatus(vlan10));
  EXPECT_EQ(PrefixIntfSm::publisherCount(*pim, vlan10), 0u);
}

TEST_F(PrefixIntfSmTest, AVrfMoveRefilesTheMapEntries) {
  active("10.1.1.5/24");
  secondary("10.2.2.1/24");
  publisher = publish();
  // Map entries are keyed by VRF and prefix, while routes are keyed by prefix alone. The move
  // therefore has to replace the entries, and the set of routes stays the same.
  ipIntf->vrfIs(L3::VrfName("blue"));
  EXPECT_FALSE(pim->srcToIntfMapHas(PrefixKey(L3::VrfName("red"), IpGenPrefix("10.1.1.0/24"))));
  EXPECT_FALSE(pim->srcToIntfMapHas(PrefixKey(L3::VrfName("red"), IpGenPrefix("10.2.2.0/24"))));
  EXPECT_EQ(routes(), (Routes{"10.1.1.0/24", "10.2.2.0/24"})) << "filed under blue";
  publisher = nullptr;
  // An empty map shows that withdrawal used the new VRF name; entries looked up under red would
  // have left the blue ones behind.
  EXPECT_TRUE(pim->srcToIntfMap().empty());
}

TEST_F(PrefixIntfSmTest, TheInterfacesIpEntryGoesAndComesBack) {
  active("10.1.1.5/24");
  secondary("10.2.2.1/24");
  publisher = publish();
  ipStatus->ipIntfStatusDel(vlan10);
  EXPECT_EQ(routes(), Routes{});
  EXPECT_TRUE(pim->intfStatus(vlan10)) << "the interface's status stays while its publisher lives";
  ipIntf = ipStatus->ipIntfStatusIs(vlan10, L3::VrfName("red"));
  active("10.7.7.7/24");
  EXPECT_EQ(routes(), Routes{"10.7.7.0/24"});
}

TEST_F(PrefixIntfSmTest, OtherInterfacesAreLeftAlone) {
  active("10.1.1.5/24");
  publisher = publish();
  recorder->take();
  // Another interface's addresses, and a notification naming another interface.
  auto const other = ipStatus->ipIntfStatusIs(vlan20, L3::VrfName("red"));
  other->activeAddrIs(IpGenAddrWithMask("10.8.8.8/24"));
  other->addrIs(IpGenAddrWithMask("10.9.9.9/24"));
  publisher->handleActiveAddressChange(vlan20, IpGenAddrWithMask("10.8.8.8/24"));
  // The address belongs to Vlan10 but the notification names Vlan20, so it must be the interface
  // name that makes the publisher ignore it.
  publisher->handleAddressChange(vlan20, IpGenAddrWithMask("10.1.1.5/24"));
  EXPECT_EQ(recorder->take(), Routes{});

  // Vlan20 took over the subnet's map entry: Vlan10 withdrawing its route leaves the entry.
  PrefixKey const key(L3::VrfName("red"), IpGenPrefix("10.1.1.0/24"));
  // Withdrawal may delete a map entry only while the entry still names the publisher's own
  // interface; otherwise clearing Vlan10's address would remove Vlan20's claim to the subnet.
  pim->srcToIntfMapIs(key, vlan20);
  active("");
  EXPECT_EQ(pim->srcToIntfMap(key), vlan20);
  EXPECT_EQ(routes(), Routes{});
}

TEST(PrefixIntfSmFamilyTest, Ipv6SubnetsAndTheZeroAddress) {
  auto const ip6 = Vorn::make<Ip6::Status>("ip6");
  auto const pim = Vorn::make<Status>("pim6");
  auto const intf = ip6->ipIntfStatusIs(vlan10, L3::VrfName("red"));
  intf->activeAddrIs(IpGenAddrWithMask("2001:db8:1::5/64"));
  intf->addrIs(IpGenAddrWithMask("2001:db8:2::1/48"));
  auto const p = PrefixIntfSm::PrefixIntfSmIs(vlan10, Vorn::make<IpGen::Ipv6Status>(ip6), pim);
  EXPECT_EQ(p->ipGenAddrWithMask(), IpGenAddrWithMask("::/0"));
  EXPECT_EQ(p->prefixCount(), 2u);
  EXPECT_TRUE(pim->srcToIntfMapHas(PrefixKey(L3::VrfName("red"), IpGenPrefix("2001:db8:1::/64"))));
  EXPECT_TRUE(pim->srcToIntfMapHas(PrefixKey(L3::VrfName("red"), IpGenPrefix("2001:db8:2::/48"))));
  // The zero address means no active address in IPv6 as well. Only its /64 is dropped, so the
  // count falls from 2 to 1 and the secondary's /48 remains.
  intf->activeAddrIs(IpGenAddrWithMask("::/0"));
  EXPECT_EQ(p->prefix(), IpGenPrefix());
  EXPECT_EQ(p->prefixCount(), 1u);
}

// An IP status that reports an unknown family and has no interface directory, used to drive the
// publisher's creation into its refusal.
class NoFamilyStatus : public IpGen::Status {
 public:
  Nivo::AddressFamily af() const noexcept override { return Nivo::AddressFamily::unknown; }
  Ip::IntfStatusDir const *intfStatusDir() const noexcept override { return nullptr; }
};

TEST(PrefixIntfSmFamilyTest, AnIpStatusOfNoFamilyIsRefused) {
  auto const pim = Vorn::make<Status>("pim");
  try {
    PrefixIntfSm::PrefixIntfSmIs(vlan10, Vorn::make<NoFamilyStatus>(), pim);
    FAIL() << "no assertion";
  } catch (std::exception const &e) {
    // The exception is caught by hand so that its exact text can be compared. FAIL above covers
    // the case where creation returns normally.
    EXPECT_STREQ(e.what(), "Unsupported address family");
  }
  // A refused creation must leave nothing behind: neither an interface entry nor a counted
  // publisher, since no pointer was returned whose release could undo them.
  EXPECT_FALSE(pim->intfStatus(vlan10));
  EXPECT_EQ(PrefixIntfSm::publisherCount(*pim, vlan10), 0u);
}

}  // namespace
