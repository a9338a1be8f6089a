#pragma once
// Nivo::readToken: how address types read themselves at a text cursor. The run of characters
// the type may contain is parsed by its text constructor; when that fails the cursor goes back
// to where it was, so the caller can report the position or try another form.

#include <cstddef>

#include "zel/Exception.h"
#include "zel/TextForm.h"

namespace Nivo {

template <class T, class Pred>
T readToken(Zel::CharRange &r, Pred isTokenChar) {
  std::size_t const at = r.offset();
  try {
    return T(r.takeWhile(isTokenChar));
  } catch (Zel::ParseException const &) {
    r.resetTo(at);
    throw;
  }
}

}  // namespace Nivo
