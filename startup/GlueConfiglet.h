#pragma once
// Fanorel::GlueConfiglet ("Glue"): starts the glue service once, when it is constructed, whatever
// the switches say. It never removes the service: the service goes only when every service goes
// or with the root.

#include "startup/ServiceConfiglet.h"

namespace Fanorel {

class GlueConfiglet : public ServiceConfiglet {
 public:
  GlueConfiglet(Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus, MulticastServiceRoot *serviceRoot);
  static Vorn::Ptr<GlueConfiglet> GlueConfigletIs(Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus,
                                                  MulticastServiceRoot *serviceRoot);

  void handleInitialized();
};

Vorn::Ptr<GlueConfiglet> glueConfigletFactory(Vorn::Ptr<MiraMount> miraMount, Vorn::Ptr<LocalStatus> localStatus,
                                              MulticastServiceRoot *serviceRoot);

}  // namespace Fanorel
