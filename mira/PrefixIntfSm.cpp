#include "mira/PrefixIntfSm.h"

#include <map>
#include <utility>
#include <vector>

#include "trace/DuoTrace.h"
#include "zel/Assert.h"
#include "zel/Collections.h"

namespace Fanorel {

namespace {
Vorn::DebugHandle *th() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("PrefixIntfSm");
  return h;
}
Flitlog::TraceHandle *fh() {
  static Flitlog::TraceHandle *const h = Flitlog::handle("PrefixIntfSm");
  return h;
}
}  // namespace

using Routing::Multicast::Fib::PimIntf::PrefixKey;

// What the publishers of one interface have published into one PIM interface status. The last
// publisher to let go of it ends it, which withdraws every prefix and the interface's status.
class PrefixIntfSm::Publication : public Vorn::Node {
 public:
  // The interface's publication in the status, the present one or a new one.
  static Vorn::Ptr<Publication> publicationIs(Nivo::IntfId intf, Vorn::Ptr<PimIntfStatus> const &status,
                                              IpGen::Status const *ip, Ip::IpIntfStatus const *entry) {
    if (auto const it = registry().find({status.get(), intf}); it != registry().end()) return it->second;
    auto p = Vorn::make<Publication>(intf, status);
    // Initialised once the publication is held and found: the status's readers may start another
    // publisher of the interface, which joins this one.
    p->handleInitialized(ip, entry);
    return p;
  }
  static std::size_t publisherCount(PimIntfStatus const &status, Nivo::IntfId intf) {
    auto const it = registry().find({&status, intf});
    return it == registry().end() ? 0 : it->second->publishers_;
  }

  Publication(Nivo::IntfId intf, Vorn::Ptr<PimIntfStatus> status) : intfId_(intf), pimIntfStatus_(std::move(status)) {
    registry().emplace(Key{pimIntfStatus_.get(), intfId_}, this);
  }
  ~Publication() override { handleDelete(); }

  Vorn::Ptr<Routing::Multicast::Fib::PimIntf::IntfStatus> const &intfStatus() const noexcept { return intfStatus_; }
  Nivo::IpGenPrefix const &prefix() const noexcept { return prefix_; }
  Nivo::IpGenAddrWithMask const &ipGenAddrWithMask() const noexcept { return zero_; }
  bool initialized() const noexcept { return initialized_; }
  std::size_t prefixCount() const noexcept { return intfStatus_ ? intfStatus_->routeCount() : 0; }
  void publisherIs(bool joins) noexcept { joins ? ++publishers_ : --publishers_; }

  // Every publisher of the interface runs the handlers; the first to see a change makes it, the
  // others find nothing left to do.
  void handlePrimary(Ip::IpIntfStatus const *entry, Nivo::IpGenAddrWithMask const &addr) {
    DTRACE(th(), 8, "handlePrimary activeAddrWithMask: {} intf: {}", addr, intfId_);
    if (!initialized_) return;
    Vorn::Hold const keep(this);  // a reader of the route set may drop the last publisher
    Nivo::IpGenPrefix const next = addr == zero_ || !addr ? Nivo::IpGenPrefix() : addr.subnet();
    if (next == prefix_) {
      DTRACE(th(), 8, "Prefix did not change");
      return;
    }
    Nivo::IpGenPrefix const old = prefix_;
    // A secondary address in the old subnet keeps its route.
    if (old == Nivo::IpGenPrefix() || !held(entry, old)) {
      DTRACE(th(), 5, "Deleting old prefix route for prefix {}, for intf: {}", old, intfId_);
      FLTRACE(fh(), 5, "handlePrimary(): Deleting prefix route: %s, for intf: %s", old, intfId_.shortName());
      withdraw(old);
    }
    prefix_ = next;
    DTRACE(th(), 7, "Setting new prefix: {}", next);
    if (next == Nivo::IpGenPrefix()) {
      DTRACE(th(), 7, "New prefix is null");
      return;
    }
    DTRACE(th(), 5, "Adding new prefix route for prefix {}, for intf: {}", next, intfId_);
    FLTRACE(fh(), 5, "handlePrimary(): Adding new prefix route: %s, for intf: %s", next, intfId_.shortName());
    publish(next);
  }

