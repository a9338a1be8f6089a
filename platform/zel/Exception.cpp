/*
 * Composes the message texts when the exceptions are constructed; classes with fields of their own
 * also keep the parts, so a handler need not parse the text.
 */
#include "zel/Exception.h"

#include <cstring>

namespace Zel {

void notImplemented(std::string const &op) {
  throw NoImplementationException(op + " must be implemented in the derived class");
}

// The base is initialized before op_, so the message copies text before it is moved from.
Errno::Errno(int err, std::string text)
    : Exception(text + ": " + std::strerror(err)), errno_(err), op_(std::move(text)) {}

// An empty argument drops the parentheses: "A", "b", "" gives "null argument for A::b".
NullArgumentException::NullArgumentException(std::string cls, std::string attribute, std::string argument)
    : Exception("null argument for " + cls + "::" + attribute + (argument.empty() ? "" : " (" + argument + ")")),
      cls_(std::move(cls)),
      attribute_(std::move(attribute)),
      argument_(std::move(argument)) {}

ReinstantiationException::ReinstantiationException(std::string cls, std::string attribute, std::string differing)
    : Exception("re-instantiation of " + cls + "::" + attribute + ": " + differing + " differs"),
      cls_(std::move(cls)),
      attribute_(std::move(attribute)),
      differing_(std::move(differing)) {}

// Being a RangeException, it is also caught by handlers for that type.
DeserializationException::DeserializationException(std::string attr)
    : RangeException("cannot parse attribute " + attr), attr_(std::move(attr)) {}

BacklogProcessingException::BacklogProcessingException(std::string attr)
    : Exception("backlog processing in progress: " + attr) {}

}  // namespace Zel
