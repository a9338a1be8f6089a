// The routing root's SBD VLAN maps: how the VXLAN enabled status, the GMP proxy status and the
// MVPN interface status of the VRFs with MPLS MVPN enter, move and release a VRF's SBD VLAN, which
// VLANs are re-marked (their flood sets) and which VRFs mark all their VLANs, when
// "OismMplsTunnel" lets the MPLS sources in, what is dropped, and that a root gone leaves nothing
// subscribed.

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "MiraRootFixture.h"
#include "pkg/ip/VrfIdMap.h"
#include "pkg/irb/GmpProxyStatus.h"
#include "pkg/mvpn/MvpnIntfStatus.h"
#include "pkg/mvpn/MvpnVrfStatus.h"
#include "pkg/vxlan/EnabledStatus.h"
#include "state/dirty/DirtyInfo.h"

namespace MiraRootTest {
namespace {

using Routing::Multicast::MvpnVrfIntfId;
using VrfId = Vrf::VrfIdMap::VrfId;
using Vlans = std::vector<std::uint16_t>;
using VrfVlans = std::vector<std::pair<std::string, std::uint16_t>>;

Bridging::VlanId vid(std::uint16_t v) { return Bridging::VlanId(v); }

// A test prepares the sources, calls settle(), makes one change and then reads three kinds of
// result: the two maps, the flood sets re-marked one VLAN at a time, and the tables in which all
// VLANs are marked. Without settle() in between, the marks of the preparation would be counted as
// marks of the change.
class MiraRootSbdTest : public MiraRootFixture {
 protected:
  void SetUp() override {
    MiraRootFixture::SetUp();
    // reMarked() and handleMvpnRuns() read their answers from trace lines, so their results depend
    // on the trace level set here.
    Vorn::Platform::traceLevelIs("Mira", 9);
    // Both VRFs need a machine in the root, because allVlansMarked() dereferences root->mira()
    // without checking it.
    fullVrf("red");
    fullVrf("blue");
  }

  // An L2-enabled root over the fixture's sources (the GMP proxy status is taken at construction).
  void buildSbd(bool initialize = true, bool l2Enabled = true) {
    auto in = inputs();
    in.l2Enabled = l2Enabled;
    // Hands over whatever the members hold at this moment. A test that wants fresh sources must
    // therefore replace enabled or gmp before calling buildSbd(), not after.
    info->enabledStatusIs(enabled);
    info->gmpProxyStatusIs(gmp);
    root = MiraRoot::MiraRootIs(in);
    if (initialize) root->entityManagerIs(em);
    settle();
  }
  // Forgets the marks made so far.
  void settle() {
    // Pending work has to run before the records are cleared; otherwise marks it makes later would
    // be taken for marks of the next change.
    runUntilIdle();
    traces.clear();
    for (auto const &[name, m] : root->miraColl()) m->mrouteTable()->dirtyInfoIs()->clear();
    // The flood set table can be absent, so it is cleared only if it exists. l2AllVlansMarked()
    // has no such check and needs a root that has the table.
    if (auto const &l2 = root->mrouteTableColl()->floodsetTable()) l2->dirtyInfoIs()->clear();
  }

