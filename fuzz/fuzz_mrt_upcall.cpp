// Fuzzes the kernel upcall parser with the message as the notification endpoint hands it out.
// Whatever the bytes, the parser must stay inside the message, refuse exactly the messages shorter
// than the kernel's 20-byte record, and report the fields where the record has them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "boundary/MrtUpcall.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

std::uint32_t bigEndian(std::uint8_t const *p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size) {
  using Fanorel::BoundaryFastdrop::MrtUpcall;
  using Fanorel::BoundaryFastdrop::MrtUpcallVerdict;
  // A copy of exactly the message's length, so AddressSanitizer sees any read past it.
  std::vector<std::uint8_t> const message(data, data + size);
  MrtUpcall const u = Fanorel::BoundaryFastdrop::parseMrtUpcall(message.data(), message.size());
  check((u.verdict == MrtUpcallVerdict::tooShort) == (size < MrtUpcall::minLength));
  if (u.verdict == MrtUpcallVerdict::tooShort) {
    check(u.type == 0 && u.vif == 0 && u.source == 0 && u.group == 0);
    return 0;
  }
  check(u.type == message[8]);
  check(u.ipProto == message[9]);
  check(u.vif == (message[10] | message[11] << 8));
  check(u.source == bigEndian(&message[12]));
  check(u.group == bigEndian(&message[16]));
  check(u.headerBytes % 4 == 0 && u.headerBytes <= 60);
  return 0;
}
