/*
 * Keeps the feature switches and references as single attributes generated by one macro, and the
 * values that exist per address family in keyed collections. A write goes through a setter that
 * compares, stores and notifies under the attribute's id, so subscribers can react to the one
 * value that moved. References are shared objects: this class publishes that another object was
 * put in place, while changes inside an object are that object's own to publish. Since initialized
 * starts the services, the other values have to be in place before it turns true.
 */
#pragma once
// Fanorel::MiraConfig: the feature configuration of the route-computation side. The hosting
// agent writes it (switches, address families, references and hook objects first, initialized
// last); the library only reads it. Every attribute change is published: setters publish only
// when the value differs, the collections one change per key.

#include <string>

#include "nivo/AddressFamily.h"
#include "pkg/ip/IntfVlanIdTable.h"
#include "state/config/ConfigValues.h"
#include "state/config/PimEnabled.h"
#include "state/config/StaticNatInfo.h"
#include "state/local/MacSecEnabledIntf.h"
#include "state/local/MiraHelper.h"
#include "zel/Attr.h"

// A notifying attribute with its getter and setter (declares the field, leaves access public).
#define FANOREL_CONFIG_ATTR(Type, name, Name, init)                                     \
 public:                                                                                \
  ZEL_ATTR_ID(attr##Name##_, #name);                                                    \
  Type const &name() const noexcept { return name##_; }                                 \
  void name##Is(Type const &v) { ::Zel::assignAttr(*this, name##_, v, attr##Name##_); } \
                                                                                        \
 private:                                                                               \
  Type name##_ = init;                                                                  \
                                                                                        \
 public:

namespace Fanorel {

class MiraConfig : public Zel::Notifier {
 public:
  // The three collections declare their ids by hand, because the macro creates ids only for the
  // single attributes it generates.
  ZEL_ATTR_ID(attrAf_, "af");
  ZEL_ATTR_ID(attrPimEnabled_, "pimEnabled");
  ZEL_ATTR_ID(attrMiraHelper_, "miraHelper");

  MiraConfig() = default;
  static Vorn::Ptr<MiraConfig> MiraConfigIs() { return Vorn::make<MiraConfig>(); }

  // The address families to route: one routing service runs per family in the set.
  auto const &af() const noexcept { return af_; }
  bool afHas(Nivo::AddressFamily a) const { return af_.has(a); }
  // Inserting a family that is already in the set publishes nothing, so repeating the call is
  // harmless.
  void afIs(Nivo::AddressFamily a) { af_.insert(a); }
  void afDel(Nivo::AddressFamily a) { af_.del(a); }
  // Publishes one removal per family while somebody subscribes, and clears silently otherwise.
  void afDelAll() { af_.delAll(); }

  // This line yields the id attrAllowL2FloodsetSharing_, the getter allowL2FloodsetSharing(), the
  // setter allowL2FloodsetSharingIs() and a private field that starts false. On a new object,
  // setting false publishes nothing, setting true publishes once, and setting true again publishes
  // nothing. A type with a comma between template arguments would split into two macro arguments,
  // so it needs an alias first.
  FANOREL_CONFIG_ATTR(bool, allowL2FloodsetSharing, AllowL2FloodsetSharing, false)
  FANOREL_CONFIG_ATTR(bool, bidirInOifSet, BidirInOifSet, false)
  FANOREL_CONFIG_ATTR(bool, computeFilteredEdgeOifSet, ComputeFilteredEdgeOifSet, false)
  FANOREL_CONFIG_ATTR(bool, setFilteredEdgeInOifSet, SetFilteredEdgeInOifSet, false)
  FANOREL_CONFIG_ATTR(bool, configuredLagMembersInOifSet, ConfiguredLagMembersInOifSet, false)
  FANOREL_CONFIG_ATTR(bool, disableL2Flooding, DisableL2Flooding, false)
  FANOREL_CONFIG_ATTR(bool, ignoreVlanForL2Groups, IgnoreVlanForL2Groups, false)
  FANOREL_CONFIG_ATTR(bool, ignorePimConfigForL2Routes, IgnorePimConfigForL2Routes, false)
  FANOREL_CONFIG_ATTR(bool, l2Enabled, L2Enabled, false)
  FANOREL_CONFIG_ATTR(bool, nsfSupported, NsfSupported, false)
  FANOREL_CONFIG_ATTR(bool, greMcastSupported, GreMcastSupported, false)
  FANOREL_CONFIG_ATTR(bool, mplsTunnelSupported, MplsTunnelSupported, false)
  FANOREL_CONFIG_ATTR(LagOperation, lagOperation, LagOperation, LagOperation::keepLag)
  FANOREL_CONFIG_ATTR(bool, vxlanCoreSideFloodset, VxlanCoreSideFloodset, false)
  FANOREL_CONFIG_ATTR(bool, vxlanMcastIpv6UnderlaySupported, VxlanMcastIpv6UnderlaySupported, false)
  FANOREL_CONFIG_ATTR(VlanFloodsetBuildMode, vlanFloodsetBuildMode, VlanFloodsetBuildMode,
                      VlanFloodsetBuildMode::allVlans)

  // The PIM-enabled state of each family's VLANs.
  Vorn::PtrConst<PimEnabled> pimEnabled(Nivo::AddressFamily a) const { return pimEnabled_.get(a); }
  auto const &pimEnabledColl() const noexcept { return pimEnabled_; }
  // Replaces the family's earlier object, if there is one. The pointer is to const, so readers
  // that get it from pimEnabled() can't change the PIM state through it; for a family without an
  // entry that getter returns null.
  void pimEnabledIs(Nivo::AddressFamily a, Vorn::PtrConst<PimEnabled> p) { pimEnabled_.set(a, std::move(p)); }
  void pimEnabledDel(Nivo::AddressFamily a) { pimEnabled_.del(a); }
  void pimEnabledDelAll() { pimEnabled_.delAll(); }

  // Static NAT has one attribute per family instead of a keyed collection, so a reader picks the
  // IPv4 or IPv6 getter itself. Both are null until set, and a reader has to allow for that.
  FANOREL_CONFIG_ATTR(Vorn::PtrConst<StaticNatInfo>, staticNatInfoIpv4, StaticNatInfoIpv4, nullptr)
  FANOREL_CONFIG_ATTR(Vorn::PtrConst<StaticNatInfo>, staticNatInfoIpv6, StaticNatInfoIpv6, nullptr)
  FANOREL_CONFIG_ATTR(PortPropertyMask, portPropertyMask, PortPropertyMask, PortPropertyMask())
  FANOREL_CONFIG_ATTR(std::string, fastdropHandleName, FastdropHandleName, "fastdrop")
  FANOREL_CONFIG_ATTR(Vorn::PtrConst<MacSecEnabledIntf>, macSecEnabledIntf, MacSecEnabledIntf, nullptr)

  // The platform hook object of each family.
  Vorn::Ptr<MiraHelper> miraHelper(Nivo::AddressFamily a) const { return miraHelper_.get(a); }
  auto const &miraHelperColl() const noexcept { return miraHelper_; }
  // The hook object is held through a non-const pointer, unlike the PIM state, so its users can
  // also call hooks that change it.
  void miraHelperIs(Nivo::AddressFamily a, Vorn::Ptr<MiraHelper> h) { miraHelper_.set(a, std::move(h)); }
  void miraHelperDel(Nivo::AddressFamily a) { miraHelper_.del(a); }
  void miraHelperDelAll() { miraHelper_.delAll(); }

  // Null until the hosting agent supplies a table; the switches after it start false, so each of
  // these features is off unless turned on.
  FANOREL_CONFIG_ATTR(Vorn::PtrConst<IntfVlanId::Table>, intfVlanIdTable, IntfVlanIdTable, nullptr)
  FANOREL_CONFIG_ATTR(bool, ignoreIgmpProxyStatusForDFness, IgnoreIgmpProxyStatusForDFness, false)
  FANOREL_CONFIG_ATTR(bool, hwProgrammerPublishVxlanFilteredOifSet, HwProgrammerPublishVxlanFilteredOifSet, false)
  FANOREL_CONFIG_ATTR(bool, mcastGroupProgrammer, McastGroupProgrammer, false)
  FANOREL_CONFIG_ATTR(bool, mcastGroupProgrammerBuilder, McastGroupProgrammerBuilder, false)
  FANOREL_CONFIG_ATTR(bool, filterInvalidPortsFromPvSet, FilterInvalidPortsFromPvSet, false)
  FANOREL_CONFIG_ATTR(bool, programmerSupported, ProgrammerSupported, false)
  // Set last by the hosting agent: true starts the services, false removes them all.
  FANOREL_CONFIG_ATTR(bool, initialized, Initialized, false)

 private:
  // Each collection is bound to this object and to its id, which is how an insertion or removal
  // reaches the subscribers of this configuration without code in the setters above.
  Zel::SetAttr<Nivo::AddressFamily> af_{this, attrAf_};
  Zel::MapAttr<Nivo::AddressFamily, Vorn::PtrConst<PimEnabled>> pimEnabled_{this, attrPimEnabled_};
  Zel::MapAttr<Nivo::AddressFamily, Vorn::Ptr<MiraHelper>> miraHelper_{this, attrMiraHelper_};
};

// Each call makes a separate object. The one the services share is the child that LocalStatus
// creates in its constructor and returns from config().
inline Vorn::Ptr<MiraConfig> miraConfigFactory() { return Vorn::make<MiraConfig>(); }

}  // namespace Fanorel

#undef FANOREL_CONFIG_ATTR
