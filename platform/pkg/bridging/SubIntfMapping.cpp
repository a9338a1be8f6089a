/*
 * Inverts the configuration's map from sub-interface to parent into sets of sub-interfaces per
 * parent. The constructor and later notifications both pass one sub-interface at a time to
 * handleSubIntf, which compares its configured parent with the one remembered in mapped_ and
 * updates the directory when they differ.
 */
#include "pkg/bridging/SubIntfMapping.h"

#include "zel/Exception.h"

namespace Bridging {

void ParentIntfToSubIntfDir::subIntfIs(Nivo::IntfId parent, Nivo::IntfId sub) {
  auto subs = subIntf_.get(parent);
  // The set is a copy, written back only if the insert added something, so a repeated call
  // publishes nothing.
  if (subs.insert(sub).second) subIntf_.set(parent, std::move(subs));
}

void ParentIntfToSubIntfDir::subIntfDel(Nivo::IntfId parent, Nivo::IntfId sub) {
  auto subs = subIntf_.get(parent);
  if (!subs.erase(sub)) return;
  // A parent's key goes away with its last sub-interface, so no empty set is left behind.
  if (subs.empty())
    subIntf_.del(parent);
  else
    subIntf_.set(parent, std::move(subs));
}

SubIntfMappingSm::SubIntfMappingSm(Vorn::PtrConst<Interface::SubIntfConfigDir> config,
                                   Vorn::Ptr<ParentIntfToSubIntfDir> dir)
    : config_(std::move(config)),
      dir_(std::move(dir)),
      reactor_(
          Vorn::make<Zel::Subscription<SubIntfMappingSm>>(this, &SubIntfMappingSm::configDispatch, config_.get())) {
  if (!dir_) throw Zel::NullArgumentException("Bridging::SubIntfMappingSm", "parentIntfToSubIntfDir");
  // Maps what is already configured; this must follow the null check because handleSubIntf writes
  // through dir_.
  if (config_)
    for (auto const &[sub, parent] : config_->parentIntf()) handleSubIntf(sub);
}

SubIntfMappingSm::~SubIntfMappingSm() {
  reactor_->ownerDel();
  reactor_->notificationActiveIs(false);
}

Vorn::Ptr<SubIntfMappingSm> SubIntfMappingSm::SubIntfMappingSmIs(Vorn::PtrConst<Interface::SubIntfConfigDir> config,
                                                                 Vorn::Ptr<ParentIntfToSubIntfDir> dir) {
  auto sm = Vorn::make<SubIntfMappingSm>(std::move(config), std::move(dir));
  sm->hasNotificationActiveIs(true);
  return sm;
}

void SubIntfMappingSm::configDispatch(Zel::AttrId attr, Zel::Change const &change) {
  if (attr == Interface::SubIntfConfigDir::attrParentIntf_ && change.keyIs<Nivo::IntfId>())
    handleSubIntf(change.key<Nivo::IntfId>());
}

void SubIntfMappingSm::handleSubIntf(Nivo::IntfId sub) {
  bool const present = config_ && config_->parentIntf().has(sub);
  Nivo::IntfId const parent = present ? config_->parentIntf(sub) : Nivo::IntfId();
  if (auto const *old = mapped_.find(sub)) {
    if (present && *old == parent) return;
    // Moving sub-interface 5 from parent 1 to 2 removes 5 from set 1, then adds it to set 2. The
    // old parent is read through a pointer into mapped_, so the erase has to come after this call.
    dir_->subIntfDel(*old, sub);
    mapped_.erase(sub);
  }
  if (!present) return;
  dir_->subIntfIs(parent, sub);
  mapped_.put(sub, parent);
}

}  // namespace Bridging
