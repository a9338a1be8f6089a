#include "l2group/McastGroupProgrammer.h"

#include <utility>

#include "log/Toggle.h"
#include "nivo/IntfIdKinds.h"
#include "programmer/async/AsyncMrouteRootSm.h"
#include "trace/DebugHandle.h"
#include "trace/DuoTrace.h"
#include "zel/Exception.h"

namespace Fanorel {

namespace {

Vorn::DebugHandle *th() {
  static Vorn::DebugHandle *const h = Vorn::Platform::getDebugHandler("McastGroupProgrammer", false);
  return h;
}
Flitlog::TraceHandle *fh() {
  static Flitlog::TraceHandle *const h = Flitlog::handle("McastGroupProgrammer");
  return h;
}

L3::VrfName const &defaultVrf() {
  static L3::VrfName const v("default");
  return v;
}

constexpr char const *clientConfigName = "ClientConfig";
constexpr std::uint16_t noAcceptingVlanKind = 19;
constexpr std::uint32_t logicalPortPropertyBit = 16;

// The successor of a version: 0xFFFFFFFF wraps to 1, never to 0.
std::uint32_t nextVersion(std::uint32_t v) { return v == 0xFFFFFFFFu ? 1u : v + 1u; }

// The group statuses of an L2 status, held: a reaction to one may change the collection.
std::vector<Vorn::PtrConst<McastGroupStatus>> statusesOf(L2Status const &l2) {
  std::vector<Vorn::PtrConst<McastGroupStatus>> out;
  out.reserve(l2.mcastGroupStatus().size());
  for (auto const &[k, s] : l2.mcastGroupStatus()) out.emplace_back(s);
  return out;
}

}  // namespace

bool mcastGroupProgrammerReviewToggle() { return Toggle::enabled("McastGroupProgrammerReview", "Mroute.json"); }

// ---------------------------------------------------------------------------------------------
// Reactors.

class McastGroupProgrammerSm::DirReactor final : public Zel::NotifieeConst {
 public:
  DirReactor(McastGroupProgrammerSm *sm, Zel::Dir const *dir) : Zel::NotifieeConst(dir), sm_(sm) {}
  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override {
    if (attr == Zel::Dir::attrEntity_) sm_->handleConfigDirChild(change.key<std::string>());
  }

 private:
  McastGroupProgrammerSm *sm_;
};

class McastGroupProgrammerSm::TableReactor final : public Zel::NotifieeConst {
 public:
  TableReactor(McastGroupProgrammerSm *sm, MrouteTableColl const *coll) : Zel::NotifieeConst(coll), sm_(sm) {}
  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override {
    if (attr == MrouteTableColl::attrVrfMrouteTable_) sm_->handleAsyncMrouteSm(change.key<L3::VrfName>());
  }

 private:
  McastGroupProgrammerSm *sm_;
};

class McastGroupProgrammerSm::TaskReactor final : public Tumo::Task::NotifieeConst {
 public:
  TaskReactor(McastGroupProgrammerSm *sm, Tumo::Task const *task) : Tumo::Task::NotifieeConst(task), sm_(sm) {}
  void handleTaskRun() override { sm_->doReview(); }

 private:
  McastGroupProgrammerSm *sm_;
};

class McastGroupProgrammerSm::L2StatusReactor final : public Zel::NotifieeConst {
 public:
  L2StatusReactor(McastGroupProgrammerSm *sm, L2Status const *l2) : Zel::NotifieeConst(l2), sm_(sm) {}
  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override {
    if (attr == L2Status::attrMcastGroupStatus_ && sm_) sm_->handleL2StatusEntry(change.key<RouteKey>());
  }
  void ownerDel() noexcept { sm_ = nullptr; }

 private:
  McastGroupProgrammerSm *sm_;
};

void McastGroupProgrammerSm::NestedSm_McastGroupStatus::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  if (attr == McastGroupStatus::attrResponseId_) handleResponseId();
}

void McastGroupProgrammerSm::NestedSm_McastGroupStatus::postRepoint() { handleResponseId(); }

void McastGroupProgrammerSm::NestedSm_McastGroupStatus::handleZombieChange(bool zombie) {
  if (zombie) onDelete();
}

void McastGroupProgrammerSm::NestedSm_McastGroupStatus::handleResponseId() {
  auto const *s = status();
  if (!owner_ || isZombie() || !s) return;
  GroupKey const grpKey = groupKey();
  DTRACE(th(), 1, "Got response id {} request id {} {} success {} mcastId {}", s->responseId(), s->requestId(), grpKey,
         s->success(), s->multicastId());
  auto *answers = owner_->status_.get();
  if (!answers) {
    DTRACE(th(), 1, "handleResponseId no group status to answer {} in", grpKey);
    owner_->drop();
    return;
  }
  auto r = answers->response(grpKey);
  if (!r) r = answers->responseIs(grpKey);
  if (s->responseId() == 0 && s->requestId() == 0 && s->multicastId() == 0 && !s->success()) return;
  r->successIs(s->success());
  r->multicastIdIs(s->multicastId());
  r->requestIdIs(s->requestId());
  // Last: a client that reads the answer when its counter moves finds the values it answers for.
  r->responseIdIs(s->responseId());
}

void McastGroupProgrammerSm::NestedSm_McastGroupStatus::onDelete() {
  if (!owner_ || owner_->testKill_) return;
  GroupKey const grpKey = groupKey();
  if (owner_->tearingDown_ && owner_->successorAnswers_.count(grpKey)) return;
  DTRACE(th(), 1, "Remove response {}", grpKey);
  if (owner_->status_) owner_->status_->responseDel(grpKey);
}

class McastGroupProgrammerSm::ZelRequest final : public Zel::NotifieeConst {
 public:
  ZelRequest(ZelClient *owner, Multicast::Group::Request const *r)
      : Zel::NotifieeConst(r), zelClient_(owner), key_(r->key()) {}
  GroupKey const &key() const noexcept { return key_; }
  Multicast::Group::Request const *request() const {
    return static_cast<Multicast::Group::Request const *>(notifier());
  }
  void onAttribute(Zel::AttrId attr, Zel::Change const &) override;
  void repoint(Multicast::Group::Request const *r);

