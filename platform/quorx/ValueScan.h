#pragma once
// Quorx::ValueScan<K>: the scan of a collection of values (a level without child machines). Its
// first pass has nothing to build (no child machines) and nothing to send (the stream entries are
// closed), so it completes without walking the collection; the second pass walks it as
// CollectionScan does, with its yields, bookmarks and corruption rule. Use it for the leaf levels
// of large inputs (a VLAN's ports, a flood set's VTEPs), where the first pass would walk every
// element for nothing.
//
//   Quorx::ValueScan<Nivo::IntfId> scan0{*this, 0, std::nullopt, {view, onKey, nullptr, onRemove, "port"}};
//
// Never: give it a `child` hook; a level with children needs its first pass to build them.

#include "quorx/CollectionScan.h"

namespace Quorx {

template <class K>
class ValueScan : public CollectionScan<K> {
 public:
  using CollectionScan<K>::CollectionScan;

 protected:
  void walk() override {
    if (!this->sm_.initialScanDone()) return this->finish(0);
    CollectionScan<K>::walk();
  }
};

}  // namespace Quorx
