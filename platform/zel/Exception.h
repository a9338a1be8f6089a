#pragma once
// The framework's exceptions. They report misuse and failed system calls only; programming
// failures of the library are data (failure reasons, statuses), never exceptions.

#include <exception>
#include <string>

namespace Zel {

class Exception : public std::exception {
 public:
  explicit Exception(std::string text) : text_(std::move(text)) {}
  char const *what() const noexcept override { return text_.c_str(); }
  std::string const &text() const noexcept { return text_; }

 private:
  std::string text_;
};

// A driver operation that the derived class has not implemented.
class NoImplementationException : public Exception {
 public:
  using Exception::Exception;
};
// "<op> must be implemented in the derived class"
[[noreturn]] void notImplemented(std::string const &op);

// A failed system call: text() is the operation ("creating socket", "read").
class Errno : public Exception {
 public:
  Errno(int err, std::string text);
  int errnoValue() const noexcept { return errno_; }
  std::string const &operation() const noexcept { return op_; }

 private:
  int errno_;
  std::string op_;
};

// Null given where an object is required: "null argument for <cls>::<attribute>[ (<argument>)]".
class NullArgumentException : public Exception {
 public:
  NullArgumentException(std::string cls, std::string attribute, std::string argument = "");
  std::string const &className() const noexcept { return cls_; }
  std::string const &attribute() const noexcept { return attribute_; }
  std::string const &argument() const noexcept { return argument_; }

 private:
  std::string cls_, attribute_, argument_;
};

// An instantiating setter called with arguments that differ from those the present child was
// built from: "re-instantiation of <cls>::<attribute>: <differing> differs".
class ReinstantiationException : public Exception {
 public:
  ReinstantiationException(std::string cls, std::string attribute, std::string differing);
  std::string const &className() const noexcept { return cls_; }
  std::string const &attribute() const noexcept { return attribute_; }
  std::string const &differing() const noexcept { return differing_; }

 private:
  std::string cls_, attribute_, differing_;
};

// A value outside its type's range; the texts are part of the contract.
class RangeException : public Exception {
 public:
  using Exception::Exception;
};

// A text form whose attribute value cannot be parsed: "cannot parse attribute <attr>".
class DeserializationException : public RangeException {
 public:
  explicit DeserializationException(std::string attr);
  std::string const &attribute() const noexcept { return attr_; }

 private:
  std::string attr_;
};

class ParseException : public Exception {
 public:
  using Exception::Exception;
};

// Registry or reflection misuse: unknown type, unexpected constructor arguments, bad names.
class ArgumentException : public Exception {
 public:
  using Exception::Exception;
};

// "backlog processing in progress: <attr>"
class BacklogProcessingException : public Exception {
 public:
  explicit BacklogProcessingException(std::string attr);
};

class EmptyOptionalException : public Exception {
 public:
  EmptyOptionalException() : Exception("empty optional") {}
};

}  // namespace Zel

namespace Vorn {
// A shared-memory read found its table inconsistent.
class CorruptionDetectedException : public Zel::Exception {
 public:
  using Zel::Exception::Exception;
};
}  // namespace Vorn