  // Pairs come out in the map's order, by VRF name, so expected lists put blue before red whatever
  // their VLANs are.
  VrfVlans vrfToSbd() const {
    VrfVlans out;
    for (auto const &[vrf, vlan] : root->vrfToSBDVlan()) out.emplace_back(vrf.value(), vlan.value());
    return out;
  }
  // Also gives VRF first and VLAN second, but in the order of the VLANs: red with 20 comes before
  // blue with 30 here, while vrfToSbd() lists blue first.
  VrfVlans sbdToVrf() const {
    VrfVlans out;
    for (auto const &[vlan, vrf] : root->sbdVlanToVrf()) out.emplace_back(vrf.value(), vlan.value());
    return out;
  }
  // The VLANs whose flood sets were re-marked since the last settle, in order.
  Vlans reMarked() const {
    // The VLAN is cut out of the trace text: "doMarkMulticastFloodsetDirty ( 10 )" gives 10. A
    // change to the wording or spacing of that trace breaks every expectation built on this
    // method.
    static std::string const mark = "doMarkMulticastFloodsetDirty ( ";
    Vlans out;
    for (auto const &t : traces) {
      auto const at = t.find(mark);
      if (at == std::string::npos) continue;
      std::size_t const from = at + mark.size();
      std::size_t to = from;
      while (to < t.size() && std::isdigit(static_cast<unsigned char>(t[to]))) ++to;
      // Without at least one digit std::stoi would throw, so such a line is skipped. The closing "
      // )" ensures that the digits are the whole argument and not the start of something longer.
      if (to > from && t.compare(to, 2, " )") == 0)
        out.push_back(static_cast<std::uint16_t>(std::stoi(t.substr(from, to - from))));
    }
    // Repeats are kept, so a VLAN re-marked twice by one change fails a comparison that expects it
    // once.
    return out;
  }
  bool allVlansMarked(char const *name) const {
    // True only when every bit of the summary word is set; marks that leave any bit clear do not
    // count.
    return root->mira(vrf(name))->mrouteTable()->dirtyInfoIs()->dirtyVlan() == Fanorel::DirtyInfo::allBits;
  }
  bool l2AllVlansMarked() const {
    // The table's bit set is spread over several words, and each of them must be full. The first
    // one that is not settles the answer.
    auto const &bits = root->mrouteTableColl()->floodsetTable()->dirtyInfoIs()->dirtyVlanBitSet();
    for (unsigned i = 0; i < Fanorel::DirtyVlanBitSet::words; ++i)
      if (bits.bmArray(i) != Fanorel::DirtyInfo::allBits) return false;
    return true;
  }

