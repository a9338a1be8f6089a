/*
 * Turns notifications from clocks, status entities and a change set into calls on handler methods.
 * Back pointers run upwards, from a group reactor to its interface reactor and from there to the
 * state machine, while the interface reactor holds its group reactors by counted pointer in a map.
 * The back pointers are raw, so an owner that goes away first has to call ownerDel() on its
 * reactors, which nulls the pointer.
 */
#pragma once
// The reactors of Fanorel::MiraBoundarySm (private to mira/): the two clock reactors, one per
// interface entry of the boundary fastdrop status with one per recorded group beneath it, and the
// one on the VRF's change set.

#include <ostream>
#include <string>

#include "mira/MiraBoundarySm.h"
#include "trace/DebugHandle.h"

namespace Fanorel {

namespace MiraBoundaryTrace {
// The static local is looked up on the first call and reused after that; as the function is
// inline, all source files that include this header share the one handle.
inline Vorn::DebugHandle *handle() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("Mira::BoundarySm");
  return h;
}
}  // namespace MiraBoundaryTrace

// The boundary route of flow (S,G): (S/32, G/32); (0.0.0.0/32, G/32) for a group handled as (*,G).
inline Routing::Multicast::Fib::IpGenRouteKey boundaryRouteKey(Nivo::IpGenAddr const &s, Nivo::IpGenAddr const &g) {
  return {Nivo::IpGenPrefix(s, 32), Nivo::IpGenPrefix(g, 32)};
}

class MiraBoundarySm::ZelClock : public Zel::Clock::NotifieeConst {
 public:
  using Handler = void (MiraBoundarySm::*)();
  ZelClock(MiraBoundarySm *owner, Handler handler, Zel::Clock const *clock)
      : Zel::Clock::NotifieeConst(clock), owner_(owner), handler_(handler) {}
  void onAttribute(Zel::AttrId attr, Zel::Change const &) override {
    // Changes to other clock attributes are ignored. The owner test must precede the
    // member-pointer call, which would otherwise go through null after ownerDel(). handler_ itself
    // is not tested, so it must be non-null.
    if (attr == Zel::Clock::attrTimeMin_ && owner_ && !isZombie()) (owner_->*handler_)();
  }
  void ownerDel() noexcept { owner_ = nullptr; }

 private:
  MiraBoundarySm *owner_;
  Handler handler_;
};

class MiraBoundarySm::NestedSm_BoundaryFastdrop : public Zel::NotifieeConst {
 public:
  NestedSm_BoundaryFastdrop(MiraBoundarySm *owner, Vorn::Ptr<BoundaryFastdrop::Fastdrop> const &fd);

  Vorn::Ptr<BoundaryFastdrop::Fastdrop> fastdrop() const {
    return Vorn::Ptr<BoundaryFastdrop::Fastdrop>(
        const_cast<BoundaryFastdrop::Fastdrop *>(static_cast<BoundaryFastdrop::Fastdrop const *>(notifier())));
  }
  Nivo::IntfId intfId() const noexcept { return intfId_; }
  bool initialized() const noexcept { return initialized_; }
  void ownerDel() noexcept { owner_ = nullptr; }
  std::string tracePrefix() const;

  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override;
  void handleInitialized();
  void handleBoundaryGroup(Nivo::IpGenAddr const &group);
  void doDelBoundaryIntf();
  // Removes the boundary fastdrops of every flow this reactor's groups hold.
  void doDelFlows();

  void groupIs(Vorn::Ptr<BoundaryFastdrop::GroupInfo> const &info);
  Vorn::Ptr<NestedSm_Group> groupDel(Nivo::IpGenAddr const &group);
  void groupDelAll();
  std::size_t groupCount() const noexcept { return group_.size(); }

 protected:
  void cascadeNotificationActive(bool on) override;
  void handleZombieChange(bool z) override;

 private:
  // Lets a group reactor reach the private owner_, and through it the state machine, since no
  // accessor exposes it.
  friend class NestedSm_Group;
  MiraBoundarySm *owner_;
  Nivo::IntfId const intfId_;
  // Keyed by group address, so a group has at most one reactor here.
  Zel::OrderedMap<Nivo::IpGenAddr, Vorn::Ptr<NestedSm_Group>> group_;
  bool initialized_ = false;
};

class MiraBoundarySm::NestedSm_Group : public Zel::NotifieeConst {
 public:
  NestedSm_Group(NestedSm_BoundaryFastdrop *owner, Vorn::Ptr<BoundaryFastdrop::GroupInfo> const &info)
      : Zel::NotifieeConst(info.get()), owner_(owner) {}
  Vorn::Ptr<BoundaryFastdrop::GroupInfo> groupInfo() const {
    // The downcast is valid because the constructor registers a GroupInfo as the notifier; the
    // const_cast is needed because the result points to a non-const GroupInfo.
    return Vorn::Ptr<BoundaryFastdrop::GroupInfo>(
        const_cast<BoundaryFastdrop::GroupInfo *>(static_cast<BoundaryFastdrop::GroupInfo const *>(notifier())));
  }
  void ownerDel() noexcept { owner_ = nullptr; }
  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override;
  void handleBoundarySource(Nivo::IpGenAddr const &source);

 private:
  NestedSm_BoundaryFastdrop *owner_;
};

class MiraBoundarySm::ChangeSetReactor : public DirtyChangeHandler {
 public:
  ChangeSetReactor(MiraBoundarySm *owner, Vorn::PtrConst<DirtyChangeSet> const &cs)
      : DirtyChangeHandler(cs), owner_(owner) {}
  void ownerDel() noexcept { owner_ = nullptr; }
  // The parameter type admits no VLAN as well, so an override can't assume that vlan names one.
  void handleVlanDirty(Bridging::VlanIdOrNone vlan) override;
  void handleVlanPortDirty(Bridging::VlanIdOrNone vlan, Nivo::IntfId port) override;
  void handleVlanGroupDirty(Bridging::VlanIdOrNone vlan, Nivo::EthAddr const &group) override;
  void handleLagDirty(Nivo::IntfId lag) override;
  void handleAllVlansDirty() override;

 private:
  MiraBoundarySm *owner_;
};

std::ostream &operator<<(std::ostream &os, MiraBoundarySm::NestedSm_BoundaryFastdrop const &r);

}  // namespace Fanorel
