#include "mira/RpfFailureFrame.h"

namespace Fanorel {

namespace {

std::uint32_t readBigEndian32(std::uint8_t const *p) noexcept {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]};
}

bool isMulticast(std::uint8_t const *address, std::uint32_t length) noexcept {
  return length == 4 ? (address[0] & 0xf0) == 0xe0 : address[0] == 0xff;
}

bool isUnspecified(std::uint8_t const *address, std::uint32_t length) noexcept {
  for (std::uint32_t i = 0; i < length; ++i)
    if (address[i]) return false;
  return true;
}

}  // namespace

char const *rpfFrameVerdictName(RpfFrameVerdict v) noexcept {
  switch (v) {
    case RpfFrameVerdict::valid: return "valid";
    case RpfFrameVerdict::unknownFamily: return "unknownFamily";
    case RpfFrameVerdict::tooShort: return "tooShort";
    case RpfFrameVerdict::invalidVlan: return "invalidVlan";
    case RpfFrameVerdict::groupNotMulticast: return "groupNotMulticast";
    case RpfFrameVerdict::sourceInvalid: return "sourceInvalid";
  }
  return "unknown";
}

RpfFrameLayout const *rpfFrameLayout(Nivo::AddressFamily af) noexcept {
  switch (af) {
    case Nivo::AddressFamily::ipv4: return &rpfFrameLayoutIpv4;
    case Nivo::AddressFamily::ipv6: return &rpfFrameLayoutIpv6;
    default: return nullptr;
  }
}

RpfFailureFrame parseRpfFailureFrame(Nivo::AddressFamily af, std::uint8_t const *frame, std::size_t length) noexcept {
  RpfFailureFrame f;
  RpfFrameLayout const *const layout = rpfFrameLayout(af);
  if (!layout) {
    f.verdict = RpfFrameVerdict::unknownFamily;
    return f;
  }
  if (!frame || length < layout->minLength) {
    f.verdict = RpfFrameVerdict::tooShort;
    return f;
  }
  f.vlan = readBigEndian32(frame + layout->vlanOffset);
  if (f.vlan < 1 || f.vlan > 4094) {
    f.verdict = RpfFrameVerdict::invalidVlan;
    return f;
  }
  f.source = frame + layout->sourceOffset;
  f.group = frame + layout->groupOffset;
  f.addressLength = layout->addressLength;
  if (!isMulticast(f.group, f.addressLength)) {
    f.verdict = RpfFrameVerdict::groupNotMulticast;
  } else if (isMulticast(f.source, f.addressLength) || isUnspecified(f.source, f.addressLength)) {
    f.verdict = RpfFrameVerdict::sourceInvalid;
  } else {
    f.verdict = RpfFrameVerdict::valid;
  }
  return f;
}

}  // namespace Fanorel
