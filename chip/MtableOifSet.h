#pragma once
// Fanorel::MtableOifSet: one output-interface set allocated in one chip's multicast table. A
// driver subclasses it in its doAllocateMtableOifSet. The hardware set lives exactly as long as
// the object: the driver releases it when the last reference goes, so a programmer frees a set
// by dropping its references (there is no delete operation).

#include <cstdint>

#include "vorn/Ptr.h"

namespace Fanorel {

class MtableOifSet : public Vorn::Node {
 public:
  // The chip's identifier of the set (the multicast id of a group response).
  virtual std::uint32_t getOifSetId() const = 0;
};

}  // namespace Fanorel
