/*
 * Does the bookkeeping collections share: registration with their table entity, injected read
 * failures, corruption records and the capacity rule. checkRead() only throws; counting happens
 * when recordCorruption() is called.
 */
#include "vesk/CollectionBase.h"

#include <algorithm>

#include "trace/DebugHandle.h"
#include "vesk/Entity.h"

namespace ZelSharedMem {

namespace {
// The one place corruption is traced.
void traceCorruption(CollectionBase const &c, Zel::Notifier const *manager, std::string const &msg) {
  static Vorn::DebugHandle *const th = Vorn::Platform::getDebugHandler("ZelSharedMem");
  DTRACE(th, 1, "corruption detected in {} of {}: {}", c.name(), manager ? manager->describe() : std::string("?"), msg);
}
}  // namespace

// The overload is chosen by static type: an Entity passed as a Zel::Notifier & yields null.
Entity *registryOf(Entity &e) noexcept { return &e; }

CollectionBase::CollectionBase(Zel::Notifier const &publisher, Entity *registry, Zel::AttrId attr, std::string name)
    : publisher_(&publisher), registry_(registry), attr_(attr), name_(std::move(name)) {
  if (registry_) registry_->collections_.push_back(this);
}

CollectionBase::~CollectionBase() {
  if (!registry_) return;
  // The entity's list must still be alive when a registered collection is destroyed.
  auto &v = registry_->collections_;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void CollectionBase::checkRead(Read r) const {
  bool hit = false;
  switch (r) {
    case Read::lookup: hit = inject_.onLookup; break;
    case Read::iterStart:
      advances_ = 0;
      hit = inject_.onIterStart;
      break;
    case Read::advance:
      // With onAdvanceAfter = 2, two advances pass and the third throws. A hit is not counted, so
      // without once further advances fail until the next iteration start.
      hit = inject_.onAdvanceAfter && advances_ >= *inject_.onAdvanceAfter;
      if (!hit) ++advances_;
      break;
  }
  if (!hit) return;
  if (inject_.once) inject_ = {};
  throw Vorn::CorruptionDetectedException("injected corruption");
}

void CollectionBase::recordCorruption(std::string const &msg, Zel::Notifier const *manager) const {
  ++corruptionCount_;
  lastCorruption_ = msg;
  traceCorruption(*this, manager ? manager : publisher_, msg);
}

bool CollectionBase::admits(bool newKey, std::size_t size) noexcept {
  // With capacity 4, a new key passes at size 3 and is refused at size 4. The test is for an unset
  // capacity, so a capacity of 0 refuses every new key.
  if (!newKey || !capacity_ || size < *capacity_) return true;
  ++capacityRefusals_;
  return false;
}

}  // namespace ZelSharedMem
