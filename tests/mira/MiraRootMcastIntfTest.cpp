// The routing root's multicast-interface applications and VLAN group maps: which VLANs reach the
// family's local change set when a VRF's multicast interfaces change and when the IP tunnel VLAN
// group status maps a VLAN to other groups, that each map change marks its VLAN exactly once, and
// how the reactors follow the per-VRF machines and the map entries.

#include <utility>
#include <vector>

#include "MiraRootFixture.h"
#include "mira/MiraRootMcastIntf.h"
#include "state/dirty/DirtyChangeSet.h"

namespace MiraRootTest {
namespace {

using Routing::Multicast::IpTunnelVlanGroupStatus;
using Routing::Multicast::MulticastIntfsAppRootSmColl;
using Routing::Multicast::OverlayVlanGroup;
using Routing::Multicast::VlanToFloodGroup;
using Routing::Multicast::VlanToMulticastGroup;

Bridging::VlanId vid(std::uint16_t v) { return Bridging::VlanId(v); }
Nivo::IpGenAddr addr(char const *a) { return Nivo::IpGenAddr(a); }
OverlayVlanGroup overlay(std::uint16_t v, char const *g) { return OverlayVlanGroup(vid(v), addr(g)); }
Routing::Multicast::UnderlayRoute floodGroup(char const *g) {
  return Routing::Multicast::UnderlayRoute(addr("10.0.0.1"), addr(g));
}

// Records the VLAN marks of a change set, in order.
class LocalVlanMarks : public Fanorel::DirtyChangeHandler {
 public:
  explicit LocalVlanMarks(Vorn::PtrConst<Fanorel::DirtyChangeSet> const &cs) : Fanorel::DirtyChangeHandler(cs) {}
  // Appends instead of collecting a set, so a VLAN marked twice shows up twice; the tests rely on
  // this to check exact counts and order.
  void handleVlanDirty(Bridging::VlanIdOrNone v) override { vlans.push_back(v.value()); }
  std::vector<std::uint16_t> vlans;
};

class MiraRootMcastIntfTest : public MiraRootFixture {
 protected:
  void SetUp() override {
    MiraRootFixture::SetUp();
    // Listens on the IPv4 family's change set, which is why appSm() creates its machines for IPv4
    // as well.
    marks = Vorn::make<LocalVlanMarks>(localStatus->afStatusIs(AddressFamily::ipv4)->afDirtySetIs());
    marks->notificationActiveIs(true);
  }
  void TearDown() override {
    // Silences the recorder before the base fixture takes its objects down, so nothing that
    // happens during that teardown is recorded.
    marks->notificationActiveIs(false);
    MiraRootFixture::TearDown();
  }
  void buildWithGroups() {
    // The group status is handed over as a construction input, so entries a test adds to groups
    // before this call are already present when the root is built.
    auto in = inputs();
    in.tunnelVlanGrpStatus = groups;
    root = MiraRoot::MiraRootIs(in);
  }
  // Empties the record while returning it, so each expectation covers just the marks made since
  // the previous call.
  std::vector<std::uint16_t> takeMarks() { return std::exchange(marks->vlans, {}); }
  // Takes the collection as an argument instead of asking the root for it, so a test can also
  // create machines in a collection the root does not follow yet or no longer follows.
  Vorn::Ptr<Routing::Multicast::MulticastIntfsAppRootSm> appSm(char const *name, MulticastIntfsAppRootSmColl &coll) {
    return coll.vrfSmIs(vrf(name), AddressFamily::ipv4, appDir);
  }