 private:
  ZelClient *zelClient_;
  GroupKey key_;
};

class McastGroupProgrammerSm::ZelClient final : public Zel::NotifieeConst {
 public:
  ZelClient(ZelClientDir *owner, Multicast::Group::Config const *c, std::string name)
      : Zel::NotifieeConst(c), zelClientDir_(owner), name_(std::move(name)) {}
  Multicast::Group::Config const *client() const {
    return static_cast<Multicast::Group::Config const *>(notifier());
  }
  std::string const &name() const noexcept { return name_; }
  ZelClientDir *zelClientDir() const noexcept { return zelClientDir_; }
  McastGroupProgrammerSm *sm() const;

  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override {
    if (attr != Multicast::Group::Config::attrRequest_) return;
    auto const &k = change.key<GroupKey>();
    if (auto r = client()->request(k))
      requestIs(r.get());
    else
      requestDel(k);
  }
  void requestIs(Multicast::Group::Request const *r);
  void requestDel(GroupKey const &k);
  void requestDelAll() {
    while (!zelRequest_.empty()) requestDel(zelRequest_.begin()->first);
  }
  // Follows another configuration object under the same name.
  void repoint(Multicast::Group::Config const *c) {
    notifierIs(c);
    std::vector<GroupKey> gone;
    for (auto const &[k, r] : zelRequest_)
      if (!c->request(k)) gone.push_back(k);
    for (auto const &k : gone) requestDel(k);
    syncRequests();
  }
  void syncRequests() {
    for (auto const &[k, r] : client()->request()) requestIs(r.get());
  }
  void activeIs(bool on) {
    notificationActiveIs(on);
    for (auto const &[k, r] : zelRequest_) r->notificationActiveIs(on);
  }
  std::map<GroupKey, Vorn::Ptr<ZelRequest>> const &zelRequest() const noexcept { return zelRequest_; }
  // Forgets the requests without a reaction (the machine's teardown has dealt with them).
  void forget() {
    for (auto const &[k, r] : zelRequest_) r->notificationActiveIs(false);
    zelRequest_.clear();
    notificationActiveIs(false);
  }

 private:
  ZelClientDir *zelClientDir_;
  std::string name_;
  std::map<GroupKey, Vorn::Ptr<ZelRequest>> zelRequest_;
};

class McastGroupProgrammerSm::ZelClientDir final : public Zel::NotifieeConst {
 public:
  ZelClientDir(McastGroupProgrammerSm *sm, Zel::Dir const *dir, std::string name)
      : Zel::NotifieeConst(dir), sm_(sm), name_(std::move(name)) {}
  Zel::Dir const *clientDir() const { return static_cast<Zel::Dir const *>(notifier()); }
  std::string const &name() const noexcept { return name_; }
  McastGroupProgrammerSm *sm() const noexcept { return sm_; }

  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override {
    if (attr != Zel::Dir::attrEntity_) return;
    auto const &n = change.key<std::string>();
    if (auto c = clientDir()->entityPtr<Multicast::Group::Config const>(n))
      clientIs(c.get());
    else
      clientDel(n);
  }
  void clientIs(Multicast::Group::Config const *c) {
    auto it = zelClient_.find(c->name());
    if (it != zelClient_.end()) {
      if (it->second->client() != c) it->second->repoint(c);
      return;
    }
    auto zc = Vorn::make<ZelClient>(this, c, c->name());
    zelClient_.emplace(c->name(), zc);
    zc->activeIs(sm_->active_);
    zc->syncRequests();
  }
  void clientDel(std::string const &n) {
    auto it = zelClient_.find(n);
    if (it == zelClient_.end()) return;
    auto const zc = it->second;
    zelClient_.erase(it);
    zc->requestDelAll();
    zc->notificationActiveIs(false);
  }
  void clientDelAll() {
    while (!zelClient_.empty()) clientDel(zelClient_.begin()->first);
  }
  void syncClients() {
    std::vector<std::string> gone;
    for (auto const &[n, zc] : zelClient_)
      if (!clientDir()->entityPtr<Multicast::Group::Config const>(n)) gone.push_back(n);
    for (auto const &n : gone) clientDel(n);
    for (auto const &[n, e] : clientDir()->entities())
      if (auto c = Vorn::ptrCast<Multicast::Group::Config const>(e)) clientIs(c.get());
  }
  void repoint(Zel::Dir const *dir) {
    notifierIs(dir);
    syncClients();
  }
  bool clientHas(std::string const &n) const { return zelClient_.count(n) != 0; }
  void activeIs(bool on) {
    notificationActiveIs(on);
    for (auto const &[n, c] : zelClient_) c->activeIs(on);
  }
  std::map<std::string, Vorn::Ptr<ZelClient>> const &zelClient() const noexcept { return zelClient_; }
  void forget() {
    for (auto const &[n, c] : zelClient_) c->forget();
    zelClient_.clear();
    notificationActiveIs(false);
  }

 private:
  McastGroupProgrammerSm *sm_;
  std::string name_;
  std::map<std::string, Vorn::Ptr<ZelClient>> zelClient_;
};

McastGroupProgrammerSm *McastGroupProgrammerSm::ZelClient::sm() const { return zelClientDir_->sm(); }

void McastGroupProgrammerSm::ZelClient::requestIs(Multicast::Group::Request const *r) {
  auto it = zelRequest_.find(r->key());
  if (it != zelRequest_.end()) {
    if (it->second->request() != r) it->second->repoint(r);
    return;
  }
  auto zr = Vorn::make<ZelRequest>(this, r);
  zelRequest_.emplace(r->key(), zr);
  zr->notificationActiveIs(sm()->active_);
  sm()->onInit(r->key(), zelClientDir_->name());
}

