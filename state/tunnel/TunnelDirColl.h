#pragma once
// The per-kind tunnel directory collections: for each multicast tunnel kind, the mounted tunnel
// configuration directory (ConfigDirColl), the mounted tunnel status directory (StatusDirColl),
// and the route side's version-list collection (TunnelVersionListDirColl). A directory is keyed
// by the tunnel kind it records itself; every insertion, replacement and removal publishes one
// change carrying the kind.

#include <algorithm>
#include <vector>

#include "state/tunnel/McastTunnel.h"
#include "state/tunnel/TunnelVersionList.h"
#include "zel/Attr.h"

namespace Multicast::Tunnel {

class TunnelVersionListDirColl;

class ConfigDirColl : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrTunnelConfigDir_, "tunnelConfigDir");

  ConfigDirColl() = default;
  static Vorn::Ptr<ConfigDirColl> ConfigDirCollIs() { return Vorn::make<ConfigDirColl>(); }

  Vorn::Ptr<ConfigDir> tunnelConfigDir(TunnelType t) const { return dir_.get(t); }
  auto const &tunnelConfigDirColl() const noexcept { return dir_; }
  std::size_t tunnelConfigDirCount() const noexcept { return dir_.size(); }

  // Enters the directory under its own kind; the same directory again changes nothing. Null
  // throws Zel::NullArgumentException and changes nothing.
  void tunnelConfigDirIs(Vorn::Ptr<ConfigDir> const &dir) {
    Zel::insertRef(
        dir_, dir, [](ConfigDir const &d) { return d.tunnelType(); }, "Multicast::Tunnel::ConfigDirColl",
        "tunnelConfigDir");
  }
  Vorn::Ptr<ConfigDir> tunnelConfigDirDel(TunnelType t) { return dir_.del(t); }
  void tunnelConfigDirDelAll() { dir_.delAll(); }

  // The tunnel's configuration in the directory of its kind; null without either.
  Vorn::Ptr<Config> tunnelConfig(TunnelId const &id) const {
    auto const dir = dir_.get(id.tunnelType());
    return dir ? dir->tunnelConfig(id) : nullptr;
  }

  // The version-list collections of the configuration reviewers working on these directories, one
  // per family: a tunnel is in use while any of them has a list for it. Not published; each
  // reviewer enters its own at construction and removes that entry before it goes (one entry per
  // reviewer, so a replacement on the same lists overlaps safely).
  std::vector<TunnelVersionListDirColl const *> const &versionListUsers() const noexcept { return users_; }
  void versionListUserIs(TunnelVersionListDirColl const *u) {
    if (u) users_.push_back(u);
  }
  void versionListUserDel(TunnelVersionListDirColl const *u) {
    if (auto it = std::find(users_.begin(), users_.end(), u); it != users_.end()) users_.erase(it);
  }

 private:
  Zel::MapAttr<TunnelType, Vorn::Ptr<ConfigDir>> dir_{this, attrTunnelConfigDir_};
  std::vector<TunnelVersionListDirColl const *> users_;
};

class StatusDirColl : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrTunnelStatusDir_, "tunnelStatusDir");

  StatusDirColl() = default;
  static Vorn::Ptr<StatusDirColl> StatusDirCollIs() { return Vorn::make<StatusDirColl>(); }

  Vorn::Ptr<StatusDir> tunnelStatusDir(TunnelType t) const { return dir_.get(t); }
  auto const &tunnelStatusDirColl() const noexcept { return dir_; }
  std::size_t tunnelStatusDirCount() const noexcept { return dir_.size(); }

  // As ConfigDirColl::tunnelConfigDirIs.
  void tunnelStatusDirIs(Vorn::Ptr<StatusDir> const &dir) {
    Zel::insertRef(
        dir_, dir, [](StatusDir const &d) { return d.tunnelType(); }, "Multicast::Tunnel::StatusDirColl",
        "tunnelStatusDir");
  }
  Vorn::Ptr<StatusDir> tunnelStatusDirDel(TunnelType t) { return dir_.del(t); }
  void tunnelStatusDirDelAll() { dir_.delAll(); }

 private:
  Zel::MapAttr<TunnelType, Vorn::Ptr<StatusDir>> dir_{this, attrTunnelStatusDir_};
};

class TunnelVersionListDirColl : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrTunnelVersionListColl_, "tunnelVersionListColl");
  using ListColl = Vorn::PtrConst<Fanorel::TunnelVersionListColl>;

  TunnelVersionListDirColl() = default;
  static Vorn::Ptr<TunnelVersionListDirColl> TunnelVersionListDirCollIs() {
    return Vorn::make<TunnelVersionListDirColl>();
  }

  ListColl tunnelVersionListColl(TunnelType t) const { return coll_.get(t); }
  auto const &tunnelVersionListCollColl() const noexcept { return coll_; }

  // Records the collection of a kind; null removes the kind's entry.
  ListColl tunnelVersionListCollIs(TunnelType t, ListColl const &c) {
    if (!c) {
      coll_.del(t);
      return c;
    }
    coll_.set(t, c);
    return c;
  }
  ListColl tunnelVersionListCollDel(TunnelType t) { return coll_.del(t); }
  void tunnelVersionListCollDelAll() { coll_.delAll(); }

 private:
  Zel::MapAttr<TunnelType, ListColl> coll_{this, attrTunnelVersionListColl_};
};

inline Vorn::Ptr<ConfigDirColl> configDirCollFactory() { return Vorn::make<ConfigDirColl>(); }
inline Vorn::Ptr<StatusDirColl> statusDirCollFactory() { return Vorn::make<StatusDirColl>(); }
inline Vorn::Ptr<TunnelVersionListDirColl> tunnelVersionListDirCollFactory() {
  return Vorn::make<TunnelVersionListDirColl>();
}

}  // namespace Multicast::Tunnel
