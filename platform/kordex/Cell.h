#pragma once
// Paths of per-cell state in the state database.

#include <cstdint>
#include <string>
#include <string_view>

namespace Cell {

// "cell/<cell>/<name>"
std::string path(std::string_view name, std::uint32_t cell);

}  // namespace Cell
