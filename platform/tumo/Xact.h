#pragma once
// Tumo::Xact: one asynchronous hardware transaction, completed later by its issuer.
//
// result() is pending (0), success (1) or failure (2); resultIs() publishes "result" on a change.
// statusVersion is independent of result: issuers may change either alone. A transaction may be
// complete already when it is handed out; reactors run their completion handler when their owner
// attaches them and on every change (Xact::NotifieeConst::handleResult); re-pointing runs nothing.

#include <fmt/format.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "zel/Notifier.h"

namespace Tumo {

enum class XactResult : std::uint8_t { pending = 0, success = 1, failure = 2 };

// "pending", "success", "failure"; "invalid" for any other value.
char const *xactResultName(XactResult r);
std::ostream &operator<<(std::ostream &os, XactResult r);

class Xact : public Zel::Notifier {
 public:
  ZEL_ATTR_ID(attrResult_, "result");
  ZEL_ATTR_ID(attrStatusVersion_, "statusVersion");

  explicit Xact(std::uint32_t id) : id_(id) {}

  std::uint32_t id() const noexcept { return id_; }
  XactResult result() const noexcept { return result_; }
  // A value outside pending/success/failure throws Zel::RangeException
  // "Tumo::XactResult: invalid value <n>" and changes nothing.
  void resultIs(XactResult r);
  bool complete() const noexcept { return result_ != XactResult::pending; }

  std::uint32_t statusVersion() const noexcept { return statusVersion_; }
  void statusVersionIs(std::uint32_t v);

  // "Xact(<id>, <pending|success|failure>)"
  std::string text() const;
  std::string describe() const override { return text(); }

  class NotifieeConst : public Zel::NotifieeConst {
   public:
    explicit NotifieeConst(Xact const *x = nullptr) : Zel::NotifieeConst(x) {}
    Xact const *xact() const noexcept { return static_cast<Xact const *>(notifier()); }
    void onAttribute(Zel::AttrId a, Zel::Change const &) override {
      if (a == attrResult_) handleResult();
      if (a == attrStatusVersion_) handleStatusVersion();
    }
    virtual void handleResult() {}
    virtual void handleStatusVersion() {}
  };

 private:
  std::uint32_t const id_;
  XactResult result_ = XactResult::pending;
  std::uint32_t statusVersion_ = 0;
};

std::ostream &operator<<(std::ostream &os, Xact const &x);

}  // namespace Tumo

template <>
struct fmt::formatter<Tumo::XactResult> : fmt::formatter<fmt::string_view> {
  auto format(Tumo::XactResult r, fmt::format_context &ctx) const {
    return fmt::formatter<fmt::string_view>::format(Tumo::xactResultName(r), ctx);
  }
};
template <>
struct fmt::formatter<Tumo::Xact> : fmt::formatter<fmt::string_view> {
  auto format(Tumo::Xact const &x, fmt::format_context &ctx) const {
    return fmt::formatter<fmt::string_view>::format(x.text(), ctx);
  }
};
