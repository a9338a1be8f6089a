#pragma once
// Traces every notification delivery at level 9 on the debug handle "Zel:Notify":
// "<notifier> -> <reactor>: <attribute>[ <key>]". The hook is installed in the notifier only
// while that level is on, so a disabled trace adds nothing to delivery.

namespace Vorn {

class NotifyTrace {
 public:
  static constexpr char const *handleName = "Zel:Notify";
  static constexpr int level = 9;
  // Installs or removes the delivery hook after a level change.
  static void refresh();
};

}  // namespace Vorn
