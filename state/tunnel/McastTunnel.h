#pragma once
// Multicast tunnel kinds and identifiers, and the bases of the per-kind tunnel configuration and
// status directories.
//
// A TunnelId is a kind and a payload: an address for the VXLAN kinds (1, 2, 5), an interface for
// VPLS pseudowires, GRE interfaces and L2 sub-interfaces (3, 6, 7), the 64-bit tunnel-table id
// for MPLS (4).

#include <compare>
#include <cstdint>
#include <ostream>
#include <string>

#include "nivo/IntfId.h"
#include "nivo/IpGenAddr.h"
#include "pkg/mvpn/TunnelTableId.h"
#include "vorn/Ptr.h"
#include "zel/Attr.h"
#include "zel/Entity.h"
#include "zel/Enum.h"
#include "zel/Hash.h"
#include "zel/Notifier.h"

namespace Multicast::Tunnel {

enum class TunnelType : std::uint8_t {
  none = 0,
  vxlanMcast = 1,
  vxlanIR = 2,
  vpls = 3,
  mpls = 4,
  vxlanBum = 5,
  gre = 6,
  l2SubIntf = 7,
};
ZEL_ENUM(TunnelType, "Multicast::Tunnel::TunnelType", none, vxlanMcast, vxlanIR, vpls, mpls, vxlanBum, gre, l2SubIntf);

class TunnelId {
 public:
  using ZelTextForm = void;

  TunnelId() = default;

  static TunnelId fromVxlanMcast(Nivo::IpGenAddr const &a) { return TunnelId(TunnelType::vxlanMcast, a); }
  static TunnelId fromVxlanIR(Nivo::IpGenAddr const &a) { return TunnelId(TunnelType::vxlanIR, a); }
  static TunnelId fromVxlanBum(Nivo::IpGenAddr const &a) { return TunnelId(TunnelType::vxlanBum, a); }
  static TunnelId fromVpls(Nivo::IntfId i) { return TunnelId(TunnelType::vpls, i); }
  static TunnelId fromGreIntf(Nivo::IntfId i) { return TunnelId(TunnelType::gre, i); }
  static TunnelId fromL2SubIntf(Nivo::IntfId i) { return TunnelId(TunnelType::l2SubIntf, i); }
  static TunnelId fromMpls(::Tunnel::TunnelTable::TunnelId id) {
    TunnelId t;
    t.type_ = TunnelType::mpls;
    t.mpls_ = id;
    return t;
  }

  TunnelType tunnelType() const noexcept { return type_; }
  // The payload of the kind; the default value for the other kinds.
  Nivo::IpGenAddr const &vxlan() const noexcept { return addr_; }
  Nivo::IntfId vpls() const noexcept { return intf_; }
  Nivo::IntfId greIntf() const noexcept { return intf_; }
  Nivo::IntfId l2subIntf() const noexcept { return intf_; }
  ::Tunnel::TunnelTable::TunnelId mpls() const noexcept { return mpls_; }

  // "<kind>:<payload>", "none" for the default id.
  std::string stringValue() const;

  bool operator==(TunnelId const &) const = default;
  std::strong_ordering operator<=>(TunnelId const &) const = default;
  void zelHashMix(Zel::Hash &h) const noexcept;
  std::uint32_t hash(std::uint32_t seed = Zel::Hash::defaultSeed) const noexcept {
    Zel::Hash h(seed);
    zelHashMix(h);
    return h.result();
  }

  friend std::ostream &operator<<(std::ostream &os, TunnelId const &t) { return os << t.stringValue(); }

 private:
  TunnelId(TunnelType t, Nivo::IpGenAddr const &a) : type_(t), addr_(a) {}
  TunnelId(TunnelType t, Nivo::IntfId i) : type_(t), intf_(i) {}

  TunnelType type_ = TunnelType::none;
  Nivo::IpGenAddr addr_;
  Nivo::IntfId intf_;
  ::Tunnel::TunnelTable::TunnelId mpls_;
};

// One tunnel's configuration. The reviewers keep activeVersion at the highest version routes use;
// the configuration's owner sets markedForDeletion.
class Config : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrActiveVersion_, "activeVersion");
  ZEL_ATTR_ID(attrMarkedForDeletion_, "markedForDeletion");

  explicit Config(TunnelId const &id) : tunnelId_(id) {}
  TunnelId const &tunnelId() const noexcept { return tunnelId_; }
  std::uint64_t activeVersion() const noexcept { return activeVersion_; }
  void activeVersionIs(std::uint64_t v) { Zel::assignAttr(*this, activeVersion_, v, attrActiveVersion_); }
  bool markedForDeletion() const noexcept { return markedForDeletion_; }
  void markedForDeletionIs(bool v) { Zel::assignAttr(*this, markedForDeletion_, v, attrMarkedForDeletion_); }

 private:
  TunnelId const tunnelId_;
  std::uint64_t activeVersion_ = 0;
  bool markedForDeletion_ = false;
};

