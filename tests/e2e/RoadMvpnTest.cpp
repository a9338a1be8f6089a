// MVPN routes on the whole road: VRF default (VRF id 1) has its PMSI interface Vlan40, and its
// route into VLAN 40 is carried by multicast tree T. The MPLS service maps the encapsulation
// status and the tunnel RIB; the hosting agent hands the root the RIB and the encapsulation
// status. The route reaches the chips with the members the platform gives for T's tunnel, and
// when the RIB moves T to another tunnel that already exists (no tunnel status changes), the
// route follows it onto the chips.

#include "RoadFixture.h"

#include "kordex/Cell.h"
#include "pkg/ip/VrfIdMap.h"
#include "pkg/mvpn/MulticastTunnelRib.h"
#include "pkg/mvpn/MvpnIntfStatus.h"
#include "pkg/mvpn/MvpnTunnelEncapStatus.h"
#include "state/local/MiraHelper.h"

namespace E2e {
namespace {

using Multicast::Tunnel::TunnelId;
using Routing::Multicast::MulticastTreeId;
using TableId = Tunnel::TunnelTable::TunnelId;
using VrfId = Vrf::VrfIdMap::VrfId;

constexpr std::uint64_t X = 10, Y = 20;

// Tunnel X is reached out of Ethernet3, tunnel Y out of Ethernet7 (Chip0 and Chip2).
class MvpnHook : public Fanorel::MiraHelper {
 public:
  MvpnHook() : Fanorel::MiraHelper(nullptr) {}
  Fanorel::TunnelPortVlanSet doGetMcastTunnelEncapInfo(TunnelId const &t) const override {
    Fanorel::PortVlanSet set;
    if (t == TunnelId::fromMpls(TableId(X)))
      set.portVlanIs(Fanorel::PortVlan(Nivo::IntfId("Ethernet3"), 301u));
    else if (t == TunnelId::fromMpls(TableId(Y)))
      set.portVlanIs(Fanorel::PortVlan(Nivo::IntfId("Ethernet7"), 302u));
    else
      return {};
    return Fanorel::TunnelPortVlanSet(1, set, true);
  }
};

class RoadMvpnTest : public RoadFixture {
 protected:
  void SetUp() override {
    RoadFixture::SetUp();
    auto const &db = host->db();
    auto const &shm = host->shm();
    rib = db->entityIs<Tunnel::TunnelTable::MulticastTunnelRib>(Tunnel::TunnelTable::MulticastTunnelRib::mountPath());
    encap =
        db->entityIs<Routing::Multicast::MvpnTunnelEncapStatus>(Routing::Multicast::MvpnTunnelEncapStatus::mountPath(
            Nivo::AddressFamily::ipv4, Routing::Multicast::MvpnClient{0}));
    db->entityIs<Vrf::VrfIdMap::NameToIdMapWrapper>(Cell::path("vrf/vrfNameStatus", 0))->nameToIdMapIs(nameToId);
    auto const intfs = Vorn::ptrCast<Routing::Multicast::MvpnIntfStatus>(
        shm->entityIs(Routing::Multicast::MvpnIntfStatus::mountPath(), "Routing::Multicast::MvpnIntfStatus"));
    auto const names =
        Vorn::ptrCast<Vrf::VrfIdMap::Status>(shm->entityIs("vrf/vrfIdMapStatus", "Vrf::VrfIdMap::Status"));
    names->vrfEntryIs(Vrf::VrfIdMap::VrfEntry(VrfId(1), "default"));
    intfs->vrfIntfIdIs(Routing::Multicast::MvpnVrfIntfId(VrfId(1), Nivo::IntfId("Vlan40")));
    encap->vrfStatusIs(VrfId(1))->encapTunnelIs(Routing::Multicast::MvpnRouteKey(source, group),
                                                Routing::Multicast::MvpnEncapTunnel(MulticastTreeId("T")));
    rib->entryIs(MulticastTreeId("T"), TableId(X));
    rib->entryIs(MulticastTreeId("U"), TableId(Y));  // Y exists before T moves to it
    in->routedVlanIs("default", 40);
    startDefault(4096, [](Fanorel::MiraConfig &c) { c.mplsTunnelSupportedIs(true); });
    host->config()->miraHelperIs(Nivo::AddressFamily::ipv4, Vorn::make<MvpnHook>());
    // What the hosting agent hands the root; the VRF's identifier then hands its Mira its part.
    host->miraRoot()->mcastTunnelRibIs(rib);
    host->miraRoot()->mvpnTunnelEncapStatusIs(encap);
    nameToId->vrfNameToIdIs(L3::VrfName("default"), VrfId(1));
    settle();
  }

  // The members every chip holds for the route, over all its accepting VLANs.
  std::set<std::string> onChips(IpGenRouteKey const &key) const {
    std::set<std::string> out;
    for (auto const &chip : chips)
      for (auto const &[k, r] : held(*chip, key)) out.insert(r.members.begin(), r.members.end());
    return out;
  }

  Nivo::IpGenAddr const source{"10.0.0.1"};
  Nivo::IpGenAddr const group{"239.1.1.5"};
  Vorn::Ptr<Tunnel::TunnelTable::MulticastTunnelRib> rib;
  Vorn::Ptr<Routing::Multicast::MvpnTunnelEncapStatus> encap;
  Vorn::Ptr<Vrf::VrfIdMap::NameToIdMap> nameToId = Vorn::make<Vrf::VrfIdMap::NameToIdMap>("nameToId");
};

TEST_F(RoadMvpnTest, ARouteFollowsItsTreeOntoAnotherExistingTunnelOnTheChips) {
  auto const key = sg("10.0.0.1", "239.1.1.5");
  in->mfibRouteIs("default", MfibAppType::sparsemode, 1, key, 10, {30, 40});
  settle();
  ASSERT_TRUE(computed(key));
  ASSERT_TRUE(host->miraRoot()->mira(L3::VrfName("default"))->mvpnEnabled());
  EXPECT_EQ(members(route(key)->mvpnTunnelPvSet()), std::set<std::string>{"Ethernet3.301"});
  EXPECT_TRUE(onChips(key).count("Ethernet3.301"));
  EXPECT_EQ(roadMismatches(), std::vector<std::string>{});

  rib->entryIs(MulticastTreeId("T"), TableId(Y));
  settle();
  EXPECT_EQ(members(route(key)->mvpnTunnelPvSet()), std::set<std::string>{"Ethernet7.302"});
  EXPECT_TRUE(oifs(key).count("Ethernet7.302")) << fmt::format("{}", fmt::join(oifs(key), " "));
  EXPECT_FALSE(oifs(key).count("Ethernet3.301"));
  EXPECT_TRUE(onChips(key).count("Ethernet7.302"));
  EXPECT_FALSE(onChips(key).count("Ethernet3.301"));
  EXPECT_EQ(roadMismatches(), std::vector<std::string>{});
}

}  // namespace
}  // namespace E2e