void McastGroupProgrammerSm::ZelClient::requestDel(GroupKey const &key) {
  GroupKey const k = key;  // the caller's key may be the entry's own, which the erase frees
  auto it = zelRequest_.find(k);
  if (it == zelRequest_.end()) return;
  auto const zr = it->second;
  zelRequest_.erase(it);
  zr->notificationActiveIs(false);
  sm()->onDelete(k, zelClientDir_->name());
}

void McastGroupProgrammerSm::ZelRequest::onAttribute(Zel::AttrId attr, Zel::Change const &) {
  if (attr == Multicast::Group::Request::attrRequestId_) zelClient_->sm()->handleRequestId(key_);
}

void McastGroupProgrammerSm::ZelRequest::repoint(Multicast::Group::Request const *r) {
  notifierIs(r);
  if (r) zelClient_->sm()->handleRequestId(key_);
}

// ---------------------------------------------------------------------------------------------
// The mark machine.

McastGroupProgrammerSmMarkSm::McastGroupProgrammerSmMarkSm(Vorn::PtrConst<DirtyChangeSet> const &changeSet,
                                                           Vorn::Ptr<DirtyInfo> dirtyInfo, Vorn::Ptr<Tumo::Task> task)
    : DirtyChangeHandler(changeSet), dirtyInfo_(std::move(dirtyInfo)), task_(std::move(task)) {}

Vorn::Ptr<McastGroupProgrammerSmMarkSm> McastGroupProgrammerSmMarkSm::McastGroupProgrammerSmMarkSmIs(
    Vorn::PtrConst<DirtyChangeSet> const &changeSet, Vorn::Ptr<DirtyInfo> dirtyInfo, Vorn::Ptr<Tumo::Task> task) {
  auto m = Vorn::make<McastGroupProgrammerSmMarkSm>(changeSet, std::move(dirtyInfo), std::move(task));
  m->hasNotificationActiveIs(true);
  return m;
}

void McastGroupProgrammerSmMarkSm::scheduled() {
  if (task_) task_->scheduleTask();
}

void McastGroupProgrammerSmMarkSm::handleVlanDirty(Bridging::VlanIdOrNone vlan) {
  DTRACE(th(), 8, "handleVlanDirty({})", vlan.value());
  dirtyInfo_->markVlanDirty(vlan);
  scheduled();
}

// Group routes record the VLAN ports they were built from, so a VLAN-port change must reach them.
void McastGroupProgrammerSmMarkSm::handleVlanPortDirty(Bridging::VlanIdOrNone vlan, Nivo::IntfId port) {
  DTRACE(th(), 8, "handleVlanPortDirty({}, {})", vlan.value(), port);
  dirtyInfo_->markVlanPortDirty(vlan, port);
  scheduled();
}

void McastGroupProgrammerSmMarkSm::handleLagDirty(Nivo::IntfId lag) {
  DTRACE(th(), 8, "handleLagDirty({})", lag);
  dirtyInfo_->markLagDirty(lag);
  scheduled();
}

void McastGroupProgrammerSmMarkSm::handleAllVlansDirty() {
  DTRACE(th(), 8, "handleAllVlansDirty()");
  dirtyInfo_->markAllVlanDirty();
  scheduled();
}

void McastGroupProgrammerSmMarkSm::handleL1PortDirty(Nivo::IntfId port) {
  DTRACE(th(), 8, "handleL1PortDirty({})", port);
  dirtyInfo_->markL1PortDirty(port);
  scheduled();
}

// ---------------------------------------------------------------------------------------------
// The machine.

McastGroupProgrammerSm::McastGroupProgrammerSm(Vorn::PtrConst<Zel::Dir> configDir,
                                               Vorn::Ptr<Multicast::Group::Status> status,
                                               Vorn::Ptr<Pelgar::Multicast::McastOutlifSetStatus> mcastOutlifSetStatus,
                                               Vorn::Ptr<MrouteTableColl> mrouteTable,
                                               Vorn::PtrConst<AsyncMrouteRootSm> asyncMrouteRootSm,
                                               Vorn::Ptr<MiraHelper> miraHelper, Vorn::PtrConst<MiraConfig> miraConfig,
                                               Vorn::Ptr<DirtyChangeSet> dirtyChangeSet,
                                               Vorn::Ptr<McastGroupRouteHost> routeHost)
    : configDir_(std::move(configDir)),
      status_(std::move(status)),
      mcastOutlifSetStatus_(std::move(mcastOutlifSetStatus)),
      mrouteTable_(std::move(mrouteTable)),
      asyncMrouteRootSm_(std::move(asyncMrouteRootSm)),
      miraHelper_(std::move(miraHelper)),
      miraConfig_(std::move(miraConfig)),
      dirtyChangeSet_(std::move(dirtyChangeSet)),
      routeHost_(std::move(routeHost)),
      schedulerRoot_(Tumo::TaskSchedulerRoot::findOrCreateScheduler()) {
  ZEL_ASSERT(miraHelper_);
  if (configDir_) dirReactor_ = Vorn::make<DirReactor>(this, configDir_.get());
  if (mrouteTable_) tableReactor_ = Vorn::make<TableReactor>(this, mrouteTable_.get());
  handleAsyncMrouteSm();
  if (configDir_)
    for (auto const &[n, e] : configDir_->entities())
      if (auto d = Vorn::ptrCast<Zel::Dir const>(e)) clientDirIs(d);
  // The requests set up above may have brought group statuses while notifications were off.
  if (l2Status_)
    for (auto const &s : statusesOf(*l2Status_)) mcastGroupStatusIs(s);
  if (mcastOutlifSetSm_) mcastOutlifSetSm_->handleL2Status();
}

McastGroupProgrammerSm::~McastGroupProgrammerSm() {
  tearingDown_ = true;
  hasNotificationActiveIs(false);
  if (l2StatusReactor_) l2StatusReactor_->ownerDel();
  // The answers go with the machine (unless testKill, or the successor writes them), then the
  // requests.
  mcastGroupStatus_.delAll();
  // Every request goes with the machine, unless it stops as if the process had (testKill), and
  // except the keys the machine that replaces this one serves.
  for (auto const &[dn, zd] : zelClientDir_) {
    for (auto const &[cn, zc] : zd->zelClient())
      for (auto const &[k, zr] : zc->zelRequest())
        if (!successorKeys_.count(k)) onDelete(k, dn);
    zd->forget();
  }
  zelClientDir_.clear();
  if (markSm_) markSm_->hasNotificationActiveIs(false);
  // Released with the machine: it withdraws what it published, unless testKill.
  if (mcastOutlifSetSm_) mcastOutlifSetSm_->testKillIs(testKill_);
}