  Vorn::Ptr<Vxlan::EnabledStatus> enabled = Vorn::make<Vxlan::EnabledStatus>("enabledStatus");
  Vorn::Ptr<Irb::Multicast::GmpProxyStatus> gmp = Vorn::make<Irb::Multicast::GmpProxyStatus>("gmpProxyStatus");
};

// The loops run setup before settle() and change after it. The two maps are therefore the complete
// state at the end, while reMarked and redMarked describe the effect of change alone.
struct Case {
  char const *name;
  std::function<void()> setup;
  std::function<void()> change;
  VrfVlans vrfToSbd;
  VrfVlans sbdToVrf;
  Vlans reMarked;
  bool redMarked;
};

// --- The VXLAN enabled status ---

TEST_F(MiraRootSbdTest, AnEnabledStatusEntryEntersMovesAndReleasesItsVrfsSbdVlan) {
  auto const red = vrf("red");
  auto const blue = vrf("blue");
  // The lambdas reach enabled and gmp through the fixture when they run, not when the table is
  // built. That lets one table serve all rounds although each round replaces both statuses.
  Case const cases[] = {
      {"a new entry", [] {}, [&] { enabled->vrfToSBDVlanIs(red, 10); }, {{"red", 10}}, {{"red", 10}}, {10}, true},
      {"moved from 10 to 20",
       [&] { enabled->vrfToSBDVlanIs(red, 10); },
       [&] { enabled->vrfToSBDVlanIs(red, 20); },
       {{"red", 20}},
       {{"red", 20}},
       {10, 20},
       true},
      {"removed",
       [&] { enabled->vrfToSBDVlanIs(red, 10); },
       [&] { enabled->vrfToSBDVlanDel(red); },
       {},
       {},
       {10},
       true},
      // An absent GMP proxy entry claims no VLAN, VLAN 1 included.
      {"VLAN 1 removed while the GMP proxy status has no entry",
       [&] { enabled->vrfToSBDVlanIs(red, 1); },
       [&] { enabled->vrfToSBDVlanDel(red); },
       {},
       {},
       {1},
       true},
      {"removed while the GMP proxy status still names it",
       [&] {
         // Both sources name VLAN 10 for red. When one claim goes the other still holds the VLAN,
         // so the maps stay as they are and no flood set is re-marked, yet red marks all its VLANs
         // because its entry changed.
         gmp->vrfToSbdVlanIs(red, vid(10));
         enabled->vrfToSBDVlanIs(red, 10);
       },
       [&] { enabled->vrfToSBDVlanDel(red); },
       {{"red", 10}},
       {{"red", 10}},
       {},
       true},
      {"removed while the GMP proxy status names another VLAN",
       [&] {
         // The sources disagree: 20 from the GMP proxy status, 10 from the enabled status. Once
         // the latter's entry goes, red falls back to 20, and only the released VLAN 10 is
         // re-marked.
         gmp->vrfToSbdVlanIs(red, vid(20));
         enabled->vrfToSBDVlanIs(red, 10);
       },
       [&] { enabled->vrfToSBDVlanDel(red); },
       {{"red", 20}},
       {{"red", 20}},
       {10},
       true},
      {"moved while another VRF owns the old VLAN and still claims it",
       [&] {
         // Red claims VLAN 10 first and blue takes it over. Red's move to 20 must then not release
         // 10, which is blue's by now, so 20 is the only VLAN re-marked.
         enabled->vrfToSBDVlanIs(red, 10);
         enabled->vrfToSBDVlanIs(blue, 10);
       },
       [&] { enabled->vrfToSBDVlanIs(red, 20); },
       {{"blue", 10}, {"red", 20}},
       {{"blue", 10}, {"red", 20}},
       {20},
       true},
      {"the same VRF for the VLAN again", [&] { enabled->vrfToSBDVlanIs(red, 10); },
       [&] { root->sbdVlanToVrfIs(vid(10), red); }, {{"red", 10}}, {{"red", 10}}, {}, false},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh statuses keep one case's entries out of the next. They must be in place before
    // buildSbd(), which passes them to the new root.
    enabled = Vorn::make<Vxlan::EnabledStatus>("enabledStatus");
    gmp = Vorn::make<Irb::Multicast::GmpProxyStatus>("gmpProxyStatus");
    buildSbd();
    c.setup();
    settle();
    c.change();
    EXPECT_EQ(vrfToSbd(), c.vrfToSbd);
    EXPECT_EQ(sbdToVrf(), c.sbdToVrf);
    EXPECT_EQ(reMarked(), c.reMarked);
    EXPECT_EQ(allVlansMarked("red"), c.redMarked);
    EXPECT_FALSE(allVlansMarked("blue")) << "only the VRF whose entry changed";
  }
}

TEST_F(MiraRootSbdTest, WithOismMplsTunnelOffTheGmpProxyStatusKeepsNothing) {
  // Has to come before buildSbd(), since construction already reads the GMP proxy status when the
  // toggle is on.
  Toggle::overrideIs("OismMplsTunnel", false);
  gmp->vrfToSbdVlanIs(vrf("red"), vid(10));
  buildSbd();
  EXPECT_TRUE(vrfToSbd().empty()) << "neither the construction nor the initialisation reads it";
  // Both statuses name VLAN 10 for red, as in a case of the table above, but the GMP proxy claim
  // does not count now. Removing this entry therefore releases 10 and re-marks it instead of
  // leaving it in place.
  enabled->vrfToSBDVlanIs(vrf("red"), 10);
  settle();
  enabled->vrfToSBDVlanDel(vrf("red"));
  EXPECT_TRUE(vrfToSbd().empty());
  EXPECT_TRUE(sbdToVrf().empty());
  EXPECT_EQ(reMarked(), (Vlans{10}));
  gmp->vrfToSbdVlanIs(vrf("blue"), vid(30));
  EXPECT_TRUE(sbdToVrf().empty());
  EXPECT_FALSE(allVlansMarked("blue"));
}

TEST_F(MiraRootSbdTest, NumbersThatAreNoVlanAreDroppedAndCountedAndTheOthersStillHandled) {
  buildSbd();
  // These are the two numbers just outside the valid range of 1 to 4094.
  for (std::uint16_t bad : {0, 4095}) {
    SCOPED_TRACE(bad);
    // The same root serves both rounds and its drop count keeps growing, so the increase is
    // checked and not the total.
    auto const before = root->drops();
    enabled->vrfToSBDVlanIs(vrf("red"), 10);
    settle();
    // Red's entry stays in the status but now names no VLAN. The change still releases the old
    // VLAN 10 before the new number is dropped.
    enabled->vrfToSBDVlanIs(vrf("red"), bad);
    EXPECT_EQ(root->drops(), before + 1);
    EXPECT_TRUE(vrfToSbd().empty()) << "the bad number names no VLAN, so red's SBD VLAN is gone";
    EXPECT_TRUE(sbdToVrf().empty());
    EXPECT_EQ(reMarked(), (Vlans{10}));
    // A valid entry of another VRF right after the drop shows that the reactor goes on working.
    enabled->vrfToSBDVlanIs(vrf("blue"), 30);
    EXPECT_EQ(sbdToVrf(), (VrfVlans{{"blue", 30}}));
    enabled->vrfToSBDVlanDel(vrf("blue"));
    enabled->vrfToSBDVlanDel(vrf("red"));
  }
  // The range's edges are VLANs.
  for (std::uint16_t edge : {1, 4094}) {
    SCOPED_TRACE(edge);
    auto const before = root->drops();
    enabled->vrfToSBDVlanIs(vrf("red"), edge);
    EXPECT_EQ(root->drops(), before);
    EXPECT_EQ(sbdToVrf(), (VrfVlans{{"red", edge}}));
    EXPECT_EQ(vrfToSbd(), (VrfVlans{{"red", edge}}));
    // Releases the edge VLAN, so the next round starts with empty maps.
    enabled->vrfToSBDVlanDel(vrf("red"));
  }
  // A bad number in the status a root starts with is counted once, though two passes meet it.
  enabled = Vorn::make<Vxlan::EnabledStatus>("other");
  enabled->vrfToSBDVlanIs(vrf("red"), 0);
  enabled->vrfToSBDVlanIs(vrf("blue"), 30);
  buildSbd();
  EXPECT_EQ(root->drops(), 1u);
  EXPECT_EQ(sbdToVrf(), (VrfVlans{{"blue", 30}}));
}

TEST_F(MiraRootSbdTest, ReplacingTheEnabledStatusHandlesEveryEntryOfBoth) {
  enabled->vrfToSBDVlanIs(vrf("red"), 10);
  enabled->vrfToSBDVlanIs(vrf("blue"), 30);
  buildSbd();
  ASSERT_EQ(sbdToVrf(), (VrfVlans{{"red", 10}, {"blue", 30}}));
  // Through the initialisation with a new entity manager: the bag hands the root a new status.
  auto const next = Vorn::make<Vxlan::EnabledStatus>("next");
  // Compared with the old status, red moves from 10 to 20 and blue keeps 30. So 10 and 20 are
  // re-marked, while 30 is not, although its entry is handled as well.
  next->vrfToSBDVlanIs(vrf("red"), 20);
  next->vrfToSBDVlanIs(vrf("blue"), 30);
  info->enabledStatusIs(next);
  root->entityManagerIs(Vorn::make<Kordex::EntityManager>("otherEm", rootPath + "/other"));
  EXPECT_EQ(vrfToSbd(), (VrfVlans{{"blue", 30}, {"red", 20}}));
  EXPECT_EQ(sbdToVrf(), (VrfVlans{{"red", 20}, {"blue", 30}}));
  EXPECT_EQ(reMarked(), (Vlans{10, 20}));
  // The old status is no longer followed.
  settle();
  enabled->vrfToSBDVlanIs(vrf("red"), 40);
  EXPECT_TRUE(reMarked().empty());
  EXPECT_FALSE(root->sbdVlanToVrfHas(vid(40)));
}

// Removing the enabled status is every entry of it leaving.
TEST_F(MiraRootSbdTest, RemovingTheEnabledStatusReleasesTheSbdVlansItNamed) {
  // There is no change member because each case makes the same change, the removal of the whole
  // status. The re-marked VLAN is likewise the same, so only the maps differ.
  struct RemoveCase {
    char const *name;
    std::function<void()> setup;
    VrfVlans vrfToSbd;
    VrfVlans sbdToVrf;
  };
  RemoveCase const cases[] = {
      {"named by the enabled status only", [] {}, {}, {}},
      {"the GMP proxy status names another VLAN",
       [&] { gmp->vrfToSbdVlanIs(vrf("red"), vid(20)); },
       {{"red", 20}},
       {{"red", 20}}},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    enabled = Vorn::make<Vxlan::EnabledStatus>("enabledStatus");
    gmp = Vorn::make<Irb::Multicast::GmpProxyStatus>("gmpProxyStatus");
    buildSbd();
    c.setup();
    enabled->vrfToSBDVlanIs(vrf("red"), 10);
    settle();
    EXPECT_EQ(root->enabledStatusDel(), enabled);
    EXPECT_EQ(vrfToSbd(), c.vrfToSbd);
    EXPECT_EQ(sbdToVrf(), c.sbdToVrf);
    // In the second case red falls back to 20, but even there only VLAN 10, the one that was
    // released, is re-marked.
    EXPECT_EQ(reMarked(), (Vlans{10}));
    EXPECT_TRUE(allVlansMarked("red"));
    EXPECT_FALSE(allVlansMarked("blue"));
    // No longer followed.
    settle();
    enabled->vrfToSBDVlanIs(vrf("blue"), 30);
    EXPECT_FALSE(root->sbdVlanToVrfHas(vid(30)));
    // A count of zero shows that the subscription itself is gone, which an unchanged map alone
    // would not prove.
    EXPECT_EQ(enabled->notifieeCount(), 0u);
  }
}

// --- The GMP proxy status ---

TEST_F(MiraRootSbdTest, AGmpProxyEntryEntersAndReleasesItsVrfsSbdVlan) {
  auto const red = vrf("red");
  Case const cases[] = {
      {"a new entry", [] {}, [&] { gmp->vrfToSbdVlanIs(red, vid(30)); }, {{"red", 30}}, {{"red", 30}}, {30}, true},
      {"moved", [&] { gmp->vrfToSbdVlanIs(red, vid(30)); }, [&] { gmp->vrfToSbdVlanIs(red, vid(31)); },
       {{"red", 31}}, {{"red", 31}}, {30, 31}, true},
      {"VLAN 1 removed while the enabled status has no entry", [&] { gmp->vrfToSbdVlanIs(red, vid(1)); },
       [&] { gmp->vrfToSbdVlanDel(red); }, {}, {}, {1}, true},
      {"removed while the enabled status names the same VLAN",
       [&] {
         // The mirror image of the enabled status cases: whichever source loses its entry, a claim
         // of the other one on the same VLAN keeps it in both maps.
         enabled->vrfToSBDVlanIs(red, 30);
         gmp->vrfToSbdVlanIs(red, vid(30));
       },
       [&] { gmp->vrfToSbdVlanDel(red); }, {{"red", 30}}, {{"red", 30}}, {}, true},
      {"removed while the enabled status names another VLAN",
       [&] {
         // The statuses name 30 and 31. Removing the GMP proxy entry releases and re-marks 31, and
         // red falls back to 30.
         enabled->vrfToSBDVlanIs(red, 30);
         gmp->vrfToSbdVlanIs(red, vid(31));
       },
       [&] { gmp->vrfToSbdVlanDel(red); }, {{"red", 30}}, {{"red", 30}}, {31}, true},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    enabled = Vorn::make<Vxlan::EnabledStatus>("enabledStatus");
    gmp = Vorn::make<Irb::Multicast::GmpProxyStatus>("gmpProxyStatus");
    buildSbd();
    c.setup();
    settle();
    c.change();
    EXPECT_EQ(vrfToSbd(), c.vrfToSbd);
    EXPECT_EQ(sbdToVrf(), c.sbdToVrf);
    EXPECT_EQ(reMarked(), c.reMarked);
    EXPECT_EQ(allVlansMarked("red"), c.redMarked);
  }
}

TEST_F(MiraRootSbdTest, TheConstructionTakesTheGmpProxyEntriesAndMarksOnlyOnceInitialised) {
  gmp->vrfToSbdVlanIs(vrf("red"), vid(30));
  buildSbd(false);
  EXPECT_EQ(vrfToSbd(), (VrfVlans{{"red", 30}})) << "every entry is handled once as new";
  EXPECT_TRUE(reMarked().empty()) << "nothing is re-marked before the initialisation";
  root->entityManagerIs(em);
  EXPECT_EQ(sbdToVrf(), (VrfVlans{{"red", 30}}));
  // Another status: the entries of both are handled, the old one is no longer followed.
  settle();
  auto const next = Vorn::make<Irb::Multicast::GmpProxyStatus>("next");
  next->vrfToSbdVlanIs(vrf("blue"), vid(31));
  // Red's entry with 30 leaves together with the old status and blue's with 31 enters with the new
  // one, so both VLANs are re-marked.
  root->gmpProxyStatusIs(next);
  EXPECT_EQ(sbdToVrf(), (VrfVlans{{"blue", 31}}));
  EXPECT_EQ(reMarked(), (Vlans{30, 31}));
  gmp->vrfToSbdVlanIs(vrf("red"), vid(32));
  EXPECT_FALSE(root->sbdVlanToVrfHas(vid(32)));
}

// --- Re-marking one SBD VLAN ---

TEST_F(MiraRootSbdTest, OnlyAnL2EnabledSbdVlanIsReMarked) {
  // The second argument turns L2 off for the root as a whole, which leaves the setting of the
  // individual VLAN to decide.
  buildSbd(true, false);
  // Writes the map directly, without any of the sources, so that only the re-marking of a single
  // VLAN is under test.
  root->sbdVlanToVrfIs(vid(10), vrf("red"));
  EXPECT_TRUE(reMarked().empty()) << "neither l2Enabled nor l2EnabledOnVlan";
  // Enables VLAN 20 alone. The settle() that follows discards any mark this makes, so it does not
  // mix with the three counted below.
  root->l2EnabledOnVlanIs(vid(20), true);
  settle();
  root->sbdVlanToVrfIs(vid(20), vrf("red"));
  root->sbdVlanToVrfIs(vid(20), vrf("blue"));
  EXPECT_EQ(root->sbdVlanToVrfDel(vid(20)), vrf("blue"));
  EXPECT_EQ(root->sbdVlanToVrfDel(vid(20)), L3::VrfName()) << "nothing removed, nothing re-marked";
  // One mark when red enters, one when blue takes the VLAN over and one for the first removal; the
  // second removal finds nothing and adds none.
  EXPECT_EQ(reMarked(), (Vlans{20, 20, 20}));
}

// --- The MVPN interface status ---

class MiraRootSbdMvpnTest : public MiraRootSbdTest {
 protected:
  void SetUp() override {
    MiraRootSbdTest::SetUp();
    // MVPN entries carry VRF identifiers, which this table turns into names: 7 is red and 8 is
    // blue. Only 7 has an MPLS MVPN entry, so blue stands for a VRF whose interface entries must
    // not give it an SBD VLAN.
    idTable->vrfEntryIs(Vrf::VrfIdMap::VrfEntry(VrfId(7), "red"));
    idTable->vrfEntryIs(Vrf::VrfIdMap::VrfEntry(VrfId(8), "blue"));
    mpls->vrfStatusIs(Routing::Multicast::MvpnVrfStatusEntry(VrfId(7)));
  }
  // The three MVPN statuses are set on the finished root one after another, and settle() then
  // removes the marks that their arrival made.
  void buildMvpn() {
    buildSbd();
    root->mplsVrfStatusIs(mpls);
    root->vrfIdToNameStatusIs(idTable);
    root->mvpnIntfStatusIs(intfs);
    settle();
  }
  // Counts only traces that are exactly this word; a line with anything before or after it does
  // not match.
  std::size_t handleMvpnRuns() const { return static_cast<std::size_t>(std::count(traces.begin(), traces.end(), "handleMvpn")); }

