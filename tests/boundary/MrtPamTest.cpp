// The upcall endpoint of a VRF: its wrapper, what replacing or removing it publishes, and the
// families it refuses.
#include "FastdropFixture.h"

namespace FastdropTest {
namespace {

// Counts the changes of pam_ alone, so a test can tell a real replacement from a call that changed
// nothing.
class PamChanges : public Zel::NotifieeConst {
 public:
  explicit PamChanges(MrtPam const *p) : Zel::NotifieeConst(p) { notificationActiveIs(true); }
  void onAttribute(Zel::AttrId a, Zel::Change const &) override { count += a == MrtPam::attrPam_; }
  int count = 0;
};

using FastdropEndpoint = Fixture;

TEST_F(FastdropEndpoint, ItsWrapperIsReplacedOnlyForAnotherName) {
  auto const pam = mrtPamFactory(Nivo::AddressFamily::ipv4, Nivo::NamespaceName("ns-blue"));
  ASSERT_NE(pam->pam(), nullptr);
  EXPECT_EQ(pam->pam()->name(), "MrouteMrtNotify");
  EXPECT_EQ(pam->pam()->netNs().value(), "ns-blue");
  auto const changes = Vorn::make<PamChanges>(pam.get());
  auto const first = pam->pam();
  // The same name returns the existing wrapper and publishes nothing, so those who use it need not
  // attach again.
  EXPECT_EQ(pam->pamIs("MrouteMrtNotify"), first);
  EXPECT_EQ(changes->count, 0);
  auto const other = pam->pamIs("Other");
  EXPECT_NE(other, first);
  EXPECT_EQ(changes->count, 1);
  EXPECT_EQ(pam->pamDel(), other);
  // The second removal finds no wrapper, returns null and publishes nothing: the count is 2, one
  // replacement and one removal.
  EXPECT_EQ(pam->pamDel(), nullptr);
  EXPECT_EQ(changes->count, 2);
}

TEST_F(FastdropEndpoint, AMachineFollowsAReplacedWrapper) {
  boundary("Vlan10", pfx("239.0.0.0", 8));
  start();
  auto const fresh = sm->mrtPam()->pamIs("Replacement");
  fresh->enabledIs(true);
  // The upcall arrives through the new wrapper, so it is recorded only if the machine has moved on
  // to listening there.
  fresh->inject(upcall(1, "10.0.0.1", "239.1.1.1"));
  EXPECT_TRUE(hasGroup("Vlan10", "239.1.1.1"));
}

TEST_F(FastdropEndpoint, OnlyIpv4IsSupported) {
  try {
    mrtPamFactory(Nivo::AddressFamily::ipv6, Nivo::NamespaceName("default"));
    // Reached only when the factory returns without throwing. The exception is caught by hand
    // because its text is checked too.
    ADD_FAILURE();
  } catch (Zel::AssertionFailure const &e) {
    EXPECT_STREQ(e.what(), "0 && \"IPv6 is not supported.\"");
  }
  try {
    mrtPamFactory(Nivo::AddressFamily::unknown, Nivo::NamespaceName("default"));
    ADD_FAILURE();
  } catch (Zel::AssertionFailure const &e) {
    EXPECT_STREQ(e.what(), "0 && \"Unknown address family\"");
  }
}

}  // namespace
}  // namespace FastdropTest
