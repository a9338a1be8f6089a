/*
 * Walks a format once, copying ordinary characters and replacing each recognised conversion with
 * the next argument. An argument is used up only when a conversion prints it, so "%q %d" with 7
 * gives "%q 7". Argument text goes straight to the output and is not scanned again, so a percent
 * sign in it stays plain.
 */
#include "log/Printf.h"

#include <fmt/format.h>

namespace Log {

namespace {

enum class Conv { text, decimal, hex };

void append(std::string &out, Conv conv, PrintfArg const &a) {
  std::visit(
      [&](auto const &v) {
        using V = std::decay_t<decltype(v)>;
        // The held type decides before conv does, so a text or a double under %x prints as it
        // would under %s.
        if constexpr (std::is_same_v<V, std::string>) {
          out += v;
        } else if constexpr (std::is_same_v<V, double>) {
          fmt::format_to(std::back_inserter(out), "{}", v);
        } else if (conv == Conv::hex) {
          // A signed value was widened to 64 bits earlier, so -1 prints as ffffffffffffffff even
          // when it came from an int.
          fmt::format_to(std::back_inserter(out), "{:x}", static_cast<std::uint64_t>(v));
        } else {
          fmt::format_to(std::back_inserter(out), "{}", v);
        }
      },
      a);
}

}  // namespace

std::string formatPrintf(std::string_view f, std::span<PrintfArg const> args) {
  std::string out;
  out.reserve(f.size() + 16 * args.size());
  std::size_t next = 0;
  std::size_t i = 0;
  while (i < f.size()) {
    if (f[i] != '%') {
      out += f[i++];
      continue;
    }
    std::string_view const rest = f.substr(i + 1);
    if (rest.starts_with('%')) {
      out += '%';
      i += 2;
      continue;
    }
    std::size_t len = 0;
    Conv conv = Conv::text;
    if (rest.starts_with('s')) {
      len = 1;
    } else if (rest.starts_with('d') || rest.starts_with('u')) {
      len = 1;
      conv = Conv::decimal;
    } else if (rest.starts_with("ld") || rest.starts_with("lu")) {
      len = 2;
      conv = Conv::decimal;
    } else if (rest.starts_with('x')) {
      len = 1;
      conv = Conv::hex;
    }
    if (len == 0 || next >= args.size()) {
      out += '%';  // copied as written
      ++i;
      continue;
    }
    append(out, conv, args[next++]);
    i += 1 + len;
  }
  return out;
}

}  // namespace Log