  void handleSecondary(Ip::IpIntfStatus const *entry, Nivo::IpGenAddrWithMask const &addr) {
    DTRACE(th(), 8, "handleSecondary addr: {} intf: {}", addr, intfId_);
    if (!initialized_) return;
    Vorn::Hold const keep(this);
    Nivo::IpGenPrefix const prefix = addr.subnet();
    if (entry && addr == entry->activeAddr()) return;
    if (prefix == Nivo::IpGenPrefix()) return;
    if (entry && entry->addrHas(addr)) {
      DTRACE(th(), 5, "Adding new prefix route for prefix {}, for intf: {}", prefix, intfId_);
      FLTRACE(fh(), 5, "handleSecondary(): Adding new prefix route: %s, for intf: %s", prefix, intfId_.shortName());
      publish(prefix);
    } else if (!held(entry, prefix)) {
      DTRACE(th(), 5, "Deleting prefix route for prefix {}, for intf: {}", prefix, intfId_);
      FLTRACE(fh(), 5, "handleSecondary(): Deleting prefix route: %s, for intf: %s", prefix, intfId_.shortName());
      withdraw(prefix);
    }
  }

  // The interface's IP entry came, went or was replaced, or the interface moved to another VRF:
  // brings every published prefix in line with the entry. The map entries are filed under the
  // VRF they were published in, so a VRF move withdraws them there and publishes them anew.
  void resync(Ip::IpIntfStatus const *entry) {
    if (!initialized_) return;
    Vorn::Hold const keep(this);
    L3::VrfName const vrf = entry ? entry->vrf() : L3::VrfName();
    if (vrf != vrf_) {
      withdrawAll();
      prefix_ = Nivo::IpGenPrefix();
      vrf_ = vrf;
    }
    Nivo::IpGenAddrWithMask const active = entry ? entry->activeAddr() : Nivo::IpGenAddrWithMask();
    handlePrimary(entry, active);
    if (!intfStatus_) return;
    std::vector<Nivo::IpGenPrefix> stale;
    for (auto const &r : intfStatus_->route())
      if (!held(entry, r.first)) stale.push_back(r.first);
    for (auto const &p : stale) withdraw(p);
    if (!entry) return;
    std::vector<Nivo::IpGenAddrWithMask> const addrs(entry->addr().begin(), entry->addr().end());
    for (auto const &a : addrs)
      if (a != active) handleSecondary(entry, a);
  }

 private:
  using Key = std::pair<PimIntfStatus const *, Nivo::IntfId>;
  // The live publications by status and interface. A publication holds its status, so an entry's
  // address is never that of another status. Never destroyed: a publication may end at exit.
  static std::map<Key, Publication *> &registry() {
    static auto *const publications = new std::map<Key, Publication *>;
    return *publications;
  }

  void handleInitialized(IpGen::Status const *ip, Ip::IpIntfStatus const *entry) {
    Nivo::AddressFamily const af = ip ? ip->af() : Nivo::AddressFamily::unknown;
    DUOTRACE(th(), fh(), 8, "handleInitialized af: {} intf: {}", af, intfId_);
    Nivo::IpGenAddrWithMask const active = entry ? entry->activeAddr() : Nivo::IpGenAddrWithMask();
    // Without an IP status no address is known and nothing is published.
    if (ip) {
      ZEL_ASSERT_TEXT(af == Nivo::AddressFamily::ipv4 || af == Nivo::AddressFamily::ipv6, "Unsupported address family");
      zero_ = af == Nivo::AddressFamily::ipv4 ? Nivo::IpGenAddrWithMask("0.0.0.0/0") : Nivo::IpGenAddrWithMask("::/0");
    }
    vrf_ = entry ? entry->vrf() : L3::VrfName();
    intfStatus_ = pimIntfStatus_->intfStatusIs(intfId_);
    initialized_ = true;
    handlePrimary(entry, active);
    if (!entry) return;
    std::vector<Nivo::IpGenAddrWithMask> const addrs(entry->addr().begin(), entry->addr().end());
    for (auto const &a : addrs)
      if (a != active) handleSecondary(entry, a);
  }

