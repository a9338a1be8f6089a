/*
 * Stores chip operations as text records and fills in their results afterwards. A record gets its
 * number when the call starts, and that number later finds it again for the result.
 */
#include "chip/SimOpLog.h"

namespace Fanorel {

namespace {
// Shared by all logs and incremented before use, so the first record is 1 and 0 can mean "not
// recorded". Clearing a log does not reset it, so an old number never matches a newer record.
std::uint64_t nextSeq = 0;
}

std::string SimOp::arg(std::string_view name) const {
  for (auto const &[n, v] : args)
    if (n == name) return v;
  return {};
}

std::string SimOp::text() const {
  std::string out = op;
  out += '(';
  bool first = true;
  for (auto const &[n, v] : args) {
    if (!first) out += ", ";
    first = false;
    out += n;
    out += '=';
    out += v;
  }
  out += ')';
  if (!result.empty()) {
    out += " -> ";
    out += result;
  }
  return out;
}

std::size_t SimOpLog::count(std::string_view op) const {
  std::size_t n = 0;
  for (auto const &r : ops_) n += r.op == op;
  return n;
}

std::vector<SimOp> SimOpLog::of(std::string_view op) const {
  std::vector<SimOp> out;
  for (auto const &r : ops_)
    if (r.op == op) out.push_back(r);
  return out;
}

std::uint64_t SimOpLog::append(std::string const &chip, std::string_view op, Args args) {
  ops_.push_back(SimOp{++nextSeq, chip, std::string(op), std::move(args), {}});
  return ops_.back().seq;
}

void SimOpLog::resultSet(std::uint64_t seq, std::string result) {
  // Reactions inside the call may have added records after it: search from the back.
  for (auto it = ops_.rbegin(); it != ops_.rend(); ++it) {
    if (it->seq == seq) {
      it->result = std::move(result);
      return;
    }
    // Numbers rise within a log, so a smaller one proves the record is gone: seeking 5 among 3, 7,
    // 9 stops at 3.
    if (it->seq < seq) return;
  }
}

}  // namespace Fanorel
