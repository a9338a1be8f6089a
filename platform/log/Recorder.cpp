/*
 * Counts each emitted message by name and keeps the latest ones in a queue, echoing to standard
 * error while gStderr is on. Counts are separate from the queue, so they go on growing after old
 * entries leave it.
 */
#include "log/Recorder.h"

#include <fmt/format.h>

#include <cstdio>

namespace Log {

namespace {
bool gStderr = true;
}

std::uint64_t Recorder::count(std::string_view name) const {
  auto it = counts_.find(name);
  return it == counts_.end() ? 0 : it->second;
}

void Recorder::clear() {
  entries_.clear();
  counts_.clear();
}

void Recorder::record(Descriptor const &d, std::string text) {
  if (gStderr) fmt::print(stderr, "LOG {} {}: {}\n", d.level, d.name, text);
  auto it = counts_.find(d.name);
  if (it == counts_.end()) it = counts_.emplace(std::string(d.name), 0).first;
  ++it->second;
  if (entries_.size() == capacity) entries_.pop_front();
  entries_.push_back(Entry{Zel::System::currentTime(), std::string(d.name), d.level, std::move(text)});
}

Recorder &recorder() {
  // Never destroyed, so a message raised while static objects are torn down still finds it.
  static auto *r = new Recorder;
  return *r;
}

void stderrIs(bool on) { gStderr = on; }

}  // namespace Log
