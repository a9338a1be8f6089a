#pragma once
// The feature toggles that start-up and the mounts read, each with its toggle file; all default
// on. The platform reads each once per process and keeps the answer.

#include "log/Toggle.h"

namespace Fanorel::FeatureToggles {

inline bool mvpnMiraRefactor() { return Toggle::enabled("MvpnMiraRefactor", "MvpnLib.json", true); }
inline bool oismMplsTunnel() { return Toggle::enabled("OismMplsTunnel", "MvpnLib.json", true); }
inline bool mvpnTunnelIngressCounters() { return Toggle::enabled("MvpnTunnelIngressCounters", "Mroute.json", true); }

}  // namespace Fanorel::FeatureToggles
