#pragma once
// A hosting agent in miniature for the start-up tests: a state database under a root path of
// its own, a shared-memory manager, the mount context, publishers for the state the catalogue
// looks up, and a recorder of published changes. Virtual time and toggles start fresh.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kordex/EntityManager.h"
#include "log/Toggle.h"
#include "startup/MulticastServiceRoot.h"
#include "tumo/EventLoop.h"
#include "vesk/EntityManager.h"

namespace StartupTest {

// Records the changes a notifier publishes: the attribute and, for string keys, the key.
class Recorder : public Zel::NotifieeConst {
 public:
  struct Seen {
    std::string attr;
    std::string key;
  };
  using Hook = std::function<void(Zel::AttrId, Zel::Change const &)>;

  explicit Recorder(Zel::Notifier const *n, Hook hook = {}) : Zel::NotifieeConst(n), hook_(std::move(hook)) {
    notificationActiveIs(true);
  }
  void onAttribute(Zel::AttrId attr, Zel::Change const &c) override {
    seen.push_back({attr->name, c.keyIs<std::string>() ? c.key<std::string>() : std::string()});
    if (hook_) hook_(attr, c);
  }
  // The keys published under one attribute, in order.
  std::vector<std::string> keys(std::string const &attr) const {
    std::vector<std::string> out;
    for (auto const &s : seen)
      if (s.attr == attr) out.push_back(s.key);
    return out;
  }
  std::size_t count(std::string const &attr) const { return keys(attr).size(); }

  std::vector<Seen> seen;

 private:
  Hook hook_;
};

class StartupFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Tumo::eventLoop().resetForTest();
    Toggle::reset();
    auto const *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string const id = std::string(info->test_suite_name()) + "." + info->name();
    rootPath = "startupTest/" + id;
    kem = Vorn::make<Kordex::EntityManager>("startupTestEm", rootPath);
    shmem = Vorn::make<ZelSharedMem::EntityManager>("startupTestShm." + id);
    ctx = Fanorel::mountContextFactory(kem, shmem);
  }
  void TearDown() override {
    // "McastRoot" holds its context, which holds the state database holding "McastRoot".
    if (auto dir = Zel::globalDir()->entityPtr<Zel::Dir>(rootPath)) dir->deleteEntity("McastRoot");
    root = nullptr;
    ctx = nullptr;
    Zel::globalDir()->deleteEntity("startupTest");
    kem = nullptr;
    shmem = nullptr;
    Tumo::eventLoop().resetForTest();
    Toggle::reset();
  }

  // The twelve tunnel directories, which the catalogue requires once the mounts complete.
  void publishTunnelDirs() {
    kem->entityIs<Multicast::Vxlan::VxlanMcastTunnelConfigDir>("vxlan/multicast/tunnel/config");
    kem->entityIs<Multicast::Vxlan::VxlanMcastHerTunnelConfigDir>("vxlan/multicast/herTunnel/config");
    kem->entityIs<Fanorel::VplsPwEncapConfigDir>("routing/multicast/vpls/config");
    kem->entityIs<Fanorel::GreEncapActiveConfigInfo>("routing/multicast/gre/config");
    kem->entityIs<Multicast::Tunnel::TunnelTable::McastTunnelConfigDir>("routing/multicast/vpn/config");
    kem->entityIs<Multicast::Vxlan::VxlanBumTunnelConfigDir>("vxlan/multicast/bumTunnel/config");
    kem->entityIs<Multicast::Vxlan::VxlanMcastTunnelStatusDir>("vxlan/multicast/tunnel/status");
    kem->entityIs<Multicast::Vxlan::VxlanMcastHerTunnelStatusDir>("vxlan/multicast/herTunnel/status");
    kem->entityIs<Fanorel::VplsPwEncapStatusDir>("routing/multicast/vpls/status");
    kem->entityIs<Fanorel::GreEncapStatusInfo>("routing/multicast/gre/status");
    kem->entityIs<Multicast::Tunnel::TunnelTable::McastTunnelStatusDir>("routing/multicast/vpn/status");
    kem->entityIs<Multicast::Vxlan::VxlanBumTunnelStatusDir>("vxlan/multicast/bumTunnel/status");
  }

  // doInit, then the loop until the mounts have completed.
  Vorn::Ptr<Fanorel::MulticastServiceRoot> start() {
    publishTunnelDirs();
    root = Fanorel::MulticastServiceRoot::doInit(ctx);
    Tumo::eventLoop().runUntilIdle();
    return root;
  }
  Fanorel::MiraConfig &config() { return *root->config(); }
  // The names of the running services, in key order.
  std::vector<std::string> services() const {
    std::vector<std::string> out;
    for (auto const &[name, s] : root->serviceColl()) out.push_back(name);
    return out;
  }

  std::string rootPath;
  Vorn::Ptr<Kordex::EntityManager> kem;
  Vorn::Ptr<ZelSharedMem::EntityManager> shmem;
  Vorn::Ptr<Fanorel::MountContext> ctx;
  Vorn::Ptr<Fanorel::MulticastServiceRoot> root;
};

}  // namespace StartupTest
