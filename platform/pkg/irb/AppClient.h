#pragma once
// Irb::Multicast::App::Client: whose IRB or proxy status is meant. The values are the platform's;
// the library names 3 and 6.

#include <cstdint>

namespace Irb::Multicast::App {

enum class Client : std::uint8_t {};

}  // namespace Irb::Multicast::App
