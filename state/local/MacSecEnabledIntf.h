#pragma once
// Fanorel::MacSecEnabledIntf: the interfaces with MACsec enabled, a set the hosting agent fills
// and hands over through the feature configuration. Inserting publishes the interface only when
// it was absent, removing only when it was present.

#include <string>

#include "nivo/IntfId.h"
#include "zel/Attr.h"
#include "zel/Entity.h"

namespace Fanorel {

class MacSecEnabledIntf : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrIntfId_, "intfId");

  using Zel::Entity::Entity;
  static Vorn::Ptr<MacSecEnabledIntf> MacSecEnabledIntfIs(std::string const &name) {
    return Vorn::make<MacSecEnabledIntf>(name);
  }

  std::string const &nameString() const noexcept { return name(); }
  auto const &intfId() const noexcept { return intfId_; }
  bool intfIdHas(Nivo::IntfId i) const { return intfId_.has(i); }
  void intfIdIs(Nivo::IntfId i) { intfId_.insert(i); }
  void intfIdDel(Nivo::IntfId i) { intfId_.del(i); }
  void intfIdDelAll() { intfId_.delAll(); }

 private:
  Zel::SetAttr<Nivo::IntfId> intfId_{this, attrIntfId_};
};

inline Vorn::Ptr<MacSecEnabledIntf> macSecEnabledIntfFactory(std::string const &name) {
  return Vorn::make<MacSecEnabledIntf>(name);
}

}  // namespace Fanorel
