#pragma once
// Bad input from outside (another process's state, kernel or packet data) never leaves a reaction
// as an exception: the element is skipped, counted on the machine's drop counter and traced at
// level 1.
//
//   Zel::DropCounter drops_{Vorn::Platform::getDebugHandler("Mira::MiraRoot")};
//   auto vlan = drops_.convert("fdb id", [&] { return Bridging::VlanId(raw); });
//   if (!vlan) return;  // dropped, counted and traced

#include <cstdint>
#include <optional>
#include <type_traits>

#include "trace/DebugHandle.h"
#include "zel/Exception.h"

namespace Zel {

class DropCounter {
 public:
  explicit DropCounter(Vorn::DebugHandle const *handle) : handle_(handle) {}

  std::uint64_t drops() const noexcept { return drops_; }

  // Counts one dropped element and traces why.
  void drop(char const *what, std::string_view why) {
    ++drops_;
    DTRACE(handle_, 1, "dropped {}: {}", what, why);
  }

  // Runs a conversion of an outside value; a range or parse error drops the element and gives
  // an empty result instead of propagating.
  template <class F>
  auto convert(char const *what, F &&f) -> std::optional<std::invoke_result_t<F>> {
    try {
      return std::forward<F>(f)();
    } catch (RangeException const &e) {
      drop(what, e.what());
    } catch (ParseException const &e) {
      drop(what, e.what());
    }
    return std::nullopt;
  }

 private:
  Vorn::DebugHandle const *handle_;
  std::uint64_t drops_ = 0;
};

}  // namespace Zel
