// The routing root's VLAN-status reactors are filed under the key of the VLAN status directory:
// a status object whose own VLAN id differs from its key is the status of the key's VLAN, so
// its coming, its member-port changes and its going all concern that VLAN, and nothing is left
// behind when the entry goes.

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include "MiraRootFixture.h"
#include "mira/MiraRootReactors.h"
#include "state/dirty/DirtyChangeSet.h"

namespace MiraRootTest {
namespace {

namespace Fib = Routing::Multicast::Fib;
Bridging::VlanId vid(std::uint16_t v) { return Bridging::VlanId(v); }

class VlanMarks : public Fanorel::DirtyChangeHandler {
 public:
  explicit VlanMarks(Vorn::PtrConst<Fanorel::DirtyChangeSet> const &cs) : Fanorel::DirtyChangeHandler(cs) {}
  void handleVlanDirty(Bridging::VlanIdOrNone v) override { vlans.push_back(v.value()); }
  std::vector<std::uint16_t> vlans;
};

class VlanStatusKeyTest : public MiraRootFixture {
 protected:
  void SetUp() override {
    MiraRootFixture::SetUp();
    marks = Vorn::make<VlanMarks>(localStatus->afStatusIs(AddressFamily::ipv4)->afDirtySetIs());
    marks->notificationActiveIs(true);
  }
  void TearDown() override {
    marks->notificationActiveIs(false);
    MiraRootFixture::TearDown();
  }
  void buildL2() {
    auto in = inputs();
    in.vlanStatusDir = vlanStatusDir;
    in.l2Enabled = true;
    for (auto k : {Fib::vlanFloodset_, Fib::multicastFloodset_}) in.mrouteTableColl->supportedRouteKeyTypesIs(k);
    root = MiraRoot::MiraRootIs(in);
    root->entityManagerIs(em);
  }
  std::vector<std::uint16_t> takeMarks() { return std::exchange(marks->vlans, {}); }
  bool floodsets(std::uint16_t v) const {
    return root->l2Route(Fib::makeRouteKeyVlanFloodset(vid(v))) &&
           root->l2Route(Fib::makeRouteKeyMulticastFloodset(vid(v)));
  }
  bool anyFloodset(std::uint16_t v) const {
    return root->l2Route(Fib::makeRouteKeyVlanFloodset(vid(v))) ||
           root->l2Route(Fib::makeRouteKeyMulticastFloodset(vid(v)));
  }
  MiraRoot::ZelVlanStatusDir &dir() const { return *root->zelVlanStatusDir(); }

  Vorn::Ptr<Bridging::VlanStatusDir> vlanStatusDir = Vorn::make<Bridging::VlanStatusDir>("vlanStatus");
  Vorn::Ptr<VlanMarks> marks;
};

TEST_F(VlanStatusKeyTest, AStatusFiledUnderAnotherKeyIsTheStatusOfTheKeysVlan) {
  buildL2();
  takeMarks();
  auto const misfiled = Vorn::make<Bridging::VlanStatus>("misfiled", vid(20));
  vlanStatusDir->vlanStatusIs(vid(10), misfiled);
  ASSERT_TRUE(dir().vlanStatus(vid(10)));
  EXPECT_FALSE(dir().vlanStatus(vid(20)));
  EXPECT_EQ(takeMarks(), (std::vector<std::uint16_t>{10}));
  EXPECT_TRUE(floodsets(10));
  EXPECT_FALSE(anyFloodset(20));

  misfiled->vlanPortStatusIs(intf("Ethernet1"), Bridging::VlanPortStatus(2));
  EXPECT_EQ(takeMarks(), (std::vector<std::uint16_t>{10})) << "its member ports are the key's VLAN's";

  // VLAN 20's own status stands beside it.
  auto const own = vlanStatusDir->vlanStatusIs(vid(20));
  EXPECT_EQ(dir().vlanStatus(vid(20))->status(), own.get());
  EXPECT_EQ(dir().vlanStatus(vid(10))->status(), misfiled.get());
  takeMarks();

  vlanStatusDir->vlanStatusDel(vid(10));
  EXPECT_FALSE(dir().vlanStatus(vid(10))) << "no reactor is left behind";
  EXPECT_EQ(takeMarks(), (std::vector<std::uint16_t>{10}));
  EXPECT_FALSE(anyFloodset(10));
  EXPECT_TRUE(floodsets(20));
  misfiled->vlanPortStatusIs(intf("Ethernet2"), Bridging::VlanPortStatus(2));
  EXPECT_TRUE(takeMarks().empty());

  // The reactors present at construction are filed the same way.
  vlanStatusDir->vlanStatusIs(vid(30), misfiled);
  buildL2();
  EXPECT_TRUE(dir().vlanStatus(vid(30)));
  EXPECT_EQ(dir().vlanStatus(vid(20))->status(), own.get());
}

}  // namespace
}  // namespace MiraRootTest
