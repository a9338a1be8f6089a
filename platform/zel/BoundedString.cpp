/*
 * Holds the one out-of-line throw shared by every BoundedString length, whatever its limit.
 */
#include "zel/BoundedString.h"

namespace Zel {

void boundedStringTooLong() { throw RangeException("Zel::String::bytes > maxLength() not allowed"); }

}  // namespace Zel
