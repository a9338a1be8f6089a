#pragma once
// Shared-memory mount information: what a mount says about the table it names.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace ZelVesk {

// 0 mounts a table as its writer; 1 and 3 as a reader (1 for a reader that names a collection).
enum class ZelVeskType : std::uint8_t { writer = 0, collectionReader = 1, reader = 3 };

struct CollectionInfo {
  CollectionInfo(std::string name, std::uint32_t capacity, bool flag)
      : name(std::move(name)), capacity(capacity), flag(flag) {}
  std::string name;
  std::uint32_t capacity;  // entries; 0 names no capacity
  bool flag;               // the previous-value option; every change carries previous values anyway
  bool operator==(CollectionInfo const &) const = default;
};

struct MountInfo {
  explicit MountInfo(ZelVeskType type, std::optional<CollectionInfo> collection = std::nullopt)
      : type(type), collection(std::move(collection)) {}
  ZelVeskType type;
  std::optional<CollectionInfo> collection;
  bool writer() const noexcept { return type == ZelVeskType::writer; }
  bool operator==(MountInfo const &) const = default;
};

}  // namespace ZelVesk

namespace ZelPelgar {

// Three flags, in order; the second says read-only. Readers are (false, true, true), writers
// (false, false, true).
struct MountInfo {
  MountInfo(bool f0, bool readOnly, bool f2) : flags{f0, readOnly, f2} {}
  static MountInfo reader() { return {false, true, true}; }
  static MountInfo writer() { return {false, false, true}; }
  std::array<bool, 3> flags;
  bool readOnly() const noexcept { return flags[1]; }
  bool operator==(MountInfo const &) const = default;
};

}  // namespace ZelPelgar

namespace ZelSharedMem {
using AnyMountInfo = std::variant<ZelVesk::MountInfo, ZelPelgar::MountInfo>;

// "Vesk(writer)", "Vesk(collectionReader, vrfIntfId, 1024, True)", "Pelgar(False, True, True)":
// the request log's form.
std::string mountInfoText(AnyMountInfo const &info);
}  // namespace ZelSharedMem
