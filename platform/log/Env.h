#pragma once
// Environment variables. A variable that is set counts as set even when its value is empty.
//
// atLoad(name): read once (when the library loads for the variables read at load, otherwise at
// the first call) and cached for the process. now(name): read at each call.

#include <optional>
#include <string>
#include <string_view>

namespace Zel {

class Env {
 public:
  // Read when the library loads.
  static constexpr char const *loadTimeNames[] = {"MIRA_NO_FASTDROPS", "MCAST_TRACE"};

  static std::optional<std::string> atLoad(std::string_view name);
  static std::optional<std::string> now(std::string_view name);
  // Reads every cached variable again from the present environment.
  static void reloadForTest();
};

}  // namespace Zel
