#pragma once
// Assertions are on in every build: their texts are part of the contract. A failure calls the
// installed handler with (text, file, line); the default prints and aborts, tests throw.

#include <string>

#include "zel/Exception.h"

namespace Zel {

using AssertionHandler = void (*)(char const *text, char const *file, int line);

void assertionHandlerIs(AssertionHandler h);
AssertionHandler assertionHandler();
[[noreturn]] void assertionFailed(char const *text, char const *file, int line);
void assertionFailedText(std::string const &text, char const *file, int line);

// Thrown by throwOnAssert(); what() is the assertion's text.
class AssertionFailure : public Exception {
 public:
  using Exception::Exception;
};
void throwOnAssert(char const *text, char const *file, int line);

}  // namespace Zel

// The failing expression, as written, is the text: write the expression as the text must read.
#define ZEL_ASSERT(expr) ((expr) ? (void)0 : ::Zel::assertionFailed(#expr, __FILE__, __LINE__))
// For texts that are not the expression ("Unsupported address family").
#define ZEL_ASSERT_TEXT(cond, text) \
  ((cond) ? (void)0 : ::Zel::assertionFailedText(std::string(text), __FILE__, __LINE__))