// Base of the tunnel configuration directories: the configurations of one tunnel kind, by tunnel
// id. Each concrete directory creates configurations of its own class (newConfig).
class ConfigDir : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrWaitForDeletion_, "waitForDeletion");
  ZEL_ATTR_ID(attrConfig_, "config");
  using ConfigMap = Zel::MapAttr<TunnelId, Vorn::Ptr<Config>>;

  ConfigDir(std::string name, TunnelType type) : Zel::Entity(std::move(name)), tunnelType_(type) {}
  TunnelType tunnelType() const noexcept { return tunnelType_; }

  // Set: a configuration that no route uses is removed only once its owner marked it for deletion.
  bool waitForDeletion() const noexcept { return waitForDeletion_; }
  void waitForDeletionIs(bool v) { Zel::assignAttr(*this, waitForDeletion_, v, attrWaitForDeletion_); }

  Vorn::Ptr<Config> tunnelConfig(TunnelId const &id) const { return config_.get(id); }
  bool tunnelConfigHas(TunnelId const &id) const { return config_.has(id); }
  std::size_t tunnelConfigCount() const noexcept { return config_.size(); }
  ConfigMap const &config() const noexcept { return config_; }

  // The tunnel's configuration, created (and published) when absent. An id of another kind is
  // refused with Zel::Exception: a directory holds its own kind only.
  Vorn::Ptr<Config> tunnelConfigIs(TunnelId const &id);
  // Removes the tunnel's configuration; an absent one changes nothing.
  virtual Vorn::Ptr<Config> tunnelConfigDel(TunnelId const &id) { return config_.del(id); }
  void tunnelConfigDelAll() { config_.delAll(); }

 protected:
  virtual Vorn::Ptr<Config> newConfig(TunnelId const &id) const { return Vorn::make<Config>(id); }
  template <class C>
  Vorn::Ptr<C> configAs(TunnelId const &id) const {
    return Vorn::ptrCast<C>(config_.get(id));
  }

 private:
  TunnelType const tunnelType_;
  bool waitForDeletion_ = false;
  ConfigMap config_{this, attrConfig_};
};

// Walks a directory's configurations in order; the configuration under it may be removed, the
// walk then goes on with the next one.
class TunnelConfigIteratorConst {
 public:
  explicit TunnelConfigIteratorConst(ConfigDir const &dir) : dir_(&dir) {}
  // Moves to the first configuration on the first call, to the next one on each further call.
  void updateConfigIterator();
  bool done() const noexcept { return done_; }
  TunnelId const &tunnelId() const noexcept { return at_; }
  Vorn::Ptr<Config> tunnelConfig() const { return done_ ? nullptr : dir_->tunnelConfig(at_); }

 private:
  Vorn::PtrConst<ConfigDir> dir_;
  TunnelId at_;
  bool started_ = false;
  bool done_ = false;
};

// One tunnel's status: its version moves on with every change of the tunnel.
class Status : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrVersion_, "version");

  explicit Status(TunnelId const &id) : tunnelId_(id) {}
  TunnelId const &tunnelId() const noexcept { return tunnelId_; }
  std::uint64_t version() const noexcept { return version_; }
  void versionIs(std::uint64_t v) { Zel::assignAttr(*this, version_, v, attrVersion_); }

 private:
  TunnelId const tunnelId_;
  std::uint64_t version_ = 0;
};

// Base of the tunnel status directories: the statuses of one tunnel kind (tunnelStatusGen).
class StatusDir : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrTunnelStatusGen_, "tunnelStatusGen");
  using StatusMap = Zel::MapAttr<TunnelId, Vorn::Ptr<Status>>;

  StatusDir(std::string name, TunnelType type) : Zel::Entity(std::move(name)), tunnelType_(type) {}
  TunnelType tunnelType() const noexcept { return tunnelType_; }

  Vorn::Ptr<Status> tunnelStatus(TunnelId const &id) const { return status_.get(id); }
  StatusMap const &tunnelStatusGen() const noexcept { return status_; }
  // The tunnel's status, created (and published) when absent. The directory is written by the
  // process that owns the tunnels, so the kind of the id is not checked here.
  Vorn::Ptr<Status> tunnelStatusIs(TunnelId const &id);
  // Enters a status object under its tunnel id, replacing another object; null is refused.
  void tunnelStatusIs(Vorn::Ptr<Status> const &s);
  Vorn::Ptr<Status> tunnelStatusDel(TunnelId const &id) { return status_.del(id); }

 private:
  TunnelType const tunnelType_;
  StatusMap status_{this, attrTunnelStatusGen_};
};

}  // namespace Multicast::Tunnel
