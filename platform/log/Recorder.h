#pragma once
// Every emitted log message: kept in memory for tests and written to standard error as
// "LOG <level> <NAME>: <text>". The memory keeps the most recent `capacity` entries; count(name)
// counts every emission since the last clear().

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>

#include "log/Descriptor.h"
#include "zel/System.h"

namespace Log {

struct Entry {
  Zel::Seconds time;
  std::string name;
  int level;
  std::string text;
};

class Recorder {
 public:
  static constexpr std::size_t capacity = 4096;

  std::deque<Entry> const &entries() const noexcept { return entries_; }
  std::uint64_t count(std::string_view name) const;
  void clear();

  void record(Descriptor const &d, std::string text);

 private:
  std::deque<Entry> entries_;
  std::map<std::string, std::uint64_t, std::less<>> counts_;
};

Recorder &recorder();
// Standard error output of emitted messages (on by default).
void stderrIs(bool on);

}  // namespace Log