Vorn::Ptr<McastGroupProgrammerSm> McastGroupProgrammerSm::McastGroupProgrammerSmIs(
    Vorn::PtrConst<Zel::Dir> configDir, Vorn::Ptr<Multicast::Group::Status> status,
    Vorn::Ptr<Pelgar::Multicast::McastOutlifSetStatus> mcastOutlifSetStatus, Vorn::Ptr<MrouteTableColl> mrouteTable,
    Vorn::PtrConst<AsyncMrouteRootSm> asyncMrouteRootSm, Vorn::Ptr<MiraHelper> miraHelper,
    Vorn::PtrConst<MiraConfig> miraConfig, Vorn::Ptr<DirtyChangeSet> dirtyChangeSet,
    Vorn::Ptr<McastGroupRouteHost> routeHost) {
  auto sm = Vorn::make<McastGroupProgrammerSm>(std::move(configDir), std::move(status), std::move(mcastOutlifSetStatus),
                                               std::move(mrouteTable), std::move(asyncMrouteRootSm),
                                               std::move(miraHelper), std::move(miraConfig), std::move(dirtyChangeSet),
                                               std::move(routeHost));
  sm->hasNotificationActiveIs(true);
  return sm;
}

void McastGroupProgrammerSm::hasNotificationActiveIs(bool active) {
  active_ = active;
  if (dirReactor_) dirReactor_->notificationActiveIs(active);
  if (tableReactor_) tableReactor_->notificationActiveIs(active);
  if (taskReactor_) taskReactor_->notificationActiveIs(active);
  if (markSm_) markSm_->hasNotificationActiveIs(active);
  if (l2StatusReactor_) l2StatusReactor_->notificationActiveIs(active);
  if (mcastOutlifSetSm_) mcastOutlifSetSm_->hasNotificationActiveIs(active);
  mcastGroupStatus_.cascadeActive(active);
  for (auto const &[n, d] : zelClientDir_) d->activeIs(active);
}

void McastGroupProgrammerSm::successorIs(McastGroupProgrammerSm const &successor) {
  successorKeys_.clear();
  successorAnswers_.clear();
  for (auto const &[k, c] : successor.grpKeyToClient_) successorKeys_.insert(k);
  if (successor.status_ == status_) {
    successorAnswers_ = successorKeys_;
    for (auto const &[k, r] : successor.mcastGroupStatus_.reactors()) successorAnswers_.insert(r->groupKey());
  }
  if (mcastOutlifSetSm_) mcastOutlifSetSm_->successorIs(successor.mcastOutlifSetSm_.get());
}

bool McastGroupProgrammerSm::builderMode() const { return miraConfig_ && miraConfig_->mcastGroupProgrammerBuilder(); }

bool McastGroupProgrammerSm::ownReview() const { return builderMode() && mcastGroupProgrammerReviewToggle(); }

Vorn::Ptr<MrouteTable> McastGroupProgrammerSm::defaultTable() const {
  return mrouteTable_ ? mrouteTable_->vrfMrouteTable(defaultVrf()) : nullptr;
}

void McastGroupProgrammerSm::drop() { ++droppedCount_; }

std::string McastGroupProgrammerSm::grpKeyToClient(GroupKey const &key) const {
  auto const it = grpKeyToClient_.find(key);
  return it == grpKeyToClient_.end() ? std::string() : it->second;
}

std::set<std::string> const *McastGroupProgrammerSm::grpKeyClients(GroupKey const &key) const {
  auto const it = grpKeyClients_.find(key);
  return it == grpKeyClients_.end() ? nullptr : &it->second;
}

// ---- intake

void McastGroupProgrammerSm::clientDirIs(Vorn::PtrConst<Zel::Dir> const &dir) {
  auto it = zelClientDir_.find(dir->name());
  if (it != zelClientDir_.end()) {
    if (it->second->clientDir() != dir.get()) it->second->repoint(dir.get());
    return;
  }
  auto zd = Vorn::make<ZelClientDir>(this, dir.get(), dir->name());
  zelClientDir_.emplace(dir->name(), zd);
  zd->activeIs(active_);
  zd->syncClients();
}

void McastGroupProgrammerSm::clientDirDel(std::string const &name) {
  auto it = zelClientDir_.find(name);
  if (it == zelClientDir_.end()) return;
  auto const zd = it->second;
  zelClientDir_.erase(it);
  zd->clientDelAll();
  zd->notificationActiveIs(false);
}

void McastGroupProgrammerSm::handleConfigDirChild(std::string const &name) {
  if (auto d = configDir_->entityPtr<Zel::Dir const>(name))
    clientDirIs(d);
  else
    clientDirDel(name);
}

// ---- attachment

void McastGroupProgrammerSm::handleAsyncMrouteSm() {
  DTRACE(th(), 1, "handleAsyncMrouteSm");
  if (mrouteTable_ && mrouteTable_->vrfMrouteTableHas(defaultVrf())) handleAsyncMrouteSm(defaultVrf());
}

