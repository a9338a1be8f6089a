// ErasedRef: the typed read gives the object back as the type it was stored as, as a base or a
// derived type it is of, and nothing as any other type; a clone reads back as its original does.

#include <gtest/gtest.h>

#include "mira/ErasedRef.h"

namespace {

struct Base : Vorn::Node {
  int value = 0;
};
struct Derived : Base {
  Vorn::Ptr<Derived> clone() const {
    auto c = Vorn::make<Derived>();
    c->value = value + 1;
    return c;
  }
};
struct Other : Vorn::Node {};
// Cloned as a base: the clone's type is not known to be the stored one.
struct LooseClone : Base {
  Vorn::Ptr<Base> clone() const { return Vorn::make<Base>(); }
};

TEST(ErasedRef, ReadsBackAsTheStoredTypeItsBasesAndItsOwnTypeOnly) {
  auto const d = Vorn::make<Derived>();
  Fanorel::ErasedRef ref;
  EXPECT_FALSE(ref.get<Derived>());

  ref.is(d);
  EXPECT_EQ(ref.get<Derived>().get(), d.get());
  EXPECT_EQ(ref.get<Base>().get(), d.get());
  EXPECT_FALSE(ref.get<Other>());
  EXPECT_FALSE(ref.get<LooseClone>());

  // Stored as its base: still read back as what it is.
  ref.is(Vorn::Ptr<Base>(d));
  EXPECT_EQ(ref.get<Base>().get(), d.get());
  EXPECT_EQ(ref.get<Derived>().get(), d.get());
  EXPECT_FALSE(ref.get<LooseClone>());

  // A base object stored where a derived one stood is not read as the derived type.
  auto const b = Vorn::make<Base>();
  ref.is(d);
  ref.is(b);
  EXPECT_FALSE(ref.get<Derived>());
  EXPECT_EQ(ref.get<Base>().get(), b.get());

  // Another type, an empty pointer, a reset.
  auto const o = Vorn::make<Other>();
  ref.is(o);
  EXPECT_FALSE(ref.get<Base>());
  EXPECT_FALSE(ref.get<Derived>());
  EXPECT_EQ(ref.get<Other>().get(), o.get());
  ref.is(Vorn::Ptr<Derived>());
  EXPECT_FALSE(ref.get<Derived>());
  EXPECT_FALSE(ref.get<Vorn::Node>());
  ref.is(d);
  ref.reset();
  EXPECT_FALSE(ref.get<Derived>());
  EXPECT_FALSE(ref.get<Base>());
}

TEST(ErasedRef, AClone) {
  auto const d = Vorn::make<Derived>();
  d->value = 4;
  Fanorel::ErasedRef ref;
  ref.is(d);
  Fanorel::ErasedRef const c = ref.clone();
  ASSERT_TRUE(c.get<Derived>());
  EXPECT_NE(c.get<Derived>().get(), d.get());
  EXPECT_EQ(c.get<Derived>()->value, 5);
  EXPECT_EQ(c.get<Base>().get(), c.get<Derived>().get());
  EXPECT_FALSE(c.get<Other>());

  // A clone that comes back as a base object is read as what it is.
  Fanorel::ErasedRef loose;
  loose.is(Vorn::make<LooseClone>());
  Fanorel::ErasedRef const lc = loose.clone();
  ASSERT_TRUE(lc.get<Base>());
  EXPECT_FALSE(lc.get<LooseClone>());

  // Nothing to clone.
  EXPECT_FALSE(Fanorel::ErasedRef().clone());
  Fanorel::ErasedRef other;
  other.is(Vorn::make<Other>());
  EXPECT_FALSE(other.clone());
}

}  // namespace
