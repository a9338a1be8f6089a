/*
 * Packs independent failure flags into one word, so several reasons can hold at once. The named
 * getters and setters go through bit() and bitIs(), while the integer constructor and valueIs()
 * take the whole word unmasked. Comparison, hash and stringValue() use that whole word, but
 * pretty() and the stream operator show only named bits, so two unequal values can print alike.
 */
#pragma once
// Fanorel::BidirDfFailureReason: why a designated-forwarder profile could not be programmed; a
// 32-bit set, 0 none. Only a full table (bit 1) is a lack of hardware resources.

#include <cstdint>
#include <ostream>
#include <string>

#include "zel/Hash.h"
#include "zel/TextForm.h"

namespace Fanorel {

class BidirDfFailureReason {
 public:
  using ZelTextForm = void;

  // Each constant must stay a distinct power of two, since it is used directly as a mask; a value
  // of 3 would touch two flags. The numbers also show in stringValue().
  static constexpr std::uint32_t bidirDfHwFullBit = 1;
  static constexpr std::uint32_t noFeCardBit = 2;
  static constexpr std::uint32_t badAddrBit = 4;
  static constexpr std::uint32_t blockedBit = 8;
  static constexpr std::uint32_t timeoutBit = 16;
  static constexpr std::uint32_t notInitedBit = 32;
  static constexpr std::uint32_t inProgressBit = 64;

  constexpr BidirDfFailureReason() noexcept = default;
  // Implicit, so a plain integer converts where a reason is expected.
  constexpr BidirDfFailureReason(std::uint32_t v) noexcept : value_(v) {}
  // Reads a number, as stringValue() writes it, not the names from pretty().
  explicit BidirDfFailureReason(Zel::CharRange &r) : value_(r.readInteger<std::uint32_t>()) {}

  constexpr std::uint32_t value() const noexcept { return value_; }
  constexpr void valueIs(std::uint32_t v) noexcept { value_ = v; }

  constexpr bool bidirDfHwFull() const noexcept { return bit(bidirDfHwFullBit); }
  constexpr void bidirDfHwFullIs(bool on) noexcept { bitIs(bidirDfHwFullBit, on); }
  constexpr bool noFeCard() const noexcept { return bit(noFeCardBit); }
  constexpr void noFeCardIs(bool on) noexcept { bitIs(noFeCardBit, on); }
  constexpr bool badAddr() const noexcept { return bit(badAddrBit); }
  constexpr void badAddrIs(bool on) noexcept { bitIs(badAddrBit, on); }
  constexpr bool blocked() const noexcept { return bit(blockedBit); }
  constexpr void blockedIs(bool on) noexcept { bitIs(blockedBit, on); }
  constexpr bool timeout() const noexcept { return bit(timeoutBit); }
  constexpr void timeoutIs(bool on) noexcept { bitIs(timeoutBit, on); }
  constexpr bool notInited() const noexcept { return bit(notInitedBit); }
  constexpr void notInitedIs(bool on) noexcept { bitIs(notInitedBit, on); }
  constexpr bool inProgress() const noexcept { return bit(inProgressBit); }
  constexpr void inProgressIs(bool on) noexcept { bitIs(inProgressBit, on); }

  // Other bits do not matter: 17 is a hardware failure, 16 is not.
  constexpr bool hwFailure() const noexcept { return bidirDfHwFull(); }
  // The names of the set bits in bit order, each after one blank; "" for 0.
  std::string pretty() const;
  std::string stringValue() const { return std::to_string(value_); }

  constexpr bool operator==(BidirDfFailureReason const &) const noexcept = default;
  // Orders by the number, which says nothing about severity: 64 sorts after 63.
  constexpr auto operator<=>(BidirDfFailureReason const &) const noexcept = default;
  // Mixes the same field that equality compares, so equal reasons hash alike for the same seed.
  void zelHashMix(Zel::Hash &h) const noexcept { h.hashMix(value_); }
  std::uint32_t hash(std::uint32_t seed = Zel::Hash::defaultSeed) const noexcept {
    Zel::Hash h(seed);
    zelHashMix(h);
    return h.result();
  }
  friend std::ostream &operator<<(std::ostream &os, BidirDfFailureReason const &r) { return os << r.pretty(); }

 private:
  constexpr bool bit(std::uint32_t b) const noexcept { return (value_ & b) != 0; }
  // Changes only the bits in b: clearing 16 in 17 leaves 1, and setting it again gives 17.
  constexpr void bitIs(std::uint32_t b, bool on) noexcept { value_ = on ? (value_ | b) : (value_ & ~b); }

  std::uint32_t value_ = 0;
};

}  // namespace Fanorel