void McastGroupProgrammerSm::handleAsyncMrouteSm(L3::VrfName const &vrfName) {
  DTRACE(th(), 1, "handleAsyncMrouteSm ( {} )", vrfName);
  if (vrfName != defaultVrf()) {
    DTRACE(th(), 1, "handleAsyncMrouteSm Non-default vrf not supported ( {} )", vrfName);
    return;
  }
  if (!asyncMrouteRootSm_) {
    l2StatusIs(nullptr);
    if (ownReview()) {
      dirtyInfoIs();
      newDirtyInfoIs();
      oldDirtyInfoIs();
      taskIs(schedulerRoot_, 3, "McastGroupProgrammer:Review");
      markSmIs(dirtyChangeSet_, dirtyInfo_, task_);
      doKickReview();
    }
  } else {
    auto const *m = asyncMrouteRootSm_->asyncMrouteSm(defaultVrf());
    if (!m) {
      // Routes and answers stay as they are; nothing publishes out-LIFs any more.
      DTRACE(th(), 1, "handleAsyncMrouteSm AsyncMrouteSm doesn't exist for  ( {} )", vrfName);
      l2StatusIs(nullptr);
      mcastOutlifSetSmDel();
      return;
    }
    l2StatusIs(Vorn::PtrConst<L2Status>(m->l2Status()));
    if (mcastOutlifSetStatus_) mcastOutlifSetSmIs(l2Status_, configDir_, mcastOutlifSetStatus_);
    DTRACE(th(), 1, "Initialized L2 Status");
  }
  routeDirector_ = routeHost_ ? routeHost_->routeDirectorClone() : nullptr;
  if (!routeDirector_) DTRACE(th(), 1, "handleAsyncMrouteSm no route director: group routes get empty sets");
  for (auto const &[dn, zd] : zelClientDir_) {
    if (!zd->clientHas(clientConfigName)) continue;
    auto const c = zd->clientDir()->entityPtr<Multicast::Group::Config const>(clientConfigName);
    if (!c) continue;
    DTRACE(th(), 1, "Client has {} request entries", c->requestCount());
    for (auto const &[k, r] : c->request()) {
      DTRACE(th(), 1, "Calling onInit() with {}", k);
      onInit(k, dn);
    }
  }
}

// ---- answers

void McastGroupProgrammerSm::l2StatusIs(Vorn::PtrConst<L2Status> const &l2Status) {
  if (l2Status == l2Status_) return;
  l2StatusDel();
  l2Status_ = l2Status;
  // Without a status the reactors keep following theirs, and their answers stay.
  if (!l2Status_) return;
  l2StatusReactor_ = Vorn::make<L2StatusReactor>(this, l2Status_.get());
  l2StatusReactor_->notificationActiveIs(active_);
  for (auto const &s : statusesOf(*l2Status_)) mcastGroupStatusIs(s);
  std::vector<RouteKey> gone;
  for (auto const &[k, r] : mcastGroupStatus_.reactors())
    if (!l2Status_->mcastGroupStatus(k)) gone.push_back(k);
  for (auto const &k : gone) mcastGroupStatusDel(k);
}

Vorn::PtrConst<L2Status> McastGroupProgrammerSm::l2StatusDel() {
  if (l2StatusReactor_) {
    l2StatusReactor_->notificationActiveIs(false);
    l2StatusReactor_->ownerDel();
    l2StatusReactor_ = nullptr;
  }
  return std::exchange(l2Status_, nullptr);
}

McastGroupProgrammerSm::NestedSm_McastGroupStatus *McastGroupProgrammerSm::mcastGroupStatusIs(
    Vorn::PtrConst<McastGroupStatus> const &status) {
  if (!status) throw Zel::NullArgumentException("Fanorel::McastGroupProgrammerSm", "mcastGroupStatus");
  RouteKey const k = status->key();
  bool const fresh = mcastGroupStatus_.find(k) == nullptr;
  // A present reactor re-pointed to another status answers from it (postRepoint).
  auto *r =
      mcastGroupStatus_.is(k, status.get(), [&] { return Vorn::make<NestedSm_McastGroupStatus>(this, status.get()); });
  if (fresh && r) r->handleResponseId();
  return r;
}

Vorn::PtrConst<McastGroupStatus> McastGroupProgrammerSm::mcastGroupStatusDel(RouteKey const &k) {
  auto const r = mcastGroupStatus_.del(k);
  return r ? Vorn::PtrConst<McastGroupStatus>(r->status()) : nullptr;
}

void McastGroupProgrammerSm::handleL2StatusEntry(RouteKey const &key) {
  RouteKey const k = key;  // the key may be the removed entry's own
  if (auto s = l2Status_ ? l2Status_->mcastGroupStatus(k) : nullptr)
    mcastGroupStatusIs(s);
  else
    mcastGroupStatusDel(k);
}

Vorn::Ptr<McastOutlifSetSm> McastGroupProgrammerSm::mcastOutlifSetSmIs(
    Vorn::PtrConst<L2Status> const &l2Status, Vorn::PtrConst<Zel::Dir> const &configDir,
    Vorn::Ptr<Pelgar::Multicast::McastOutlifSetStatus> const &table) {
  if (mcastOutlifSetSm_ && mcastOutlifSetSm_->l2Status() == l2Status && mcastOutlifSetSm_->configDir() == configDir &&
      mcastOutlifSetSm_->mcastOutlifSetStatus() == table)
    return mcastOutlifSetSm_;
  auto fresh = McastOutlifSetSm::McastOutlifSetSmIs(l2Status, configDir, table);
  fresh->testKillIs(testKill_);
  fresh->hasNotificationActiveIs(active_);
  auto old = std::exchange(mcastOutlifSetSm_, fresh);
  if (old) {
    // The new machine has taken up the table: the old one's teardown leaves what it holds.
    old->successorIs(fresh.get());
    old->hasNotificationActiveIs(false);
    old = nullptr;
  }
  return fresh;
}

Vorn::Ptr<McastOutlifSetSm> McastGroupProgrammerSm::mcastOutlifSetSmDel() {
  if (mcastOutlifSetSm_) mcastOutlifSetSm_->hasNotificationActiveIs(false);
  return std::exchange(mcastOutlifSetSm_, nullptr);
}

// ---- construction

