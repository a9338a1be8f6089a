/*
 * Maps interface names to compact values made of a type and an index, and back to long or short
 * text. A name is tried as a structured form, whose index holds its numbers, then as a
 * sub-interface, and last as an ordinary name; the latter two store a payload in a per-type table
 * and use its position as the index. Entries are never removed, so an id keeps its meaning while
 * the process runs, but the position depends on first use and can differ in another process.
 * Rendering takes the reverse path, and values that fit no form print as raw hexadecimal.
 */
#include "nivo/IntfId.h"

#include <array>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>

#include "zel/Assert.h"

namespace Nivo {

namespace {

using Type = IntfIdTypeId;

constexpr std::uint32_t maxVlanIntf = IntfId::maxVlanIntfNumber;

// One process-wide table per interned type: payloads in first-use order.
class InternTable {
 public:
  std::uint32_t indexOf(std::string_view payload) {
    auto it = index_.find(std::string(payload));
    if (it != index_.end()) return it->second;
    // The next index equals the current size, so a size of indexMask is the last that still fits.
    ZEL_ASSERT_TEXT(payloads_.size() <= IntfId::indexMask, "IntfId::intern: interned table full");
    auto const i = static_cast<std::uint32_t>(payloads_.size());
    payloads_.emplace_back(payload);
    index_.emplace(payloads_.back(), i);
    return i;
  }
  std::string const *payload(std::uint32_t i) const { return i < payloads_.size() ? &payloads_[i] : nullptr; }

