// The underlay groups in use: a write publishes only a real change, and the local state holds
// its three sets from construction for its whole life.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/local/EncapGroupStatus.h"
#include "state/local/LocalStatus.h"
#include "zel/Construct.h"
#include "zel/Exception.h"

namespace {

using Fanorel::EncapGroupStatus;
using Irb::Multicast::Domain;

Nivo::IpGenAddr addr(char const *a) { return Nivo::IpGenAddr(a); }

// The groups each change names, with what a reader finds there then ("-" for absent).
struct Reader : Zel::NotifieeConst {
  explicit Reader(EncapGroupStatus const *s) : Zel::NotifieeConst(s), status(s) { notificationActiveIs(true); }
  void onAttribute(Zel::AttrId a, Zel::Change const &c) override {
    if (a != EncapGroupStatus::attrGroup_) return;
    auto const &g = c.key<Nivo::IpGenAddr>();
    seen.push_back(g.stringValue() + "=" + (status->groupHas(g) ? Irb::Multicast::stringValue(status->group(g)) : "-"));
  }
  EncapGroupStatus const *status;
  std::vector<std::string> seen;
};

TEST(EncapGroupStatus, WritesPublishOnlyChangesAndReadersSeeTheNewDomain) {
  auto s = EncapGroupStatus::EncapGroupStatusIs();
  auto r = Vorn::make<Reader>(s.get());
  s->groupIs(addr("239.1.1.1"), Domain::local);
  s->groupIs(addr("239.1.1.1"), Domain::local);   // the domain it has: nothing
  s->groupIs(addr("239.1.1.1"), Domain::remote);  // another domain: once, same key
  EXPECT_EQ(s->groupDel(addr("239.9.9.9")), Domain::none);  // absent: 0, nothing
  EXPECT_EQ(s->groupDel(addr("239.1.1.1")), Domain::remote);
  EXPECT_EQ(r->seen, (std::vector<std::string>{"239.1.1.1=local", "239.1.1.1=remote", "239.1.1.1=-"}));
  EXPECT_EQ(s->group(addr("239.1.1.1")), Domain::none);  // the generic getter of an absent group
}

TEST(EncapGroupStatus, RemovingAllNotifiesPerEntryOnlyWithASubscriber) {
  auto s = EncapGroupStatus::EncapGroupStatusIs();
  s->groupDelAll();  // empty: nothing
  s->groupIs(addr("239.1.1.1"), Domain::local);
  s->groupIs(addr("239.1.1.2"), Domain::remote);
  {
    auto r = Vorn::make<Reader>(s.get());
    s->groupDelAll();
    EXPECT_EQ(r->seen, (std::vector<std::string>{"239.1.1.1=-", "239.1.1.2=-"}));
    r->notificationActiveIs(false);
  }
  s->groupIs(addr("239.1.1.3"), Domain::local);
  s->groupDelAll();  // no subscriber: a silent clear
  EXPECT_EQ(s->groupCount(), 0u);
}

TEST(EncapGroupStatus, TheLocalStateHoldsThreeSetsForItsWholeLife) {
  auto ls = Fanorel::LocalStatus::LocalStatusIs();
  auto const merged = ls->encapGroupStatus();
  ASSERT_TRUE(merged);
  EXPECT_EQ(ls->encapGroupStatusIs(), merged);
  auto const v4 = ls->afStatus(Nivo::AddressFamily::ipv4)->overlayEncapGroupUse();
  auto const v6 = ls->afStatus(Nivo::AddressFamily::ipv6)->overlayEncapGroupUse();
  ASSERT_TRUE(v4 && v6);
  EXPECT_NE(v4, v6);
  EXPECT_NE(v4, merged);
  EXPECT_EQ(ls->afStatus(Nivo::AddressFamily::ipv4)->overlayEncapGroupUseIs(), v4);
}

TEST(EncapGroupStatus, IsCreatableByTypeNameEmptyAndNewEachTime) {
  auto const s = Zel::construct<EncapGroupStatus>("Fanorel::EncapGroupStatus");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->groupCount(), 0u);
  EXPECT_NE(Zel::construct<EncapGroupStatus>("Fanorel::EncapGroupStatus"), s);
  EXPECT_THROW(Zel::construct("Fanorel::EncapGroupStatus", {1}), Zel::ArgumentException);
}

}  // namespace
