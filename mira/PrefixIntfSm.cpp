#include "mira/PrefixIntfSm.h"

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

PrefixIntfSm::PrefixIntfSm(Nivo::IntfId intfId, Vorn::Ptr<IpGen::Status> ipGenStatus,
                           Vorn::Ptr<PimIntfStatus> pimIntfStatus)
    : intfId_(intfId), ipGenStatus_(std::move(ipGenStatus)), pimIntfStatus_(std::move(pimIntfStatus)) {
  Ip::IntfStatusDir const *dir = ipGenStatus_ ? ipGenStatus_->intfStatusDir() : nullptr;
  dirReactor_ = Vorn::make<Zel::Subscription<PrefixIntfSm>>(this, &PrefixIntfSm::ipDispatch, dir);
  intfReactor_ = Vorn::make<Zel::Subscription<PrefixIntfSm>>(this, &PrefixIntfSm::ipDispatch,
                                                             dir ? dir->ipIntfStatus(intfId_).get() : nullptr);
  DTRACE(th(), 8, "handleInitialized af: {} intf: {}", ipGenStatus_ ? ipGenStatus_->af() : Nivo::AddressFamily{},
         intfId_);
  if (pimIntfStatus_) intfStatus_ = pimIntfStatus_->intfStatusIs(intfId_);
  handleAddresses();
}

PrefixIntfSm::~PrefixIntfSm() {
  hasNotificationActiveIs(false);
  dirReactor_->ownerDel();
  intfReactor_->ownerDel();
  if (!pimIntfStatus_) return;
  DUOTRACE(th(), fh(), 8, "handleDelete(): Delete All prefix mroutes for interface: {}", intfId_);
  while (!published_.empty()) {
    Nivo::IpGenPrefix const prefix = published_.begin()->first;
    withdraw(prefix, published_.begin()->second);
  }
  pimIntfStatus_->intfStatusDel(intfId_);
}

Vorn::Ptr<PrefixIntfSm> PrefixIntfSm::PrefixIntfSmIs(Nivo::IntfId intfId, Vorn::Ptr<IpGen::Status> ipGenStatus,
                                                     Vorn::Ptr<PimIntfStatus> pimIntfStatus) {
  auto sm = Vorn::make<PrefixIntfSm>(intfId, std::move(ipGenStatus), std::move(pimIntfStatus));
  sm->hasNotificationActiveIs(true);
  return sm;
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

void PrefixIntfSm::withdraw(Nivo::IpGenPrefix const &prefix, Routing::Multicast::Fib::PimIntf::PrefixKey const &key) {
  DUOTRACE(th(), fh(), 5, "Deleting prefix route for prefix {}, for intf: {}", prefix, intfId_);
  Routing::Multicast::Fib::PimIntf::PrefixKey const k = key;
  published_.erase(prefix);
  pimIntfStatus_->srcToIntfMapDel(k);
  if (intfStatus_) intfStatus_->routeDel(prefix);
}

void PrefixIntfSm::handleAddresses() {
  if (!pimIntfStatus_ || !intfStatus_) return;
  Ip::IntfStatusDir const *dir = ipGenStatus_ ? ipGenStatus_->intfStatusDir() : nullptr;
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
    Routing::Multicast::Fib::PimIntf::PrefixKey const key(vrf, prefix);
    DUOTRACE(th(), fh(), 5, "Adding new prefix route for prefix {}, for intf: {}", prefix, intfId_);
    published_.put(prefix, key);
    pimIntfStatus_->srcToIntfMapIs(key, intfId_);
    intfStatus_->routeIs(prefix);
  }
}

}  // namespace Fanorel
