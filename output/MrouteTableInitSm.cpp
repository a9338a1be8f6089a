#include "output/MrouteTableInitSm.h"

#include "output/MrouteTableInitInputSms.h"
#include "quorx/Pipeline.h"
#include "zel/System.h"

namespace Fanorel {

namespace Sm = QuorrCode::MrouteTableInitSm;

MrouteTableInitSm::MrouteTableInitSm(Vorn::PtrConst<MrouteTableColl> ipv4MrouteTable,
                                     Vorn::PtrConst<MrouteTableColl> ipv6MrouteTable,
                                     Vorn::Ptr<MrouteReloadStatus> reloadStatus, Quorx::SmControl const &control)
    : Quorx::Root({.fullName = "Fanorel::MrouteTableInitSm",
                   .defaultSynchronous = false,
                   .streams = {"quorx_stream3", "quorx_stream2", "quorx_stream1", "quorx_stream0"},
                   .initialIdle = true},
                  control),
      ipv4MrouteTable_(std::move(ipv4MrouteTable)),
      ipv6MrouteTable_(std::move(ipv6MrouteTable)),
      reloadStatus_(std::move(reloadStatus)) {
  // Output order: the timestamp, the stage, then the merged stream that feeds both.
  tsOutput_ =
      outputIs<Quorx::EventSinkOutput>("reloadStatusMrouteTableReviewCompleteTSOutput", Quorx::Feeds::generation());
  stageOutput_ = outputIs<Quorx::EventSinkOutput>("reloadStatusStageOutput", Quorx::Feeds::generation());
  tableInitStream_ = outputIs<TableInitStream>("tableInitStream", Quorx::Feeds::all(),
                                               [this](TableInitStreamCodefKeyType const &) { merged(); });
  inputSlotIs(
      "ipv6MrouteTableSm2", [this] { return ipv6MrouteTable_.get(); },
      [this] { return Sm::Ipv6MrouteTableSm2::MrouteTableFamilySmIs(ipv6MrouteTable_, this); });
  inputSlotIs(
      "ipv4MrouteTableSm0", [this] { return ipv4MrouteTable_.get(); },
      [this] { return Sm::Ipv4MrouteTableSm0::MrouteTableFamilySmIs(ipv4MrouteTable_, this); });
  handleInitialized();
}

MrouteTableInitSm::~MrouteTableInitSm() = default;

Vorn::Ptr<MrouteTableInitSm> MrouteTableInitSm::MrouteTableInitSmIs(
    Vorn::PtrConst<MrouteTableColl> const &ipv4MrouteTable, Vorn::PtrConst<MrouteTableColl> const &ipv6MrouteTable,
    Vorn::Ptr<MrouteReloadStatus> const &reloadStatus, Quorx::SmControl const &control) {
  auto sm = Vorn::make<MrouteTableInitSm>(ipv4MrouteTable, ipv6MrouteTable, reloadStatus, control);
  sm->hasNotificationActiveIs(true);
  return sm;
}

Vorn::Ptr<MrouteTableInitSm> mrouteTableInitSmFactory(Vorn::PtrConst<MrouteTableColl> const &ipv4MrouteTable,
                                                      Vorn::PtrConst<MrouteTableColl> const &ipv6MrouteTable,
                                                      Vorn::Ptr<MrouteReloadStatus> const &reloadStatus,
                                                      Quorx::SmControl const &control) {
  return MrouteTableInitSm::MrouteTableInitSmIs(ipv4MrouteTable, ipv6MrouteTable, reloadStatus, control);
}

Sm::Ipv6MrouteTableSm2 *MrouteTableInitSm::ipv6MrouteTableSm2() const {
  return static_cast<Sm::Ipv6MrouteTableSm2 *>(inputSm(0));
}

Sm::Ipv4MrouteTableSm0 *MrouteTableInitSm::ipv4MrouteTableSm0() const {
  return static_cast<Sm::Ipv4MrouteTableSm0 *>(inputSm(1));
}

void MrouteTableInitSm::checkArgs() {
  checkArg(ipv4MrouteTable_ != nullptr, "ipv4MrouteTable");
  checkArg(ipv6MrouteTable_ != nullptr, "ipv6MrouteTable");
  checkArg(reloadStatus_ != nullptr, "reloadStatus");
}

void MrouteTableInitSm::eventToQuorx_stream0(L3::VrfName const &, Zel::Optional<bool> const &) {
  if (!open()) return;
  QTRACE(7, "Line 15: from( ipv4MrouteTable.vrfMrouteTable[].mroutesInitialized ):");
  eventToTableInitStream({});
}

void MrouteTableInitSm::eventToQuorx_stream1(Zel::Optional<bool> const &) {
  if (!open()) return;
  QTRACE(7, "Line 15: from( ipv4MrouteTable.l2FloodsetTable.mroutesInitialized ):");
  eventToTableInitStream({});
}

void MrouteTableInitSm::eventToQuorx_stream2(L3::VrfName const &, Zel::Optional<bool> const &) {
  if (!open()) return;
  QTRACE(7, "Line 15: from( ipv6MrouteTable.vrfMrouteTable[].mroutesInitialized ):");
  eventToTableInitStream({});
}

void MrouteTableInitSm::eventToQuorx_stream3(Zel::Optional<bool> const &) {
  if (!open()) return;
  QTRACE(7, "Line 15: from( ipv6MrouteTable.l2FloodsetTable.mroutesInitialized ):");
  eventToTableInitStream({});
}

void MrouteTableInitSm::eventToTableInitStream(::QuorrCode::Unit) {
  tableInitStream_->eventIs(TableInitStreamCodefKeyType(true));
}

void MrouteTableInitSm::eventToTableInitStreamInternal() { merged(); }

void MrouteTableInitSm::merged() {
  if (!open()) return;
  QTRACE(7, "tableInitStream = merge( quorx_stream0, quorx_stream1, quorx_stream2, quorx_stream3 ):");
  bool const tables = ipv4MrouteTable_->mrouteTables() > 0 || ipv6MrouteTable_->mrouteTables() > 0;
  if (!Quorx::filter(*this, tables, "( ( ipv4MrouteTable.mrouteTables > 0 ) || ( ipv6MrouteTable.mrouteTables > 0 ) )"))
    return;
  bool const initialized = ipv4MrouteTable_->mroutesInitialized() && ipv6MrouteTable_->mroutesInitialized();
  MrouteReloadStatus::Stage const stage =
      initialized ? MrouteReloadStatus::Stage::tablesInitialized : MrouteReloadStatus::Stage::tablesNotInitialized;
  QTRACE(7, "into( reloadStatus.stage ): inserting value={}", stage);
  reloadStatus_->stageIs(stage);
  if (!initialized) return;
  Zel::Seconds const now = Zel::System::currentTime();
  QTRACE(7, "into( reloadStatus.mrouteTableReviewCompleteTS ): inserting value={}", now);
  reloadStatus_->mrouteTableReviewCompleteTSIs(now);
}

}  // namespace Fanorel
