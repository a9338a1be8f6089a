/*
 * Finds, creates and deletes the status records of VLANs, Ethernet groups, multihoming flood sets
 * and multicast groups. The Is methods return an existing entry unchanged and make one only when
 * the key is absent, so repeated calls give the same object. VlanStatus clears its plain maps at
 * once, while L2Status empties its publishing collections key by key.
 */
#include "programmer/async/L2Status.h"

#include <utility>
#include <vector>

namespace Fanorel {

namespace {
template <class Map, class K>
auto getOrNull(Map const &m, K const &k) {
  // find gives a pointer into the map, null when the key is absent; the caller then gets a
  // value-initialised mapped type, here a null Ptr.
  auto const *v = m.find(k);
  return v ? *v : typename Map::mapped_type{};
}
template <class Map, class K>
auto take(Map &m, K const &k) {
  typename Map::mapped_type old{};
  if (auto const *v = m.find(k)) {
    // The value is copied out before the erase, because v points into the entry that the erase
    // destroys.
    old = *v;
    m.erase(k);
  }
  return old;
}
template <class Map>
auto keysOf(Map const &m) {
  // The keys are copied so that a caller can delete entries without changing the map it is
  // walking.
  std::vector<typename Map::key_type> keys;
  for (auto const &[k, v] : m) keys.push_back(k);
  return keys;
}
}  // namespace

Vorn::Ptr<EthGroup> VlanStatus::ethGroup(Nivo::EthAddr const &a) const { return getOrNull(ethGroup_, a); }
Vorn::Ptr<EthGroup> VlanStatus::ethGroupIs(Nivo::EthAddr const &a) {
  if (auto g = ethGroup(a)) return g;
  auto g = Vorn::make<EthGroup>(a);
  // A new group starts as notProgrammed, and its presence alone makes empty() false until it is
  // deleted.
  ethGroup_.put(a, g);
  return g;
}
Vorn::Ptr<EthGroup> VlanStatus::ethGroupDel(Nivo::EthAddr const &a) { return take(ethGroup_, a); }
void VlanStatus::ethGroupDelAll() { ethGroup_.clear(); }

Vorn::Ptr<EvpnMultihomeFloodset> VlanStatus::evpnMultihomeFloodsets(Nivo::IpGenAddr const &tep) const {
  return getOrNull(evpnMultihomeFloodsets_, tep);
}
Vorn::Ptr<EvpnMultihomeFloodset> VlanStatus::evpnMultihomeFloodsetsIs(Nivo::IpGenAddr const &tep) {
  if (auto f = evpnMultihomeFloodsets(tep)) return f;
  auto f = Vorn::make<EvpnMultihomeFloodset>(tep);
  evpnMultihomeFloodsets_.put(tep, f);
  return f;
}
Vorn::Ptr<EvpnMultihomeFloodset> VlanStatus::evpnMultihomeFloodsetsDel(Nivo::IpGenAddr const &tep) {
  return take(evpnMultihomeFloodsets_, tep);
}
void VlanStatus::evpnMultihomeFloodsetsDelAll() { evpnMultihomeFloodsets_.clear(); }

bool VlanStatus::empty() const noexcept {
  return vlanFloodsetStatus == ProgrammingStatus::notPresent &&
         vxlanCoreSideFloodsetStatus == ProgrammingStatus::notPresent &&
         defaultRouteStatus == ProgrammingStatus::notPresent && ethGroup_.empty() && evpnMultihomeFloodsets_.empty();
}

L2Status::L2Status(std::string name) : Zel::Entity(std::move(name)) {}

L2Status::~L2Status() {
  // Runs in the destructor body, while both collections and the Entity base they publish through
  // still exist.
  vlanStatusDelAll();
  mcastGroupStatusDelAll();
}

Vorn::Ptr<L2Status> L2Status::L2StatusIs(std::string const &name) { return Vorn::make<L2Status>(name); }
Vorn::Ptr<L2Status> l2StatusFactory(std::string const &name) { return L2Status::L2StatusIs(name); }

Vorn::Ptr<VlanStatus> L2Status::vlanStatusIs(Bridging::VlanId vlan) {
  if (auto v = vlanStatus_.get(vlan)) return v;
  auto v = Vorn::make<VlanStatus>(vlan);
  vlanStatus_.set(vlan, v);
  return v;
}

void L2Status::vlanStatusDelAll() {
  for (auto const &k : keysOf(vlanStatus_)) vlanStatusDel(k);
}

Vorn::Ptr<McastGroupStatus> L2Status::mcastGroupStatusIs(Key const &key) {
  if (auto g = mcastGroupStatus_.get(key)) return g;
  auto g = Vorn::make<McastGroupStatus>(key);
  mcastGroupStatus_.set(key, g);
  return g;
}

void L2Status::mcastGroupStatusDelAll() {
  for (auto const &k : keysOf(mcastGroupStatus_)) mcastGroupStatusDel(k);
}

}  // namespace Fanorel
