#pragma once
// A small worked example of the framework layer, used by docs/framework.md, its test and the demo.
//
// PortStatusDir holds one PortStatus per interface name. PortWatchSm follows the directory with one
// ZelPort reactor per port, keeps the number of operationally up ports, and declares a port stable
// once it has stayed up for holdDown seconds of clock time.

#include <string>

#include "tumo/Clock.h"
#include "zel/Attr.h"
#include "zel/Entity.h"
#include "zel/FollowedColl.h"

namespace Example {

// An entity with one notifying scalar attribute.
class PortStatus : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrOperUp_, "operUp");

  using Zel::Entity::Entity;
  bool operUp() const { return operUp_; }
  void operUpIs(bool v) { Zel::assignAttr(*this, operUp_, v, attrOperUp_); }

 private:
  bool operUp_ = false;
};

// An entity with one notifying keyed collection.
class PortStatusDir : public Zel::Entity {
 public:
  ZEL_ATTR_ID(attrPort_, "port");

  using Zel::Entity::Entity;
  Vorn::PtrConst<PortStatus> port(std::string const &name) const { return port_.get(name); }
  Vorn::Ptr<PortStatus> portIs(std::string const &name) {
    if (auto p = port_.get(name)) return p;
    auto p = Vorn::make<PortStatus>(name);
    port_.set(name, p);
    return p;
  }
  void portDel(std::string const &name) { port_.del(name); }
  auto const &portColl() const { return port_; }

 private:
  Zel::MapAttr<std::string, Vorn::Ptr<PortStatus>> port_{this, attrPort_};
};

class PortWatchSm;

// Per-port reactor: follows one PortStatus. A nested clock reactor carries the hold-down deadline,
// since a reactor listens to one notifier.
class ZelPort : public Zel::NotifieeConst {
 public:
  ZelPort(PortWatchSm *owner, std::string name, PortStatus const *port);

  void handleInit() { handleOperUp(); }  // the entry's reaction, run once when the reactor is made
  void handleDel();                      // the entry went: the reactor is a zombie by now
  void ownerDel() { owner_ = nullptr; }

  void onAttribute(Zel::AttrId attr, Zel::Change const &) override {
    if (attr == PortStatus::attrOperUp_) handleOperUp();
  }
  PortStatus const *port() const { return static_cast<PortStatus const *>(notifier()); }
  bool up() const { return up_; }
  bool stable() const { return stable_; }

 protected:
  void postRepoint() override { handleOperUp(); }  // a replaced entry: react to the new one
  void cascadeNotificationActive(bool on) override { clock_->notificationActiveIs(on); }
  void cascadeZombie(bool z) override { clock_->zelDoZombieReactors(z); }

 private:
  class ZelClock : public Zel::Clock::NotifieeConst {
   public:
    ZelClock(ZelPort *owner, Zel::Clock const *clock) : Zel::Clock::NotifieeConst(clock), owner_(owner) {}
    void onAttribute(Zel::AttrId attr, Zel::Change const &) override {
      if (attr == Zel::Clock::attrTimeMin_ && owner_) owner_->handleClock();
    }
    void ownerDel() { owner_ = nullptr; }

   private:
    ZelPort *owner_;
  };

  void handleOperUp();
  void handleClock();

  PortWatchSm *owner_;
  std::string name_;
  Vorn::Ptr<ZelClock> clock_;
  bool up_ = false;
  bool stable_ = false;
};

class PortWatchSm : public Zel::NotifieeConst {
 public:
  using Ports = Zel::FollowedColl<PortStatusDir, std::string, PortStatus, ZelPort>;

  PortWatchSm(Zel::Clock const *clock, Zel::Seconds holdDown);

  void portStatusDirIs(PortStatusDir const *dir) { ports_->sourceIs(dir); }
  unsigned upPorts() const { return upPorts_; }
  unsigned stablePorts() const { return stablePorts_; }
  Zel::Clock const *clock() const { return clock_.get(); }
  Zel::Seconds holdDown() const { return holdDown_; }
  ZelPort const *port(std::string const &name) const { return ports_->reactor(name); }

  // Called by the per-port reactors.
  void upPortsAdjust(int delta) { upPorts_ += delta; }
  void stablePortsAdjust(int delta) { stablePorts_ += delta; }

 protected:
  // The owner forwards on/off and zombie state to its nested reactors.
  void cascadeNotificationActive(bool on) override { ports_->notificationActiveIs(on); }
  void cascadeZombie(bool z) override { ports_->zelDoZombieReactors(z); }

 private:
  Vorn::PtrConst<Zel::Clock> clock_;
  Zel::Seconds holdDown_;
  unsigned upPorts_ = 0;
  unsigned stablePorts_ = 0;
  Vorn::Ptr<Ports> ports_;
};

// The factory: builds the machine, then switches it on.
Vorn::Ptr<PortWatchSm> portWatchSmFactory(Zel::Clock const *clock, Zel::Seconds holdDown);

}  // namespace Example
