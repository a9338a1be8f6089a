#pragma once
// Quorx::SmControl: the control block every dataflow machine is built with, passed by value and
// copied into the machine.

#include <cstdint>
#include <string>

#include "tumo/TaskScheduler.h"

namespace Flitlog {
class TraceHandle;
}

namespace Quorx {

struct SmControl {
  static constexpr std::uint8_t synchronousMode = 1;
  static constexpr std::uint8_t asynchronousMode = 2;

  // The scheduler of the machine's tasks; a machine without one takes the agent's default.
  Vorn::Ptr<Tumo::TaskScheduler> scheduler;
  // The ring-buffer trace handle; the machine only carries it.
  Flitlog::TraceHandle *flHandle = nullptr;
  // The debug trace handle's name; empty selects the machine's default handle.
  std::string traceName;
  Tumo::TaskPriority priority = 0;
  // 1 synchronous, 2 asynchronous, any other value keeps the machine type's default.
  std::uint8_t synchronous = 0;

  void flHandleIs(Flitlog::TraceHandle *h) noexcept { flHandle = h; }
  bool synchronousFor(bool typeDefault) const noexcept {
    if (synchronous == synchronousMode) return true;
    if (synchronous == asynchronousMode) return false;
    return typeDefault;
  }
};

}  // namespace Quorx
