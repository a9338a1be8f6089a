/*
 * Keeps a bounded queue of requests and turns each into one line of call-like text for comparison.
 * append() fills the queue that requestLog() shares across the process, and texts() asks each
 * entry's text(), which prints the arguments that belong to its kind and ignores the other fields.
 * Some kinds of the two sides share a printed name, so the leading word tells them apart.
 */
#include "kordex/RequestLog.h"

#include <fmt/format.h>

namespace Kordex {

namespace {
char const *boolText(bool b) noexcept { return b ? "True" : "False"; }

// Quoted with '\' escapes, as strings print inside generic text.
std::string quoted(std::string const &s) {
  // The text it's comes out as 'it\'s'; escaping the backslash too keeps different inputs from
  // printing alike.
  std::string out = "'";
  for (char c : s) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  out += '\'';
  return out;
}
}  // namespace

char const *requestKindName(RequestKind k) noexcept {
  switch (k) {
    case RequestKind::getMountGroup:
    case RequestKind::shmemGetMountGroup: return "getMountGroup";
    case RequestKind::doMountProfile: return "doMountProfile";
    case RequestKind::doMount: return "doMount";
    case RequestKind::doClose:
    case RequestKind::shmemClose: return "doClose";
    case RequestKind::shmemMount: return "mount";
    case RequestKind::shmemUnmount: return "unmount";
    case RequestKind::assertSafeToAccess: return "assertSafeToAccess";
  }
  return "unknown";
}

std::string Request::text() const {
  // Relies on the enum's order: shmemGetMountGroup and each kind after it, assertSafeToAccess
  // included, print "shmem", so a new state-database kind must stand before it.
  bool const shmem = kind >= RequestKind::shmemGetMountGroup;
  std::string args;
  switch (kind) {
    case RequestKind::getMountGroup: args = mounter; break;
    case RequestKind::doMountProfile:
    case RequestKind::shmemUnmount:
    case RequestKind::assertSafeToAccess: args = path; break;
    case RequestKind::doMount: args = fmt::format("{}, {}", path, boolText(writable)); break;
    case RequestKind::doClose: args = fmt::format("{}, {}, {}", boolText(wait), quoted(reason), timeout); break;
    case RequestKind::shmemMount: args = fmt::format("{}, {}, {}", path, typeName, info); break;
    // These take no arguments, so args stays empty and the line ends in "()".
    case RequestKind::shmemGetMountGroup:
    case RequestKind::shmemClose: break;
  }
  return fmt::format("{} {}: {}({})", shmem ? "shmem" : "kordex", manager, requestKindName(kind), args);
}

void RequestLog::append(Request r) {
  // Making room first keeps the size at or below capacity: append number 4097 after a clear
  // removes the first entry and sets dropped_ to 1.
  if (entries_.size() >= capacity) {
    entries_.pop_front();
    ++dropped_;
  }
  entries_.push_back(std::move(r));
}

std::vector<std::string> RequestLog::texts() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (auto const &e : entries_) out.push_back(e.text());
  return out;
}

void RequestLog::clear() noexcept {
  entries_.clear();
  dropped_ = 0;
}

RequestLog &requestLog() {
  static RequestLog log;
  return log;
}

}  // namespace Kordex
