// The route director: route builders then resolvers in ascending type whatever the registration
// order, changes of the resolver collection during a pass, replacement and removal, a build
// without a port/tunnel director, legacy sets, and clones that share plug-ins but not
// collections.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PvSetFixture.h"
#include "pvset/MiraRouteDirector.h"
#include "state/tunnel/McastTunnelIntfId.h"
#include "zel/Exception.h"

namespace PvSetTest {
namespace {

using Fanorel::MiraRouteDirector;
using Fanorel::PortVlanSetResolverType;
using ResolverType = PortVlanSetResolverType;

// Everything that runs appends its name here.
std::vector<std::string> order;

class TestRouteBuilder : public Fanorel::MiraRouteBuilderBase {
 public:
  explicit TestRouteBuilder(std::string name, PortVlan member = pv("Ethernet1", 10))
      : Fanorel::MiraRouteBuilderBase(std::move(name)), member_(member) {}
  void buildRoute(Vorn::Ptr<MiraRouteDirector> const &ctx,
                  Vorn::Ptr<Fanorel::MrouteBuilderContext> const &routeCtx) override {
    order.push_back(name());
    seenCtx = routeCtx;
    // The false keeps the member out of the tunnel set. CountingPortBuilder passes true, and its
    // member shows up in tunnelPvSet().
    ctx->pvDirector()->append(member_, false);
  }
  // Null until buildRoute has run; afterwards it holds a counted reference to the context of the
  // latest build.
  Vorn::Ptr<Fanorel::MrouteBuilderContext> seenCtx;

 private:
  PortVlan member_;
};

class TestResolver : public Fanorel::PortVlanSetResolverBase {
 public:
  // The type decides the resolver's place in the pass. The tag only tells two resolvers of one
  // type apart in the log: fixup with tag "-new" is logged as "fixup-new".
  explicit TestResolver(ResolverType type, std::string tag = "")
      : Fanorel::PortVlanSetResolverBase(type), tag_(std::move(tag)) {}
  void resolve(Vorn::Ptr<MiraRouteDirector> const &ctx,
               Vorn::PtrConst<Fanorel::MrouteBuilderContext> const &routeCtx) override {
    // Logged before the hook runs, so a resolver started in this pass leaves its name even when
    // its hook changes the collection.
    order.push_back(Zel::enumText(resolverType()) + tag_);
    seenCtx = routeCtx;
    // The hook is optional, and calling an empty std::function would throw std::bad_function_call.
    if (during) during(*ctx);
  }
  // Runs in the middle of a pass with the running director, which lets a test change the resolver
  // collection or request the set at that exact point.
  std::function<void(MiraRouteDirector &)> during;
  Vorn::PtrConst<Fanorel::MrouteBuilderContext> seenCtx;

 private:
  std::string tag_;
};

// A port builder that counts its expansions.
class CountingPortBuilder : public Fanorel::PortBuilderBase {
 public:
  // Registered for the multicast tunnel interface type, which is why the tests pair it with a port
  // made by McastTunnelIntfId::intfId.
  CountingPortBuilder() : Fanorel::PortBuilderBase(Nivo::IntfIdTypeId::mcastTunnel) {}
  // Turns the collected port and VLAN into one member of the tunnel set. The count rises on each
  // call, so a repeated expansion is visible even where the resulting set would look the same.
  void expand(Vorn::Ptr<Fanorel::MiraPvDirector> const &ctx, Fanorel::L2PortVlan const &l2) override {
    ++expansions;
    ctx->append(PortVlan(l2.port, l2.vlanId), true);
  }
  unsigned expansions = 0;
};

// Adds a multicast tunnel port: the port builder's expansion shows in the result.
class TunnelPortRouteBuilder : public Fanorel::MiraRouteBuilderBase {
 public:
  // The fixed name means a second builder of this class would replace the first in a director.
  // Unlike TestRouteBuilder it does not write to the order log, so a test using it counts resolver
  // runs alone.
  explicit TunnelPortRouteBuilder(Nivo::IntfId port) : Fanorel::MiraRouteBuilderBase("VxlanMcastFlood"), port_(port) {}
  void buildRoute(Vorn::Ptr<MiraRouteDirector> const &ctx, Vorn::Ptr<Fanorel::MrouteBuilderContext> const &) override {
    ctx->pvDirector()->addPort(port_, vid(10));
  }

 private:
  Nivo::IntfId port_;
};

// Gives each test a director that already has a port/tunnel director and a context. Plug-ins are
// left for the test to register.
class MiraRouteDirectorTest : public PvSetFixture {
 protected:
  void SetUp() override {
    PvSetFixture::SetUp();
    // The log is shared by the whole file, so names from an earlier test in the same process would
    // otherwise leak into this one.
    order.clear();
    // Must come before routeCtxIs: a director without a port/tunnel director does not keep the
    // context, and routeCtx() would then answer null.
    director->pvDirectorIs(pvDirector);
    director->routeCtxIs(ctx);
  }

