/*
 * Sends each failed assertion through one replaceable, process-wide handler and aborts if that
 * handler returns, so code after a failed check never runs.
 */
#include "zel/Assert.h"

#include <cstdio>
#include <cstdlib>

namespace Zel {
namespace {
void defaultHandler(char const *text, char const *file, int line) {
  std::fprintf(stderr, "assertion failed: %s (%s:%d)\n", text, file, line);
  // abort() need not flush stdio buffers.
  std::fflush(stderr);
  std::abort();
}
AssertionHandler gHandler = &defaultHandler;
}  // namespace

// Null restores the default, so assertionFailed can call gHandler unchecked.
void assertionHandlerIs(AssertionHandler h) { gHandler = h ? h : &defaultHandler; }
AssertionHandler assertionHandler() { return gHandler; }

void assertionFailed(char const *text, char const *file, int line) {
  gHandler(text, file, line);
  // A handler that returns would let a broken invariant run on.
  std::abort();
}

void assertionFailedText(std::string const &text, char const *file, int line) {
  assertionFailed(text.c_str(), file, line);
}

// Throwing skips the abort that follows the handler call; file and line are dropped.
void throwOnAssert(char const *text, char const *, int) { throw AssertionFailure(text); }

}  // namespace Zel
