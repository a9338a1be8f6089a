// The debug print commands. Lines are built with constant formats (the data are arguments, never
// a format) and written one per call to the connection; collections are walked in their own
// order, only the interfaces inside a line are sorted.

#include "programmer/async/ProgrammerCommandRequest.h"

#include <fmt/format.h>
#include <unistd.h>

#include <optional>
#include <set>
#include <vector>

#include "programmer/async/AsyncMrouteRootSm.h"
#include "programmer/async/AsyncZelMroute.h"
#include "trace/DebugHandle.h"
#include "zel/Reflect.h"

// The strings name the parameters in the order of the method's signature, so the two have to
// change together.
ZEL_REFLECT_OP(Fanorel::ProgrammerCommandRequest, doPrintEthGroups, "socket", "vlan", "ethAddr", "status");
ZEL_REFLECT_OP(Fanorel::ProgrammerCommandRequest, doPrintVlans, "socket", "vlan", "status");
ZEL_REFLECT_OP(Fanorel::ProgrammerCommandRequest, doPrintFailedGroups, "socket");
ZEL_REFLECT_OP(Fanorel::ProgrammerCommandRequest, doPrintVlanMulticastFloodsets, "socket", "vlan", "status");
ZEL_REFLECT_OP(Fanorel::ProgrammerCommandRequest, doPrintVlanEthGroups, "socket", "vlanStatus", "ethAddr", "status");

