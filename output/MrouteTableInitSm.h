#pragma once
// Fanorel::MrouteTableInitSm: tells when every route table has finished its first review after a
// reload, and writes that into the reload status.
//
// A dataflow machine over the IPv4 and IPv6 route-table collections; its program:
//   quorx_stream0..3 = from( ipv4/ipv6MrouteTable.vrfMrouteTable[].mroutesInitialized ) and
//                      from( ipv4/ipv6MrouteTable.l2FloodsetTable.mroutesInitialized )
//   tableInitStream  = merge( quorx_stream0, quorx_stream1, quorx_stream2, quorx_stream3 ),
//                      deferred and coalesced under one key
//   filter( ( ipv4MrouteTable.mrouteTables > 0 ) || ( ipv6MrouteTable.mrouteTables > 0 ) )
//   into( reloadStatus.stage ): 1 when both collections answer mroutesInitialized(), else 0
//   into( reloadStatus.mrouteTableReviewCompleteTS ): the current time, with the stage 1 only
// The events carry values the program does not use: every event recomputes from the
// collections' own answers. The input machines are in MrouteTableInitInputSms.h.

#include "pkg/l3/Vrf.h"
#include "quorx/DeferredStream.h"
#include "quorx/Root.h"
#include "state/route/MrouteReloadStatus.h"
#include "state/route/MrouteTableColl.h"
#include "zel/Optional.h"
#include "zel/ValueFields.h"

namespace Fanorel {

namespace QuorrCode::MrouteTableInitSm {
template <unsigned Scan>
class MrouteTableFamilySm;
using Ipv4MrouteTableSm0 = MrouteTableFamilySm<0>;
using Ipv6MrouteTableSm2 = MrouteTableFamilySm<2>;
}  // namespace QuorrCode::MrouteTableInitSm

class MrouteTableInitSm : public Quorx::Root {
 public:
  // The key of the merged stream's backlog; the machine only uses inProgress true.
  struct TableInitStreamCodefKeyType {
    bool inProgress = false;
    TableInitStreamCodefKeyType() = default;
    explicit TableInitStreamCodefKeyType(bool p) : inProgress(p) {}
    ZEL_VALUE_FIELDS(TableInitStreamCodefKeyType, "Fanorel::MrouteTableInitSm::TableInitStreamCodefKeyType",
                     inProgress);
  };
  using TableInitStream = Quorx::DeferredStream<TableInitStreamCodefKeyType>;

  static Vorn::Ptr<MrouteTableInitSm> MrouteTableInitSmIs(Vorn::PtrConst<MrouteTableColl> const &ipv4MrouteTable,
                                                          Vorn::PtrConst<MrouteTableColl> const &ipv6MrouteTable,
                                                          Vorn::Ptr<MrouteReloadStatus> const &reloadStatus,
                                                          Quorx::SmControl const &control);

  MrouteTableInitSm(Vorn::PtrConst<MrouteTableColl> ipv4MrouteTable, Vorn::PtrConst<MrouteTableColl> ipv6MrouteTable,
                    Vorn::Ptr<MrouteReloadStatus> reloadStatus, Quorx::SmControl const &control);
  ~MrouteTableInitSm() override;

  MrouteTableColl const *ipv4MrouteTable() const noexcept { return ipv4MrouteTable_.get(); }
  MrouteTableColl const *ipv6MrouteTable() const noexcept { return ipv6MrouteTable_.get(); }
  MrouteReloadStatus *reloadStatus() const noexcept { return reloadStatus_.get(); }
  QuorrCode::MrouteTableInitSm::Ipv6MrouteTableSm2 *ipv6MrouteTableSm2() const;
  QuorrCode::MrouteTableInitSm::Ipv4MrouteTableSm0 *ipv4MrouteTableSm0() const;
  TableInitStream *tableInitStream() const noexcept { return tableInitStream_; }

  // The stream entries, called by the input machines.
  void eventToQuorx_stream0(L3::VrfName const &vrfName, Zel::Optional<bool> const &value);
  void eventToQuorx_stream1(Zel::Optional<bool> const &value);
  void eventToQuorx_stream2(L3::VrfName const &vrfName, Zel::Optional<bool> const &value);
  void eventToQuorx_stream3(Zel::Optional<bool> const &value);
  // The merged stream's own entry.
  void eventToTableInitStream(::QuorrCode::Unit);
  // The program: the filter and both into steps.
  void eventToTableInitStreamInternal();
  // The stream run (each run of "MrouteTableInitSm-tableInitStreamTask").
  void handleTableInitStreamCodef() { tableInitStream_->handleStream(); }

  // The readiness handlers.
  void handleReloadStatusMrouteTableReviewCompleteTSOutputInputReady() { tsOutput_->handleInputReady(); }
  void handleReloadStatusStageOutputInputReady() { stageOutput_->handleInputReady(); }
  void handleTableInitStreamCodefInputReady() { tableInitStream_->handleInputReady(); }

 protected:
  void checkArgs() override;

 private:
  void merged();

  Vorn::PtrConst<MrouteTableColl> ipv4MrouteTable_;
  Vorn::PtrConst<MrouteTableColl> ipv6MrouteTable_;
  Vorn::Ptr<MrouteReloadStatus> reloadStatus_;
  Quorx::EventSinkOutput *tsOutput_;
  Quorx::EventSinkOutput *stageOutput_;
  TableInitStream *tableInitStream_;
};

Vorn::Ptr<MrouteTableInitSm> mrouteTableInitSmFactory(Vorn::PtrConst<MrouteTableColl> const &ipv4MrouteTable,
                                                      Vorn::PtrConst<MrouteTableColl> const &ipv6MrouteTable,
                                                      Vorn::Ptr<MrouteReloadStatus> const &reloadStatus,
                                                      Quorx::SmControl const &control);

}  // namespace Fanorel
