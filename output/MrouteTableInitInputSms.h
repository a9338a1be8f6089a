#pragma once
// The input machines of Fanorel::MrouteTableInitSm: per address family one family machine over
// a route-table collection, at two levels (its per-VRF tables and its L2 flood-set table), and
// under it one per-VRF machine per VRF table.
//
// The two families are the same code with other numbers:
//   IPv4: Ipv4MrouteTableSm0, scans 0 (quorx_stream0, VrfMrouteTableSm1) and 1 (quorx_stream1);
//   IPv6: Ipv6MrouteTableSm2, scans 2 (quorx_stream2, VrfMrouteTableSm3) and 3 (quorx_stream3).
// In the first phase the scans only build the per-VRF machines; in the second phase they raise
// their stream for every table; afterwards every change of a watched mroutesInitialized, a new
// VRF table and a removed one raise it.

#include <string>

#include "output/MrouteTableInitSm.h"
#include "quorx/Children.h"
#include "quorx/CollectionScan.h"
#include "quorx/InputSm.h"
#include "quorx/ScanLevel.h"

namespace Fanorel::QuorrCode::MrouteTableInitSm {

template <unsigned Scan>
struct FamilyNames;
template <>
struct FamilyNames<0> {
  static constexpr char const *family = "Fanorel::QuorrCode::MrouteTableInitSm::Ipv4MrouteTableSm0";
  static constexpr char const *vrf = "Fanorel::QuorrCode::MrouteTableInitSm::VrfMrouteTableSm1";
  static constexpr char const *vrfStream = "quorx_stream0";
  static constexpr char const *l2Stream = "quorx_stream1";
};
template <>
struct FamilyNames<2> {
  static constexpr char const *family = "Fanorel::QuorrCode::MrouteTableInitSm::Ipv6MrouteTableSm2";
  static constexpr char const *vrf = "Fanorel::QuorrCode::MrouteTableInitSm::VrfMrouteTableSm3";
  static constexpr char const *vrfStream = "quorx_stream2";
  static constexpr char const *l2Stream = "quorx_stream3";
};

using Machine = ::Fanorel::MrouteTableInitSm;

template <unsigned Scan>
void raiseVrf(Machine *m, L3::VrfName const &vrf, Zel::Optional<bool> const &value) {
  if constexpr (Scan == 0)
    m->eventToQuorx_stream0(vrf, value);
  else
    m->eventToQuorx_stream2(vrf, value);
}
template <unsigned Scan>
void raiseL2(Machine *m, Zel::Optional<bool> const &value) {
  if constexpr (Scan == 0)
    m->eventToQuorx_stream1(value);
  else
    m->eventToQuorx_stream3(value);
}

// One per-VRF table (VrfMrouteTableSm1, VrfMrouteTableSm3). It never yields.
template <unsigned Scan>
class VrfMrouteTableSm : public Quorx::InputSmOf<MrouteTable> {
 public:
  static Vorn::Ptr<VrfMrouteTableSm> VrfMrouteTableSmIs(Vorn::PtrConst<MrouteTable> en, Quorx::InputSm *parent) {
    auto sm = Vorn::make<VrfMrouteTableSm>(std::move(en), parent);
    sm->hasNotificationActiveIs(true);
    return sm;
  }

  VrfMrouteTableSm(Vorn::PtrConst<MrouteTable> en, Quorx::InputSm *parent)
      : Quorx::InputSmOf<MrouteTable>(nullptr, parent, FamilyNames<Scan>::vrf, en),
        smKey(en ? en->vrfName() : L3::VrfName()),
        scan(*this, Scan, std::nullopt, {[this] { handleMroutesInitialized(); }, nullptr, true}) {
    handleInitialized();
  }

  std::string smKeyText() const override { return std::string(smKey); }
  Machine *machine() const { return static_cast<Machine *>(root()); }

  // Raises the VRF stream with the table's flag, in the second phase only.
  void handleMroutesInitialized() {
    if (!initialized() || !initialScanDone() || !machine()) return;
    raiseVrf<Scan>(machine(), smKey, en()->mroutesInitialized());
  }
  // The table leaves its collection: once the first phase is over, one last event.
  void doDeleteAll() override {
    QTRACE(9, "{}", smKeyText());
    if (initialScanDone() && machine()) raiseVrf<Scan>(machine(), smKey, {});
  }

  L3::VrfName const smKey;
  Quorx::ScalarScan scan;

 protected:
  void onInput(Zel::AttrId attr, Zel::Change const &) override {
    if (attr == MrouteTable::attrMroutesInitialized_) handleMroutesInitialized();
  }
};

// One route-table collection (Ipv4MrouteTableSm0, Ipv6MrouteTableSm2).
template <unsigned Scan>
class MrouteTableFamilySm : public Quorx::InputSmOf<MrouteTableColl> {
 public:
  using VrfSm = VrfMrouteTableSm<Scan>;