namespace Fanorel {

namespace {
Vorn::DebugHandle *th() {
  // Looked up on the first call and kept, so nothing is asked of the platform during static
  // initialisation.
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("MrouteCommand");
  return h;
}
using Key = Routing::Multicast::Fib::IpGenRouteKey;
using ZelMroute = AsyncMrouteSm::ZelMroute;

// An entry still in progress counts as not programmed. notPresent does not: there is nothing to
// program for it.
bool notProgrammed(ProgrammingStatus s) {
  return s == ProgrammingStatus::notProgrammed || s == ProgrammingStatus::inProgress;
}

// One line; the first failed write is traced, and every later one is dropped by the connection.
bool writeLine(CommandConnection &socket, std::string_view text) {
  // Read before the write, because the write itself sets the error. Only the call that turns ok()
  // from true to false is traced, so a dead connection gives one trace line.
  bool const wasOk = socket.ok();
  if (socket.write(text)) return true;
  if (wasOk) DTRACE(th(), 2, "write to connection {} failed (errno {}): command ends", socket.fd(), socket.error());
  return false;
}

// The VLAN the command asks for: none, or 1 to 4094 (the VLAN type's range error otherwise).
std::optional<Bridging::VlanId> askedVlan(Bridging::VlanIdOrNone vlan) {
  if (vlan.isNone()) return std::nullopt;
  return Bridging::VlanId(vlan.value());
}
}  // namespace

// The two VLAN commands differ only in the entry of the VLAN they show.
struct ProgrammerCommandRequest::VlanRow {
  // Pointers to members, so that printVlanEntries can read either the flood set or the default
  // route of a VlanStatus with the same loop. The two must name the same entry, and routeKey must
  // build the key of that entry.
  ProgrammingStatus VlanStatus::*status;
  OifSetRef VlanStatus::*oifSet;
  Key (*routeKey)(Bridging::VlanId);
  char const *none;
};

// The allowed client is the effective uid of this process when the object is built: an agent
// running as uid 0 answers a peer with uid 0 and refuses one with uid 1000.
ProgrammerCommandRequest::ProgrammerCommandRequest(AsyncMrouteRootSm *mrouteRootSm)
    : mrouteRootSm_(mrouteRootSm), allowedUid_(::geteuid()) {}

Vorn::Ptr<ProgrammerCommandRequest> ProgrammerCommandRequest::ProgrammerCommandRequestIs(
    AsyncMrouteRootSm *mrouteRootSm) {
  return Vorn::make<ProgrammerCommandRequest>(mrouteRootSm);
}

// The gate of the public commands, called before anything is written. The order of the tests
// matters, since each relies on the one before: the connection must exist before it is asked
// anything, and it must be local before its uid is read. Each refusal adds one to refused_ and
// sends nothing to the client.
bool ProgrammerCommandRequest::admitted(Connection const &socket, char const *command) {
  DTRACE(th(), 8, "{}", command);
  if (!socket) {
    ++refused_;
    DTRACE(th(), 1, "{}: no connection", command);
    return false;
  }
  if (!socket->local()) {
    ++refused_;
    DTRACE(th(), 1, "{}: connection {} refused: {}", command, socket->fd(), socket->notLocalWhy());
    return false;
  }
  if (!socket->authorisedFor(allowedUid_)) {
    ++refused_;
    // peerUid() can be dereferenced because local() was true above, which means the uid is
    // present.
    DTRACE(th(), 1, "{}: connection {} refused: peer uid {} is not {}", command, socket->fd(), *socket->peerUid(),
           allowedUid_);
    return false;
  }
  return true;
}

// Writes the whole stream as one line, so the caller passes a new stream that holds just the start
// of the line. A null set adds no interfaces, and the start is still printed.
bool doPrintOifSet(CommandConnection &socket, OifSet const *oifSet, std::ostringstream &stream) {
  // The set sorts the interfaces and drops repeats: a port that is in the output set for VLANs 10
  // and 20 is shown once.
  std::set<Nivo::IntfId> intfs;
  if (oifSet) {
    PortVlanSet const &pvs = oifSet->portVlanSet();
    if (pvs.toCpu()) intfs.insert(Nivo::IntfId("Cpu"));
    for (auto const &pv : pvs) intfs.insert(pv.port);
  }
  for (auto const &intf : intfs) stream << intf.shortName() << ',';
  return writeLine(socket, fmt::format("{}\n", stream.str()));
}

void ProgrammerCommandRequest::doPrintFailedGroups(Connection const &socket) {
  // Admission is tested first, so a refused client is counted even when there is no root. The walk
  // does not use l2Programmers(), so programmers without L2 status are shown too.
  if (!admitted(socket, "doPrintFailedGroups") || !mrouteRootSm_) return;
  for (auto const &[vrfName, sm] : mrouteRootSm_->asyncMrouteSmColl())
    for (auto const &[key, failed] : sm->failedMrouteColl()) {
      // A failed key without a route state is still listed, with a default reason.
      MrouteFailureReason const reason = failed.mroute ? failed.mroute->reason() : MrouteFailureReason();
      // The widths are minimums: a line is 82 characters with its newline when both texts fit, and
      // a longer text is not cut but pushes the line wider.
      if (!writeLine(*socket, fmt::format("{:>30}:{:>50}\n", key.pretty(), reason.pretty()))) return;
    }
}

void ProgrammerCommandRequest::doPrintVlans(Connection const &socket, Bridging::VlanIdOrNone vlan,
                                            StatusToPrint status) {
  static VlanRow const row{&VlanStatus::vlanFloodsetStatus, &VlanStatus::vlanFloodsetOifSet,
                           &Key::makeRouteKeyVlanFloodset, "no vlan floodsets\n"};
  if (!admitted(socket, "doPrintVlans")) return;
  printVlanEntries(*socket, vlan, status, row);
}

void ProgrammerCommandRequest::doPrintVlanMulticastFloodsets(Connection const &socket, Bridging::VlanIdOrNone vlan,
                                                             StatusToPrint status) {
  static VlanRow const row{&VlanStatus::defaultRouteStatus, &VlanStatus::defaultRouteOifSet,
                           &Key::makeRouteKeyMulticastFloodset, "no default route\n"};
  if (!admitted(socket, "doPrintVlanMulticastFloodsets")) return;
  printVlanEntries(*socket, vlan, status, row);
}

// The programmers of the root in order, up to the first without L2 status, which ends the
// VLAN and Ethernet-group commands.
std::vector<AsyncMrouteSm const *> ProgrammerCommandRequest::l2Programmers() const {
  std::vector<AsyncMrouteSm const *> out;
  if (!mrouteRootSm_) {
    DTRACE(th(), 8, "No mrouteRootSm.");
    // An empty result means the loops of the callers do not run, so the client gets no line at
    // all.
    return out;
  }
  for (auto const &[vrfName, sm] : mrouteRootSm_->asyncMrouteSmColl()) {
    if (!sm->l2Status()) {
      DTRACE(th(), 8, "No L2 Status.");
      break;
    }
    out.push_back(sm.get());
  }
  return out;
}

void ProgrammerCommandRequest::printVlanEntries(CommandConnection &socket, Bridging::VlanIdOrNone vlan,
                                                StatusToPrint status, VlanRow const &row) {
  for (AsyncMrouteSm const *sm : l2Programmers()) {
    L2Status const *l2 = sm->l2Status();
    std::vector<Vorn::Ptr<VlanStatus>> candidates;
    // A VLAN without an entry leaves the list empty, which leads to the row's none line below.
    if (auto const one = askedVlan(vlan)) {
      if (auto vs = l2->vlanStatus(*one)) candidates.push_back(vs);
    } else {
      for (auto const &[id, vs] : l2->vlanStatus()) candidates.push_back(vs);
    }
    bool printed = false;
    for (auto const &vs : candidates) {
      ProgrammingStatus const entry = (*vs).*row.status;
      OifSet const *set = nullptr;
      bool selected = false;
      switch (status) {
        case StatusToPrint::printAllGroups: selected = entry != ProgrammingStatus::notPresent; break;
        case StatusToPrint::printProgrammed: selected = entry == ProgrammingStatus::programmed; break;
        case StatusToPrint::printNotProgrammed: selected = notProgrammed(entry); break;
        case StatusToPrint::printSummary: break;
      }
      if (!selected) continue;
      if (status == StatusToPrint::printNotProgrammed) {
        // What the route table asks for, not what the chips hold.
        ZelMroute const *zm = sm->zelMroute(row.routeKey(vs->vlanId()));
        // Without a route or its state the set is null, and the VLAN is still printed, with no
        // interfaces.
        set = zm && zm->mroute() ? zm->mroute()->oifSet().get() : nullptr;
      } else {
        set = ((*vs).*row.oifSet).get();
      }
      std::ostringstream line;
      line << "Vlan " << vs->vlanId().value() << ": ";
      printed = true;
      if (!doPrintOifSet(socket, set, line)) return;
    }
    // Written per programmer, not per command: two programmers with nothing selected give two such
    // lines.
    if (!printed && !writeLine(socket, row.none)) return;
  }
}

void ProgrammerCommandRequest::doPrintEthGroups(Connection const &socket, Bridging::VlanIdOrNone vlan,
                                                Nivo::EthAddr ethAddr, StatusToPrint status) {
  if (!admitted(socket, "doPrintEthGroups")) return;
  for (AsyncMrouteSm const *sm : l2Programmers()) {
    L2Status const *l2 = sm->l2Status();
    bool printed = false;
    if (auto const one = askedVlan(vlan)) {
      if (auto vs = l2->vlanStatus(*one)) printed = printVlanEthGroups(*socket, *vs, ethAddr, status);
    } else {
      for (auto const &[id, vs] : l2->vlanStatus()) {
        // The call stands before the || so that it runs for every VLAN. With printed first, the
        // groups of the VLANs after the first match would be skipped.
        printed = printVlanEthGroups(*socket, *vs, ethAddr, status) || printed;
        // The result cannot tell a failed write, because printVlanEthGroups returns true once it
        // has tried a line; the connection has to be asked.
        if (!socket->ok()) return;
      }
    }
    if (!socket->ok()) return;
    // The zero address is the line for a programmer with no group to show; printSummary goes
    // without it.
    if (!printed && status != StatusToPrint::printSummary && !writeLine(*socket, "00:00:00:00:00:00 \n")) return;
  }
}

bool ProgrammerCommandRequest::doPrintVlanEthGroups(Connection const &socket, Vorn::Ptr<VlanStatus> const &vlanStatus,
                                                    Nivo::EthAddr ethAddr, StatusToPrint status) {
  // This entry point checks admission itself. doPrintEthGroups has already done so and calls
  // printVlanEthGroups directly, so a command is not checked again for each VLAN.
  if (!admitted(socket, "doPrintVlanEthGroups") || !vlanStatus) return false;
  return printVlanEthGroups(*socket, *vlanStatus, ethAddr, status);
}

bool ProgrammerCommandRequest::printVlanEthGroups(CommandConnection &socket, VlanStatus const &vlanStatus,
                                                  Nivo::EthAddr const &ethAddr, StatusToPrint status) {
  std::vector<Vorn::Ptr<EthGroup>> candidates;
  // No address means all groups of the VLAN; a given address yields one candidate or none.
  if (ethAddr.isNone()) {
    for (auto const &[addr, eg] : vlanStatus.ethGroup()) candidates.push_back(eg);
  } else if (auto eg = vlanStatus.ethGroup(ethAddr)) {
    candidates.push_back(eg);
  }
  bool printed = false;
  for (auto const &eg : candidates) {
    bool selected = false;
    switch (status) {
      // A group in the map is shown whatever its status, without the notPresent test that
      // printVlanEntries needs for its fixed fields.
      case StatusToPrint::printAllGroups: selected = true; break;
      case StatusToPrint::printProgrammed: selected = eg->status == ProgrammingStatus::programmed; break;
      case StatusToPrint::printNotProgrammed: selected = notProgrammed(eg->status); break;
      case StatusToPrint::printSummary: break;
    }
    if (!selected) continue;
    std::ostringstream line;
    line << eg->ethAddr().stringValue() << ' ';
    printed = true;
    // The interfaces come from the group's own record for every selection, while printVlanEntries
    // turns to the route table for entries not yet programmed.
    if (!doPrintOifSet(socket, eg->oifSet.get(), line)) break;
  }
  return printed;
}

}  // namespace Fanorel
