/*
 * Checks the key and entry values of the prefix route tables, then the tables themselves. The
 * value tests cover truth, ordering, hashing and conversion to text and back. The table tests
 * attach a ChangeCount to each table before the first write and repeat every kind of write, so the
 * expected numbers are running totals in which a repeat adds nothing.
 */
#include <gtest/gtest.h>

#include "PrefixFixture.h"
#include "prefix/PrefixRouteTables.h"

namespace PrefixTest {
namespace {

using Fanorel::PrefixRouteKey;
using Fanorel::PrefixStatusEntry;

TEST(PrefixRouteKey, TruthOrderAndHashFollowEveryField) {
  EXPECT_FALSE(PrefixRouteKey());
  // The VLAN alone makes a key true; prefix and interface keep their defaults here.
  PrefixRouteKey onlyVlan;
  onlyVlan.vlanId = Bridging::VlanIdOrNone(1u);
  EXPECT_TRUE(onlyVlan);

  // a and b differ only in VLAN, 10 against 20, so the inequality, the order and the differing
  // hashes all have to come from that field.
  PrefixRouteKey const a(pfx("10.1.0.0", 24), vlanIntf(10), Bridging::VlanIdOrNone(10u));
  PrefixRouteKey const b(pfx("10.1.0.0", 24), vlanIntf(10), Bridging::VlanIdOrNone(20u));
  EXPECT_NE(a, b);
  EXPECT_LT(a, b);
  EXPECT_NE(a.hash(0), b.hash(0));
  // Prefix first, then the interface.
  PrefixRouteKey const c(pfx("10.0.0.0", 24), vlanIntf(30), Bridging::VlanIdOrNone(1u));
  // An order that looked at interfaces first would put c, with 30, after a, with 10.
  EXPECT_LT(c, a);
}

TEST(PrefixRouteKey, TextFormRoundTripsAndRefusesTrailingText) {
  PrefixRouteKey const k(pfx("2001:db8::", 64), vlanIntf(7), Bridging::VlanIdOrNone(7u));
  std::string const text = k.stringValue();
  EXPECT_NE(text.find("Fanorel::PrefixRouteKey"), std::string::npos);
  EXPECT_EQ(Zel::fromString<PrefixRouteKey>(text), k);
  // Parsing has to consume the whole string: one character after a valid key throws instead of
  // being ignored.
  EXPECT_THROW(Zel::fromString<PrefixRouteKey>(text + "x"), Zel::ParseException);
  PrefixStatusEntry const e(true, 12);
  EXPECT_EQ(Zel::fromString<PrefixStatusEntry>(e.stringValue()), e);
}

TEST(PrefixStatusEntry, GenerationWrapsAndOrdersAfterStatus) {
  PrefixStatusEntry e(true, 4294967295u);
  // 4294967295 is the largest 32-bit unsigned value, so adding 1 wraps to 0 without an error, and
  // the call returns the value after the increment.
  EXPECT_EQ(e.genIdInc(1), 0u);
  // A false status sorts first even with the higher generation, 9 against 0; generations decide
  // only between equal statuses.
  EXPECT_LT(PrefixStatusEntry(false, 9), PrefixStatusEntry(true, 0));
  EXPECT_LT(PrefixStatusEntry(true, 1), PrefixStatusEntry(true, 2));
}

TEST(PrefixRouteTables, ChangesArePublishedOnlyWhenSomethingChanged) {
  auto config = Fanorel::prefixRouteConfigFactory();
  auto status = Fanorel::prefixRouteStatusFactory();
  ChangeCount configChanges(config.get());
  ChangeCount statusChanges(status.get());
  PrefixRouteKey const k(pfx("10.1.0.0", 24), vlanIntf(10), Bridging::VlanIdOrNone(10u));

  config->prefixRouteIs(k);
  config->prefixRouteIs(k);
  EXPECT_EQ(configChanges.count, 1);
  EXPECT_TRUE(config->prefixRouteDel(k));
  EXPECT_FALSE(config->prefixRouteDel(k));
  EXPECT_EQ(configChanges.count, 2);

  status->prefixRouteIs(k, PrefixStatusEntry(false, 3));
  status->prefixRouteIs(k, PrefixStatusEntry(false, 3));
  EXPECT_EQ(statusChanges.count, 1);
  status->prefixRouteIs(k, PrefixStatusEntry(false, 4));  // a repeated answer
  EXPECT_EQ(statusChanges.count, 2);
  // Insertion, the new generation and the first delete make three; the second delete finds no
  // entry and publishes nothing.
  status->prefixRouteDel(k);
  status->prefixRouteDel(k);
  EXPECT_EQ(statusChanges.count, 3);
}

TEST(PrefixRouteTables, TheTablesAreCreatedByTypeName) {
  auto dir = Vorn::make<Zel::Dir>("platform");
  EXPECT_TRUE(Vorn::ptrCast<Fanorel::PrefixRouteConfig>(dir->createEntity("Fanorel::PrefixRouteConfig", "config")));
  EXPECT_TRUE(Vorn::ptrCast<Fanorel::PrefixRouteStatus>(dir->createEntity("Fanorel::PrefixRouteStatus", "status")));
}

}  // namespace
}  // namespace PrefixTest
