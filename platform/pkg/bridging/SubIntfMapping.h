#pragma once
// The bridging package's sub-interface mapping: Bridging::ParentIntfToSubIntfDir holds, per
// parent interface, the set of its sub-interfaces ("subIntf", keyed by parent, each change
// publishing the parent); Bridging::SubIntfMappingSm keeps it equal to the sub-interface
// configuration (Interface::SubIntfConfigDir, may be absent: then the directory stays empty).
//
//   auto sm = Bridging::SubIntfMappingSm::SubIntfMappingSmIs(config, dir);   // switched on

#include <set>

#include "nivo/IntfId.h"
#include "pkg/interface/SubIntfConfigDir.h"
#include "zel/Attr.h"
#include "zel/Entity.h"
#include "zel/Subscription.h"

namespace Bridging {

class ParentIntfToSubIntfDir : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrSubIntf_, "subIntf");
  using SubIntfs = Zel::MapAttr<Nivo::IntfId, std::set<Nivo::IntfId>>;

  ParentIntfToSubIntfDir() = default;

  SubIntfs const &subIntf() const noexcept { return subIntf_; }
  std::set<Nivo::IntfId> subIntf(Nivo::IntfId parent) const { return subIntf_.get(parent); }
  void subIntfIs(Nivo::IntfId parent, Nivo::IntfId sub);
  void subIntfDel(Nivo::IntfId parent, Nivo::IntfId sub);

 private:
  SubIntfs subIntf_{this, attrSubIntf_};
};

class SubIntfMappingSm : public Vorn::Node {
 public:
  SubIntfMappingSm(Vorn::PtrConst<Interface::SubIntfConfigDir> config, Vorn::Ptr<ParentIntfToSubIntfDir> dir);
  ~SubIntfMappingSm() override;
  static Vorn::Ptr<SubIntfMappingSm> SubIntfMappingSmIs(Vorn::PtrConst<Interface::SubIntfConfigDir> config,
                                                        Vorn::Ptr<ParentIntfToSubIntfDir> dir);

  Vorn::PtrConst<Interface::SubIntfConfigDir> const &subIntfConfigDir() const noexcept { return config_; }
  Vorn::Ptr<ParentIntfToSubIntfDir> const &parentIntfToSubIntfDir() const noexcept { return dir_; }
  bool notificationActive() const noexcept { return reactor_->notificationActive(); }
  void hasNotificationActiveIs(bool on) { reactor_->notificationActiveIs(on); }

 private:
  void configDispatch(Zel::AttrId attr, Zel::Change const &change);
  void handleSubIntf(Nivo::IntfId sub);

  Vorn::PtrConst<Interface::SubIntfConfigDir> const config_;
  Vorn::Ptr<ParentIntfToSubIntfDir> const dir_;
  Vorn::Ptr<Zel::Subscription<SubIntfMappingSm>> reactor_;
  // The parent each sub-interface was last mapped under.
  Zel::OrderedMap<Nivo::IntfId, Nivo::IntfId> mapped_;
};

}  // namespace Bridging
