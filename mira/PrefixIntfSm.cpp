#include "mira/PrefixIntfSm.h"

#include <map>
#include <utility>

#include "trace/DuoTrace.h"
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
  static Vorn::Ptr<Publication> publicationIs(Nivo::IntfId intf, Vorn::Ptr<PimIntfStatus> const &status) {
    if (auto const it = registry().find({status.get(), intf}); it != registry().end()) return it->second;
    auto p = Vorn::make<Publication>(intf, status);
    // Created once the publication is held and found: the status's readers may start another
    // publisher of the interface, which joins this one.
    p->intfStatus_ = status->intfStatusIs(intf);
    return p;
  }
  static std::size_t publisherCount(PimIntfStatus const &status, Nivo::IntfId intf) {
    auto const it = registry().find({&status, intf});
    return it == registry().end() ? 0 : it->second->publishers_;
  }

  Publication(Nivo::IntfId intf, Vorn::Ptr<PimIntfStatus> status) : intfId_(intf), pimIntfStatus_(std::move(status)) {
    registry().emplace(Key{pimIntfStatus_.get(), intfId_}, this);
  }
  ~Publication() override {
    registry().erase({pimIntfStatus_.get(), intfId_});
    DUOTRACE(th(), fh(), 8, "handleDelete(): Delete All prefix mroutes for interface: {}", intfId_);
    while (!published_.empty()) {
      Nivo::IpGenPrefix const prefix = published_.begin()->first;
      withdraw(prefix, published_.begin()->second);
    }
    pimIntfStatus_->intfStatusDel(intfId_);
  }

  Vorn::Ptr<Routing::Multicast::Fib::PimIntf::IntfStatus> const &intfStatus() const noexcept { return intfStatus_; }
  std::size_t prefixCount() const noexcept { return published_.size(); }
  void publisherIs(bool joins) noexcept { joins ? ++publishers_ : --publishers_; }

  // Every publisher of the interface brings the publication in line; the first to see a change
  // makes it, the others find nothing left to do.
  void handleAddresses(IpGen::Status const *ipGenStatus) {
    if (!intfStatus_) return;
    Vorn::Hold const keep(this);  // a reader of the route set may drop the last publisher
    Ip::IntfStatusDir const *dir = ipGenStatus ? ipGenStatus->intfStatusDir() : nullptr;
    auto const entry = dir ? dir->ipIntfStatus(intfId_) : nullptr;
    // The subnets the interface's addresses give, each once (two addresses in one subnet keep it).
    Zel::OrderedSet<Nivo::IpGenPrefix> wanted;
    auto const want = [&](Nivo::IpGenAddrWithMask const &a) {
      if (a.len() == 0 || a.af() == Nivo::AddressFamily::unknown) return;
      wanted.insert(a.subnet());
    };
    L3::VrfName vrf;
    if (entry) {
      vrf = entry->vrf();
      want(entry->activeAddr());
      for (auto const &a : entry->addr()) want(a);
    }
    for (Zel::Cursor<decltype(published_)> c(published_); !c.done(); c.advance()) {
      auto const [prefix, key] = c.entry();
      if (!wanted.has(prefix) || key.vrfName != vrf) withdraw(prefix, key);
    }
    for (auto const &prefix : wanted) {
      if (published_.has(prefix)) continue;
      PrefixKey const key(vrf, prefix);
      DUOTRACE(th(), fh(), 5, "Adding new prefix route for prefix {}, for intf: {}", prefix, intfId_);
      published_.put(prefix, key);
      pimIntfStatus_->srcToIntfMapIs(key, intfId_);
      intfStatus_->routeIs(prefix);
    }
  }

 private:
  using Key = std::pair<PimIntfStatus const *, Nivo::IntfId>;
  // The live publications by status and interface. A publication holds its status, so an entry's
  // address is never that of another status. Never destroyed: a publication may end at exit.
  static std::map<Key, Publication *> &registry() {
    static auto *const publications = new std::map<Key, Publication *>;
    return *publications;
  }

  void withdraw(Nivo::IpGenPrefix const &prefix, PrefixKey const &key) {
    DUOTRACE(th(), fh(), 5, "Deleting prefix route for prefix {}, for intf: {}", prefix, intfId_);
    PrefixKey const k = key;
    published_.erase(prefix);
    pimIntfStatus_->srcToIntfMapDel(k);
    if (intfStatus_) intfStatus_->routeDel(prefix);
  }

  Nivo::IntfId const intfId_;
  Vorn::Ptr<PimIntfStatus> const pimIntfStatus_;
  Vorn::Ptr<Routing::Multicast::Fib::PimIntf::IntfStatus> intfStatus_;
  Zel::OrderedMap<Nivo::IpGenPrefix, PrefixKey> published_;
  std::size_t publishers_ = 0;
};

