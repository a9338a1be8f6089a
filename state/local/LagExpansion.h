#pragma once
// Fanorel::LagExpansion: the active configured members of each LAG, kept in the local shared
// state. Its collection of LAGs comes with the LAG resolver and the configured-member machine.

#include "zel/Notifier.h"

namespace Fanorel {

class LagExpansion : public Zel::Notifier {
 public:
  LagExpansion() = default;
};

}  // namespace Fanorel
