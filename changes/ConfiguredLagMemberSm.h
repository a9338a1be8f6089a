#pragma once
// Fanorel::ConfiguredLagMemberSm: keeps the LAG expansion equal to the active configured members
// of every LAG. A physical interface P is a member of LAG L exactly when the LAG configuration
// puts P in L, L is a port-channel id and P's Ethernet status exists and is hardware-active.
// Two streams merge into the table:
//
//   lagStream = from( lagConfig.phyIntf[].lag )                      P moved: out of the old LAG, into the new
//   ethStatusStream = from( ethIntfStatusDir.intfStatus[].{ macActive, active } )   P's LAG re-evaluated
//   merge( lagStream, ethStatusStream ) into( status.lag[ lagIntf ].member[ phyIntf ] )
//
// At start the table is reconciled: entries no event of the second pass named are deleted (an
// earlier machine's members that are no longer configured or active). Dropping the machine
// leaves the table as it is.
//
//   auto sm = ConfiguredLagMemberSm::ConfiguredLagMemberSmIs(lagConfig, ethIntfStatusDir, lagExpansion, control);

#include "pkg/interface/EthIntfStatusDir.h"
#include "pkg/interface/LagConfig.h"
#include "quorx/Children.h"
#include "quorx/CollectionScan.h"
#include "quorx/KeyedOutput.h"
#include "quorx/Pipeline.h"
#include "quorx/Root.h"
#include "state/local/LagExpansion.h"
#include "zel/ValueFields.h"

namespace Fanorel {

class ConfiguredLagMemberSm : public Quorx::Root {
 public:
  struct StatusLagMemberOutputKeyType {
    Nivo::IntfId k0;
    Nivo::IntfId k1;
    bool k0Valid = false;
    bool k1Valid = false;
    void validate() { k0Valid = k1Valid = true; }
    StatusLagMemberOutputKeyType() = default;
    ZEL_VALUE_FIELDS(StatusLagMemberOutputKeyType, "Fanorel::ConfiguredLagMemberSm::StatusLagMemberOutputKeyType", k0,
                     k1, k0Valid, k1Valid);
  };
  using Output = Quorx::NestedKeyedOutput<StatusLagMemberOutputKeyType>;

  // One configured physical interface: its reference `lag`.
  class PhyIntfSm1 : public Quorx::InputSmOf<Lag::EthPhyIntfLagConfig> {
   public:
    static Vorn::Ptr<PhyIntfSm1> PhyIntfSm1Is(Vorn::PtrConst<Lag::EthPhyIntfLagConfig> en, Quorx::InputSm *parent,
                                              Nivo::IntfId key);
    PhyIntfSm1(Vorn::PtrConst<Lag::EthPhyIntfLagConfig> en, Quorx::InputSm *parent, Nivo::IntfId key);
    ConfiguredLagMemberSm *machine() const { return static_cast<ConfiguredLagMemberSm *>(root()); }
    std::string smKeyText() const override { return smKey.stringValue(); }
    void handleLag0();

    Nivo::IntfId const smKey;
    Quorx::ScalarScan scan0;

   protected:
    void onInput(Zel::AttrId attr, Zel::Change const &) override;
  };

  class LagConfigSm0 : public Quorx::InputSmOf<Lag::Config> {
   public:
    static Vorn::Ptr<LagConfigSm0> LagConfigSm0Is(Vorn::PtrConst<Lag::Config> en, ConfiguredLagMemberSm *root);
    LagConfigSm0(Vorn::PtrConst<Lag::Config> en, ConfiguredLagMemberSm *root);
    void handlePhyIntf0(Nivo::IntfId k);

    Quorx::Children<Nivo::IntfId, PhyIntfSm1> childSmPhyIntfLagEthPhyIntfLagConfigPtrConst;
    Quorx::CollectionScan<Nivo::IntfId> scan0;

   protected:
    void onInput(Zel::AttrId attr, Zel::Change const &c) override;
    void notificationActiveChanged(bool on) override { childSmPhyIntfLagEthPhyIntfLagConfigPtrConst.activeIs(on); }
    void deleteChildren() override { childSmPhyIntfLagEthPhyIntfLagConfigPtrConst.delAll(); }
    void forEachChild(std::function<void(Quorx::InputSm &)> const &fn) override {
      childSmPhyIntfLagEthPhyIntfLagConfigPtrConst.forEach(fn);
    }
  };

