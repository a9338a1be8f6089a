// Transactions: result and status version, completion notification, text form.
#include <gtest/gtest.h>

#include <sstream>

#include "tumo/Xact.h"
#include "zel/Exception.h"

namespace {

using Tumo::Xact;
using Tumo::XactResult;

// An owner's reactor: runs its completion handler when attached and on every change.
class Completion : public Xact::NotifieeConst {
 public:
  // Runs the handler by hand after activating, because a transaction may already be complete when
  // it is handed out and would then send no further change. The first entry in seen is thus the
  // result at the time of attaching.
  explicit Completion(Xact const *x) : Xact::NotifieeConst(x) {
    notificationActiveIs(true);
    handleResult();
  }
  void handleResult() override { seen.push_back(xact()->result()); }
  void handleStatusVersion() override { ++versions; }
  std::vector<XactResult> seen;
  int versions = 0;
};

TEST(TumoXact, ANewTransactionIsPendingWithItsId) {
  auto x = Vorn::make<Xact>(17u);
  EXPECT_EQ(x->id(), 17u);
  EXPECT_EQ(x->result(), XactResult::pending);
  EXPECT_FALSE(x->complete());
  EXPECT_EQ(x->statusVersion(), 0u);
}

TEST(TumoXact, ResultChangesArePublishedOnceEach) {
  auto x = Vorn::make<Xact>(1u);
  auto c = Vorn::make<Completion>(x.get());
  x->resultIs(XactResult::success);
  x->resultIs(XactResult::success);  // unchanged: nothing
  x->resultIs(XactResult::pending);  // an issuer may reset a transaction it reuses
  x->resultIs(XactResult::failure);
  // The first pending comes from the constructor's own call, the second from the reset. The
  // repeated success leaves no entry.
  EXPECT_EQ(c->seen, (std::vector<XactResult>{XactResult::pending, XactResult::success, XactResult::pending,
                                              XactResult::failure}));
  EXPECT_EQ(c->versions, 0);
}

TEST(TumoXact, ATransactionMayBeCompleteWhenHandedOut) {
  auto x = Vorn::make<Xact>(2u);
  x->resultIs(XactResult::success);
  auto c = Vorn::make<Completion>(x.get());
  EXPECT_EQ(c->seen, std::vector<XactResult>{XactResult::success});
  // Re-pointing runs nothing by itself.
  auto y = Vorn::make<Xact>(3u);
  y->resultIs(XactResult::failure);
  // Moves the reactor to y without calling the handler, so y's existing failure is not recorded.
  // An owner that needs it has to read it, as the constructor does.
  c->notifierIs(y.get());
  EXPECT_EQ(c->seen.size(), 1u);
  y->resultIs(XactResult::success);
  x->resultIs(XactResult::failure);  // no longer followed
  EXPECT_EQ(c->seen, (std::vector<XactResult>{XactResult::success, XactResult::success}));
}

TEST(TumoXact, StatusVersionIsIndependentOfResult) {
  auto x = Vorn::make<Xact>(4u);
  auto c = Vorn::make<Completion>(x.get());
  x->statusVersionIs(5);
  x->statusVersionIs(5);
  EXPECT_EQ(x->statusVersion(), 5u);
  EXPECT_EQ(x->result(), XactResult::pending);
  // Setting 5 twice notifies once, and the result handler is not involved.
  EXPECT_EQ(c->versions, 1);
  x->resultIs(XactResult::success);
  EXPECT_EQ(x->statusVersion(), 5u);
}

TEST(TumoXact, AnInvalidResultIsRefusedAndChangesNothing) {
  auto x = Vorn::make<Xact>(5u);
  try {
    x->resultIs(static_cast<XactResult>(3));
    FAIL() << "no exception";
  } catch (Zel::RangeException const &e) {
    EXPECT_STREQ(e.what(), "Tumo::XactResult: invalid value 3");
  }
  // The value is checked before it is stored, so the exception leaves the old result in place.
  EXPECT_EQ(x->result(), XactResult::pending);
}

TEST(TumoXact, TextForm) {
  auto x = Vorn::make<Xact>(42u);
  EXPECT_EQ(x->text(), "Xact(42, pending)");
  x->resultIs(XactResult::success);
  EXPECT_EQ(fmt::format("{}", *x), "Xact(42, success)");
  x->resultIs(XactResult::failure);
  std::ostringstream os;
  os << *x << " " << XactResult::success;
  EXPECT_EQ(os.str(), "Xact(42, failure) success");
  // Formatting accepts an out-of-range value and prints a fixed word, where resultIs() throws.
  EXPECT_EQ(fmt::format("{}", static_cast<XactResult>(9)), "invalid");
}

}  // namespace