  static Vorn::Ptr<MrouteTableFamilySm> MrouteTableFamilySmIs(Vorn::PtrConst<MrouteTableColl> en, Machine *parent) {
    auto sm = Vorn::make<MrouteTableFamilySm>(std::move(en), parent);
    sm->hasNotificationActiveIs(true);
    return sm;
  }

  MrouteTableFamilySm(Vorn::PtrConst<MrouteTableColl> en, Machine *parent)
      : Quorx::InputSmOf<MrouteTableColl>(parent, nullptr, FamilyNames<Scan>::family, std::move(en)),
        childSmVrfMrouteTableFanorelMrouteTablePtrConst(*this),
        vrfScan(
            *this, Scan, parent->streamIndex(FamilyNames<Scan>::vrfStream),
            {Quorx::orderedView<L3::VrfName>([this] { return this->en() ? &this->en()->vrfMrouteTable() : nullptr; }),
             [this](L3::VrfName const &k) { handleVrfMrouteTable(k); },
             [this](L3::VrfName const &k) -> Quorx::ScanLevel * {
               VrfSm *c = childSmVrfMrouteTableFanorelMrouteTablePtrConst.get(k);
               return c ? &c->scan : nullptr;
             },
             nullptr, "vrfMrouteTable"}),
        l2Scan(*this, Scan + 1, parent->streamIndex(FamilyNames<Scan>::l2Stream),
               {[this] { handleL2FloodsetTable(); }, [this] { handleL2FloodsetTable(); }, true}),
        l2Watch_(Vorn::make<Zel::Subscription<MrouteTableFamilySm>>(this, &MrouteTableFamilySm::onL2Table,
                                                                    floodsetTable())) {
    handleInitialized();
  }
  ~MrouteTableFamilySm() override {
    l2Watch_->notificationActiveIs(false);
    l2Watch_->ownerDel();
  }

  Machine *machine() const { return static_cast<Machine *>(root()); }

  // The per-key handler of vrfMrouteTable: a table gets its per-VRF machine (created, kept, or
  // replaced when the table object under the name is another one); a VRF that left loses it,
  // after its machine's last event.
  void handleVrfMrouteTable(L3::VrfName const &vrf) {
    if (auto table = en()->vrfMrouteTable(vrf)) {
      Vorn::PtrConst<MrouteTable> t = table;
      childSmVrfMrouteTableFanorelMrouteTablePtrConst.is(vrf, t.get(),
                                                         [&] { return VrfSm::VrfMrouteTableSmIs(t, this); });
    } else {
      childSmVrfMrouteTableFanorelMrouteTablePtrConst.del(vrf);
    }
  }
  // The flood-set stream, in the second phase only, while the collection has a flood-set table.
  void handleL2FloodsetTable() {
    if (!initialized() || !initialScanDone() || !machine()) return;
    MrouteTable const *t = floodsetTable();
    if (!t) return;
    raiseL2<Scan>(machine(), t->mroutesInitialized());
  }

  Quorx::Children<L3::VrfName, VrfSm> childSmVrfMrouteTableFanorelMrouteTablePtrConst;
  Quorx::CollectionScan<L3::VrfName> vrfScan;
  Quorx::ScalarScan l2Scan;

 protected:
  void onInput(Zel::AttrId attr, Zel::Change const &c) override {
    if (attr == MrouteTableColl::attrVrfMrouteTable_) {
      vrfScan.handleKey(c.key<L3::VrfName>());
    } else if (attr == MrouteTableColl::attrL2FloodsetTable_) {
      l2Watch_->notifierIs(floodsetTable());  // the watch moves to the new table
      handleL2FloodsetTableChange();
    }
  }
  void notificationActiveChanged(bool on) override {
    childSmVrfMrouteTableFanorelMrouteTablePtrConst.activeIs(on);
    l2Watch_->notificationActiveIs(on);
  }
  void deleteChildren() override { childSmVrfMrouteTableFanorelMrouteTablePtrConst.delAll(); }
  void forEachChild(std::function<void(Quorx::InputSm &)> const &fn) override {
    childSmVrfMrouteTableFanorelMrouteTablePtrConst.forEach(fn);
  }

 private:
  MrouteTable const *floodsetTable() const { return en() ? en()->l2FloodsetTable().get() : nullptr; }
  // A new or removed flood-set table: recompute in the second phase, with or without a table.
  void handleL2FloodsetTableChange() {
    if (!initialized() || !initialScanDone() || !machine()) return;
    MrouteTable const *t = floodsetTable();
    raiseL2<Scan>(machine(), t ? Zel::Optional<bool>(t->mroutesInitialized()) : Zel::Optional<bool>());
  }
  void onL2Table(Zel::AttrId attr, Zel::Change const &) {
    if (attr == MrouteTable::attrMroutesInitialized_) react([this] { handleL2FloodsetTable(); });
  }

  Vorn::Ptr<Zel::Subscription<MrouteTableFamilySm>> l2Watch_;
};

}  // namespace Fanorel::QuorrCode::MrouteTableInitSm
