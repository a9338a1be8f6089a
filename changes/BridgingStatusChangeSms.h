#pragma once
// The bridging status change machines: dataflow machines (platform/quorx) that turn changes of
// status other agents publish into marks of the process-wide change set, so that the routes that
// used the changed item are recomputed. What the inputs hold when a machine starts is never
// marked: the second pass stops every event at filter( this.ready ).
//
// - Bridging::VlanStatusDirChangeSm: a port entry of a VLAN's vlanPortStatus added, changed or
//   removed marks the VLAN (dirtyVlanIs); a VLAN that comes or goes marks it once per port entry.
// - Bridging::EthIntfStatusDirChangeSm: an Ethernet interface's macActive changing, the status
//   coming or going marks the interface as an L1 port (dirtyL1PortIs).
// - Bridging::EthLagIntfStatusDirChangeSm: a member of a LAG's status added, replaced or removed
//   marks the LAG (dirtyLagIs); a LAG status that comes or goes marks it once per member.
//
// A status object replaced under its key withdraws the old object's entries (their marks) and
// then brings in the new one's; an Ethernet interface's status has no entries, so its replacement
// is marked once, by the new object.
//
//   auto sm = Bridging::VlanStatusDirChangeSm::VlanStatusDirChangeSmIs(vlanStatusDir, changeSet, control);

#include "pkg/bridging/VlanStatusDir.h"
#include "pkg/interface/EthIntfStatusDir.h"
#include "pkg/interface/EthLagIntfStatusDir.h"
#include "quorx/Children.h"
#include "quorx/CollectionScan.h"
#include "quorx/Pipeline.h"
#include "quorx/Root.h"
#include "state/dirty/DirtyChangeSet.h"

namespace Fanorel::Bridging {

// Code of namespace Fanorel names the bridging package's types as Bridging::...: qualified lookup
// in this namespace finds them through the directive.
using namespace ::Bridging;

namespace QuorrCode::StatusChange {

// The level-1 machine of a two-level machine: one element of the directory, scanning its
// collection of values; every key sends one event into the machine's pipeline.
template <class M>
class ElementSm : public Quorx::InputSmOf<typename M::Element> {
  using Element = typename M::Element;
  using Key1 = typename M::Key1;

 public:
  static Vorn::Ptr<ElementSm> ElementSmIs(Vorn::PtrConst<Element> en, Quorx::InputSm *parent,
                                          typename M::Key0 const &key) {
    auto sm = Vorn::make<ElementSm>(std::move(en), parent, key);
    sm->hasNotificationActiveIs(true);
    return sm;
  }
  ElementSm(Vorn::PtrConst<Element> en, Quorx::InputSm *parent, typename M::Key0 const &key)
      : Quorx::InputSmOf<Element>(nullptr, parent, M::level1Class, std::move(en)),
        smKey(key),
        scan0(*this, 0, std::nullopt,
              {Quorx::orderedView<Key1>([this] { return this->en() ? &M::members(*this->en()) : nullptr; }),
               [this](Key1 const &k) { machine()->event(*this->en(), k, M::members(*this->en()).find(k)); }, nullptr,
               [this](Key1 const &k) { machine()->event(*this->en(), k, nullptr); }, M::level1Attr}) {
    this->handleInitialized();
  }
  M *machine() const { return static_cast<M *>(this->root()); }
  std::string smKeyText() const override { return fmt::format("{}", smKey); }

  typename M::Key0 const smKey;
  Quorx::CollectionScan<Key1> scan0;

 protected:
  void onInput(Zel::AttrId attr, Zel::Change const &c) override {
    if (attr == M::membersAttr && c.keyIs<Key1>()) scan0.handleKey(c.key<Key1>());
  }
};

// The level-0 machine: the directory, one child per element.
template <class M, class Child>
class DirSm : public Quorx::InputSmOf<typename M::Dir> {
  using Dir = typename M::Dir;
  using Key0 = typename M::Key0;