void McastGroupProgrammerSm::onInit(GroupKey const &grpKey, std::string const &clientName) {
  auto const table = defaultTable();
  if (!table) return;
  DTRACE(th(), 3, " Creating McastGroupKey: kind=  {} index= {} client= {}", grpKey.kind, grpKey.index, clientName);
  grpKeyToClient_[grpKey] = clientName;
  grpKeyClients_[grpKey].insert(clientName);
  auto const rk = RouteKey::makeRouteKeyMcastGroup(grpKey);
  auto const route = table->mroute(rk);
  if (route && route->markedForDeletion()) {
    route->markedForDeletionIs(false);
    route->dirtyIs(false);
  } else {
    table->mrouteIs(rk);
  }
  handleRequestId(grpKey);
}

Multicast::Group::Request const *McastGroupProgrammerSm::clientRequest(std::string const &clientName,
                                                                      GroupKey const &key) const {
  auto const dir = configDir_ ? configDir_->entityPtr<Zel::Dir const>(clientName) : nullptr;
  if (!dir) {
    DTRACE(th(), 1, "clientDir is no longer available {}", clientName);
    return nullptr;
  }
  auto const config = dir->entityPtr<Multicast::Group::Config const>(clientConfigName);
  if (!config) {
    DTRACE(th(), 1, "clientConfig is no longer available {}", clientName);
    return nullptr;
  }
  auto const request = config->request(key);
  if (!request) DTRACE(th(), 1, "request {} is no longer available in {}", key, clientName);
  return request.get();
}

void McastGroupProgrammerSm::handleRequestId(GroupKey const &grpKey) {
  auto const table = defaultTable();
  auto const it = grpKeyToClient_.find(grpKey);
  if (it == grpKeyToClient_.end()) {
    DTRACE(th(), 1, "handleRequestId no client for {}", grpKey);
    drop();
    return;
  }
  auto const *request = clientRequest(it->second, grpKey);
  if (!request) {
    drop();
    return;
  }
  DTRACE(th(), 1, "Got request id {} {}", request->requestId(), grpKey);
  if (!table) return;
  auto const route = table->mroute(RouteKey::makeRouteKeyMcastGroup(request->key()));
  if (!route) {
    DTRACE(th(), 1, "handleRequestId no route for {}", grpKey);
    drop();
    return;
  }
  PortVlanSet const pvSet = computePvSet(*request);
  auto const oifSet = mrouteTable_->getOifSet(pvSet);

  PortVlan const first = request->member().empty() ? PortVlan() : *request->member().begin();
  Bridging::VlanIdOrNone vlan;
  if (grpKey.kind != noAcceptingVlanKind && !first.isOutLif()) vlan = first.vlanId();
  route->acceptingVlanIdIs(vlan);
  if (builderMode() && vlan.value() == 0) route->noRpfIs(true);

  if (!route->oifSet() || !route->oifSet()->doCmpPortVlanSet(pvSet)) DTRACE(th(), 1, " PortVlanSet changed ");
  route->oifSetIs(oifSet);
  route->mcastGroupRequestIdIs(request->requestId());
  route->versionIs(request->requestId() != 0 ? nextVersion(route->version()) : 0);

  if (builderMode() && routeDirector_) {
    MrouteFilter const f = routeDirector_->filter();
    route->vlanFilterIs(route->vlanFilter() | f.vlanFilter);
    route->vlanPortFilterIs(route->vlanPortFilter() | f.vlanPortFilter);
    route->lagFilterIs(route->lagFilter() | f.lagFilter);
    route->portFilterIs(route->portFilter() | f.portFilter);
  }
}

PortVlanSet McastGroupProgrammerSm::computePvSet(Multicast::Group::Request const &request) {
  auto const rd = routeDirector_;
  if (rd) rd->buildIs(RouteKey::makeRouteKeyMcastGroup(request.key()), defaultVrf());
  DTRACE(th(), 1, "computePvSet Id: {} {}", request.requestId(), request.key());
  bool const builder = builderMode();
  Vorn::PtrConst<Multicast::Group::Request> const requestRef(&request);
  for (PortVlan m : request.member()) {
    bool const candidate = builder && !Nivo::PortChannelIntfId::isPortChannelIntfId(m.port);
    if (candidate && miraConfig_->filterInvalidPortsFromPvSet() && !isValidPort(m.port)) {
      DTRACE(th(), 1, "computePvSet No logical portId: Discarding port= {}", m.port);
      updateFilters(m);
      continue;
    }
    if (candidate) {
      std::uint32_t const lp = getLogicalPortProperty(m.port) & 0xFFFFu;
      m.flags = (m.flags & ~PortVlan::logicalPortIdMask) | (lp << PortVlan::logicalPortIdShift);
    }
    updateFilters(m);
    if (rd) rd->append(m);
  }
  if (rd && (builder || miraHelper_->resolveLagRequired(requestRef))) rd->build();
  PortVlanSet pvSet = rd ? rd->pvSet() : PortVlanSet();
  DTRACE(th(), 8, "computePvSet pvSet is {}", pvSet.memberCount());
  pvSet.typeIs(static_cast<std::uint32_t>(Routing::Multicast::Fib::RouteKeyType::mcastGroup));
  pvSet.featureFlagIs(miraHelper_->doGetMcastGroupFeatureFlag(defaultVrf(), requestRef));
  if (request.cpu()) pvSet.toCpuIs(true);
  return pvSet;
}

bool McastGroupProgrammerSm::isValidPort(Nivo::IntfId intfId) const {
  if (!Nivo::EthIntfId::isEthernet(intfId)) return true;
  auto const dir = routeHost_ ? routeHost_->ethIntfStatusDir() : nullptr;
  auto const s = dir ? dir->intfStatus(intfId) : nullptr;
  return s && s->active();
}

std::uint32_t McastGroupProgrammerSm::getLogicalPortProperty(Nivo::IntfId intfId) const {
  if ((miraConfig_->portPropertyMask().value() & logicalPortPropertyBit) == 0) return 0;
  return miraHelper_->doGetLogicalPortInfo(intfId);
}

