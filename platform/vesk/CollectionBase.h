#pragma once
// What every shared-memory collection has, whatever its kind (Vesk table, Pelgar value set or
// map): a name, the notifier that publishes its changes, a capacity, operation counters, and
// corruption handling.
//
// Corruption. In another process a damaged table raises Vorn::CorruptionDetectedException on a
// read; here tests inject it. Readers hand the message to the collection's handler, which counts
// it, keeps the last message and traces; the reader then treats a lookup as absent and ends a
// walk (see vesk/SafeRead.h, which does that for them).

#include <cstdint>
#include <optional>
#include <string>

#include "zel/Exception.h"
#include "zel/Notifier.h"

namespace ZelSharedMem {

class Entity;

// Which reads of a collection throw "injected corruption".
struct CorruptionInjection {
  bool onLookup = false;     // get / has
  bool onIterStart = false;  // begin / iterFrom / first
  // An iteration's advance (iterator step or next(after)) throws once n advances succeeded
  // since the last iteration start: 0 fails the first advance.
  std::optional<std::uint32_t> onAdvanceAfter = std::nullopt;
  bool once = false;  // cleared by the first throw
};

enum class Read : std::uint8_t { lookup, iterStart, advance };

// What a write that compares first did: nothing (the entry was equal), stored and published, or
// refused for capacity.
enum class WriteResult : std::uint8_t { unchanged, written, refused };

class CollectionBase {
 public:
  CollectionBase(Zel::Notifier const &publisher, Entity *registry, Zel::AttrId attr, std::string name);
  CollectionBase(CollectionBase const &) = delete;
  CollectionBase &operator=(CollectionBase const &) = delete;
  virtual ~CollectionBase();

  std::string const &name() const noexcept { return name_; }
  Zel::AttrId attr() const noexcept { return attr_; }
  Zel::Notifier const *publisher() const noexcept { return publisher_; }
  // The table entity the collection belongs to, or null for a collection inside a shared object.
  Entity *registry() const noexcept { return registry_; }

  // Unbounded until a capacity is set; a full collection refuses new keys.
  std::optional<std::uint32_t> capacity() const noexcept { return capacity_; }
  void capacityIs(std::uint32_t c) noexcept { capacity_ = c; }
  std::uint64_t capacityRefusals() const noexcept { return capacityRefusals_; }

  std::uint64_t isCount() const noexcept { return isCount_; }
  std::uint64_t delCount() const noexcept { return delCount_; }
  std::uint64_t notifyCount() const noexcept { return notifyCount_; }

  // The table library reports the collection's mount status (the table entity was mounted).
  virtual void handleMountStatus() {}

  // Reader side: hands a corruption met while reading to the collection's own handler.
  virtual void reportCorruption(std::string const &msg) const = 0;
  std::uint64_t corruptionCount() const noexcept { return corruptionCount_; }
  std::string const &lastCorruption() const noexcept { return lastCorruption_; }

  // Test hook; an injection with no read selected switches injection off.
  void corruptionInjectIs(CorruptionInjection const &inj) noexcept { inject_ = inj; }
  // Called before every read; throws the injected corruption when the read matches.
  void checkRead(Read r) const;
  // Whether a look-up may throw: a reader that keeps what it read must read again meanwhile.
  bool lookupsInjected() const noexcept { return inject_.onLookup; }

 protected:
  // Count, keep the message, trace (naming `manager`, by default the publisher).
  void recordCorruption(std::string const &msg, Zel::Notifier const *manager = nullptr) const;
  // Capacity rule for a write: existing keys always pass; a new key passes while there is room,
  // otherwise it is refused and counted.
  bool admits(bool newKey, std::size_t size) noexcept;

  std::uint64_t isCount_ = 0;
  std::uint64_t delCount_ = 0;
  std::uint64_t notifyCount_ = 0;

 private:
  Zel::Notifier const *publisher_;
  Entity *registry_;
  Zel::AttrId attr_;
  std::string const name_;
  std::optional<std::uint32_t> capacity_;
  std::uint64_t capacityRefusals_ = 0;
  mutable std::uint64_t corruptionCount_ = 0;
  mutable std::string lastCorruption_;
  mutable CorruptionInjection inject_;
  mutable std::uint32_t advances_ = 0;
};

// The registry argument of a collection's constructor: the owner when it is a table entity.
inline Entity *registryOf(Zel::Notifier &) noexcept { return nullptr; }
Entity *registryOf(Entity &e) noexcept;

}  // namespace ZelSharedMem