 public:
  static Vorn::Ptr<DirSm> DirSmIs(Vorn::PtrConst<Dir> en, M *root) {
    auto sm = Vorn::make<DirSm>(std::move(en), root);
    sm->hasNotificationActiveIs(true);
    return sm;
  }
  DirSm(Vorn::PtrConst<Dir> en, M *root)
      : Quorx::InputSmOf<Dir>(root, nullptr, M::level0Class, std::move(en)),
        children(*this),
        scan0(*this, 0, root->streamIndex("quorx_pipeline0"),
              {Quorx::orderedView<Key0>([this] { return this->en() ? &M::elements(*this->en()) : nullptr; }),
               [this](Key0 const &k) { handleElement0(k); },
               [this](Key0 const &k) -> Quorx::ScanLevel * {
                 Child *c = children.get(k);
                 return c ? &c->scan0 : nullptr;
               },
               nullptr, M::level0Attr}) {
    this->handleInitialized();
  }

  // The element under the key gets its child (kept, made, or replaced by one for another
  // object after the old one withdrew); a key that left loses its child after its withdrawal.
  void handleElement0(Key0 const &k) {
    if (auto e = M::elements(*this->en()).get(k)) {
      Vorn::PtrConst<typename M::Element> el = e;
      children.is(k, el.get(), [&] { return Child::ElementSmIs(el, this, k); });
    } else {
      children.del(k);
    }
  }

  Quorx::Children<Key0, Child> children;
  Quorx::CollectionScan<Key0> scan0;

 protected:
  void onInput(Zel::AttrId attr, Zel::Change const &c) override {
    if (attr == M::elementsAttr && c.keyIs<Key0>()) scan0.handleKey(c.key<Key0>());
  }
  void notificationActiveChanged(bool on) override { children.activeIs(on); }
  void deleteChildren() override { children.delAll(); }
  void forEachChild(std::function<void(Quorx::InputSm &)> const &fn) override { children.forEach(fn); }
};

}  // namespace QuorrCode::StatusChange

// VLAN port membership: from( vlanStatusDir.vlanStatus[].vlanPortStatus[] ), filter( this.ready ),
// into( changeSet.dirtyVlan ).
class VlanStatusDirChangeSm : public Quorx::Root {
 public:
  using Dir = ::Bridging::VlanStatusDir;
  using Element = ::Bridging::VlanStatus;
  using Key0 = ::Bridging::VlanId;
  using Key1 = Nivo::IntfId;
  using VlanStatusSm1 = QuorrCode::StatusChange::ElementSm<VlanStatusDirChangeSm>;
  using VlanStatusDirSm0 = QuorrCode::StatusChange::DirSm<VlanStatusDirChangeSm, VlanStatusSm1>;
  static constexpr char const *level0Class = "Fanorel::Bridging::QuorrCode::VlanStatusDirChangeSm::VlanStatusDirSm0";
  static constexpr char const *level1Class = "Fanorel::Bridging::QuorrCode::VlanStatusDirChangeSm::VlanStatusSm1";
  static constexpr char const *level0Attr = "vlanStatus";
  static constexpr char const *level1Attr = "vlanPortStatus";
  static constexpr Zel::AttrId elementsAttr = Dir::attrVlanStatus_;
  static constexpr Zel::AttrId membersAttr = Element::attrVlanPortStatus_;
  static auto const &elements(Dir const &d) { return d.vlanStatus(); }
  static auto const &members(Element const &e) { return e.vlanPortStatus(); }

  VlanStatusDirChangeSm(Vorn::PtrConst<Dir> vlanStatusDir, Vorn::Ptr<DirtyChangeSet> changeSet,
                        Quorx::SmControl const &quorrControl);
  static Vorn::Ptr<VlanStatusDirChangeSm> VlanStatusDirChangeSmIs(Vorn::PtrConst<Dir> vlanStatusDir,
                                                                   Vorn::Ptr<DirtyChangeSet> changeSet,
                                                                   Quorx::SmControl const &quorrControl);

  Vorn::PtrConst<Dir> const &vlanStatusDir() const noexcept { return vlanStatusDir_; }
  Vorn::Ptr<DirtyChangeSet> const &changeSet() const noexcept { return changeSet_; }
  VlanStatusDirSm0 *vlanStatusDirSm0() const { return static_cast<VlanStatusDirSm0 *>(inputSm(0)); }