 private:
  // payload() hands out pointers into this container, and internedPayload() returns references
  // made from them; a deque keeps them valid when it grows at the end, where a vector would move
  // the strings.
  std::deque<std::string> payloads_;  // stable addresses
  std::unordered_map<std::string, std::uint32_t> index_;
};

// empty bounds the range from above; below it, the types past mplsTrunk are interned along with
// the three named here.
bool isInterned(Type t) {
  auto const v = static_cast<unsigned>(t);
  if (v >= static_cast<unsigned>(Type::empty)) return false;
  return t == Type::other || t == Type::ethernetSubIntf || t == Type::portChannelSubIntf ||
         v > static_cast<unsigned>(Type::mplsTrunk);
}

// intern() and existingTable() check the type first, because its number indexes the array
// directly.
InternTable &table(Type t) {
  static std::array<std::unique_ptr<InternTable>, 127> tables;
  auto &p = tables[static_cast<unsigned>(t)];
  if (!p) p = std::make_unique<InternTable>();
  return *p;
}

InternTable const *existingTable(Type t) {
  if (!isInterned(t)) return nullptr;
  return &table(t);
}

// A canonical decimal number (no sign, no leading zero) up to `max`.
std::optional<std::uint32_t> number(std::string_view s, std::uint32_t max) {
  // Ten digits cannot overflow the 64-bit sum. Refusing "010" keeps one spelling per number:
  // "Vlan010" becomes an ordinary name that prints unchanged, not Vlan10.
  if (s.empty() || s.size() > 10 || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v > max) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

// "A", "A/B" or "A/B/C" with A in 1..511 and B, C in 1..255.
std::optional<std::uint32_t> ethIndex(std::string_view s) {
  std::array<std::uint32_t, 3> part{};
  std::size_t n = 0;
  while (true) {
    if (n == part.size()) return std::nullopt;
    std::size_t const slash = s.find('/');
    auto const v = number(s.substr(0, slash), n == 0 ? 511 : 255);
    // Zero marks an absent part in the packed index, so "3/0" is refused; accepted, it would equal
    // "3".
    if (!v || *v == 0) return std::nullopt;
    part[n++] = *v;
    if (slash == std::string_view::npos) break;
    s.remove_prefix(slash + 1);
  }
  // For "3/1/2" this is 3 << 16 | 1 << 8 | 2 = 0x030102; for "3" alone it is 0x030000.
  return part[0] << 16 | part[1] << 8 | part[2];
}

std::optional<std::string> ethText(std::uint32_t index) {
  std::uint32_t const a = index >> 16, b = (index >> 8) & 0xff, c = index & 0xff;
  // ethIndex() makes no such index; one that arrives through a raw value has no name.
  if (a == 0 || (b == 0 && c != 0)) return std::nullopt;
  if (c) return fmt::format("{}/{}/{}", a, b, c);
  if (b) return fmt::format("{}/{}", a, b);
  return fmt::format("{}", a);
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::optional<IntfId> numbered(std::string_view name, std::string_view prefix, Type t, std::uint32_t min = 0,
                               std::uint32_t max = IntfId::indexMask) {
  if (!startsWith(name, prefix)) return std::nullopt;
  auto const v = number(name.substr(prefix.size()), max);
  if (!v || *v < min) return std::nullopt;
  return IntfId::fromParts(t, *v);
}

std::optional<IntfId> ethernet(std::string_view name, std::string_view prefix, Type t) {
  if (!startsWith(name, prefix)) return std::nullopt;
  auto const v = ethIndex(name.substr(prefix.size()));
  if (!v) return std::nullopt;
  return IntfId::fromParts(t, *v);
}

// Names with a structured encoding (no table).
std::optional<IntfId> structured(std::string_view name) {
  // Everything after a prefix must be its number, so "Ethernet3.100" fails each test here and is
  // left to subIntf().
  if (name == "Cpu") return IntfId::fromParts(Type::cpu, 0);
  if (name == "Null0") return IntfId::fromParts(Type::null, 0);
  if (auto id = ethernet(name, "Ethernet", Type::ethernet)) return id;
  if (auto id = ethernet(name, "PeerEthernet", Type::peerEthernet)) return id;
  if (auto id = numbered(name, "Port-Channel", Type::portChannel)) return id;
  if (auto id = numbered(name, "PeerPort-Channel", Type::peerPortChannel)) return id;
  if (auto id = numbered(name, "Vlan", Type::vlan, 1, maxVlanIntf)) return id;
  if (auto id = numbered(name, "Vxlan", Type::vxlan)) return id;
  if (auto id = numbered(name, "Tunnel", Type::tunnel)) return id;
  if (auto id = numbered(name, "Pseudowire", Type::pseudowire)) return id;
  if (auto id = numbered(name, "MplsTrunk", Type::mplsTrunk)) return id;
  if (auto id = numbered(name, "McastTunnel", Type::mcastTunnel)) {
    // Only a tunnel that was interned has this name; any other is an ordinary name.
    if (table(Type::mcastTunnel).payload(id->index())) return id;
  }
  return std::nullopt;
}

// Sub-interface payload: the parent's raw value and the sub-interface number.
std::string subPayload(IntfId parent, std::uint32_t sub) {
  // The bytes are in the machine's own order, which is enough because subParts() reads them back
  // in the same process.
  std::string p(8, '\0');
  std::uint32_t const v = parent.value();
  std::memcpy(p.data(), &v, 4);
  std::memcpy(p.data() + 4, &sub, 4);
  return p;
}

std::optional<IntfId> subIntf(std::string_view name) {
  // "Ethernet3/1.100" splits at the last dot into parent "Ethernet3/1" and number 100. The parent
  // must itself be structured, so "Ethernet3.1.2" is refused and ends as an ordinary name.
  std::size_t const dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  auto const parent = structured(name.substr(0, dot));
  auto const sub = number(name.substr(dot + 1), 0xFFFFFFFFu);
  if (!parent || !sub) return std::nullopt;
  if (parent->typeId() == Type::ethernet) return IntfId::intern(Type::ethernetSubIntf, subPayload(*parent, *sub));
  if (parent->typeId() == Type::portChannel) return IntfId::intern(Type::portChannelSubIntf, subPayload(*parent, *sub));
  return std::nullopt;
}

struct SubParts {
  IntfId parent;
  std::uint32_t sub;
};
std::optional<SubParts> subParts(IntfId id) {
  std::string const &p = id.internedPayload();
  // internedPayload() returns an empty string for an index with no entry, so this test catches
  // unknown ids as well as payloads of another length.
  if (p.size() != 8) return std::nullopt;
  std::uint32_t parent = 0, sub = 0;
  std::memcpy(&parent, p.data(), 4);
  std::memcpy(&sub, p.data() + 4, 4);
  return SubParts{IntfId::fromRaw(parent), sub};
}

std::string unknownText(IntfId id) { return fmt::format("IntfId(0x{:08x})", id.value()); }

// Both tables below are filled by position, so a new member has to be added to each at the same
// place.
struct Names {
  char const *ethernet, *peerEthernet, *portChannel, *peerPortChannel, *vlan, *vxlan, *tunnel, *pseudowire, *mplsTrunk;
};
constexpr Names longNames{"Ethernet", "PeerEthernet", "Port-Channel", "PeerPort-Channel", "Vlan",
                          "Vxlan",    "Tunnel",       "Pseudowire",   "MplsTrunk"};
constexpr Names shortNames{"Et", "PeEt", "Po", "PePo", "Vl", "Vx", "Tu", "Pw", "Mt"};

std::string text(IntfId id, Names const &n) {
  std::uint32_t const i = id.index();
  auto withNumber = [&](char const *prefix) { return prefix + std::to_string(i); };
  switch (id.typeId()) {
    case Type::empty: return id.isEmpty() ? std::string() : unknownText(id);
    case Type::ethernet:
    case Type::peerEthernet:
      if (auto const e = ethText(i)) return (id.typeId() == Type::ethernet ? n.ethernet : n.peerEthernet) + *e;
      return unknownText(id);
    case Type::portChannel: return withNumber(n.portChannel);
    case Type::peerPortChannel: return withNumber(n.peerPortChannel);
    case Type::vlan: return i >= 1 && i <= maxVlanIntf ? withNumber(n.vlan) : unknownText(id);
    case Type::cpu: return i == 0 ? "Cpu" : unknownText(id);
    case Type::vxlan: return withNumber(n.vxlan);
    case Type::tunnel: return withNumber(n.tunnel);
    case Type::null: return i == 0 ? "Null0" : unknownText(id);
    case Type::pseudowire: return withNumber(n.pseudowire);
    case Type::mplsTrunk: return withNumber(n.mplsTrunk);
    case Type::ethernetSubIntf:
    case Type::portChannelSubIntf:
      // The parent prints with the same names, so the short form of "Ethernet3/1.100" is
      // "Et3/1.100". Parents made by subIntf() are not sub-interfaces, so for them this recurses
      // once.
      if (auto const s = subParts(id)) return text(s->parent, n) + "." + std::to_string(s->sub);
      return unknownText(id);
    case Type::mcastTunnel: return table(Type::mcastTunnel).payload(i) ? withNumber("McastTunnel") : unknownText(id);
    case Type::other:
      if (auto const *p = table(Type::other).payload(i)) return *p;
      return unknownText(id);
  }
  return unknownText(id);
}

}  // namespace

IntfId::IntfId(std::string_view name) {
  if (name.empty()) return;
  // The order matters: interning a structured name as other would give one interface two different
  // values.
  if (auto const id = structured(name)) {
    value_ = id->value_;
  } else if (auto const sub = subIntf(name)) {
    value_ = sub->value_;
  } else {
    value_ = intern(IntfIdTypeId::other, name).value_;
  }
}

IntfId::IntfId(Zel::CharRange &r) : IntfId(r.takeRest()) {}

// The type must be one with a table; for the others the index carries the number itself, and a
// table position would be mistaken for it.
IntfId IntfId::intern(IntfIdTypeId type, std::string_view payload) {
  ZEL_ASSERT_TEXT(isInterned(type),
                  fmt::format("IntfId::intern: type {} has no interned indexes", static_cast<unsigned>(type)));
  return fromParts(type, table(type).indexOf(payload));
}

std::string const &IntfId::internedPayload() const {
  // Gives the returned reference something lasting to refer to when there is no payload.
  static std::string const none;
  if (auto const *t = existingTable(typeId()))
    if (auto const *p = t->payload(index())) return *p;
  return none;
}

std::string IntfId::stringValue() const { return text(*this, longNames); }

std::string IntfId::shortName() const { return text(*this, shortNames); }

}  // namespace Nivo