  Vorn::Ptr<MiraRouteDirector> director = Fanorel::miraRouteDirectorFactory();
  Vorn::Ptr<Fanorel::MiraPvDirector> pvDirector = Fanorel::miraPvDirectorFactory();
  Vorn::Ptr<Fanorel::MrouteBuilderContext> ctx = context();
};

TEST_F(MiraRouteDirectorTest, BuildersThenResolversInAscendingTypeWithTheContext) {
  auto const fixup = Vorn::make<TestResolver>(ResolverType::fixup);
  auto const lag = Vorn::make<TestResolver>(ResolverType::lagResolver);
  // Registered in the reverse of the expected order, so a pass that simply followed registration
  // would log fixup first and fail.
  director->portVlanSetResolverIs(fixup);
  director->portVlanSetResolverIs(lag);
  auto const builder = Vorn::make<TestRouteBuilder>("VxlanMcastFlood");
  director->routeBuilderIs(builder);
  director->build();
  EXPECT_EQ(order, (std::vector<std::string>{"VxlanMcastFlood", "lagResolver", "fixup"}));
  EXPECT_EQ(builder->seenCtx, ctx);
  EXPECT_EQ(fixup->seenCtx, ctx);
  EXPECT_EQ(director->portVlanSet(), pvSet({pv("Ethernet1", 10)}));
  EXPECT_EQ(director->routeCtx(), ctx);
}

TEST_F(MiraRouteDirectorTest, RegistrationReplacesRemovesAndRefusesNull) {
  auto const first = Vorn::make<TestRouteBuilder>("VxlanMcastFlood");
  auto const second = Vorn::make<TestRouteBuilder>("VxlanMcastFlood");
  director->routeBuilderIs(first);
  director->routeBuilderIs(second);
  EXPECT_EQ(director->routeBuilderCount(), 1u);
  EXPECT_EQ(director->routeBuilder("VxlanMcastFlood"), second);
  // The remaining reference is the local variable; a count of 2 would mean the director still held
  // the replaced builder.
  EXPECT_EQ(first->refCount(), 1u);  // released by the director

  auto const fixupA = Vorn::make<TestResolver>(ResolverType::fixup, "A");
  auto const fixupB = Vorn::make<TestResolver>(ResolverType::fixup, "B");
  director->portVlanSetResolverIs(fixupA);
  director->portVlanSetResolverIs(fixupB);
  EXPECT_EQ(director->portVlanSetResolver(ResolverType::fixup), fixupB);
  EXPECT_EQ(director->portVlanSetResolverCount(), 1u);
  // Removal hands back the resolver that was registered. Removing the same type again, or a
  // builder name that was not registered, gives null and does not throw.
  EXPECT_EQ(director->portVlanSetResolverDel(ResolverType::fixup), fixupB);
  EXPECT_FALSE(director->portVlanSetResolverHas(ResolverType::fixup));
  EXPECT_EQ(director->portVlanSetResolverDel(ResolverType::fixup), nullptr);
  EXPECT_EQ(director->routeBuilderDel("VxlanMcastIrb"), nullptr);

  EXPECT_THROW(director->routeBuilderIs(nullptr), Zel::NullArgumentException);
  EXPECT_THROW(director->portVlanSetResolverIs(nullptr), Zel::NullArgumentException);
  // The refused null registrations left both collections alone: one builder from the replacement
  // above, and no resolver since fixup was deleted.
  EXPECT_EQ(director->routeBuilderCount(), 1u);
  EXPECT_EQ(director->portVlanSetResolverCount(), 0u);
}

// Changes of the resolver collection during a pass: a removed resolver of a greater type does
// not run; one registered with a greater type runs in the same pass; one registered with a
// smaller or equal type waits for the next build.
TEST_F(MiraRouteDirectorTest, ResolverChangesDuringAPass) {
  auto const lag = Vorn::make<TestResolver>(ResolverType::lagResolver);
  auto const fixup = Vorn::make<TestResolver>(ResolverType::fixup);
  director->portVlanSetResolverIs(lag);
  director->portVlanSetResolverIs(fixup);
  // lagResolver has the smaller type, so it runs while fixup is still waiting, and the deletion
  // takes effect before the pass gets there.
  lag->during = [](MiraRouteDirector &d) { d.portVlanSetResolverDel(ResolverType::fixup); };
  director->build();
  EXPECT_EQ(order, std::vector<std::string>{"lagResolver"});

  order.clear();
  // The collection holds just lagResolver when this build starts. The fixup added by the hook has
  // a greater type, so the same pass still reaches it.
  lag->during = [](MiraRouteDirector &d) {
    d.portVlanSetResolverIs(Vorn::make<TestResolver>(ResolverType::fixup, "-new"));
  };
  director->build();
  EXPECT_EQ(order, (std::vector<std::string>{"lagResolver", "fixup-new"}));

  order.clear();
  // Without this reset lagResolver would register another fixup-new in the next build, replacing
  // the one that is about to get a hook, and that hook would not run.
  lag->during = {};
  auto const fixupNow = director->portVlanSetResolver(ResolverType::fixup);
  // The downcast is valid because the registered fixup is the TestResolver made by the previous
  // hook.
  static_cast<TestResolver &>(*fixupNow).during = [](MiraRouteDirector &d) {
    d.portVlanSetResolverIs(Vorn::make<TestResolver>(ResolverType::lagResolver, "-late"));
  };
  director->build();
  // The log has the plain lagResolver because it ran before fixup replaced it; the "-late" one has
  // a smaller type than fixup, so this pass does not go back for it.
  EXPECT_EQ(order, (std::vector<std::string>{"lagResolver", "fixup-new"}));
  order.clear();
  // Removes the hook along with its resolver; otherwise it would register a fresh "-late" resolver
  // again. The next build then shows the late one alone.
  director->portVlanSetResolverDel(ResolverType::fixup);
  director->build();
  EXPECT_EQ(order, std::vector<std::string>{"lagResolver-late"});
}

// The second build adds the same tunnel port in VLAN 10 again. The resolver logs twice, yet the
// port that was already expanded is not expanded a second time.
TEST_F(MiraRouteDirectorTest, TwoBuildsRunThePlugInsTwiceAndExpandOnce) {
  auto const portBuilder = Vorn::make<CountingPortBuilder>();
  pvDirector->portBuilderIs(portBuilder);
  auto const tunnelPort =
      Multicast::Tunnel::McastTunnelIntfId::intfId(Multicast::Tunnel::McastTunnelType::pimVxlan, "239.1.1.1");
  director->routeBuilderIs(Vorn::make<TunnelPortRouteBuilder>(tunnelPort));
  auto const lag = Vorn::make<TestResolver>(ResolverType::lagResolver);
  // Like the LAG resolver: asking for the set expands what the route builders collected.
  lag->during = [](MiraRouteDirector &d) { d.pvDirector()->getPvSet(); };
  director->portVlanSetResolverIs(lag);
  director->build();
  director->build();
  EXPECT_EQ(order.size(), 2u);
  EXPECT_EQ(portBuilder->expansions, 1u);
  EXPECT_EQ(director->portVlanSet(), pvSet({PortVlan(tunnelPort, vid(10))}));
  EXPECT_EQ(director->tunnelPvSet(), pvSet({PortVlan(tunnelPort, vid(10))}));
}

// A result requested between installing the context and the build (as the MVPN tunnel step does)
// must not lose the tunnel ports the route builders add afterwards.
TEST_F(MiraRouteDirectorTest, AResultRequestedBeforeTheBuildDoesNotLoseTheBuildersPorts) {
  auto const portBuilder = Vorn::make<CountingPortBuilder>();
  pvDirector->portBuilderIs(portBuilder);
  auto const tunnelPort =
      Multicast::Tunnel::McastTunnelIntfId::intfId(Multicast::Tunnel::McastTunnelType::pimVxlan, "239.1.1.1");
  director->routeBuilderIs(Vorn::make<TunnelPortRouteBuilder>(tunnelPort));
  auto const lag = Vorn::make<TestResolver>(ResolverType::lagResolver);
  lag->during = [](MiraRouteDirector &d) { d.pvDirector()->getPvSet(); };
  director->portVlanSetResolverIs(lag);

  // Nothing has been collected yet, so the answer is empty. The expansion count of 1 after the
  // build shows that this early answer was not kept as the final one.
  EXPECT_TRUE(pvDirector->getTunnelPvSet().empty());  // the early request
  director->build();
  EXPECT_EQ(portBuilder->expansions, 1u);
  EXPECT_EQ(director->tunnelPvSet(), pvSet({PortVlan(tunnelPort, vid(10))}));
}

// The flag picks the sets: Ethernet1 with false lands in the full set only, Ethernet2 with true
// lands in both. The sets are added before build() and survive it, even with no plug-in
// registered.
TEST_F(MiraRouteDirectorTest, LegacySetsMergeIntoTheScratchpad) {
  director->addLegacyPvSet(pvSet({pv("Ethernet1", 10)}), false);
  director->addLegacyPvSet(pvSet({pv("Ethernet2", 20)}), true);
  director->build();
  EXPECT_EQ(director->portVlanSet(), pvSet({pv("Ethernet1", 10), pv("Ethernet2", 20)}));
  EXPECT_EQ(director->tunnelPvSet(), pvSet({pv("Ethernet2", 20)}));
  EXPECT_EQ(director->tunnelUse(), nullptr);
  EXPECT_FALSE(director->filter());
}

TEST_F(MiraRouteDirectorTest, WithoutAPortTunnelDirectorNothingIsBuiltOrReported) {
  traceOn("Mira::Builder:Route", 1);
  auto const bare = Fanorel::miraRouteDirectorFactory();
  auto const builder = Vorn::make<TestRouteBuilder>("VxlanMcastFlood");
  // Plug-ins can be registered without a port/tunnel director, so the empty log below proves that
  // build() skipped them, not that none were there.
  bare->routeBuilderIs(builder);
  bare->portVlanSetResolverIs(Vorn::make<TestResolver>(ResolverType::fixup));
  bare->routeCtxIs(ctx);
  EXPECT_EQ(bare->routeCtx(), nullptr);
  // There is no scratchpad to receive the set, so the call has no effect and the result stays
  // empty.
  bare->addLegacyPvSet(pvSet({pv("Ethernet1", 10)}), false);
  bare->build();
  EXPECT_TRUE(order.empty());
  EXPECT_TRUE(traced("build without a port/tunnel director"));
  EXPECT_TRUE(bare->portVlanSet().empty());
  EXPECT_TRUE(bare->tunnelPvSet().empty());
  EXPECT_EQ(bare->tunnelUse(), nullptr);
  EXPECT_FALSE(bare->filter());
}

TEST_F(MiraRouteDirectorTest, CloneSharesPlugInsAndOwnsItsCollections) {
  auto const builder = Vorn::make<TestRouteBuilder>("VxlanMcastFlood");
  auto const fixup = Vorn::make<TestResolver>(ResolverType::fixup);
  auto const lag = Vorn::make<TestResolver>(ResolverType::lagResolver);
  director->routeBuilderIs(builder);
  director->portVlanSetResolverIs(fixup);
  director->portVlanSetResolverIs(lag);
  // Building first gives the original a context and a result, so the checks below show that the
  // clone starts without either.
  director->build();

  auto const clone = director->clone();
  ASSERT_NE(clone->pvDirector(), nullptr);
  EXPECT_NE(clone->pvDirector(), pvDirector);
  EXPECT_EQ(clone->routeCtx(), nullptr);
  EXPECT_FALSE(clone->pvDirector()->scratchpad());
  EXPECT_EQ(clone->routeBuilder("VxlanMcastFlood"), builder);
  EXPECT_EQ(clone->portVlanSetResolver(ResolverType::lagResolver), lag);

  // Goes into the clone's collection alone. The original's next build must not log VxlanMcastIrb,
  // while the clone runs both builders before the shared resolvers.
  clone->routeBuilderIs(Vorn::make<TestRouteBuilder>("VxlanMcastIrb", pv("Ethernet2", 20)));
  order.clear();
  director->routeCtxIs(context());
  director->build();
  EXPECT_EQ(order, (std::vector<std::string>{"VxlanMcastFlood", "lagResolver", "fixup"}));
  order.clear();
  // The clone starts with a null context, so it needs its own before it builds.
  clone->routeCtxIs(context());
  clone->build();
  EXPECT_EQ(order, (std::vector<std::string>{"VxlanMcastFlood", "VxlanMcastIrb", "lagResolver", "fixup"}));
  EXPECT_EQ(clone->portVlanSet(), pvSet({pv("Ethernet1", 10), pv("Ethernet2", 20)}));
  // Ethernet2 came from the clone's extra builder, and its absence here shows that the two
  // directors collect into separate port/tunnel directors.
  EXPECT_EQ(director->portVlanSet(), pvSet({pv("Ethernet1", 10)}));
}

// The values matter because resolvers run in ascending type: lagResolver is 0 and so comes first.
// A number outside the enumeration, such as 2, throws instead of producing an unnamed type.
TEST(PortVlanSetResolverTypeTest, NamesAndValues) {
  EXPECT_EQ(Fanorel::PortVlanSetResolverTypeInstance(0u), ResolverType::lagResolver);
  EXPECT_EQ(Fanorel::PortVlanSetResolverTypeInstance(std::string("fixup")), ResolverType::fixup);
  EXPECT_EQ(Fanorel::stringValue(ResolverType::fixup), "fixup");
  EXPECT_THROW(Fanorel::PortVlanSetResolverTypeInstance(2u), Zel::RangeException);
}

}  // namespace
}  // namespace PvSetTest