PrefixIntfSm::PrefixIntfSm(Nivo::IntfId intfId, Vorn::Ptr<IpGen::Status> ipGenStatus,
                           Vorn::Ptr<PimIntfStatus> pimIntfStatus)
    : intfId_(intfId), ipGenStatus_(std::move(ipGenStatus)), pimIntfStatus_(std::move(pimIntfStatus)) {
  Ip::IntfStatusDir const *dir = ipGenStatus_ ? ipGenStatus_->intfStatusDir() : nullptr;
  dirReactor_ = Vorn::make<Zel::Subscription<PrefixIntfSm>>(this, &PrefixIntfSm::ipDispatch, dir);
  intfReactor_ = Vorn::make<Zel::Subscription<PrefixIntfSm>>(this, &PrefixIntfSm::ipDispatch,
                                                             dir ? dir->ipIntfStatus(intfId_).get() : nullptr);
  DTRACE(th(), 8, "handleInitialized af: {} intf: {}", ipGenStatus_ ? ipGenStatus_->af() : Nivo::AddressFamily{},
         intfId_);
  if (pimIntfStatus_) {
    publication_ = Publication::publicationIs(intfId_, pimIntfStatus_);
    publication_->publisherIs(true);
  }
  handleAddresses();
}

PrefixIntfSm::~PrefixIntfSm() {
  hasNotificationActiveIs(false);
  dirReactor_->ownerDel();
  intfReactor_->ownerDel();
  if (!publication_) return;
  // The last publisher of the interface takes its prefixes with it.
  publication_->publisherIs(false);
  publication_ = nullptr;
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

std::size_t PrefixIntfSm::prefixCount() const noexcept { return publication_ ? publication_->prefixCount() : 0; }

std::size_t PrefixIntfSm::publisherCount(PimIntfStatus const &pimIntfStatus, Nivo::IntfId intf) {
  return Publication::publisherCount(pimIntfStatus, intf);
}

void PrefixIntfSm::hasNotificationActiveIs(bool on) {
  if (active_ == on) return;
  active_ = on;
  dirReactor_->notificationActiveIs(on);
  intfReactor_->notificationActiveIs(on);
}

void PrefixIntfSm::ipDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr == Ip::IntfStatusDir::attrIpIntfStatus_) {
    if (!change.keyIs<Nivo::IntfId>() || change.key<Nivo::IntfId>() != intfId_) return;
    Ip::IntfStatusDir const *dir = ipGenStatus_->intfStatusDir();
    intfReactor_->notifierIs(dir ? dir->ipIntfStatus(intfId_).get() : nullptr);
  } else if (attr != Ip::IpIntfStatus::attrActiveAddr_ && attr != Ip::IpIntfStatus::attrAddr_ &&
             attr != Ip::IpIntfStatus::attrVrf_) {
    return;
  }
  handleAddresses();
}

void PrefixIntfSm::handleAddresses() {
  if (publication_) publication_->handleAddresses(ipGenStatus_.get());
}

}  // namespace Fanorel