  // The pipeline entry; the port's status rides along unread.
  void eventToQuorx_pipeline0(Key0 vlanId, Nivo::IntfId intf, Zel::Optional<::Bridging::VlanPortStatus> const &status);
  void event(Element const &e, Nivo::IntfId intf, ::Bridging::VlanPortStatus const *status);

 protected:
  void checkArgs() override;

 private:
  Vorn::PtrConst<Dir> vlanStatusDir_;
  Vorn::Ptr<DirtyChangeSet> changeSet_;
};

// LAG membership: from( lagIntfStatusDir.intfStatus[].member[] ), filter( this.ready ),
// into( changeSet.dirtyLag ); the LAG marked is the status entry's own interface.
class EthLagIntfStatusDirChangeSm : public Quorx::Root {
 public:
  using Dir = ::Interface::EthLagIntfStatusDir;
  using Element = ::Interface::EthLagIntfStatus;
  using Key0 = Nivo::IntfId;
  using Key1 = Nivo::IntfId;
  using IntfStatusSm1 = QuorrCode::StatusChange::ElementSm<EthLagIntfStatusDirChangeSm>;
  using LagIntfStatusDirSm0 = QuorrCode::StatusChange::DirSm<EthLagIntfStatusDirChangeSm, IntfStatusSm1>;
  static constexpr char const *level0Class =
      "Fanorel::Bridging::QuorrCode::EthLagIntfStatusDirChangeSm::LagIntfStatusDirSm0";
  static constexpr char const *level1Class = "Fanorel::Bridging::QuorrCode::EthLagIntfStatusDirChangeSm::IntfStatusSm1";
  static constexpr char const *level0Attr = "intfStatus";
  static constexpr char const *level1Attr = "member";
  static constexpr Zel::AttrId elementsAttr = Dir::attrIntfStatus_;
  static constexpr Zel::AttrId membersAttr = Element::attrMember_;
  static auto const &elements(Dir const &d) { return d.intfStatus(); }
  static auto const &members(Element const &e) { return e.member(); }

  EthLagIntfStatusDirChangeSm(Vorn::PtrConst<Dir> lagIntfStatusDir, Vorn::Ptr<DirtyChangeSet> changeSet,
                              Quorx::SmControl const &quorrControl);
  static Vorn::Ptr<EthLagIntfStatusDirChangeSm> EthLagIntfStatusDirChangeSmIs(Vorn::PtrConst<Dir> lagIntfStatusDir,
                                                                               Vorn::Ptr<DirtyChangeSet> changeSet,
                                                                               Quorx::SmControl const &quorrControl);

  Vorn::PtrConst<Dir> const &lagIntfStatusDir() const noexcept { return lagIntfStatusDir_; }
  Vorn::Ptr<DirtyChangeSet> const &changeSet() const noexcept { return changeSet_; }
  LagIntfStatusDirSm0 *lagIntfStatusDirSm0() const { return static_cast<LagIntfStatusDirSm0 *>(inputSm(0)); }

  void eventToQuorx_pipeline0(Nivo::IntfId lagIntfId, Nivo::IntfId member,
                              Zel::Optional<Vorn::PtrConst<::Interface::EthIntfStatus>> const &status);
  void event(Element const &e, Nivo::IntfId member, Vorn::PtrConst<::Interface::EthIntfStatus> const *status);

 protected:
  void checkArgs() override;

 private:
  Vorn::PtrConst<Dir> lagIntfStatusDir_;
  Vorn::Ptr<DirtyChangeSet> changeSet_;
};

// Ethernet interface activity: from( ethIntfStatusDir.intfStatus[].{ macActive } ),
// filter( this.ready ), into( changeSet.dirtyL1Port ).
class EthIntfStatusDirChangeSm : public Quorx::Root {
 public:
  using Dir = ::Interface::EthIntfStatusDir;

  // One interface's status: every notification of macActive sends one event.
  class IntfStatusSm1 : public Quorx::InputSmOf<::Interface::EthIntfStatus> {
   public:
    static Vorn::Ptr<IntfStatusSm1> IntfStatusSm1Is(Vorn::PtrConst<::Interface::EthIntfStatus> en,
                                                     Quorx::InputSm *parent, Nivo::IntfId key);
    IntfStatusSm1(Vorn::PtrConst<::Interface::EthIntfStatus> en, Quorx::InputSm *parent, Nivo::IntfId key);
    EthIntfStatusDirChangeSm *machine() const { return static_cast<EthIntfStatusDirChangeSm *>(root()); }
    std::string smKeyText() const override { return smKey.stringValue(); }
    void handleMacActive0();

