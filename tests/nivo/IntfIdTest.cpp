/*
 * Checks how interface names turn into 32-bit ids and back. A name that fits a known pattern is
 * packed into the number itself; any other name, a sub-interface or a multicast tunnel goes into
 * an intern table, and the id carries its index there. That table is shared by the whole program
 * and outlasts a single test, so tests that look at indexes need names of their own. The later
 * tests build on this encoding: kind predicates, number extraction, ordering and text forms.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "nivo/IntfId.h"
#include "nivo/IntfIdKinds.h"
#include "zel/Assert.h"

namespace {

using Nivo::IntfId;
using Type = Nivo::IntfIdTypeId;

// The kind sits in the top 7 bits and the index in the low 25, so an index must stay below
// 33554432 or it would spill into the kind.
constexpr std::uint32_t raw(Type t, std::uint32_t index) { return static_cast<std::uint32_t>(t) << 25 | index; }

struct Encoding {
  char const *name;
  std::uint32_t value;
  char const *shortName;
};

// Ethernet packs up to three numbers into the index, 9 bits for the first and 8 for each of the
// others, with 0 for a number that is absent: Ethernet3/1/2 is 3 << 16 | 1 << 8 | 2 = 196866. The
// largest name, 511/255/255, fills all 25 bits, as Port-Channel33554431 does.
TEST(IntfIdTest, StructuredNamesEncodeExactly) {
  for (Encoding const &e : {
           Encoding{"Ethernet5", raw(Type::ethernet, 5 << 16), "Et5"},
           Encoding{"Ethernet1/2", raw(Type::ethernet, 1 << 16 | 2 << 8), "Et1/2"},
           Encoding{"Ethernet3/1/2", raw(Type::ethernet, 3 << 16 | 1 << 8 | 2), "Et3/1/2"},
           Encoding{"Ethernet511/255/255", raw(Type::ethernet, 511 << 16 | 255 << 8 | 255), "Et511/255/255"},
           Encoding{"Port-Channel5", raw(Type::portChannel, 5), "Po5"},
           Encoding{"Vlan1", raw(Type::vlan, 1), "Vl1"},
           Encoding{"Vlan4094", raw(Type::vlan, 4094), "Vl4094"},
           Encoding{"Vlan16383", raw(Type::vlan, 16383), "Vl16383"},
           Encoding{"Cpu", raw(Type::cpu, 0), "Cpu"},
           Encoding{"Vxlan1", raw(Type::vxlan, 1), "Vx1"},
           Encoding{"Tunnel0", raw(Type::tunnel, 0), "Tu0"},
           Encoding{"PeerEthernet2/1", raw(Type::peerEthernet, 2 << 16 | 1 << 8), "PeEt2/1"},
           Encoding{"PeerPort-Channel3", raw(Type::peerPortChannel, 3), "PePo3"},
           Encoding{"Null0", raw(Type::null, 0), "Null0"},
           Encoding{"Pseudowire4", raw(Type::pseudowire, 4), "Pw4"},
           Encoding{"MplsTrunk9", raw(Type::mplsTrunk, 9), "Mt9"},
           Encoding{"Port-Channel33554431", raw(Type::portChannel, 33554431), "Po33554431"},
       }) {
    IntfId const id(e.name);
    EXPECT_EQ(id.value(), e.value) << e.name;
    EXPECT_EQ(id.hash(), e.value) << e.name;
    EXPECT_EQ(id.stringValue(), e.name);
    EXPECT_EQ(id.shortName(), e.shortName);
    // Decoding needs nothing but the number, so a structured id can be stored raw and restored
    // later.
    EXPECT_EQ(IntfId::fromRaw(e.value).stringValue(), e.name);
  }
}

TEST(IntfIdTest, EmptyNameIsTheEmptyId) {
  IntfId const empty("");
  // All bits set, which is also why the empty id sorts last in unsigned order.
  EXPECT_EQ(empty.value(), 0xFFFFFFFFu);
  EXPECT_EQ(empty, IntfId());
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_FALSE(empty);
  EXPECT_EQ(empty.stringValue(), "");
  EXPECT_EQ(empty.shortName(), "");
  EXPECT_EQ(empty.typeId(), Type::empty);
  // The empty id sorts after every interface.
  EXPECT_LT(IntfId("Ethernet1"), empty);
  EXPECT_LT(IntfId("MplsTrunk1"), empty);
}

TEST(IntfIdTest, UnstructuredNamesAreInternedAsOtherAndKeepTheirName) {
  // Each name misses a pattern by a little: a number 0 where 0 stands for absent, a leading zero
  // that would be lost in printing (Ethernet01 would come back as Ethernet1), a number too big for
  // its field (512, 256, 16384), one part too many, or wrong case. Interning keeps the exact
  // spelling, so stringValue() still returns what was put in.
  for (char const *name : {"Management1", "Loopback0", "Ethernet0", "Ethernet01", "Ethernet1/0", "Ethernet512",
                           "Ethernet1/256", "Ethernet1/2/3/4", "Vlan0", "Vlan16384", "Vlan010", "Cpu1", "Null1",
                           "Port-Channel", "Vlan10.5", "Ethernet1.x", "ethernet1", "Port-Channel-1"}) {
    IntfId const id(name);
    EXPECT_EQ(id.typeId(), Type::other) << name;
    EXPECT_EQ(id.stringValue(), name);
    EXPECT_EQ(id.shortName(), name);
    EXPECT_EQ(id.internedPayload(), name);
    EXPECT_EQ(IntfId(name), id) << "interned once";
  }
}

TEST(IntfIdTest, InternedIndexesInFirstUseOrder) {
  // No other test may use these two names: had one been interned before, the indexes would not
  // follow each other.
  IntfId const a("FirstUseOrderA");
  IntfId const b("FirstUseOrderB");
  EXPECT_EQ(b.index(), a.index() + 1);
  EXPECT_EQ(IntfId("FirstUseOrderA"), a);
  EXPECT_LT(a, b);
}

TEST(IntfIdTest, SubInterfacesInternTheirParentAndNumber) {
  IntfId const eth("Ethernet1/2.100");
  EXPECT_EQ(eth.typeId(), Type::ethernetSubIntf);
  EXPECT_EQ(eth.stringValue(), "Ethernet1/2.100");
  EXPECT_EQ(eth.shortName(), "Et1/2.100");
  EXPECT_EQ(Nivo::SubIntfId::parentIntfId(eth), IntfId("Ethernet1/2"));
  EXPECT_EQ(Nivo::SubIntfId(eth).parentIntfId(), IntfId("Ethernet1/2"));
  EXPECT_EQ(IntfId("Ethernet1/2.100"), eth);
  EXPECT_NE(IntfId("Ethernet1/2.101"), eth);

  IntfId const po("Port-Channel5.3");
  EXPECT_EQ(po.typeId(), Type::portChannelSubIntf);
  EXPECT_EQ(po.stringValue(), "Port-Channel5.3");
  EXPECT_EQ(po.shortName(), "Po5.3");
  EXPECT_EQ(Nivo::SubIntfId::parentIntfId(po), IntfId("Port-Channel5"));

  // An interface that is not a sub-interface has the empty id as its parent, not itself.
  EXPECT_EQ(Nivo::SubIntfId::parentIntfId(IntfId("Ethernet1")), IntfId());
}

TEST(IntfIdTest, MulticastTunnelsCarryAnInternedPayload) {
  // The length is given because the payload contains zero bytes; built from the bare literal, the
  // string would end after two bytes.
  std::string const payload("\x01\x0a\x00\x00\x01", 5);
  IntfId const t = IntfId::intern(Type::mcastTunnel, payload);
  EXPECT_EQ(t.typeId(), Type::mcastTunnel);
  EXPECT_EQ(t.internedPayload(), payload);
  EXPECT_EQ(IntfId::intern(Type::mcastTunnel, payload), t);
  std::string const name = "McastTunnel" + std::to_string(t.index());
  EXPECT_EQ(t.stringValue(), name);
  EXPECT_EQ(t.shortName(), name);
  // The name carries only the table index, not the payload, so it leads back to the tunnel only if
  // that index was interned before.
  EXPECT_EQ(IntfId(name), t);
  // A tunnel number never interned is an ordinary name.
  EXPECT_EQ(IntfId("McastTunnel33554431").typeId(), Type::other);
}

TEST(IntfIdTest, InterningAStructuredTypeFailsTheAssertion) {
  // Structured kinds keep their numbers in the id, and the empty kind has no content, so neither
  // can hold a payload.
  EXPECT_THROW(IntfId::intern(Type::ethernet, "x"), Zel::AssertionFailure);
  EXPECT_THROW(IntfId::intern(Type::empty, "x"), Zel::AssertionFailure);
  // Asking a structured id for its payload is allowed and gives an empty string.
  EXPECT_EQ(IntfId("Ethernet1").internedPayload(), "");
}

TEST(IntfIdTest, RawValuesThatDecodeToNoNameStillPrint) {
  // Numbers no name encodes to: index 0 where numbers start at 1, a third Ethernet number without
  // a second (1 << 16 | 5), a Cpu with an index, table entries never interned, the empty kind
  // without all bits set, and a kind that does not exist. The last prints as IntfId(0x64000001).
  for (std::uint32_t v : {raw(Type::ethernet, 0), raw(Type::ethernet, 1 << 16 | 5), raw(Type::vlan, 0),
                          raw(Type::cpu, 1), raw(Type::other, 33554431), raw(Type::ethernetSubIntf, 33554431),
                          raw(Type::empty, 0), raw(static_cast<Type>(50), 1)}) {
    EXPECT_EQ(IntfId::fromRaw(v).stringValue(), fmt::format("IntfId(0x{:08x})", v));
  }
}

struct Predicate {
  char const *what;
  std::function<bool(IntfId)> test;
};

TEST(IntfIdTest, EachKindMatchesItsOwnPredicateOnly) {
  std::vector<Predicate> const predicates{
      {"Ethernet", Nivo::EthIntfId::isEthernet},
      {"Port-Channel", Nivo::PortChannelIntfId::isPortChannelIntfId},
      {"Vlan", Nivo::VlanIntfId::isVlanIntfId},
      {"Cpu", Nivo::CpuIntfId::isCpuIntfId},
      {"Vxlan", Nivo::VxlanTunnelIntfId::isVxlanTunnelIntfId},
      {"Tunnel", Nivo::TunnelIntfId::isTunnelIntfId},
      {"PeerEthernet", Nivo::PeerEthIntfId::isPeerEthIntfId},
      {"PeerPort-Channel", Nivo::PeerPortChannelIntfId::isPeerPortChannelIntfId},
      {"Sub", Nivo::SubIntfId::isSubIntfId},
      {"Null", Nivo::NullIntfId::isNullIntfId},
      {"Pseudowire", Nivo::PseudowireIntfId::isPseudowireIntfId},
      {"MplsTrunk", Nivo::MplsTrunkIntfId::isMplsTrunkIntfId},
  };
  struct Case {
    char const *name;
    char const *kind;  // null: no predicate holds
  };
  for (Case c : {Case{"Ethernet1", "Ethernet"}, Case{"Ethernet2/3/4", "Ethernet"},
                 Case{"Port-Channel7", "Port-Channel"}, Case{"Vlan100", "Vlan"}, Case{"Cpu", "Cpu"},
                 Case{"Vxlan1", "Vxlan"}, Case{"Tunnel3", "Tunnel"}, Case{"PeerEthernet1", "PeerEthernet"},
                 Case{"PeerPort-Channel1", "PeerPort-Channel"}, Case{"Ethernet1.5", "Sub"},
                 Case{"Port-Channel1.5", "Sub"}, Case{"Null0", "Null"}, Case{"Pseudowire1", "Pseudowire"},
                 Case{"MplsTrunk2", "MplsTrunk"}, Case{"Loopback0", nullptr}, Case{"", nullptr}}) {
    IntfId const id(c.name);
    // Every name is put to every predicate, so one that also accepts a neighbouring kind fails,
    // such as Ethernet for Ethernet1.5. The null check comes first because a std::string must not
    // be built from a null pointer.
    for (Predicate const &p : predicates)
      EXPECT_EQ(p.test(id), c.kind && std::string(c.kind) == p.what) << c.name << " / " << p.what;
  }
}

TEST(IntfIdTest, NumbersOfTheKinds) {
  EXPECT_EQ(Nivo::VlanIntfId::vlanId(IntfId("Vlan100")), 100);
  // The id's own limit is 16383, so 4095 is returned as it stands; whether it is a usable VLAN is
  // left to the caller.
  EXPECT_EQ(Nivo::VlanIntfId(IntfId("Vlan4095")).vlanId(), 4095);
  // Another kind gives 0 and not its own index. Since Vlan0 is no structured name, 0 cannot be
  // mistaken for a VLAN interface's number.
  EXPECT_EQ(Nivo::VlanIntfId::vlanId(IntfId("Ethernet100")), 0);
  EXPECT_EQ(Nivo::VlanIntfId::vlanIdToIntfId(10), IntfId("Vlan10"));
  EXPECT_EQ(Nivo::VlanIntfId::vlanIdToIntfId(10).stringValue(), "Vlan10");

  EXPECT_EQ(Nivo::VxlanTunnelIntfId::vxlanTunnelToIntfId(1).stringValue(), "Vxlan1");
  EXPECT_EQ(Nivo::VxlanTunnelIntfId::vxlanTunnelId(IntfId("Vxlan7")), 7u);
  EXPECT_EQ(Nivo::VxlanTunnelIntfId::vxlanTunnelId(IntfId("Vlan7")), 0u);

  // The first number is a module only when another follows it: Ethernet5 gives 0, Ethernet1/2
  // gives 1. Other kinds give 0, even PeerEthernet with its same layout.
  struct Case {
    char const *name;
    std::uint32_t module;
  };
  for (Case c : {Case{"Ethernet5", 0}, Case{"Ethernet1/2", 1}, Case{"Ethernet2/3/4", 2}, Case{"Port-Channel1", 0},
                 Case{"PeerEthernet1/2", 0}}) {
    EXPECT_EQ(Nivo::EthIntfId::module(IntfId(c.name)), c.module) << c.name;
  }
  EXPECT_EQ(Nivo::EthIntfId(IntfId("Ethernet2/1")).module(), 2u);
}

TEST(IntfIdTest, OrderedAsUnsignedValues) {
  // The kind decides first, then the numbers from left to right: 1/2 is 66048 and 2 is 131072. The
  // order is numeric and not that of the text.
  EXPECT_LT(IntfId("Ethernet1/2"), IntfId("Ethernet2"));
  EXPECT_LT(IntfId("Ethernet9"), IntfId("Port-Channel1"));
  EXPECT_LT(IntfId("Vlan4094"), IntfId("MplsTrunk1"));
}

TEST(IntfIdTest, TextForms) {
  IntfId const id("Ethernet1/2");
  EXPECT_EQ(fmt::format("{}", id), "Ethernet1/2");
  EXPECT_EQ(fmt::format("{}", Nivo::VlanIntfId(IntfId("Vlan3"))), "Vlan3");
  std::string attr;
  Zel::writeAttrText(attr, id);
  // The attribute form puts the name in quotes, and reading it back takes them off again.
  EXPECT_EQ(attr, "'Ethernet1/2'");
  Zel::CharRange r(attr);
  EXPECT_EQ(Zel::readAttrText<IntfId>(r), id);
  // The whole text is the name, space included; it is not cut at the first word.
  EXPECT_EQ(Zel::fromString<IntfId>("Port-Channel 5"), IntfId("Port-Channel 5"));
  EXPECT_EQ(Zel::fromString<IntfId>(""), IntfId());
}

}  // namespace
