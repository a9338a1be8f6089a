#pragma once
// The operation log of the simulated chips: one record per chip operation called, with its
// arguments as text and what it answered. Records carry a process-wide sequence number, so tests
// can merge the logs of several chips and check the order of calls across them.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Fanorel {

struct SimOp {
  std::uint64_t seq = 0;                                  // process-wide call order
  std::string chip;                                       // the chip's name
  std::string op;                                         // "doAllocateRoute"
  std::vector<std::pair<std::string, std::string>> args;  // (name, text) in parameter order
  std::string result;  // the answer or stored result; empty when the operation has none

  // The text of argument `name`, or "" when the operation has no such argument.
  std::string arg(std::string_view name) const;
  // "doActivateRoute(routeHandle=3)", with " -> <result>" when there is one.
  std::string text() const;
};

class SimOpLog {
 public:
  using Args = std::vector<std::pair<std::string, std::string>>;

  // On by default; a benchmark driving many routes turns it off.
  bool enabled() const noexcept { return enabled_; }
  void enabledIs(bool on) noexcept { enabled_ = on; }

  std::vector<SimOp> const &ops() const noexcept { return ops_; }
  std::size_t size() const noexcept { return ops_.size(); }
  // Number of records of operation `op`.
  std::size_t count(std::string_view op) const;
  // The records of operation `op`, in call order.
  std::vector<SimOp> of(std::string_view op) const;
  void clear() noexcept { ops_.clear(); }

  // Appends a record and returns its sequence number (for resultIs), or 0 while disabled. The
  // arguments' texts are made only while the log is on: `makeArgs` returns the Args.
  // clang-format off
  template <class F>
    requires std::invocable<F>
  std::uint64_t record(std::string const &chip, std::string_view op, F &&makeArgs) {
    // clang-format on
    return enabled_ ? append(chip, op, std::forward<F>(makeArgs)()) : 0;
  }
  std::uint64_t record(std::string const &chip, std::string_view op) { return enabled_ ? append(chip, op, {}) : 0; }
  // Sets the result of the record `seq`; nothing when it is gone (a test cleared the log) or the
  // log is off. `makeResult` returns the text.
  // clang-format off
  template <class F>
    requires std::invocable<F>
  void resultIs(std::uint64_t seq, F &&makeResult) {
    // clang-format on
    if (seq != 0) resultSet(seq, std::forward<F>(makeResult)());
  }
  void resultIs(std::uint64_t seq, std::string result) {
    if (seq != 0) resultSet(seq, std::move(result));
  }

 private:
  std::uint64_t append(std::string const &chip, std::string_view op, Args args);
  void resultSet(std::uint64_t seq, std::string result);

  std::vector<SimOp> ops_;
  bool enabled_ = true;
};

}  // namespace Fanorel