  void handleDelete() {
    registry().erase({pimIntfStatus_.get(), intfId_});
    DTRACE(th(), 8, "handleDelete intf: {}", intfId_);
    if (!initialized_) return;
    FLTRACE(fh(), 8, "handleDelete(): Delete All prefix mroutes for interface: %s", intfId_.shortName());
    withdrawAll();
    pimIntfStatus_->intfStatusDel(intfId_);
  }

  // Whether a configured address of the interface, the active one included, lies in the subnet.
  bool held(Ip::IpIntfStatus const *entry, Nivo::IpGenPrefix const &prefix) const {
    if (!entry) return false;
    auto const &active = entry->activeAddr();
    if (active && active != zero_ && active.subnet() == prefix) return true;
    for (auto const &a : entry->addr())
      if (a.subnet() == prefix) return true;
    return false;
  }

  void publish(Nivo::IpGenPrefix const &prefix) {
    pimIntfStatus_->srcToIntfMapIs(PrefixKey(vrf_, prefix), intfId_);
    if (intfStatus_) intfStatus_->routeIs(prefix);
  }
  // Map entry first, then the route entry. A map entry that another interface of the VRF has
  // taken over for the same subnet is that interface's and stays.
  void withdraw(Nivo::IpGenPrefix const &prefix) {
    PrefixKey const key(vrf_, prefix);
    if (pimIntfStatus_->srcToIntfMap(key) == intfId_) pimIntfStatus_->srcToIntfMapDel(key);
    if (intfStatus_) intfStatus_->routeDel(prefix);
  }
  void withdrawAll() {
    while (intfStatus_ && !intfStatus_->route().empty()) {
      Nivo::IpGenPrefix const prefix = intfStatus_->route().begin()->first;
      DTRACE(th(), 5, "Deleting prefix route for prefix {}, for intf: {}", prefix, intfId_);
      withdraw(prefix);
    }
  }

  Nivo::IntfId const intfId_;
  Vorn::Ptr<PimIntfStatus> const pimIntfStatus_;
  Vorn::Ptr<Routing::Multicast::Fib::PimIntf::IntfStatus> intfStatus_;
  Nivo::IpGenPrefix prefix_;
  Nivo::IpGenAddrWithMask zero_;
  // The VRF the map entries are filed under.
  L3::VrfName vrf_;
  bool initialized_ = false;
  std::size_t publishers_ = 0;
};

PrefixIntfSm::PrefixIntfSm(Nivo::IntfId intfId, Vorn::Ptr<IpGen::Status> ipGenStatus,
                           Vorn::Ptr<PimIntfStatus> pimIntfStatus)
    : intfId_(intfId), ipGenStatus_(std::move(ipGenStatus)), pimIntfStatus_(std::move(pimIntfStatus)) {
  Ip::IntfStatusDir const *dir = ipGenStatus_ ? ipGenStatus_->intfStatusDir() : nullptr;
  dirReactor_ = Vorn::make<Zel::Subscription<PrefixIntfSm>>(this, &PrefixIntfSm::ipDispatch, dir);
  intfReactor_ = Vorn::make<Zel::Subscription<PrefixIntfSm>>(this, &PrefixIntfSm::ipDispatch, ipIntf());
  if (pimIntfStatus_) {
    publication_ = Publication::publicationIs(intfId_, pimIntfStatus_, ipGenStatus_.get(), ipIntf());
    publication_->publisherIs(true);
  }
}

PrefixIntfSm::~PrefixIntfSm() {
  hasNotificationActiveIs(false);
  if (publication_) {
    // The last publisher of the interface takes its prefixes with it.
    publication_->publisherIs(false);
    publication_ = nullptr;
  }
  zelDoZombieReactors(true);
  dirReactor_->ownerDel();
  intfReactor_->ownerDel();
}

Vorn::Ptr<PrefixIntfSm> PrefixIntfSm::PrefixIntfSmIs(Nivo::IntfId intfId, Vorn::Ptr<IpGen::Status> ipGenStatus,
                                                     Vorn::Ptr<PimIntfStatus> pimIntfStatus) {
  auto sm = Vorn::make<PrefixIntfSm>(intfId, std::move(ipGenStatus), std::move(pimIntfStatus));
  sm->hasNotificationActiveIs(true);
  return sm;
}

