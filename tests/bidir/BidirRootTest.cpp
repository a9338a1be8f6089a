// The two roots: one machine set per enabled VRF, mounted under a safe path, unmounted only when
// this root mounted it.
#include "BidirFixture.h"
#include "bidir/AsyncBidirDfRoot.h"
#include "bidir/McastBidirRoot.h"
#include "kordex/RequestLog.h"

namespace BidirTest {
namespace {

class Roots : public Fixture {
 protected:
  // Returns the paths of one kind of request in log order, repeats included, so comparing with a
  // one-element vector also catches a second mount. The log is reached through a free function and
  // not the fixture, which is why tests clear it right before the step they examine.
  std::vector<std::string> shmemRequests(Kordex::RequestKind kind) {
    std::vector<std::string> out;
    for (auto const &r : Kordex::requestLog().entries())
      if (r.kind == kind) out.push_back(r.path);
    return out;
  }
};

TEST_F(Roots, MountPathsFollowTheFamilyAndTheNameWithoutASeparator) {
  using M = Fanorel::BidirStatusMounts;
  EXPECT_EQ(M::mountPath(Nivo::AddressFamily::ipv4, L3::VrfName("default")), "routing/multicast/bidirstatus/default");
  EXPECT_EQ(M::mountPath(Nivo::AddressFamily::ipv6, L3::VrfName("default")), "routing6/multicast/bidirstatus/default");
  EXPECT_EQ(M::mountPath(Nivo::AddressFamily::ipv6, L3::VrfName("red")), "routing6/multicast/bidirstatus/red");
  // The explicit length 3 keeps the NUL inside the string; built from the bare literal it would
  // stop at the NUL and become the harmless name "a".
  for (std::string const &bad : std::vector<std::string>{"a/../b", "..", "x/y", std::string("a\0b", 3), "tab\there", ""})
    EXPECT_FALSE(M::safeVrfName(L3::VrfName(bad))) << bad;
  // A dash, a digit and a single dot are allowed, so the check refuses ".." without refusing dots
  // as such.
  EXPECT_TRUE(M::safeVrfName(L3::VrfName("red-1.blue")));
}

TEST_F(Roots, AnEnabledVrfGetsBothMachinesAndLosesThemWithItsChipEntries) {
  auto g = groupChip("g", 8);
  auto d = dfChip("d", 8);
  // Profiles are keyed by interface but the chip stores them by VLAN, so the interface needs its
  // VLAN before a profile can reach the chip.
  vlans->internalVlanIdIs(intf(1), vlan(10));
  groupIs("224.1.0.0/16");
  profileIs(1, 0x3);
  vrfset->bidirEnabledVrfIs(vrf, true);  // enabled before the root: handled at construction
  Kordex::requestLog().clear();
  auto root = Fanorel::mcastBidirRootFactory(em, Nivo::AddressFamily::ipv4, vrfset, fabric, clock, vlans);
  ASSERT_TRUE(root->mcastGroupBidirSm(vrf));
  ASSERT_TRUE(root->bidirDfSm(vrf));
  EXPECT_EQ(shmemRequests(Kordex::RequestKind::shmemMount),
            (std::vector<std::string>{"routing/multicast/bidirstatus/default"}));
  EXPECT_EQ(g->handleCount(), 1u);
  EXPECT_EQ(d->held.size(), 1u);
  // A raw pointer holds no reference, so it cannot keep the machine alive past the disable further
  // down.
  auto const *groupSm = root->mcastGroupBidirSm(vrf).get();
  vrfset->bidirEnabledVrfIs(vrf, true);  // announced again with the same objects: kept
  EXPECT_EQ(root->mcastGroupBidirSm(vrf).get(), groupSm);
  // Equal addresses alone would not rule out a machine rebuilt at the same place; a single add on
  // the chip does.
  EXPECT_EQ(g->opLog().count("doAddBidirGroup"), 1u);
  vrfset->bidirEnabledVrfIs(vrf, false);
  EXPECT_FALSE(root->mcastGroupBidirSm(vrf));
  EXPECT_FALSE(root->bidirDfSm(vrf));
  EXPECT_EQ(g->handleCount(), 0u);
  EXPECT_TRUE(d->held.empty());
  EXPECT_EQ(shmemRequests(Kordex::RequestKind::shmemUnmount),
            (std::vector<std::string>{"routing/multicast/bidirstatus/default"}));
}

TEST_F(Roots, AnUnsafeNameMountsNothingAndAVrfWithoutMachinesUnmountsNothing) {
  // Both roots react to the same VRF set but keep separate mount records, so one bad name raises
  // each drop count to 1.
  auto root = Fanorel::mcastBidirRootFactory(em, Nivo::AddressFamily::ipv4, vrfset, fabric, clock, vlans);
  auto async = Fanorel::asyncBidirDfRootFactory(em, vrfset, asyncFabric, clock, vlans);
  Kordex::requestLog().clear();
  vrfset->bidirEnabledVrfIs(L3::VrfName("a/../b"), true);
  EXPECT_TRUE(shmemRequests(Kordex::RequestKind::shmemMount).empty());
  EXPECT_EQ(root->mcastGroupBidirSmCount(), 0u);
  EXPECT_EQ(async->asyncBidirDfSmCount(), 0u);
  EXPECT_EQ(root->mounts().dropCount(), 1u);
  EXPECT_EQ(async->mounts().dropCount(), 1u);
  // Neither name was ever mounted: the first was refused, the second never enabled. Disabling or
  // deleting them must therefore not produce an unmount.
  vrfset->bidirEnabledVrfDel(L3::VrfName("a/../b"));
  vrfset->bidirEnabledVrfIs(L3::VrfName("never"), false);
  vrfset->bidirEnabledVrfDel(L3::VrfName("never"));
  EXPECT_TRUE(shmemRequests(Kordex::RequestKind::shmemUnmount).empty());
}

TEST_F(Roots, AMountWithoutAStatusTableCreatesNoMachineUntilTheVrfsNextChange) {
  // Another type already sits at the path.
  shmem->entityIs("routing/multicast/bidirstatus/red", "Routing::Multicast::Fib::BidirStatus");
  auto root = Fanorel::mcastBidirRootFactory(em, Nivo::AddressFamily::ipv4, vrfset, fabric, clock, vlans);
  auto async = Fanorel::asyncBidirDfRootFactory(em, vrfset, asyncFabric, clock, vlans);
  vrfset->bidirEnabledVrfIs(L3::VrfName("red"), true);
  EXPECT_EQ(root->mcastGroupBidirSmCount() + root->bidirDfSmCount(), 0u);
  EXPECT_EQ(async->asyncBidirDfSmCount(), 0u);
  shmem->entityDel("routing/multicast/bidirstatus/red");
  // The off-and-on edit gives both roots a new enable, on which they mount again now that the path
  // is free of the other type.
  vrfset->bidirEnabledVrfIs(L3::VrfName("red"), false);
  vrfset->bidirEnabledVrfIs(L3::VrfName("red"), true);
  EXPECT_TRUE(root->mcastGroupBidirSm(L3::VrfName("red")));
  EXPECT_TRUE(async->asyncBidirDfSm(L3::VrfName("red")));
}

TEST_F(Roots, TheAsyncRootFollowsTheVrfOnIpv4PathsOnly) {
  auto a = asyncChip("a");
  // Adds finish inside the chip call, so the profile is held as soon as the machine exists and the
  // test need not complete anything itself.
  a->completeAtOnce = true;
  vlans->internalVlanIdIs(intf(1), vlan(10));
  profileIs(1, 0x3);
  Kordex::requestLog().clear();
  auto async = Fanorel::asyncBidirDfRootFactory(em, vrfset, asyncFabric, clock, vlans);
  vrfset->bidirEnabledVrfIs(vrf, true);
  ASSERT_TRUE(async->asyncBidirDfSm(vrf));
  EXPECT_EQ(a->held.size(), 1u);
  vrfset->bidirEnabledVrfDel(vrf);
  EXPECT_FALSE(async->asyncBidirDfSm(vrf));
  EXPECT_TRUE(a->held.empty());
  // Searching backwards from position 0 can only match at the start, so this is a prefix test:
  // "routing6/..." gives npos and fails.
  for (auto const &p : shmemRequests(Kordex::RequestKind::shmemMount)) EXPECT_EQ(p.rfind("routing/", 0), 0u) << p;
}

}  // namespace
}  // namespace BidirTest
