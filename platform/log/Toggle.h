#pragma once
// Feature toggles, read from JSON files in the toggle directory (Toggle::directoryIs, else
// MCAST_TOGGLE_DIR). A file is an object mapping toggle names to true, false or an integer,
// whose lowest bit is the value. A missing directory, file or name gives the caller's default,
// as does a file that does not parse or a value of another type (those are counted in
// readErrors()). Each name is read once, on first use, and its outcome kept for the process.

#include <cstdint>
#include <string>
#include <string_view>

namespace Toggle {

bool enabled(std::string_view name, std::string_view file, bool defaultValue = true);

void directoryIs(std::string path);  // empty: use MCAST_TOGGLE_DIR
std::uint64_t readErrors();

// Tests: an override wins whether set before or after the first read; reset() forgets the read
// values and the overrides (the directory stays).
void overrideIs(std::string_view name, bool value);
void reset();

// Moves on every override and reset, after which a kept answer may be stale.
std::uint64_t generation() noexcept;

// One call site's answer, asked again only after an override or a reset: for the toggles a
// per-route path reads (the name look-up is a string-keyed map).
//   static Toggle::Cached const refactor("MvpnMiraRefactor", "MvpnLib.json");
//   if (refactor()) ...
class Cached {
 public:
  constexpr Cached(std::string_view name, std::string_view file, bool defaultValue = true) noexcept
      : name_(name), file_(file), default_(defaultValue) {}
  bool operator()() const {
    if (generation_ != generation() + 1) {
      value_ = enabled(name_, file_, default_);
      generation_ = generation() + 1;  // 0 never matches: the first call asks
    }
    return value_;
  }

 private:
  std::string_view name_;
  std::string_view file_;
  bool default_;
  mutable std::uint64_t generation_ = 0;
  mutable bool value_ = false;
};

}  // namespace Toggle
