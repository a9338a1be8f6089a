#pragma once
// Test helper: records every change a notifier publishes (attribute name, keyed, previous value
// present), and lets a test look at the change while it is delivered.

#include <functional>
#include <string>
#include <vector>

#include "zel/Notifier.h"

namespace TestSupport {

struct ChangeEvent {
  std::string attr;
  bool keyed = false;
  bool hasPrevious = false;
};

class ChangeRecorder : public Zel::NotifieeConst {
 public:
  using Hook = std::function<void(Zel::AttrId, Zel::Change const &)>;

  explicit ChangeRecorder(Zel::Notifier const *n, Hook hook = {}) : Zel::NotifieeConst(n), hook_(std::move(hook)) {
    notificationActiveIs(true);
  }
  void onAttribute(Zel::AttrId attr, Zel::Change const &c) override {
    events.push_back({attr->name, c.hasKey(), c.hasPrevious()});
    if (hook_) hook_(attr, c);
  }
  // Attribute names, in delivery order.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (auto const &e : events) out.push_back(e.attr);
    return out;
  }
  std::size_t count(std::string const &attr) const {
    std::size_t n = 0;
    for (auto const &e : events) n += e.attr == attr;
    return n;
  }
  void clear() { events.clear(); }

  std::vector<ChangeEvent> events;

 private:
  Hook hook_;
};

}  // namespace TestSupport
