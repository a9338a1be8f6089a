// Creation by type name of types that are not entities: built from their creator's arguments,
// with the argument count and types checked, and kept apart from the entities of directories.

#include "zel/Construct.h"

#include <gtest/gtest.h>

#include <string>

#include "zel/Entity.h"
#include "zel/Exception.h"

namespace ConstructTest {

// Two unrelated node types: Machine accepts an Input, and Other serves as the node that has to be
// refused in its place.
struct Input : Vorn::Node {};
struct Other : Vorn::Node {};

// A machine built from a read-only input, a name and a count, like the library's machines.
class Machine : public Vorn::Node {
 public:
  Machine(Vorn::PtrConst<Input> input, std::string label, unsigned count)
      : input(std::move(input)), label(std::move(label)), count(count) {}
  // The creator's parameter list, not the constructor's, is what gets registered below. It takes
  // the label by const reference, and callers still pass a plain std::string.
  static Vorn::Ptr<Machine> MachineIs(Vorn::PtrConst<Input> input, std::string const &label, unsigned count) {
    return Vorn::make<Machine>(std::move(input), label, count);
  }
  Vorn::PtrConst<Input> const input;
  std::string const label;
  unsigned const count;
};

// The case without arguments: its creator takes none, so even one argument is too many.
class Plain : public Vorn::Node {
 public:
  static Vorn::Ptr<Plain> PlainIs() { return Vorn::make<Plain>(); }
};

// The contrast to the two above: an entity, registered as a type without a creator, which is made
// by name in a directory.
class Named : public Zel::Entity {
 public:
  using Zel::Entity::Entity;
};

// Ties the type name to its creator. The tests look types up by exactly this string, so renaming
// one means changing both.
ZEL_REGISTER_CONSTRUCT(ConstructTest::Machine, &ConstructTest::Machine::MachineIs);
ZEL_REGISTER_CONSTRUCT(ConstructTest::Plain, &ConstructTest::Plain::PlainIs);
ZEL_REGISTER_TYPE(ConstructTest::Named);

namespace {

// Gives the message of an ArgumentException, or a fixed text if fn returns normally, so that a
// call that wrongly succeeds shows up as a text mismatch. Exceptions of other kinds pass through
// and fail the test.
std::string thrown(auto &&fn) {
  try {
    fn();
  } catch (Zel::ArgumentException const &e) {
    return e.what();
  }
  return "nothing thrown";
}

TEST(Construct, BuildsARegisteredTypeFromItsCreatorsArguments) {
  auto const input = Vorn::make<Input>();
  // The arguments must stand in the creator's order and match its types: the count is 3u because
  // the parameter is unsigned, and a plain 3 would be refused.
  auto const m =
      Zel::construct<Machine>("ConstructTest::Machine", {Vorn::PtrConst<Input>(input), std::string("left"), 3u});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->input, input);
  EXPECT_EQ(m->label, "left");
  EXPECT_EQ(m->count, 3u);
  EXPECT_TRUE(Zel::construct<Plain>("ConstructTest::Plain"));
  EXPECT_TRUE(Zel::ConstructRegistry::instance().constructible("ConstructTest::Machine"));
  EXPECT_EQ(Zel::ConstructRegistry::instance().arity("ConstructTest::Machine"), 3u);
  // Types built by a creator are also found in the registry that entities use, so a name can be
  // looked up there whichever kind it is.
  EXPECT_NE(Zel::TypeRegistry::instance().type("ConstructTest::Machine"), nullptr) << "one name space with entities";
}

TEST(Construct, CountedPointersAndStringsTakeTheirUsualForms) {
  auto const input = Vorn::make<Input>();
  struct Case {
    char const *name;
    // Held as std::any so that each row can carry a different static type for the same parameter;
    // the conversion happens inside construct().
    std::any input, label;
    bool nullInput;
  } const cases[] = {
      {"the pointer to the non-const type", Vorn::Ptr<Input>(input), std::string("a"), false},
      {"a node of the parameter's type", Vorn::Ptr<Vorn::Node>(input), std::string("a"), false},
      {"nullptr", nullptr, std::string("a"), true},
      {"a null node", Vorn::Ptr<Vorn::Node>(), std::string("a"), true},
      {"a C string", Vorn::PtrConst<Input>(input), static_cast<char const *>("a"), false},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    auto const m = Zel::construct<Machine>("ConstructTest::Machine", {c.input, c.label, 1u});
    // Compares pointers: the machine must hold the very node that was passed, or null for the two
    // null forms.
    EXPECT_EQ(m->input, c.nullInput ? nullptr : input);
    EXPECT_EQ(m->label, "a");
  }
}

TEST(Construct, RefusesWhatItCannotBuild) {
  // Kept outside the rows so that a row failing on its count or on a later argument has a good
  // argument 0.
  auto const input = Vorn::PtrConst<Input>(Vorn::make<Input>());
  struct Case {
    char const *name;
    std::function<void()> call;
    std::string error;
  } const cases[] = {
      {"unknown type", [] { Zel::construct("ConstructTest::Nothing"); }, "unknown type ConstructTest::Nothing"},
      {"too few arguments", [&] { Zel::construct("ConstructTest::Machine", {input}); },
       "ConstructTest::Machine: takes 3 constructor arguments, 1 given"},
      {"an argument too many", [] { Zel::construct("ConstructTest::Plain", {1u}); },
       "ConstructTest::Plain: takes 0 constructor arguments, 1 given"},
      {"an argument of another type",
       [&] {
         // The literal 1 is an int where the creator takes unsigned. No numeric conversion is
         // made, and the message counts arguments from 0, hence argument 2.
         Zel::construct("ConstructTest::Machine", {input, std::string("a"), 1});
       },
       "ConstructTest::Machine: constructor argument 2 has the wrong type"},
      {"a node of another type",
       [] {
         // The pointer's static type is the general Node, which is accepted when the node really
         // is an Input. This one is an Other, so the check has to look at the object itself.
         Zel::construct("ConstructTest::Machine", {Vorn::Ptr<Vorn::Node>(Vorn::make<Other>()), std::string("a"), 1u});
       },
       "ConstructTest::Machine: constructor argument 0 has the wrong type"},
      {"asked as another type", [] { Zel::construct<Machine>("ConstructTest::Plain"); },
       "ConstructTest::Plain: constructed object is not of the requested type"},
      {"an entity", [] { Zel::construct("ConstructTest::Named"); },
       "ConstructTest::Named is an entity: create it by name in a directory"},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(thrown(c.call), c.error);
  }
}

TEST(Construct, ADirectoryRefusesATypeThatIsNotAnEntity) {
  auto const dir = Vorn::make<Zel::Dir>("d");
  EXPECT_EQ(thrown([&] { dir->createEntity("ConstructTest::Plain", "p"); }),
            "ConstructTest::Plain is not an entity: construct it by type name with its creator's arguments");
  // The refusal must come before anything is added, so the directory stays empty.
  EXPECT_EQ(dir->entityCount(), 0u);
  EXPECT_TRUE(dir->createEntity("ConstructTest::Named", "n")) << "entities are created as before";
}

}  // namespace
}  // namespace ConstructTest