Vorn::Ptr<Routing::Multicast::Fib::PimIntf::IntfStatus> const &PrefixIntfSm::intfStatus() const noexcept {
  static Vorn::Ptr<Routing::Multicast::Fib::PimIntf::IntfStatus> const none;
  return publication_ ? publication_->intfStatus() : none;
}

Nivo::IpGenPrefix PrefixIntfSm::prefix() const noexcept {
  return publication_ ? publication_->prefix() : Nivo::IpGenPrefix();
}

Nivo::IpGenAddrWithMask PrefixIntfSm::ipGenAddrWithMask() const noexcept {
  return publication_ ? publication_->ipGenAddrWithMask() : Nivo::IpGenAddrWithMask();
}

bool PrefixIntfSm::initialized() const noexcept { return publication_ && publication_->initialized(); }

std::size_t PrefixIntfSm::prefixCount() const noexcept { return publication_ ? publication_->prefixCount() : 0; }

std::size_t PrefixIntfSm::publisherCount(PimIntfStatus const &pimIntfStatus, Nivo::IntfId intf) {
  return Publication::publisherCount(pimIntfStatus, intf);
}

void PrefixIntfSm::hasNotificationActiveIs(bool on) {
  if (active_ == on) return;
  active_ = on;
  dirReactor_->notificationActiveIs(on && !zombie_);
  intfReactor_->notificationActiveIs(on && !zombie_);
}

void PrefixIntfSm::zelDoZombieReactors(bool zombie) {
  if (zombie_ == zombie) return;
  zombie_ = zombie;
  dirReactor_->notificationActiveIs(active_ && !zombie_);
  intfReactor_->notificationActiveIs(active_ && !zombie_);
}

Ip::IpIntfStatus const *PrefixIntfSm::ipIntf() const {
  Ip::IntfStatusDir const *dir = ipGenStatus_ ? ipGenStatus_->intfStatusDir() : nullptr;
  return dir ? dir->ipIntfStatus(intfId_).get() : nullptr;
}

void PrefixIntfSm::ipDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr == Ip::IntfStatusDir::attrIpIntfStatus_) {
    if (!change.keyIs<Nivo::IntfId>() || change.key<Nivo::IntfId>() != intfId_) return;
    intfReactor_->notifierIs(ipIntf());
    if (publication_) publication_->resync(ipIntf());
  } else if (attr == Ip::IpIntfStatus::attrActiveAddr_) {
    if (auto const *e = ipIntf()) handleActiveAddressChange(intfId_, e->activeAddr());
  } else if (attr == Ip::IpIntfStatus::attrAddr_) {
    if (change.keyIs<Nivo::IpGenAddrWithMask>())
      handleAddressChange(intfId_, change.key<Nivo::IpGenAddrWithMask>());
    else if (publication_)
      publication_->resync(ipIntf());
  } else if (attr == Ip::IpIntfStatus::attrVrf_) {
    if (publication_) publication_->resync(ipIntf());
  }
}

void PrefixIntfSm::handleActiveAddressChange(Nivo::IntfId intf, Nivo::IpGenAddrWithMask const &addr) {
  DTRACE(th(), 8, "handleActiveAddressChange intf: {} addr: {}", intf, addr);
  if (!initialized() || intf != intfId_) return;
  handlePrimary(addr);
}

void PrefixIntfSm::handleAddressChange(Nivo::IntfId intf, Nivo::IpGenAddrWithMask const &addr) {
  DTRACE(th(), 8, "handleAddressChange intf: {} addr: {}", intf, addr);
  if (intf != intfId_) return;
  // The active address is the active-address notification's.
  auto const *e = ipIntf();
  if (e && addr == e->activeAddr()) return;
  handleSecondary(addr);
}

void PrefixIntfSm::handlePrimary(Nivo::IpGenAddrWithMask const &activeAddrWithMask) {
  if (publication_) publication_->handlePrimary(ipIntf(), activeAddrWithMask);
}

void PrefixIntfSm::handleSecondary(Nivo::IpGenAddrWithMask const &addr) {
  if (publication_) publication_->handleSecondary(ipIntf(), addr);
}

}  // namespace Fanorel
