#pragma once
// The configlets driven by one switch of the feature configuration: bridging (l2Enabled), GRE
// (greMcastSupported), MPLS (mplsTunnelSupported) and programmer (programmerSupported). Each
// follows its switch: true creates its service and puts it into the root (replacing one of that
// name), false removes the service of its name. The reaction runs once at the end of
// construction and on every change of the switch; the programmer configlet also runs it when its
// configuration is replaced.
//
// One class does the work, from one row per configlet (name, switch, service, trace); the four
// types differ only in the row they pick:
//
//   auto const c = BridgingConfiglet::BridgingConfigletIs(miraMount, localStatus, root);
//   c->config()->l2Enabled();  // the switch it follows; c->name() == "bridging"

#include <cstdint>
#include <string>

#include "service/SwitchedOn.h"
#include "startup/ServiceConfiglet.h"
#include "state/local/MiraConfig.h"

namespace Fanorel {

enum class SwitchKind : std::uint8_t { bridging, greMcast, mpls, programmer };

class SwitchConfiglet : public ServiceConfiglet {
 public:
  // What a kind of configlet is: its name, its switch, its service and its trace.
  struct Row;

  SwitchConfiglet(SwitchKind kind, Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus,
                  MulticastServiceRoot *serviceRoot);

  MiraConfig const *config() const noexcept { return static_cast<MiraConfig const *>(notifier()); }
  // Follows another configuration (or none).
  void configIs(Vorn::PtrConst<MiraConfig> const &c) { notifierIs(c.get()); }

  void handleInitialized();
  void onAttribute(Zel::AttrId attr, Zel::Change const &) override;

 protected:
  void postRepoint() override;

 private:
  Row const &row_;
};

template <SwitchKind K>
class SwitchConfigletOf final : public SwitchConfiglet {
 public:
  using Ptr = Vorn::Ptr<SwitchConfigletOf>;

  SwitchConfigletOf(Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus,
                    MulticastServiceRoot *serviceRoot)
      : SwitchConfiglet(K, std::move(miraMount), std::move(localStatus), serviceRoot) {}
  // Constructs the configlet and switches its notifications on.
  static Ptr create(Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus,
                    MulticastServiceRoot *serviceRoot) {
    return switchedOn(Vorn::make<SwitchConfigletOf>(std::move(miraMount), std::move(localStatus), serviceRoot));
  }

  // `create` under each type's own creator name.
  // clang-format off
  static Ptr BridgingConfigletIs(Vorn::Ptr<MiraMount> m, Vorn::Ptr<LocalStatus> l, MulticastServiceRoot *r)
    requires(K == SwitchKind::bridging)
  {
    // clang-format on
    return create(std::move(m), std::move(l), r);
  }
  // clang-format off
  static Ptr GreMcastConfigletIs(Vorn::Ptr<MiraMount> m, Vorn::Ptr<LocalStatus> l, MulticastServiceRoot *r)
    requires(K == SwitchKind::greMcast)
  {
    // clang-format on
    return create(std::move(m), std::move(l), r);
  }
  // clang-format off
  static Ptr MplsConfigletIs(Vorn::Ptr<MiraMount> m, Vorn::Ptr<LocalStatus> l, MulticastServiceRoot *r)
    requires(K == SwitchKind::mpls)
  {
    // clang-format on
    return create(std::move(m), std::move(l), r);
  }
  // clang-format off
  static Ptr ProgrammerConfigletIs(Vorn::Ptr<MiraMount> m, Vorn::Ptr<LocalStatus> l, MulticastServiceRoot *r)
    requires(K == SwitchKind::programmer)
  {
    // clang-format on
    return create(std::move(m), std::move(l), r);
  }
};

using BridgingConfiglet = SwitchConfigletOf<SwitchKind::bridging>;
using GreMcastConfiglet = SwitchConfigletOf<SwitchKind::greMcast>;
using MplsConfiglet = SwitchConfigletOf<SwitchKind::mpls>;
using ProgrammerConfiglet = SwitchConfigletOf<SwitchKind::programmer>;

inline Vorn::Ptr<BridgingConfiglet> bridgingConfigletFactory(Vorn::Ptr<MiraMount> miraMount,
                                                             Vorn::Ptr<LocalStatus> localStatus,
                                                             MulticastServiceRoot *serviceRoot) {
  return BridgingConfiglet::create(std::move(miraMount), std::move(localStatus), serviceRoot);
}
inline Vorn::Ptr<GreMcastConfiglet> greMcastConfigletFactory(Vorn::Ptr<MiraMount> miraMount,
                                                             Vorn::Ptr<LocalStatus> localStatus,
                                                             MulticastServiceRoot *serviceRoot) {
  return GreMcastConfiglet::create(std::move(miraMount), std::move(localStatus), serviceRoot);
}
inline Vorn::Ptr<MplsConfiglet> mplsConfigletFactory(Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus,
                                                     MulticastServiceRoot *serviceRoot) {
  return MplsConfiglet::create(std::move(miraMount), std::move(localStatus), serviceRoot);
}
inline Vorn::Ptr<ProgrammerConfiglet> programmerConfigletFactory(Vorn::Ptr<MiraMount> miraMount,
                                                                 Vorn::Ptr<LocalStatus> localStatus,
                                                                 MulticastServiceRoot *serviceRoot) {
  return ProgrammerConfiglet::create(std::move(miraMount), std::move(localStatus), serviceRoot);
}

}  // namespace Fanorel