  Vorn::Ptr<IpTunnelVlanGroupStatus> groups = Vorn::make<IpTunnelVlanGroupStatus>("vlanGroups");
  Vorn::Ptr<LocalVlanMarks> marks;
};

using Vlans = std::vector<std::uint16_t>;

// --- Multicast-interface applications ---

TEST_F(MiraRootMcastIntfTest, AnInterfaceOfAVrfsApplicationMarksItsVlanOnce) {
  intfIs("Vlan100", "red", 100);
  // The last argument is the internal VLAN. The 0 leaves Loopback0 without one, which the second
  // of the changes below depends on.
  intfIs("Loopback0", "red", 0);
  build();  // not initialised: these marks need no initialisation
  auto const sm = appSm("red", *root->mcastIntfRoot());
  ASSERT_TRUE(root->appRootSmHas(vrf("red")));
  EXPECT_TRUE(takeMarks().empty()) << "creating the reactor marks nothing";

  sm->multicastIntfIs(intf("Vlan100"));
  EXPECT_EQ(takeMarks(), Vlans{100});
  sm->multicastIntfIs(intf("Loopback0"));
  EXPECT_TRUE(takeMarks().empty()) << "an interface without internal VLAN marks nothing";
  sm->multicastIntfDel(intf("Vlan100"));
  EXPECT_EQ(takeMarks(), Vlans{100});

  root->mcastIntfRoot()->vrfSmDel(vrf("red"));
  EXPECT_FALSE(root->appRootSmHas(vrf("red")));
  EXPECT_TRUE(takeMarks().empty()) << "deleting the machine marks nothing";
  // The local pointer keeps the deleted machine alive, so this change really happens on it. The
  // missing mark therefore shows that the root let go of the machine.
  sm->multicastIntfIs(intf("Vlan100"));
  EXPECT_TRUE(takeMarks().empty());
}

TEST_F(MiraRootMcastIntfTest, ReplacingTheCollectionKeepsOnlyItsVrfs) {
  intfIs("Vlan100", "red", 100);
  intfIs("Vlan200", "blue", 200);
  build();
  auto const first = root->mcastIntfRoot();
  auto const redSm = appSm("red", *first);
  appSm("blue", *first);

  auto const next = Vorn::make<MulticastIntfsAppRootSmColl>();
  // The new collection already holds blue when the root receives it, and has no red. The root must
  // find blue by walking the existing entries, switch its reactor from the old machine to this
  // one, and drop red's reactor.
  auto const blueSm = appSm("blue", *next);
  root->mcastIntfRootIs(next);
  EXPECT_FALSE(root->appRootSmHas(vrf("red")));
  ASSERT_TRUE(root->appRootSmHas(vrf("blue")));
  EXPECT_EQ(root->appRootSm(vrf("blue"))->appRootSm(), blueSm.get()) << "re-pointed to the new machine";
  EXPECT_TRUE(takeMarks().empty());

  root->mcastIntfRootIs(next);  // the same collection: nothing
  blueSm->multicastIntfIs(intf("Vlan200"));
  EXPECT_EQ(takeMarks(), Vlans{200});
  appSm("red", *first);
  EXPECT_FALSE(root->appRootSmHas(vrf("red"))) << "the old collection is no longer followed";

  EXPECT_EQ(root->mcastIntfRootDel(), next);
  EXPECT_TRUE(root->appRootSmHas(vrf("blue"))) << "the reactors stay without collection";
  // With no collection set, a VRF added to the former one must not get a reactor, although blue's
  // reactor from before the removal still exists.
  appSm("green", *next);
  EXPECT_FALSE(root->appRootSmHas(vrf("green")));
}

// --- VLAN group maps ---

TEST_F(MiraRootMcastIntfTest, EachFloodGroupChangeMarksItsVlanOnce) {
  buildWithGroups();
  auto const entry = groups->vlanToFloodGroupIs(vid(10));
  EXPECT_EQ(takeMarks(), Vlans{10}) << "added";
  ASSERT_TRUE(root->vlanToFloodGroup(vid(10)));

  entry->floodGroupIs(floodGroup("239.1.1.1"));
  EXPECT_EQ(takeMarks(), Vlans{10}) << "a change inside the entry";

  // A new object under the existing key counts as one change: exactly one 10 is expected, not one
  // for the old entry leaving and another for the new one entering.
  auto const replacement = Vorn::make<VlanToFloodGroup>(vid(10));
  groups->vlanToFloodGroupIs(replacement);
  EXPECT_EQ(takeMarks(), Vlans{10}) << "replaced";
  // Compares the objects' addresses, because both entries have VLAN 10 and the key could not tell
  // them apart.
  EXPECT_EQ(root->vlanToFloodGroup(vid(10))->entry(), replacement.get());
  entry->floodGroupIs(floodGroup("239.1.1.2"));
  EXPECT_TRUE(takeMarks().empty()) << "the replaced entry is no longer followed";

  groups->vlanToFloodGroupDel(vid(10));
  EXPECT_EQ(takeMarks(), Vlans{10}) << "removed";
  EXPECT_FALSE(root->vlanToFloodGroup(vid(10)));
}

TEST_F(MiraRootMcastIntfTest, EveryOverlayGroupOfAVlanMarksThatVlan) {
  buildWithGroups();
  auto const g1 = groups->vlanToMulticastGroupIs(overlay(20, "225.0.0.1"));
  // Entries are keyed by VLAN and overlay group together, so this is a second entry for VLAN 20
  // and not a replacement. Each one has its own reactor, hence two marks and a size of 2.
  auto const g2 = groups->vlanToMulticastGroupIs(overlay(20, "225.0.0.2"));
  EXPECT_EQ(takeMarks(), (Vlans{20, 20}));
  EXPECT_EQ(root->vlanToMulticastGroup().size(), 2u);

  g2->multicastGroupIs(addr("239.9.9.9"));
  EXPECT_EQ(takeMarks(), Vlans{20});
  groups->vlanToMulticastGroupDel(overlay(20, "225.0.0.1"));
  EXPECT_EQ(takeMarks(), Vlans{20});
  EXPECT_FALSE(root->vlanToMulticastGroup(overlay(20, "225.0.0.1")));
  // g1 was removed from the map but is kept alive by the local pointer, so a leftover subscription
  // would show up here as another 20.
  g1->multicastGroupIs(addr("239.9.9.8"));
  EXPECT_TRUE(takeMarks().empty());
}

TEST_F(MiraRootMcastIntfTest, EntriesPresentAtConstructionAreFollowedWithoutMarks) {
  auto const flood = groups->vlanToFloodGroupIs(vid(10));
  auto const mcast = groups->vlanToMulticastGroupIs(overlay(30, "225.0.0.1"));
  buildWithGroups();
  EXPECT_TRUE(takeMarks().empty());
  ASSERT_TRUE(root->vlanToFloodGroup(vid(10)));
  ASSERT_TRUE(root->vlanToMulticastGroup(overlay(30, "225.0.0.1")));
  // The two changes run in this order, so the expected record is 10 followed by 30, one mark for
  // each entry that was picked up at construction.
  flood->floodGroupIs(floodGroup("239.1.1.1"));
  mcast->multicastGroupIs(addr("239.1.1.2"));
  EXPECT_EQ(takeMarks(), (Vlans{10, 30}));
}

TEST_F(MiraRootMcastIntfTest, SwitchedOffOrGoneTheRootMarksNothing) {
  intfIs("Vlan100", "red", 100);
  buildWithGroups();
  auto const sm = appSm("red", *root->mcastIntfRoot());
  auto const flood = groups->vlanToFloodGroupIs(vid(10));
  // Discards the mark from adding VLAN 10, so the expectations below see only what happens after
  // the switch.
  takeMarks();

  root->hasNotificationActiveIs(false);
  // These three changes reach the root by different paths: a machine of the collection, the inside
  // of a followed entry, and the map itself. All of them must stay silent.
  sm->multicastIntfIs(intf("Vlan100"));
  flood->floodGroupIs(floodGroup("239.1.1.1"));
  groups->vlanToFloodGroupIs(vid(11));
  EXPECT_TRUE(takeMarks().empty());

  root->hasNotificationActiveIs(true);
  EXPECT_FALSE(root->vlanToFloodGroup(vid(11))) << "changes made while off are lost";
  flood->floodGroupIs(floodGroup("239.1.1.2"));
  EXPECT_EQ(takeMarks(), Vlans{10});

  // The collection, the machine and the flood entry are all held locally and outlive the root, so
  // the changes below still have live sources and would expose a subscription left behind.
  auto const coll = root->mcastIntfRoot();
  root = nullptr;
  sm->multicastIntfDel(intf("Vlan100"));
  flood->floodGroupIs(floodGroup("239.1.1.3"));
  groups->vlanToFloodGroupDel(vid(10));
  EXPECT_TRUE(takeMarks().empty());
}

}  // namespace
}  // namespace MiraRootTest
