#include "zel/Notifier.h"

#include <cxxabi.h>
#include <algorithm>
#include <atomic>
#include <memory>

namespace Zel {

Notifier::DeliveryHook Notifier::deliveryHook_ = nullptr;

namespace {
// An attribute's bit in a declared set's mask.
std::uint64_t attrBit(AttrId a) noexcept { return std::uint64_t{1} << (Notifier::mixedAttr(a) >> 58); }

// The declared attribute sets, by index; 0 is "all" and never filled. The mask answers most
// attributes a set lacks without the list.
struct TakenSet {
  std::uint64_t mask;
  std::uint32_t summary;  // the attributes' summary bits (Notifier::summaryBit)
  std::uint8_t count;
  AttrId attrs[AttrsTaken::capacity];
};
TakenSet gTaken[256];
std::atomic<std::uint32_t> gTakenCount{1};  // declarations are statics, made on any thread

bool taken(std::uint8_t index, AttrId attr) noexcept {
  TakenSet const &t = gTaken[index];
  if (!(t.mask & attrBit(attr))) return false;
  for (std::uint8_t i = 0; i < t.count; ++i)
    if (t.attrs[i] == attr) return true;
  return false;
}

std::uint32_t summaryOf(std::uint8_t index) noexcept { return index == 0 ? ~std::uint32_t{0} : gTaken[index].summary; }

// Whether the slots hold enough vacated ones to compact: all of them once nobody is attached, or
// more than the attached reactors again plus a few.
bool compactionDue(std::size_t slots, std::size_t attached) noexcept {
  return attached == 0 ? slots != 0 : slots >= 2 * attached + 8;
}

std::string demangle(char const *mangled) {
  int status = 0;
  std::unique_ptr<char, void (*)(void *)> d(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && d ? std::string(d.get()) : std::string(mangled);
}
}  // namespace

AttrsTaken::AttrsTaken(std::initializer_list<AttrId> attrs) {
  ZEL_ASSERT_TEXT(attrs.size() <= capacity, "AttrsTaken: too many attributes");
  std::uint32_t const index = gTakenCount.fetch_add(1);
  ZEL_ASSERT_TEXT(index < 256, "AttrsTaken: too many declarations");
  TakenSet &t = gTaken[index];
  t.mask = 0;
  t.summary = 0;
  t.count = 0;
  for (AttrId a : attrs) {
    t.mask |= attrBit(a);
    t.summary |= Notifier::summaryBit(a);
    t.attrs[t.count++] = a;
  }
  index_ = static_cast<std::uint8_t>(index);
}

bool AttrsTaken::has(AttrId a) const noexcept { return taken(index_, a); }

Notifier::~Notifier() {
  // Counted reactors keep the notifier alive; uncounted ones must be gone with the owner's teardown,
  // or they would reach a dead notifier.
  ZEL_ASSERT(attached_ == 0);
  ZEL_ASSERT(uncounted_ == 0);
}

void Notifier::deliveryHookIs(DeliveryHook h) { deliveryHook_ = h; }

std::string Notifier::describe() const { return demangle(typeid(*this).name()); }

void Notifier::deliver(AttrId attr, Change const &change) const {
  Vorn::Hold self(this);
  ++delivering_;
  struct Done {
    Notifier const *n;
    ~Done() {
      // Tested before the call: most deliveries end with nothing to compact.
      if (--n->delivering_ == 0 && compactionDue(n->notifiees_.size(), n->attached_)) n->compact();
    }
  } done{this};
  // Slots are appended only, and compaction waits for the outermost delivery, so indexes below
  // the snapshot's end keep their notifiee (or null) throughout.
  // The snapshot is the slots present now; notifiees attached later sit beyond it.
  std::size_t const end = notifiees_.size();
  for (std::size_t i = 0; i < end; ++i) {
    NotifieeConst *n = notifiees_[i];
    if (!n || n->zombie_) continue;
    // The trace sees every delivery, so while it is on nobody is skipped.
    if (n->taken_ != 0 && !deliveryHook_ && !taken(n->taken_, attr)) continue;
    Vorn::Hold hold(n);
    if (deliveryHook_) deliveryHook_(*this, *n, attr, change);
    n->onAttribute(attr, change);
  }
}

void Notifier::attach(NotifieeConst *n) const {
  n->slot_ = static_cast<std::uint32_t>(notifiees_.size());
  notifiees_.push_back(n);
  ++attached_;
  takenSummary_ |= summaryOf(n->taken_);
}

void Notifier::detach(NotifieeConst *n) const {
  ZEL_ASSERT(n->slot_ < notifiees_.size() && notifiees_[n->slot_] == n);
  notifiees_[n->slot_] = nullptr;
  --attached_;
  if (!delivering_) compact();
}

void Notifier::compact() const {
  if (!compactionDue(notifiees_.size(), attached_)) return;
  takenSummary_ = 0;
  if (attached_ == 0) {
    notifiees_.clear();
    return;
  }
  NotifieeConst **const slots = notifiees_.data();
  std::size_t out = 0;
  for (std::size_t i = 0; i < notifiees_.size(); ++i) {
    NotifieeConst *const n = slots[i];
    if (!n) continue;
    n->slot_ = static_cast<std::uint32_t>(out);
    slots[out++] = n;
    takenSummary_ |= summaryOf(n->taken_);
  }
  notifiees_.resize(out);
}

NotifieeConst::NotifieeConst(Notifier const *notifier, NotifierHold hold) : notifier_(notifier), hold_(hold) {
  holdNotifier();
}

NotifieeConst::~NotifieeConst() {
  if (active_ && notifier_) notifier_->detach(this);
  releaseNotifier(notifier_);
}

void NotifieeConst::holdNotifier() const noexcept {
  if (!notifier_) return;
  if (hold_ == NotifierHold::counted)
    notifier_->ref();
  else
    ++notifier_->uncounted_;
}

// Last: releasing a counted notifier may delete it.
void NotifieeConst::releaseNotifier(Notifier const *n) const {
  if (!n) return;
  if (hold_ == NotifierHold::counted)
    n->unref();
  else
    --n->uncounted_;
}

void NotifieeConst::notifierIs(Notifier const *n) {
  if (n == notifier_) return;
  Notifier const *old = notifier_;
  if (active_ && old) old->detach(this);
  notifier_ = n;
  holdNotifier();
  // The old notifier is released after postRepoint (also when it throws), as a counted pointer would.
  struct Release {
    NotifieeConst const *self;
    Notifier const *old;
    ~Release() { self->releaseNotifier(old); }
  } release{this, old};
  if (active_ && n) n->attach(this);
  postRepoint();
}

void NotifieeConst::notificationActiveIs(bool on) {
  if (on == active_) return;
  active_ = on;
  if (notifier_) {
    if (on)
      notifier_->attach(this);
    else
      notifier_->detach(this);
  }
  cascadeNotificationActive(on);
}

void NotifieeConst::zelDoZombieReactors(bool z) {
  if (z == zombie_) return;
  // Like a delivery, a zombie change may release the owner's last reference: the notifier goes
  // after the reactor, so an uncounted reactor is gone before its notifier dies.
  Vorn::Hold keepNotifier(notifier_);
  Vorn::Hold keepSelf(this);
  cascadeZombie(z);
  zombie_ = z;
  notificationActiveIs(!z);
  handleZombieChange(z);
}

void NotifieeConst::attrsTakenIs(AttrsTaken const &taken) noexcept {
  taken_ = taken.index();
  // Already attached: the notifier's summary must cover the new set too.
  if (active_ && notifier_) notifier_->takenSummary_ |= summaryOf(taken_);
}

bool NotifieeConst::takesAttr(AttrId attr) const noexcept { return taken_ == 0 || taken(taken_, attr); }

std::string NotifieeConst::reactorName() const { return demangle(typeid(*this).name()); }

}  // namespace Zel
