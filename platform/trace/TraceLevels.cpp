/*
 * Turns "pattern/N" items into level masks and keeps them in step with the registered handles.
 * Items come from the environment, configIs() or itemIs(), and all pass through addItem(), which
 * updates existing handles and stores the item; adopt() replays the stored items for a new handle.
 * Public calls that change masks end with NotifyTrace::refresh(), so the delivery hook follows the
 * new levels.
 */
#include "trace/TraceLevels.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "trace/NotifyTrace.h"

namespace Vorn {

void TraceDetail::maskIs(TraceMask &h, std::uint32_t mask) noexcept { h.mask_ = mask; }

namespace {

struct Item {
  std::string pattern;
  std::uint32_t mask;
};

std::uint32_t maskUpTo(int level) {
  if (level < 0) return 0;
  if (level > TraceMask::maxLevel) level = TraceMask::maxLevel;
  // Sets bits 0 to level: level 3 gives (2 << 3) - 1 = 15, and level 9 gives 1023.
  return (2u << level) - 1u;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Handles live for the whole process; the state is never destroyed so that traces written from
// static destructors stay safe.
struct State {
  std::vector<Item> items;
  std::vector<TraceMask *> handles;
  // Running total since load; reset() leaves it alone.
  std::uint64_t rejected = 0;
};

unsigned applyConfig(State &s, std::string_view spec);

State &state() {
  static State *s = [] {
    auto *st = new State;
    // Passes the new object directly, because calling state() here would re-enter the
    // initialization of its own static.
    if (char const *env = std::getenv("MCAST_TRACE")) applyConfig(*st, env);
    return st;
  }();
  return *s;
}

void addItem(State &s, std::string_view pattern, int level) {
  Item item{std::string(pattern), maskUpTo(level)};
  for (TraceMask *h : s.handles)
    if (TraceLevels::matches(item.pattern, h->name())) TraceDetail::maskIs(*h, item.mask);
  s.items.push_back(std::move(item));
}

unsigned applyConfig(State &s, std::string_view spec) {
  unsigned bad = 0;
  while (!spec.empty()) {
    std::size_t const comma = spec.find(',');
    std::string_view const raw = spec.substr(0, comma);
    spec = comma == std::string_view::npos ? std::string_view{} : spec.substr(comma + 1);
    std::string_view const item = trim(raw);
    if (item.empty()) continue;
    // Splitting at the last slash lets a pattern contain slashes: "a/b/3" is pattern "a/b" at
    // level 3.
    std::size_t const slash = item.rfind('/');
    int level = -1;
    bool ok = slash != std::string_view::npos && slash > 0 && slash + 1 < item.size();
    if (ok) {
      std::string_view const num = item.substr(slash + 1);
      auto const [end, ec] = std::from_chars(num.data(), num.data() + num.size(), level);
      // The number must use up the rest of the item, so "x/3a" is rejected, as are "x/-1" and a
      // value too big for int. "x/12" passes and maskUpTo() caps it at 9.
      ok = ec == std::errc{} && end == num.data() + num.size() && level >= 0;
    }
    if (!ok) {
      ++bad;
      ++s.rejected;
      std::fprintf(stderr, "MCAST_TRACE: ignoring malformed item '%.*s' (expected pattern/N)\n",
                   static_cast<int>(item.size()), item.data());
      continue;
    }
    addItem(s, item.substr(0, slash), level);
  }
  return bad;
}

// Read the environment when the library loads, not only when the first handle appears.
[[maybe_unused]] bool const gLoaded = (state(), true);

}  // namespace

// Stores the handle's address with no way to unregister it, so the handle must stay alive and in
// place.
void TraceLevels::adopt(TraceMask &h) {
  State &s = state();
  std::uint32_t mask = 0;
  for (Item const &item : s.items)
    if (matches(item.pattern, h.name())) mask = item.mask;
  TraceDetail::maskIs(h, mask);
  s.handles.push_back(&h);
  NotifyTrace::refresh();
}

void TraceLevels::itemIs(std::string_view pattern, int level) {
  addItem(state(), pattern, level);
  NotifyTrace::refresh();
}

unsigned TraceLevels::configIs(std::string_view spec) {
  unsigned const bad = applyConfig(state(), spec);
  NotifyTrace::refresh();
  return bad;
}

void TraceLevels::reset() {
  State &s = state();
  s.items.clear();
  // Handles stay registered, so items added later still reach them.
  for (TraceMask *h : s.handles) TraceDetail::maskIs(*h, 0);
  NotifyTrace::refresh();
}

std::uint64_t TraceLevels::rejected() noexcept { return state().rejected; }

bool TraceLevels::matches(std::string_view pattern, std::string_view name) noexcept {
  // Glob with `*` only; backtracks to the last star.
  std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      // Lets the last star take one more character and retries: for "a*c" on "abcc", the first "c"
      // matches too early, mark moves to 3, and the final "c" completes the match.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

namespace Platform {
void traceLevelIs(std::string_view pattern, int level) { TraceLevels::itemIs(pattern, level); }
unsigned traceConfigIs(std::string_view spec) { return TraceLevels::configIs(spec); }
void traceReset() { TraceLevels::reset(); }
std::uint64_t traceItemsRejected() { return TraceLevels::rejected(); }
}  // namespace Platform

}  // namespace Vorn
