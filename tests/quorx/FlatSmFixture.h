#pragma once
// The fixture of the tests on the one-level machine FlatSm: its input and output collections,
// and the output read back as a plain map.

#include <map>

#include "QuorxFixture.h"
#include "QuorxTestMachines.h"

namespace QuorxTest {

using Flat = FlatSm<Values>;

class FlatSmTest : public QuorxTest {
 protected:
  Vorn::Ptr<Values> in = Vorn::make<Values>("in");
  Vorn::Ptr<OutMap> out = Vorn::make<OutMap>("out");
  std::map<int, int> output() const {
    std::map<int, int> m;
    for (auto const &[k, v] : out->entryColl()) m[k] = v;
    return m;
  }
};

}  // namespace QuorxTest
