/*
 * Builds the path by appending: cell 3 and name "x" give "cell/3/x".
 */
#include "kordex/Cell.h"

namespace Cell {

std::string path(std::string_view name, std::uint32_t cell) {
  std::string p = "cell/";
  p += std::to_string(cell);
  p += '/';
  p += name;
  return p;
}

}  // namespace Cell
