#pragma once
// The configlets driven by one switch of the feature configuration: bridging (l2Enabled), GRE
// (greMcastSupported), MPLS (mplsTunnelSupported) and programmer (programmerSupported). Each
// follows its switch: true creates its service and puts it into the root (replacing one of that
// name), false removes the service of its name. The reaction runs once at the end of
// construction and on every change of the switch; the programmer configlet also runs it when its
// configuration is replaced.

#include <string>

#include "startup/MiraConfig.h"
#include "startup/ServiceConfiglet.h"

namespace Fanorel {

class SwitchConfiglet : public ServiceConfiglet {
 public:
  SwitchConfiglet(std::string name, Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus,
                  MulticastServiceRoot *serviceRoot);

  MiraConfig const *config() const noexcept { return static_cast<MiraConfig const *>(notifier()); }
  // Follows another configuration (or none).
  void configIs(Vorn::PtrConst<MiraConfig> const &c) { notifierIs(c.get()); }

  void handleInitialized();
  void onAttribute(Zel::AttrId attr, Zel::Change const &) override;

 protected:
  virtual Zel::AttrId switchAttr() const noexcept = 0;
  virtual bool switchValue(MiraConfig const &c) const noexcept = 0;
  virtual Vorn::Ptr<MulticastService> makeService() const = 0;
  // "void Fanorel::<Class>::handleInitialized()"
  virtual char const *handlerText() const noexcept = 0;
  // "<switch>: " appended with the configlet's address and the switch's value; null for none.
  virtual char const *switchText() const noexcept { return nullptr; }
};

class BridgingConfiglet : public SwitchConfiglet {
 public:
  BridgingConfiglet(Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus,
                    MulticastServiceRoot *serviceRoot);
  static Vorn::Ptr<BridgingConfiglet> BridgingConfigletIs(Vorn::Ptr<MiraMount> miraMount,
                                                          Vorn::Ptr<LocalStatus> localStatus,
                                                          MulticastServiceRoot *serviceRoot);

 protected:
  Zel::AttrId switchAttr() const noexcept override { return MiraConfig::attrL2Enabled_; }
  bool switchValue(MiraConfig const &c) const noexcept override { return c.l2Enabled(); }
  Vorn::Ptr<MulticastService> makeService() const override;
  char const *handlerText() const noexcept override { return "void Fanorel::BridgingConfiglet::handleInitialized()"; }
};

class GreMcastConfiglet : public SwitchConfiglet {
 public:
  GreMcastConfiglet(Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus,
                    MulticastServiceRoot *serviceRoot);
  static Vorn::Ptr<GreMcastConfiglet> GreMcastConfigletIs(Vorn::Ptr<MiraMount> miraMount,
                                                          Vorn::Ptr<LocalStatus> localStatus,
                                                          MulticastServiceRoot *serviceRoot);

 protected:
  Zel::AttrId switchAttr() const noexcept override { return MiraConfig::attrGreMcastSupported_; }
  bool switchValue(MiraConfig const &c) const noexcept override { return c.greMcastSupported(); }
  Vorn::Ptr<MulticastService> makeService() const override;
  char const *handlerText() const noexcept override { return "void Fanorel::GreMcastConfiglet::handleInitialized()"; }
  char const *switchText() const noexcept override { return "greMcastSupported: "; }
};

class MplsConfiglet : public SwitchConfiglet {
 public:
  MplsConfiglet(Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus, MulticastServiceRoot *serviceRoot);
  static Vorn::Ptr<MplsConfiglet> MplsConfigletIs(Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus,
                                                  MulticastServiceRoot *serviceRoot);

 protected:
  Zel::AttrId switchAttr() const noexcept override { return MiraConfig::attrMplsTunnelSupported_; }
  bool switchValue(MiraConfig const &c) const noexcept override { return c.mplsTunnelSupported(); }
  Vorn::Ptr<MulticastService> makeService() const override;
  char const *handlerText() const noexcept override { return "void Fanorel::MplsConfiglet::handleInitialized()"; }
  char const *switchText() const noexcept override { return "mplsTunnelSupported: "; }
};

class ProgrammerConfiglet : public SwitchConfiglet {
 public:
  ProgrammerConfiglet(Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus,
                      MulticastServiceRoot *serviceRoot);
  static Vorn::Ptr<ProgrammerConfiglet> ProgrammerConfigletIs(Vorn::Ptr<MiraMount> miraMount,
                                                              Vorn::Ptr<LocalStatus> localStatus,
                                                              MulticastServiceRoot *serviceRoot);

 protected:
  // A replaced configuration is evaluated at once.
  void postRepoint() override;
  Zel::AttrId switchAttr() const noexcept override { return MiraConfig::attrProgrammerSupported_; }
  bool switchValue(MiraConfig const &c) const noexcept override { return c.programmerSupported(); }
  Vorn::Ptr<MulticastService> makeService() const override;
  char const *handlerText() const noexcept override { return "void Fanorel::ProgrammerConfiglet::handleInitialized()"; }
  char const *switchText() const noexcept override { return "programmerSupported: "; }
};

Vorn::Ptr<BridgingConfiglet> bridgingConfigletFactory(Vorn::Ptr<MiraMount> miraMount,
                                                      Vorn::Ptr<LocalStatus> localStatus,
                                                      MulticastServiceRoot *serviceRoot);
Vorn::Ptr<GreMcastConfiglet> greMcastConfigletFactory(Vorn::Ptr<MiraMount> miraMount,
                                                      Vorn::Ptr<LocalStatus> localStatus,
                                                      MulticastServiceRoot *serviceRoot);
Vorn::Ptr<MplsConfiglet> mplsConfigletFactory(Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus,
                                              MulticastServiceRoot *serviceRoot);
Vorn::Ptr<ProgrammerConfiglet> programmerConfigletFactory(Vorn::Ptr<MiraMount> miraMount,
                                                          Vorn::Ptr<LocalStatus> localStatus,
                                                          MulticastServiceRoot *serviceRoot);

}  // namespace Fanorel