void McastGroupProgrammerSm::updateFilters(PortVlan const &portVlan) {
  if (!builderMode() || !routeDirector_) return;
  // A member without a VLAN (out-LIF, 0, 4095 and above) names no VLAN to follow.
  Bridging::VlanIdOrNone const vlan = portVlan.isOutLif() ? Bridging::VlanIdOrNone() : portVlan.vlanId();
  if (vlan.value() != 0) {
    routeDirector_->filterVlanPort(vlan, portVlan.port);
    routeDirector_->filterVlan(vlan);
  } else if (portVlan.outLif > PortVlan::maxVlanValue - 1) {
    DTRACE(th(), 1, "updateFilters member {} of {} names no VLAN: left out of the filter", portVlan.outLif,
            portVlan.port);
  }
  routeDirector_->filterPort(portVlan.port);
}

void McastGroupProgrammerSm::updateGroupReplicationMode() {
  DTRACE(th(), 1, "updateGroupReplicationMode");
  auto const table = defaultTable();
  if (!table) {
    DUOTRACE(th(), fh(), 1, "updateGroupReplicationMode MrouteTable not present for vrf: default");
    return;
  }
  for (auto const &[dn, zd] : zelClientDir_) {
    if (!zd->clientHas(clientConfigName)) continue;
    auto const c = zd->clientDir()->entityPtr<Multicast::Group::Config const>(clientConfigName);
    if (!c) continue;
    for (auto const &[k, r] : c->request()) {
      auto const route = table->mroute(RouteKey::makeRouteKeyMcastGroup(k));
      if (!route) {
        DTRACE(th(), 1, "updateGroupReplicationMode no route for {}", k);
        drop();
        continue;
      }
      PortVlanSet const pvSet = computePvSet(*r);
      if (route->oifSet() && route->oifSet()->doCmpPortVlanSet(pvSet)) continue;
      route->oifSetIs(mrouteTable_->getOifSet(pvSet));
      DTRACE(th(), 1, "Updating request {}", k);
      route->versionIs(nextVersion(route->version()));
    }
  }
}

// ---- removal

void McastGroupProgrammerSm::onDelete(GroupKey const &grpKey, std::string const &clientName) {
  if (testKill_) return;
  DTRACE(th(), 1, "Remove request {} of {}", grpKey, clientName);
  // A key several clients request keeps its route while any of them does.
  auto cit = grpKeyClients_.find(grpKey);
  if (cit != grpKeyClients_.end()) {
    cit->second.erase(clientName);
    if (!cit->second.empty()) {
      if (grpKeyToClient(grpKey) == clientName) {
        grpKeyToClient_[grpKey] = *cit->second.begin();
        if (!tearingDown_) handleRequestId(grpKey);
      }
      return;
    }
    grpKeyClients_.erase(cit);
  }
  auto const table = defaultTable();
  if (!table) return;
  auto const rk = RouteKey::makeRouteKeyMcastGroup(grpKey);
  auto const route = table->mroute(rk);
  grpKeyToClient_.erase(grpKey);
  bool const own = ownReview();
  // Where no review of this machine will run (it goes, or an asynchronous programmer serves it)
  // while the route computation leaves group routes alone, nothing else would delete the route.
  if (own && (!task_ || tearingDown_)) {
    if (route) table->mrouteDel(rk);
    return;
  }
  if (route) {
    route->markedForDeletionIs(true);
    if (!routeHost_ || !routeHost_->markMrouteDirty(defaultVrf(), route)) {
      DTRACE(th(), 1, "onDelete no route computation for the default VRF: {} marked here", grpKey);
      route->dirtyIs(true);
    }
  } else {
    table->dirtyInfoIs()->walkAllMroutesIs(true);
  }
  if (own) {
    doKickReview();
  } else if (!routeHost_ || !routeHost_->doKickReview(defaultVrf())) {
    DTRACE(th(), 1, "onDelete no route computation for the default VRF to review {}", grpKey);
    drop();
  }
}

// ---- review

Vorn::Ptr<Tumo::Task> McastGroupProgrammerSm::taskIs(Vorn::Ptr<Tumo::TaskScheduler> const &scheduler,
                                                    Tumo::TaskPriority priority, std::string const &name) {
  if (task_ && task_->taskScheduler() == scheduler) {
    task_->taskPriorityIs(priority);
    if (task_->taskName() == name) return task_;
  }
  if (taskReactor_) taskReactor_->notificationActiveIs(false);
  task_ = Vorn::make<Tumo::Task>(scheduler, priority, name);
  taskReactor_ = Vorn::make<TaskReactor>(this, task_.get());
  taskReactor_->notificationActiveIs(active_);
  doReview();
  return task_;
}

Vorn::Ptr<McastGroupProgrammerSmMarkSm> McastGroupProgrammerSm::markSmIs(Vorn::Ptr<DirtyChangeSet> const &changeSet,
                                                                        Vorn::Ptr<DirtyInfo> const &dirtyInfo,
                                                                        Vorn::Ptr<Tumo::Task> const &task) {
  if (markSm_ && markSm_->changeSet() == changeSet.get() && markSm_->dirtyInfo() == dirtyInfo &&
      markSm_->task() == task)
    return markSm_;
  if (markSm_) markSm_->hasNotificationActiveIs(false);
  markSm_ = nullptr;
  if (!changeSet) return nullptr;
  markSm_ = McastGroupProgrammerSmMarkSm::McastGroupProgrammerSmMarkSmIs(changeSet, dirtyInfo, task);
  return markSm_;
}

void McastGroupProgrammerSm::doKickReview() {
  DTRACE(th(), 8, "doKickReview");
  if (task_) task_->scheduleTask();
}

bool McastGroupProgrammerSm::mrouteNeedsUpdate(Mroute const &mroute, DirtyInfo const &d) const {
  return mroute.dirty() || (mroute.vlanFilter() & d.dirtyVlan()) != 0 ||
         (mroute.vlanPortFilter() & d.dirtyVlanPort()) != 0 || (mroute.portFilter() & d.dirtyL1Port()) != 0 ||
         (mroute.lagFilter() & d.dirtyLag()) != 0;
}

