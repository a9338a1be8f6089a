#pragma once
// The reactors of Fanorel::BoundaryFastdrop::BoundaryFastdropSm (private to boundary/): on the
// endpoint, on its socket wrapper, on the clock, and one per interface boundary status, which
// keeps the interface's deny-prefix trie and marks the groups of the prefixes it loses.

#include <string>

#include "boundary/BoundaryFastdropSm.h"
#include "boundary/FastdropTrace.h"
#include "zel/Collections.h"

namespace Fanorel::BoundaryFastdrop {

// The endpoint's wrapper was replaced or removed: the packet reactor follows.
class BoundaryFastdropSm::ZelMrtPam : public Zel::NotifieeConst {
 public:
  ZelMrtPam(BoundaryFastdropSm *owner, MrtPam const *pam) : Zel::NotifieeConst(pam), owner_(owner) {}
  void onAttribute(Zel::AttrId attr, Zel::Change const &) override {
    if (attr == MrtPam::attrPam_ && owner_ && !isZombie()) owner_->pamChanged();
  }
  void ownerDel() noexcept { owner_ = nullptr; }

 private:
  BoundaryFastdropSm *owner_;
};

// Messages wait in the wrapper: the intake reads them.
class BoundaryFastdropSm::ZelPamIn : public Zel::NotifieeConst {
 public:
  ZelPamIn(BoundaryFastdropSm *owner, Nivo::Pam const *pam) : Zel::NotifieeConst(pam), owner_(owner) {}
  void onAttribute(Zel::AttrId attr, Zel::Change const &) override {
    if (attr == Nivo::Pam::attrPacketsWaiting_ && owner_ && !isZombie()) owner_->rxPkt();
  }
  void ownerDel() noexcept { owner_ = nullptr; }

 private:
  BoundaryFastdropSm *owner_;
};

class BoundaryFastdropSm::ZelClock : public Zel::Clock::NotifieeConst {
 public:
  using Handler = void (BoundaryFastdropSm::*)();
  ZelClock(BoundaryFastdropSm *owner, Handler handler, Zel::Clock const *clock)
      : Zel::Clock::NotifieeConst(clock), owner_(owner), handler_(handler) {}
  void onAttribute(Zel::AttrId attr, Zel::Change const &) override {
    if (attr == Zel::Clock::attrTimeMin_ && owner_ && !isZombie()) (owner_->*handler_)();
  }
  void ownerDel() noexcept { owner_ = nullptr; }

 private:
  BoundaryFastdropSm *owner_;
  Handler handler_;
};

// One interface's boundary status. The deny prefixes it put into the interface's trie are kept
// (denyPrefixes), so a boundary published anew, whole, is compared with what is enforced: the
// prefixes it no longer lists are cleaned up (their groups marked) and the new ones inserted.
class BoundaryFastdropSm::NestedSm_IntfBoundaryStatus : public Zel::NotifieeConst {
 public:
  NestedSm_IntfBoundaryStatus(BoundaryFastdropSm *owner, std::string name, Nivo::IntfBoundaryStatus const *s);

  Nivo::IntfBoundaryStatus const *status() const noexcept {
    return static_cast<Nivo::IntfBoundaryStatus const *>(notifier());
  }
  Nivo::IntfId intfId() const noexcept { return intfId_; }
  void ownerDel() noexcept { owner_ = nullptr; }

  void onAttribute(Zel::AttrId attr, Zel::Change const &change) override;

  // A new reactor: the interface's entry with an empty trie (filled at once once the machine runs).
  void handleInitialized();
  void handleBoundaryPrefix(Nivo::IpGenPrefix const &prefix);
  void doCleanupPrefix(Nivo::IpGenPrefix const &prefix);
  void doDeleteDenyPrefixTrie();
  void doDeleteIntfBoundary();
  // A new trie with every deny prefix of the status, in place of the present one.
  void fillTrie();
  // Its boundary status left (or the machine goes): notifications off, trie cleared, the whole
  // interface marked.
  void retire();

 protected:
  void postRepoint() override;

 private:
  Routing::TrieGen *trie() const;
  // The trie takes the status's deny prefixes; those it no longer lists are cleaned up first.
  void resync();
  std::string prefix() const;

  BoundaryFastdropSm *owner_;
  std::string const name_;
  Nivo::IntfId const intfId_;
  Zel::OrderedSet<Nivo::IpGenPrefix> denyPrefixes_;
};

}  // namespace Fanorel::BoundaryFastdrop
