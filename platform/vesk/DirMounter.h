#pragma once
// ZelPelgar::DirMounter mounts every table of one type under a path prefix (the per-VRF tables
// of a directory) and keeps following the shared-memory manager: tables added later under the
// prefix are mounted, removed ones leave. ZelSharedMem::MountedPaths is the resulting set of
// paths, which publishes each path added or removed.

#include <set>
#include <string>

#include "vesk/EntityManager.h"
#include "vesk/MountInfo.h"
#include "zel/Notifier.h"

namespace ZelSharedMem {

class MountedPaths : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrPath_, "path");

  bool has(std::string const &p) const { return paths_.count(p) != 0; }
  std::size_t size() const noexcept { return paths_.size(); }
  std::set<std::string> const &paths() const noexcept { return paths_; }
  auto begin() const noexcept { return paths_.begin(); }
  auto end() const noexcept { return paths_.end(); }

  // Publish only on a change.
  bool pathIs(std::string const &p);
  bool pathDel(std::string const &p);

 private:
  std::set<std::string> paths_;
};

}  // namespace ZelSharedMem

namespace ZelPelgar {

class DirMounter : public Vorn::Node {
 public:
  DirMounter(Vorn::Ptr<ZelSharedMem::EntityManager> em, std::string prefix, std::string typeName, MountInfo info);
  ~DirMounter() override;

  // Mounts the tables present now, then follows the manager while notifications are on.
  void doInitialize();
  void hasNotificationActiveIs(bool on);
  bool hasNotificationActive() const noexcept;

  Vorn::Ptr<ZelSharedMem::MountedPaths> const &mountedPaths() const noexcept { return mountedPaths_; }
  Vorn::Ptr<ZelSharedMem::EntityManager> const &em() const noexcept { return em_; }
  std::string const &prefix() const noexcept { return prefix_; }
  std::string const &typeName() const noexcept { return typeName_; }
  MountInfo const &mountInfo() const noexcept { return info_; }
  bool initialized() const noexcept { return initialized_; }

 private:
  class Reactor;
  void handlePath(std::string const &path);
  bool wanted(std::string const &path, Zel::Entity const *table) const;

  Vorn::Ptr<ZelSharedMem::EntityManager> em_;
  std::string const prefix_;
  std::string const typeName_;
  MountInfo const info_;
  Vorn::Ptr<ZelSharedMem::MountGroup> group_;
  Vorn::Ptr<ZelSharedMem::MountedPaths> mountedPaths_;
  Vorn::Ptr<Reactor> reactor_;
  bool initialized_ = false;
};

}  // namespace ZelPelgar
