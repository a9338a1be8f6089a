#pragma once
// A registered log message. Descriptors are constants defined where the message is raised; a
// Log::Handle refers to its descriptor, which must outlive it.

#include <string_view>

namespace Log {

struct Descriptor {
  std::string_view name;    // "MROUTE_HW_RESOURCE_FULL"
  std::string_view format;  // printf-style: %s %d %u %ld %lu %x %%
  std::string_view explanation;
  std::string_view action;  // recommended action, or a one-character code ("\x01", "\x03")
  int level;
};

}  // namespace Log
