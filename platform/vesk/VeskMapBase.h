#pragma once
// Base of the Vesk keyed tables: the corruption handler their readers call.

#include <string>

#include "vesk/CollectionBase.h"

namespace Vesk {

class VeskMapBase : public ZelSharedMem::CollectionBase {
 public:
  using ZelSharedMem::CollectionBase::CollectionBase;

  // Counts the corruption, keeps its message and traces it.
  virtual void doCorruptionDetected(std::string const &msg) const { recordCorruption(msg); }
  void reportCorruption(std::string const &msg) const override { doCorruptionDetected(msg); }
};

}  // namespace Vesk