  Vorn::Ptr<Vrf::VrfIdMap::Status> idTable = Vorn::make<Vrf::VrfIdMap::Status>("vrfIdMap");
  Vorn::Ptr<Routing::Multicast::MvpnVrfStatus> mpls = Vorn::make<Routing::Multicast::MvpnVrfStatus>("mplsVrf");
  Vorn::Ptr<Routing::Multicast::MvpnIntfStatus> intfs = Vorn::make<Routing::Multicast::MvpnIntfStatus>("mvpnIntf");
};

TEST_F(MiraRootSbdMvpnTest, AnMvpnInterfaceEntryOfAnMplsVrfNamesItsSbdVlan) {
  struct MvpnCase {
    char const *name;
    std::function<void()> setup;
    std::function<void()> change;
    VrfVlans vrfToSbd;
    VrfVlans sbdToVrf;
    bool marked;  // the L2 review and red mark all VLANs
  };
  // The SBD VLAN comes from the interface named here, so Vlan40 stands for VLAN 40. A second call
  // with the same identifier moves the VRF's entry to another interface.
  auto const entry = [&](unsigned id, char const *i) { intfs->vrfIntfIdIs(MvpnVrfIntfId(VrfId(id), intf(i))); };
  MvpnCase const cases[] = {
      {"a new entry", [] {}, [&] { entry(7, "Vlan40"); }, {{"red", 40}}, {{"red", 40}}, true},
      {"moved", [&] { entry(7, "Vlan40"); }, [&] { entry(7, "Vlan41"); }, {{"red", 41}}, {{"red", 41}}, true},
      {"moved off the VLAN the enabled status names",
       [&] {
         // Red keeps VLAN 40 through the enabled status while its MVPN entry moves on to 41. One
         // VRF then owns two VLANs in the VLAN map, but the VRF map names only the newer, 41.
         enabled->vrfToSBDVlanIs(vrf("red"), 40);
         entry(7, "Vlan40");
       },
       [&] { entry(7, "Vlan41"); }, {{"red", 41}}, {{"red", 40}, {"red", 41}}, true},
      {"removed", [&] { entry(7, "Vlan40"); }, [&] { intfs->vrfIntfIdDel(VrfId(7)); }, {}, {}, true},
      {"removed while the enabled status names the VRF's VLAN",
       [&] {
         enabled->vrfToSBDVlanIs(vrf("red"), 40);
         entry(7, "Vlan40");
       },
       [&] { intfs->vrfIntfIdDel(VrfId(7)); }, {{"red", 40}}, {{"red", 40}}, true},
      {"removed while the enabled status names another VLAN",
       [&] {
         // With the MVPN entry gone, red falls back to the enabled status's VLAN 30, and 40 leaves
         // both maps.
         enabled->vrfToSBDVlanIs(vrf("red"), 30);
         entry(7, "Vlan40");
       },
       [&] { intfs->vrfIntfIdDel(VrfId(7)); }, {{"red", 30}}, {{"red", 30}}, true},
      {"an identifier without MPLS MVPN", [] {}, [&] { entry(8, "Vlan50"); }, {}, {}, false},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    // Only the statuses that the cases write are replaced. The identifier table, the MPLS status
    // and the GMP proxy status are not touched by any case and carry over.
    enabled = Vorn::make<Vxlan::EnabledStatus>("enabledStatus");
    intfs = Vorn::make<Routing::Multicast::MvpnIntfStatus>("mvpnIntf");
    buildMvpn();
    c.setup();
    settle();
    c.change();
    EXPECT_EQ(vrfToSbd(), c.vrfToSbd);
    EXPECT_EQ(sbdToVrf(), c.sbdToVrf);
    EXPECT_EQ(allVlansMarked("red"), c.marked);
    // Compared with the same flag as red's table: an accepted MVPN change marks all VLANs in both,
    // and an entry without MPLS MVPN in neither.
    EXPECT_EQ(l2AllVlansMarked(), c.marked);
    EXPECT_GE(handleMvpnRuns(), 1u) << "the VRF's MVPN state is re-evaluated in every case";
  }
}

TEST_F(MiraRootSbdMvpnTest, TheMvpnSourceWaitsForOismMplsTunnelAndDropsWhatIsNoVlanInterface) {
  buildMvpn();
  // Ethernet1 names no VLAN, so the entry is dropped and counted, and red gets no SBD VLAN.
  intfs->vrfIntfIdIs(MvpnVrfIntfId(VrfId(7), intf("Ethernet1")));
  EXPECT_TRUE(vrfToSbd().empty());
  EXPECT_EQ(root->drops(), 1u);

  Toggle::overrideIs("OismMplsTunnel", false);
  // A new status is needed because the old one still holds red's Ethernet1 entry. The root is
  // rebuilt after the toggle changed.
  intfs = Vorn::make<Routing::Multicast::MvpnIntfStatus>("mvpnIntf");
  buildMvpn();
  intfs->vrfIntfIdIs(MvpnVrfIntfId(VrfId(7), intf("Vlan40")));
  EXPECT_TRUE(vrfToSbd().empty());
  EXPECT_FALSE(allVlansMarked("red"));
  // The toggle holds back the SBD VLAN only; the re-evaluation of the VRF's MVPN state still runs.
  EXPECT_GE(handleMvpnRuns(), 1u);
}

TEST_F(MiraRootSbdMvpnTest, TheFullPassEntersEveryMplsVrfsInterfaceAndTheStatusGoingReleasesThem) {
  // The entries exist before the root gets the status, so no change of a single entry ever
  // announces them; only a pass over the whole status can find them.
  intfs->vrfIntfIdIs(MvpnVrfIntfId(VrfId(7), intf("Vlan40")));
  intfs->vrfIntfIdIs(MvpnVrfIntfId(VrfId(8), intf("Vlan50")));  // blue: no MPLS MVPN
  buildSbd();
  root->vrfIdToNameStatusIs(idTable);
  root->mvpnIntfStatusIs(intfs);
  EXPECT_TRUE(vrfToSbd().empty()) << "no MPLS VRF status yet";
  // The MPLS status arrives last on purpose. Until then no VRF counts as having MPLS MVPN, so its
  // arrival must trigger the pass that enters red with 40.
  root->mplsVrfStatusIs(mpls);
  EXPECT_EQ(sbdToVrf(), (VrfVlans{{"red", 40}}));
  EXPECT_EQ(reMarked(), (Vlans{40}));
  // The status going is each of its entries leaving: red's SBD VLAN goes, and VLAN 40 is
  // re-marked; blue, without MPLS MVPN, never had one.
  settle();
  root->mvpnIntfStatusDel();
  EXPECT_TRUE(sbdToVrf().empty());
  EXPECT_TRUE(vrfToSbd().empty());
  EXPECT_EQ(reMarked(), (Vlans{40}));
  EXPECT_TRUE(allVlansMarked("red"));
  EXPECT_FALSE(root->mvpnIntfStatus());
}

// --- Teardown ---

TEST_F(MiraRootSbdMvpnTest, ARootGoneFollowsNoSourceAndAReInitialisedOneKeepsItsMaps) {
  enabled->vrfToSBDVlanIs(vrf("red"), 10);
  gmp->vrfToSbdVlanIs(vrf("blue"), vid(30));
  buildMvpn();
  // Each round uses a new entity manager with its own path, so the initialisation runs again on a
  // root that already has its sources.
  for (int run = 0; run < 2; ++run) root->entityManagerIs(Vorn::make<Kordex::EntityManager>("em", rootPath + "/" + std::to_string(run)));
  EXPECT_EQ(sbdToVrf(), (VrfVlans{{"red", 10}, {"blue", 30}}));
  // Still one subscriber after the repeated initialisations: the root keeps or replaces its
  // subscription instead of adding another each time.
  EXPECT_EQ(enabled->notifieeCount(), 1u);
  EXPECT_EQ(gmp->notifieeCount(), 1u);
  // The statuses belong to the fixture and outlive the root, so their subscriber counts can be
  // read after it has gone.
  root = nullptr;
  EXPECT_EQ(enabled->notifieeCount(), 0u);
  EXPECT_EQ(gmp->notifieeCount(), 0u);
  EXPECT_EQ(intfs->notifieeCount(), 0u);
  // Changes after the root went reach nobody.
  enabled->vrfToSBDVlanDel(vrf("red"));
  // Nothing is checked after these writes. They only have to complete, with no reactor left that
  // could act for the destroyed root.
  gmp->vrfToSbdVlanIs(vrf("blue"), vid(31));
  intfs->vrfIntfIdIs(MvpnVrfIntfId(VrfId(7), intf("Vlan40")));
}

}  // namespace
}  // namespace MiraRootTest
