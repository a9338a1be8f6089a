#pragma once
// Tumo::HashMix: the hash accumulator of the agent runtime, the same FNV-1a accumulator as
// Zel::Hash, so a value hashed through either gives the same result.

#include "zel/Hash.h"

namespace Tumo {
using HashMix = Zel::Hash;
}  // namespace Tumo