  // One interface's status: macActive and active as one group.
  class IntfStatusSm3 : public Quorx::InputSmOf<Interface::EthIntfStatus> {
   public:
    static Vorn::Ptr<IntfStatusSm3> IntfStatusSm3Is(Vorn::PtrConst<Interface::EthIntfStatus> en,
                                                     Quorx::InputSm *parent, Nivo::IntfId key);
    IntfStatusSm3(Vorn::PtrConst<Interface::EthIntfStatus> en, Quorx::InputSm *parent, Nivo::IntfId key);
    ConfiguredLagMemberSm *machine() const { return static_cast<ConfiguredLagMemberSm *>(root()); }
    std::string smKeyText() const override { return smKey.stringValue(); }
    void handleMacActiveMAactive1();

    Nivo::IntfId const smKey;
    Quorx::ScalarScan scan1;

   protected:
    void onInput(Zel::AttrId attr, Zel::Change const &) override;
  };

  class EthIntfStatusDirSm2 : public Quorx::InputSmOf<Interface::EthIntfStatusDir> {
   public:
    static Vorn::Ptr<EthIntfStatusDirSm2> EthIntfStatusDirSm2Is(Vorn::PtrConst<Interface::EthIntfStatusDir> en,
                                                                 ConfiguredLagMemberSm *root);
    EthIntfStatusDirSm2(Vorn::PtrConst<Interface::EthIntfStatusDir> en, ConfiguredLagMemberSm *root);
    void handleIntfStatus1(Nivo::IntfId k);

    Quorx::Children<Nivo::IntfId, IntfStatusSm3> childSmIntfStatusInterfaceEthIntfStatusPtrConst;
    Quorx::CollectionScan<Nivo::IntfId> scan1;

   protected:
    void onInput(Zel::AttrId attr, Zel::Change const &c) override;
    void notificationActiveChanged(bool on) override { childSmIntfStatusInterfaceEthIntfStatusPtrConst.activeIs(on); }
    void deleteChildren() override { childSmIntfStatusInterfaceEthIntfStatusPtrConst.delAll(); }
    void forEachChild(std::function<void(Quorx::InputSm &)> const &fn) override {
      childSmIntfStatusInterfaceEthIntfStatusPtrConst.forEach(fn);
    }
  };

  ConfiguredLagMemberSm(Vorn::PtrConst<Lag::Config> lagConfig, Vorn::PtrConst<Interface::EthIntfStatusDir> ethIntfStatusDir,
                        Vorn::Ptr<LagExpansion> status, Quorx::SmControl const &quorrControl);
  static Vorn::Ptr<ConfiguredLagMemberSm> ConfiguredLagMemberSmIs(
      Vorn::PtrConst<Lag::Config> lagConfig, Vorn::PtrConst<Interface::EthIntfStatusDir> ethIntfStatusDir,
      Vorn::Ptr<LagExpansion> status, Quorx::SmControl const &quorrControl);

  Vorn::PtrConst<Lag::Config> const &lagConfig() const noexcept { return lagConfig_; }
  Vorn::PtrConst<Interface::EthIntfStatusDir> const &ethIntfStatusDir() const noexcept { return ethIntfStatusDir_; }
  Vorn::Ptr<LagExpansion> const &status() const noexcept { return status_; }
  Output *statusLagMemberOutput() const noexcept { return output_; }
  EthIntfStatusDirSm2 *ethIntfStatusDirSm2() const { return static_cast<EthIntfStatusDirSm2 *>(inputSm(0)); }
  LagConfigSm0 *lagConfigSm0() const { return static_cast<LagConfigSm0 *>(inputSm(1)); }

  // The stream entries and the merge stage.
  void eventToLagStream(Nivo::IntfId phyIntf, Zel::Optional<Nivo::IntfId> const &lag);
  void eventToEthStatusStream(Nivo::IntfId phyIntf, Zel::Optional<Nivo::IntfId> const &intfStatus);
  void eventToQuorx_pipeline0(Nivo::IntfId lagIntf, Nivo::IntfId phyIntf, bool isAdd);

 protected:
  void checkArgs() override;

 private:
  Vorn::PtrConst<Lag::Config> lagConfig_;
  Vorn::PtrConst<Interface::EthIntfStatusDir> ethIntfStatusDir_;
  Vorn::Ptr<LagExpansion> status_;
  Output *output_;
  Quorx::StreamCache<Nivo::IntfId, Nivo::IntfId> cacheAttr0_;
};

inline Vorn::Ptr<ConfiguredLagMemberSm> configuredLagMemberSmFactory(
    Vorn::PtrConst<Lag::Config> lagConfig, Vorn::PtrConst<Interface::EthIntfStatusDir> ethIntfStatusDir,
    Vorn::Ptr<LagExpansion> status, Quorx::SmControl const &quorrControl) {
  return ConfiguredLagMemberSm::ConfiguredLagMemberSmIs(std::move(lagConfig), std::move(ethIntfStatusDir),
                                                        std::move(status), quorrControl);
}

}  // namespace Fanorel