    Nivo::IntfId const smKey;
    Quorx::ScalarScan scan0;

   protected:
    void onInput(Zel::AttrId attr, Zel::Change const &) override;
  };

  class EthIntfStatusDirSm0 : public Quorx::InputSmOf<Dir> {
   public:
    static Vorn::Ptr<EthIntfStatusDirSm0> EthIntfStatusDirSm0Is(Vorn::PtrConst<Dir> en, EthIntfStatusDirChangeSm *root);
    EthIntfStatusDirSm0(Vorn::PtrConst<Dir> en, EthIntfStatusDirChangeSm *root);
    void handleIntfStatus0(Nivo::IntfId k);

    Quorx::Children<Nivo::IntfId, IntfStatusSm1> children;
    Quorx::CollectionScan<Nivo::IntfId> scan0;

   protected:
    void onInput(Zel::AttrId attr, Zel::Change const &c) override;
    void notificationActiveChanged(bool on) override { children.activeIs(on); }
    void deleteChildren() override { children.delAll(); }
    void forEachChild(std::function<void(Quorx::InputSm &)> const &fn) override { children.forEach(fn); }
  };

  EthIntfStatusDirChangeSm(Vorn::PtrConst<Dir> ethIntfStatusDir, Vorn::Ptr<DirtyChangeSet> changeSet,
                           Quorx::SmControl const &quorrControl);
  static Vorn::Ptr<EthIntfStatusDirChangeSm> EthIntfStatusDirChangeSmIs(Vorn::PtrConst<Dir> ethIntfStatusDir,
                                                                         Vorn::Ptr<DirtyChangeSet> changeSet,
                                                                         Quorx::SmControl const &quorrControl);

  Vorn::PtrConst<Dir> const &ethIntfStatusDir() const noexcept { return ethIntfStatusDir_; }
  Vorn::Ptr<DirtyChangeSet> const &changeSet() const noexcept { return changeSet_; }
  EthIntfStatusDirSm0 *ethIntfStatusDirSm0() const { return static_cast<EthIntfStatusDirSm0 *>(inputSm(0)); }

  void eventToQuorx_pipeline0(Nivo::IntfId intfId,
                              Zel::Optional<Vorn::PtrConst<::Interface::EthIntfStatus>> const &status);

 protected:
  void checkArgs() override;

 private:
  Vorn::PtrConst<Dir> ethIntfStatusDir_;
  Vorn::Ptr<DirtyChangeSet> changeSet_;
};

inline Vorn::Ptr<VlanStatusDirChangeSm> vlanStatusDirChangeSmFactory(Vorn::PtrConst<::Bridging::VlanStatusDir> dir,
                                                                     Vorn::Ptr<DirtyChangeSet> changeSet,
                                                                     Quorx::SmControl const &control) {
  return VlanStatusDirChangeSm::VlanStatusDirChangeSmIs(std::move(dir), std::move(changeSet), control);
}
inline Vorn::Ptr<EthIntfStatusDirChangeSm> ethIntfStatusDirChangeSmFactory(
    Vorn::PtrConst<::Interface::EthIntfStatusDir> dir, Vorn::Ptr<DirtyChangeSet> changeSet,
    Quorx::SmControl const &control) {
  return EthIntfStatusDirChangeSm::EthIntfStatusDirChangeSmIs(std::move(dir), std::move(changeSet), control);
}
inline Vorn::Ptr<EthLagIntfStatusDirChangeSm> ethLagIntfStatusDirChangeSmFactory(
    Vorn::PtrConst<::Interface::EthLagIntfStatusDir> dir, Vorn::Ptr<DirtyChangeSet> changeSet,
    Quorx::SmControl const &control) {
  return EthLagIntfStatusDirChangeSm::EthLagIntfStatusDirChangeSmIs(std::move(dir), std::move(changeSet), control);
}

}  // namespace Fanorel::Bridging
