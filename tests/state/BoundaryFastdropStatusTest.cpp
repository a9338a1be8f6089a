// The boundary fastdrop status: what each change publishes, what it leaves alone, and the flow
// tally a VRF keeps however its records leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/local/BoundaryFastdropStatus.h"

namespace {

using namespace Fanorel::BoundaryFastdrop;

Nivo::IpGenAddr addr(char const *a) { return Nivo::IpGenAddr(a); }

// Logs every published change of one notifier as "attr" or "attr:key".
class Log : public Zel::NotifieeConst {
 public:
  // Switches itself on at construction, so the log begins with the first change after it is made
  // and holds nothing of the notifier's earlier state.
  explicit Log(Zel::Notifier const *n) : Zel::NotifieeConst(n) { notificationActiveIs(true); }
  void onAttribute(Zel::AttrId a, Zel::Change const &c) override {
    std::string e = a->name;
    // Only interface and address keys are written out; a change with no key, or one of another
    // type, is logged by its attribute name alone.
    if (c.keyIs<Nivo::IntfId>()) e += ":" + c.key<Nivo::IntfId>().stringValue();
    if (c.keyIs<Nivo::IpGenAddr>()) e += ":" + c.key<Nivo::IpGenAddr>().stringValue();
    seen.push_back(e);
  }
  std::vector<std::string> seen;
};

TEST(BoundaryFastdropStatus, CreatorsReturnWhatIsThereAndPublishOnlyRealChanges) {
  auto const coll = statusCollFactory();
  auto const s = coll->vrfStatusIs(L3::VrfName("red"));
  EXPECT_EQ(coll->vrfStatusIs(L3::VrfName("red")), s);
  EXPECT_EQ(coll->vrfStatusCount(), 1u);
  // Made after the VRF entry and before its first fastdrop, so creating the fastdrop is the first
  // change it sees.
  auto const log = Vorn::make<Log>(s.get());
  auto const f = s->fastdropIs(Nivo::IntfId("Vlan10"));
  auto const trie = Vorn::make<Routing::TrieGen>("denyPrefixTrie", Nivo::AddressFamily::ipv4);
  f->denyPrefixTrieIs(trie);
  f->groupIs(addr("239.1.1.1"));
  EXPECT_EQ(s->fastdropIs(Nivo::IntfId("Vlan10")), f);
  EXPECT_EQ(f->denyPrefixTrie(), trie) << "fastdropIs keeps the entry whole";
  // False is already the value of a new status and publishes nothing; the step to true is the one
  // change logged.
  s->hwMulticastStarGSupportedIs(false);
  s->hwMulticastStarGSupportedIs(true);
  EXPECT_EQ(s->fastdropDel(Nivo::IntfId("Vlan20")), nullptr);
  // The trie and the group set on the entry are missing here: they are changes of the entry and
  // are published by it, not by the VRF status.
  EXPECT_EQ(log->seen, (std::vector<std::string>{"fastdrop:Vlan10", "hwMulticastStarGSupported"}));

  // The entry already has its trie and its group, so repeating both is silent and only the step to
  // a null trie is logged.
  auto const flog = Vorn::make<Log>(f.get());
  auto const bare = fastdropFactory(Nivo::IntfId("Vlan30"));
  auto const blog = Vorn::make<Log>(bare.get());
  // Null over null is no change either.
  bare->denyPrefixTrieIs(nullptr);
  EXPECT_TRUE(blog->seen.empty());
  EXPECT_EQ(f->groupDel(addr("239.9.9.9")), nullptr);
  f->groupIs(addr("239.1.1.1"));
  f->denyPrefixTrieIs(trie);
  f->denyPrefixTrieIs(nullptr);
  EXPECT_EQ(flog->seen, (std::vector<std::string>{"denyPrefixTrie"}));
}

// The tally by step: (*,G) gives 1, its first source keeps 1, a second source and another
// interface make 3, and the removals take it to 2, 1 and 0.
TEST(BoundaryFastdropStatus, AVrfCountsItsFlowsHoweverTheyLeave) {
  auto const s = statusFactory(L3::VrfName("default"));
  auto const a = s->fastdropIs(Nivo::IntfId("Vlan10"));
  auto const b = s->fastdropIs(Nivo::IntfId("Vlan20"));
  auto const g = a->groupIs(addr("239.1.1.1"));
  EXPECT_EQ(s->flowCount(), 1u) << "a group without source is one (*,G) flow";
  g->sourceIs(addr("10.0.0.1"));
  // The first source takes the place of the (*,G) flow instead of adding to it.
  EXPECT_EQ(s->flowCount(), 1u);
  g->sourceIs(addr("10.0.0.2"));
  // A source already present is not counted twice.
  g->sourceIs(addr("10.0.0.2"));
  b->groupIs(addr("239.2.2.2"))->sourceIs(addr("10.0.0.1"));
  EXPECT_EQ(s->flowCount(), 3u);
  EXPECT_EQ(a->flowCount(), 2u);
  // An absent source takes nothing off; only the next removal brings the tally down from 3 to 2.
  g->sourceDel(addr("10.0.0.9"));
  g->sourceDel(addr("10.0.0.1"));
  EXPECT_EQ(s->flowCount(), 2u);
  // The group leaves with its one remaining source, so its whole share goes at once.
  a->groupDel(addr("239.1.1.1"));
  EXPECT_EQ(s->flowCount(), 1u);
  // A removed group no longer counts, whatever is done with it.
  g->sourceIs(addr("10.0.0.5"));
  EXPECT_EQ(s->flowCount(), 1u);
  // Removing the interface entry takes the flows of the groups under it along, here the last one.
  s->fastdropDel(Nivo::IntfId("Vlan20"));
  EXPECT_EQ(s->flowCount(), 0u);
}

TEST(BoundaryFastdropStatus, TrieEntriesOverwriteAndRemoveByValue) {
  auto const map = trieUserMapFactory(Nivo::IntfId("Vlan10"));
  auto const p = Nivo::IpGenPrefix("239.0.0.0/8");
  auto const e = map->trieEntryInfoIs(p);
  EXPECT_EQ(map->trieEntryInfoIs(p), e);
  e->groupIs(addr("239.1.1.1"), false);
  // The second write replaces the flag stored under the address, so the group count stays at 1.
  e->groupIs(addr("239.1.1.1"), true);
  EXPECT_EQ(e->groupCount(), 1u);
  // The result tells whether the group was there, hence true once and then false.
  EXPECT_TRUE(e->groupDel(addr("239.1.1.1")));
  EXPECT_FALSE(e->groupDel(addr("239.1.1.1")));
  EXPECT_EQ(map->trieEntryInfoDel(Nivo::IpGenPrefix("232.0.0.0/8")), nullptr);
}

TEST(BoundaryFastdropStatus, TheModeHasItsTwoNames) {
  EXPECT_EQ(stringValue(BoundarySmMode::system), "system");
  EXPECT_EQ(BoundarySmModeInstance("linecard"), BoundarySmMode::linecard);
  // The two modes are numbered 0 and 1; 2 is the first number outside the range and is refused
  // instead of converted.
  EXPECT_EQ(BoundarySmModeInstance(1u), BoundarySmMode::system);
  EXPECT_THROW(BoundarySmModeInstance(2u), Zel::RangeException);
}

}  // namespace
