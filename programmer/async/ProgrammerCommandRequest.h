#pragma once
// Fanorel::ProgrammerCommandRequest: the debug print commands of the asynchronous programmer. The
// hardware agent creates one on its root machine and calls a command (by name, through the type
// system's operation dispatch) with the connection the request came on; the command walks every
// per-table programmer of the root and writes plain text lines to the connection. Commands change
// nothing.
//
//   auto req = ProgrammerCommandRequest::ProgrammerCommandRequestIs(root);
//   req->allowedUidIs(cliUid);                                    // default: the agent's own uid
//   req->doPrintVlans(CommandConnection::CommandConnectionIs(fd), Bridging::VlanIdOrNone(),
//   StatusToPrint::printAllGroups);
//
// A connection that is not a local client of the allowed uid gets nothing (traced and counted);
// a command stops at the first write that fails. The request does not own the root: the host
// clears it (mrouteRootSmIs(nullptr)) before the root goes.

#include <sys/types.h>

#include <cstdint>
#include <sstream>
#include <vector>

#include "nivo/EthAddr.h"
#include "pkg/bridging/VlanId.h"
#include "programmer/async/CommandConnection.h"
#include "programmer/async/L2Status.h"
#include "state/pvset/OifSet.h"
#include "vorn/Ptr.h"
#include "zel/Enum.h"

namespace Fanorel {

class AsyncMrouteRootSm;
class AsyncMrouteSm;

// Which entries a command prints, by their programming status.
enum class StatusToPrint : std::uint8_t {
  printAllGroups = 0,      // every entry (the VLAN commands skip those not present)
  printNotProgrammed = 1,  // not programmed or in progress
  printProgrammed = 2,
  printSummary = 3,  // no entry
};
ZEL_ENUM(StatusToPrint, "Fanorel::StatusToPrint", printAllGroups, printNotProgrammed, printProgrammed, printSummary);

class ProgrammerCommandRequest : public Vorn::Node {
 public:
  using Connection = Vorn::Ptr<CommandConnection>;

  explicit ProgrammerCommandRequest(AsyncMrouteRootSm *mrouteRootSm);
  static Vorn::Ptr<ProgrammerCommandRequest> ProgrammerCommandRequestIs(AsyncMrouteRootSm *mrouteRootSm);

  AsyncMrouteRootSm *mrouteRootSm() const noexcept { return mrouteRootSm_; }
  void mrouteRootSmIs(AsyncMrouteRootSm *root) noexcept { mrouteRootSm_ = root; }
  // The uid whose local clients are answered.
  uid_t allowedUid() const noexcept { return allowedUid_; }
  void allowedUidIs(uid_t uid) noexcept { allowedUid_ = uid; }
  // Connections refused (not local, or another uid).
  std::uint64_t refusedConnections() const noexcept { return refused_; }

  // Per VLAN (vlan none: every VLAN) the Ethernet groups selected by status; one
  // "00:00:00:00:00:00 \n" line for a programmer that printed none (unless printSummary).
  void doPrintEthGroups(Connection const &socket, Bridging::VlanIdOrNone vlan, Nivo::EthAddr ethAddr,
                        StatusToPrint status);
  // Per VLAN its flood set; "no vlan floodsets\n" for a programmer that printed none.
  void doPrintVlans(Connection const &socket, Bridging::VlanIdOrNone vlan, StatusToPrint status);
  // Every failed route: key and failure reason, right-aligned in 30 and 50 columns.
  void doPrintFailedGroups(Connection const &socket);
  // Per VLAN its unknown-multicast flood route; "no default route\n" for a programmer that printed
  // none.
  void doPrintVlanMulticastFloodsets(Connection const &socket, Bridging::VlanIdOrNone vlan, StatusToPrint status);
  // The Ethernet groups of one VLAN (ethAddr all zero: every group); whether a line was written.
  bool doPrintVlanEthGroups(Connection const &socket, Vorn::Ptr<VlanStatus> const &vlanStatus, Nivo::EthAddr ethAddr,
                            StatusToPrint status);

 private:
  struct VlanRow;
  // The connection may be answered; refusals are traced and counted.
  bool admitted(Connection const &socket, char const *command);
  std::vector<AsyncMrouteSm const *> l2Programmers() const;
  void printVlanEntries(CommandConnection &socket, Bridging::VlanIdOrNone vlan, StatusToPrint status,
                        VlanRow const &row);
  bool printVlanEthGroups(CommandConnection &socket, VlanStatus const &vlanStatus, Nivo::EthAddr const &ethAddr,
                          StatusToPrint status);

  AsyncMrouteRootSm *mrouteRootSm_;
  uid_t allowedUid_;
  std::uint64_t refused_ = 0;
};

// Appends the interfaces of the set (its ports, once each, and "Cpu" when it sends to the CPU),
// sorted, each short name followed by ",", to the line begun in `stream` and writes the line.
// False when the write failed.
bool doPrintOifSet(CommandConnection &socket, OifSet const *oifSet, std::ostringstream &stream);

}  // namespace Fanorel