void McastGroupProgrammerSm::doReview() {
  auto const table = defaultTable();
  if (!dirtyInfo_ || !newDirtyInfo_ || !oldDirtyInfo_) return;
  if (!table || table->mrouteCount() == 0) {
    dirtyInfo_->clear();
    newDirtyInfo_->clear();
    oldDirtyInfo_->clear();
    return;
  }
  DTRACE(th(), 1, "Mroutes count= {}", table->mrouteCount());
  reviewInProgress_ = true;
  DirtyInfo d;
  if (dirtyInfo_->isDirty()) {
    DTRACE(th(), 4, "dirtyInfo dirty:");
    newDirtyInfo_->mergeWith(*dirtyInfo_);
    startingBookMark_ = currentBookMark_;
    DTRACE(th(), 4, "Starting bookmark is: {}", startingBookMark_);
  }
  dirtyInfo_->clear();
  d.mergeWith(*newDirtyInfo_);
  d.mergeWith(*oldDirtyInfo_);

  auto const &routes = table->mroute().container();
  auto const firstKey = [&] { return routes.begin()->first; };
  auto const heldOrFirst = [&](RouteKey const &k) { return table->mrouteHas(k) ? k : firstKey(); };
  RouteKey s = startingBookMark_.isEmpty() ? firstKey() : heldOrFirst(startingBookMark_);
  RouteKey c;
  if (currentBookMark_.isEmpty()) {
    c = firstKey();
    DUOTRACE(th(), fh(), 4, "Beginning review at {}", c);
  } else {
    c = heldOrFirst(currentBookMark_);
    DUOTRACE(th(), fh(), 4, "Resuming review at {}", c);
    currentBookMark_ = RouteKey();
  }

  std::uint64_t processed = 0;
  bool complete = false;
  for (;;) {
    bool sMoved = false;
    auto const r = table->mroute(c);
    if (r && r->key().kind() == Routing::Multicast::Fib::RouteKeyType::mcastGroup) {
      if (!mrouteNeedsUpdate(*r, d)) {
        DTRACE(th(), 4, "No dirty vlanPortFilter in: {}", c);
      } else {
        ++processed;
        if (r->markedForDeletion()) {
          DTRACE(th(), 4, "Delete mcastGroup {} Reason: mcastGroup marked for deletion", c);
          if (c == s) {
            auto const next = routes.upperBound(c);
            s = next != routes.end() ? next->first : firstKey();
            sMoved = true;
          }
          table->mrouteDel(c);
        } else {
          handleRequestId(r->key().mcastGroup());
        }
      }
    }
    if (routes.begin() == routes.end()) {
      complete = true;
    } else {
      auto const next = routes.upperBound(c);
      if (next == routes.end()) {
        c = firstKey();
        oldDirtyInfo_->clear();
        oldDirtyInfo_->mergeWith(*newDirtyInfo_);
        newDirtyInfo_->clear();
        d.clear();
        d.mergeWith(*oldDirtyInfo_);
      } else {
        c = next->first;
      }
      if (!sMoved && c == s) complete = true;
    }
    if (task_ && task_->taskShouldYield()) {
      DTRACE(th(), 4, "Yielding review at: {}", c);
      break;
    }
    if (complete) break;
  }
  if (task_) task_->taskWorkCountInc(processed);
  if (complete) {
    DTRACE(th(), 4, "Review complete");
    currentBookMark_ = startingBookMark_ = RouteKey();
    newDirtyInfo_->clear();
    oldDirtyInfo_->clear();
    reviewInProgress_ = false;
    if (task_) task_->taskWorkPendingIs(0);
    return;
  }
  DTRACE(th(), 4, "Suspending review at {}", c);
  startingBookMark_ = s;
  currentBookMark_ = c;
  reviewInProgress_ = true;
  if (task_) {
    task_->scheduleTask();
    std::uint64_t const n = table->mrouteCount();
    task_->taskWorkPendingIs(n > processed ? n - processed : 0);
  }
}

// ---------------------------------------------------------------------------------------------
// The entity.

McastGroupProgrammer::~McastGroupProgrammer() {
  if (sm_) sm_->hasNotificationActiveIs(false);
}

Vorn::Ptr<McastGroupProgrammerSm> McastGroupProgrammer::mcastGroupProgrammerSmIs(
    Vorn::PtrConst<Zel::Dir> configDir, Vorn::Ptr<Multicast::Group::Status> status,
    Vorn::Ptr<Pelgar::Multicast::McastOutlifSetStatus> mcastOutlifSetStatus, Vorn::Ptr<MrouteTableColl> mrouteTable,
    Vorn::PtrConst<AsyncMrouteRootSm> asyncMrouteRootSm, Vorn::Ptr<MiraHelper> miraHelper,
    Vorn::PtrConst<MiraConfig> miraConfig, Vorn::Ptr<DirtyChangeSet> dirtyChangeSet) {
  if (sm_ && sm_->configDir() == configDir && sm_->status() == status &&
      sm_->mcastOutlifSetStatus() == mcastOutlifSetStatus && sm_->mrouteTable() == mrouteTable &&
      sm_->asyncMrouteRootSm() == asyncMrouteRootSm && sm_->miraHelper() == miraHelper &&
      sm_->miraConfig() == miraConfig && sm_->dirtyChangeSet() == dirtyChangeSet && sm_->routeHost() == routeHost_)
    return sm_;
  auto fresh = McastGroupProgrammerSm::McastGroupProgrammerSmIs(
      std::move(configDir), std::move(status), std::move(mcastOutlifSetStatus), std::move(mrouteTable),
      std::move(asyncMrouteRootSm), std::move(miraHelper), std::move(miraConfig), std::move(dirtyChangeSet), routeHost_);
  auto old = std::exchange(sm_, fresh);
  if (old) {
    old->successorIs(*fresh);
    old->hasNotificationActiveIs(false);
    old = nullptr;
  }
  fresh->hasNotificationActiveIs(true);
  return fresh;
}

Vorn::Ptr<McastGroupProgrammerSm> McastGroupProgrammer::mcastGroupProgrammerSmDel() {
  if (sm_) sm_->hasNotificationActiveIs(false);
  return std::exchange(sm_, nullptr);
}

}  // namespace Fanorel
