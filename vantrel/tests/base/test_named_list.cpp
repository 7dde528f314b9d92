/*
 * Covers NamedList, a tree whose items are either lists of named children or leaves holding one
 * Scalar. The tests build small trees, then look at them by position, by name, through typed reads
 * and through conversions of a whole list to a vector or map. A recurring theme is what happens
 * off the normal path: absent names, duplicate names, values of another kind and numbers that do
 * not fit an int. Some errors are expected with their source position and others with the bare
 * message, and the two forms are not interchangeable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <variant>

#include "base/named_list.h"
#include "test_support.h"

using vantrel::MISSING_DATA_DOUBLE;
using vantrel::MISSING_DATA_INT;
using vantrel::NamedList;
using vantrel::Scalar;

namespace {

using vantrel::testing_support::expectRuntimeError;
using vantrel::testing_support::locatedIn;

// The line refers to the NamedList source, so edits there that shift a throwing statement have to
// be matched here.
std::string located(const std::string& message, int line, const std::string& function) {
  return locatedIn("vantrel/src/named_list", message, line, function);
}

NamedList twoChildrenNamedA() {
  NamedList list;
  list.add("a", 1);
  list.add("a", 2);
  return list;
}

}  // namespace

TEST(NamedListTest, ConstructionGivesListsAndLeaves) {
  const NamedList root;
  EXPECT_TRUE(root.is_list());
  EXPECT_FALSE(root.is_scalar());
  EXPECT_TRUE(root.empty());
  EXPECT_EQ(root.name(), "");
  EXPECT_EQ(root.size(), 0);

  const NamedList named("params");
  EXPECT_TRUE(named.is_list());
  EXPECT_EQ(named.name(), "params");

  const NamedList leaf("x", Scalar(2.5));
  EXPECT_TRUE(leaf.is_scalar());
  EXPECT_FALSE(leaf.empty());
  EXPECT_EQ(leaf.scalar().get<double>(), 2.5);
  EXPECT_TRUE(leaf.names().empty());

  NamedList list;
  list.add("b", true);
  // An empty child name is accepted and listed like any other.
  list.add("", 3);
  EXPECT_EQ(list.names(), (std::vector<std::string>{"b", ""}));
  EXPECT_EQ(list.at(1).scalar().get<int>(), 3);
  // Positions are checked on both sides: with two children, 2 and -1 are both refused, and the
  // negative index is not counted from the end.
  EXPECT_THROW(list.at(2), std::out_of_range);
  EXPECT_THROW(list.at(-1), std::out_of_range);
}

TEST(NamedListTest, AddKeepsTheKindOfEachValue) {
  NamedList list;
  list.add("d", 1.0);
  list.add("i", 1);
  list.add("b", false);
  list.add("s", std::string("text"));
  list.add("c", "literal");  // must not decay to a boolean
  EXPECT_EQ(list.at(0).scalar().index(), Scalar::DOUBLE);
  EXPECT_EQ(list.at(1).scalar().index(), Scalar::INT);
  EXPECT_EQ(list.at(2).scalar().index(), Scalar::BOOL);
  EXPECT_EQ(list.at(3).scalar().index(), Scalar::STRING);
  // A pointer to characters converts to bool by a standard conversion, which C++ prefers over the
  // user-defined one to std::string. Reading the value back as a string shows that the literal was
  // not caught by the boolean form.
  EXPECT_EQ(list.at(4).scalar().get<std::string>(), "literal");
}

TEST(NamedListTest, AddListCopiesDeeplyUnderTheNewName) {
  NamedList inner("old");
  inner.add("x", 1);
  NamedList list;
  // The child is a separate copy: adding "y" to inner and renaming it afterwards leaves one child
  // under "new".
  list.add("new", inner);
  inner.add("y", 2);
  inner.set_name("changed");
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list.at(0).name(), "new");
  EXPECT_EQ(list.at(0).size(), 1);

  // By now inner is named "changed" and holds x and y. The key passed to add replaces that name,
  // while both children are carried over.
  list.add("moved", std::move(inner));
  EXPECT_EQ(list.at(1).name(), "moved");
  EXPECT_EQ(list.at(1).size(), 2);
}

TEST(NamedListTest, AddVectorNamesChildrenByPosition) {
  NamedList list;
  // The generated names count from 1 although positions count from 0, so the child at(0) is named
  // "1".
  list.add("v", std::vector<double>{0.1, 0.2});
  list.add("e", std::vector<double>{});
  const NamedList& v = list.fetch("v");
  EXPECT_TRUE(v.is_list());
  EXPECT_EQ(v.names(), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(v.at(0).scalar().get<double>(), 0.1);
  EXPECT_EQ(v.at(1).scalar().get<double>(), 0.2);
  EXPECT_TRUE(list.fetch("e").empty());
}

TEST(NamedListTest, AddMapUsesAscendingKeyOrder) {
  NamedList list;
  // std::map iterates in key order, so "a" becomes the first child even though "b" is written
  // first.
  list.add("m", std::map<std::string, double>{{"b", 2.0}, {"a", 1.0}});
  const NamedList& m = list.fetch("m");
  EXPECT_EQ(m.names(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(m.at(0).scalar().get<double>(), 1.0);
}

// Lookups stop at the first match and give 1. The map conversion can hold one entry per key, and
// there the last child wins, giving 2.
TEST(NamedListTest, DuplicateNamesResolveToFirstExceptInMap) {
  const NamedList list = twoChildrenNamedA();
  EXPECT_EQ(list.find_first_idx("a"), 0);
  EXPECT_EQ(list.fetch("a").scalar().get<int>(), 1);
  EXPECT_EQ(list.get_as_int("a", 0), 1);
  EXPECT_EQ(list.as_string_numeric_map().at("a"), 2.0);
}

TEST(NamedListTest, FetchGivesAWritableChildOrALocatedError) {
  NamedList list = twoChildrenNamedA();
  list.add("sub", NamedList());
  // fetch on a non-const list refers to the child itself, so the addition is visible in the next
  // fetch.
  list.fetch("sub").add("z", 9);
  EXPECT_EQ(list.fetch("sub").get_int("z", 0), 9);

  // The const reference selects the const overload of fetch. The two overloads throw from
  // different source lines, 210 and 216, so both are tried.
  const NamedList& const_list = list;
  expectRuntimeError([&] { const_list.fetch("missing"); },
                     located("name not found in list: missing", 210, "fetch"));
  expectRuntimeError([&] { list.fetch("missing"); }, located("name not found in list: missing", 216, "fetch"));
  // The index search reports an absent name with -1 and does not throw.
  EXPECT_EQ(list.find_first_idx("missing"), -1);
}

TEST(NamedListTest, TypedReadsReturnValueOrDefault) {
  NamedList list;
  list.add("b", true);
  list.add("i", 7);
  list.add("d", 0.5);
  list.add("s", "word");
  list.add("l", NamedList());
  list.fetch("l").add("x", 1);

  EXPECT_TRUE(list.get_bool("b", false));
  EXPECT_EQ(list.get_int("i", 0), 7);
  EXPECT_EQ(list.get_double("d", 0.0), 0.5);
  EXPECT_EQ(list.get_string("s", ""), "word");
  EXPECT_EQ(list.get_list("l", NamedList()).size(), 1);

  EXPECT_FALSE(list.get_bool("nb", false));
  EXPECT_EQ(list.get_int("ni", -3), -3);
  EXPECT_EQ(list.get_double("nd", 1.5), 1.5);
  // get_string and get_list return a reference, and for an absent name it is the caller's own
  // default, which the address comparison proves. The default must therefore outlive the use of
  // the result; a temporary is fine only within the same expression.
  const std::string def = "fallback";
  EXPECT_EQ(&list.get_string("ns", def), &def);
  const NamedList def_list("fallback");
  EXPECT_EQ(&list.get_list("nl", def_list), &def_list);
}

TEST(NamedListTest, TypedReadsOfTheWrongKindThrow) {
  NamedList list;
  list.add("i", 3);
  list.add("d", 3.0);
  list.add("s", "3");
  list.add("l", NamedList());
  // Typed reads never convert, not even from int to double. The default covers an absent name only
  // and does not hide a value of the wrong kind. get_as_int is looser about reals but still
  // refuses strings and lists.
  EXPECT_THROW(list.get_double("i", 0.0), std::bad_variant_access);
  EXPECT_THROW(list.get_int("d", 0), std::bad_variant_access);
  EXPECT_THROW(list.get_bool("i", false), std::bad_variant_access);
  EXPECT_THROW(list.get_string("i", ""), std::bad_variant_access);
  EXPECT_THROW(list.get_as_int("s", 0), std::bad_variant_access);
  EXPECT_THROW(list.get_as_int("l", 0), std::bad_variant_access);
}

TEST(NamedListTest, ScalarItemHasNoChildrenToFind) {
  // The leaf's own name is not searched, only children are, and a leaf has none. Asking it for "x"
  // therefore gives the default, or an error from fetch.
  const NamedList leaf("x", Scalar(1));
  EXPECT_EQ(leaf.find_first_idx("x"), -1);
  EXPECT_EQ(leaf.get_int("x", 4), 4);
  EXPECT_EQ(leaf.get_as_int("x", 4), 4);
  EXPECT_EQ(leaf.get_double("x", 4.5), 4.5);
  EXPECT_TRUE(leaf.get_bool("x", true));
  EXPECT_EQ(leaf.get_string("x", "d"), "d");
  expectRuntimeError([&] { leaf.fetch("x"); }, located("name not found in list: x", 210, "fetch"));
}

TEST(NamedListTest, GetAsIntAcceptsIntegralReals) {
  struct Case {
    Scalar value;
    int expected;
  };
  // A real is accepted when it has no fractional part and fits an int, and both ends of the 32-bit
  // range are included. The lowest value, -2147483648, comes out equal to MISSING_DATA_INT, so the
  // two cannot be told apart afterwards.
  const Case cases[] = {
      {Scalar(7), 7},
      {Scalar(3.0), 3},
      {Scalar(-4.0), -4},
      {Scalar(0.0), 0},
      {Scalar(2147483647.0), 2147483647},
      {Scalar(-2147483648.0), MISSING_DATA_INT},
      {Scalar(MISSING_DATA_INT), MISSING_DATA_INT},
  };
  for (const Case& c : cases) {
    NamedList list;
    // Wrapping the Scalar in a nameless item lets one table carry both ints and reals; the item
    // takes the name "n" when it is added.
    list.add("n", NamedList("", c.value));
    EXPECT_EQ(list.get_as_int("n", 99), c.expected) << list.to_string();
  }
  EXPECT_EQ(NamedList().get_as_int("n", 99), 99);
}

TEST(NamedListTest, GetAsIntRejectsOtherReals) {
  struct Case {
    double value;
    std::string message;
  };
  // The values fail for different reasons: 2.5 has a fraction, 3e9 and -2147483649 lie outside the
  // int range, and NaN and infinity are not integers. The real missing marker is also refused and
  // is not mapped to MISSING_DATA_INT. Messages show the number with six decimals.
  const Case cases[] = {
      {2.5, "numeric value is not an integer: 2.500000"},
      {-0.25, "numeric value is not an integer: -0.250000"},
      {3e9, "numeric value is not an integer: 3000000000.000000"},
      {-2147483649.0, "numeric value is not an integer: -2147483649.000000"},
      {std::nan(""), "numeric value is not an integer: nan"},
      {std::numeric_limits<double>::infinity(), "numeric value is not an integer: inf"},
      {MISSING_DATA_DOUBLE, "numeric value is not an integer: -" + std::string("1797693134862315708")},
  };
  for (const Case& c : cases) {
    NamedList list;
    list.add("n", c.value);
    try {
      list.get_as_int("n", 0);
      ADD_FAILURE() << "no exception for " << c.value;
    } catch (const std::runtime_error& e) {
      // The missing marker prints with all its 309 digits; its start is enough.
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
      // For the marker the expected text is just a prefix, so the full comparison would fail.
      if (c.value != MISSING_DATA_DOUBLE) {
        EXPECT_EQ(e.what(), c.message);
      }
    }
  }
}

TEST(NamedListTest, EqualityIsDeepAndOrdered) {
  NamedList a;
  a.add("x", 1);
  a.add("y", NamedList());
  a.fetch("y").add("z", "s");
  NamedList b = a;
  EXPECT_EQ(a, b);

  // Changing a grandchild of b must not reach a, which shows that the copy shares no children with
  // its source.
  b.fetch("y").add("extra", 1);
  EXPECT_NE(a, b);

  NamedList swapped;
  // The children are the same as in a but in the other order, and that alone makes the lists
  // unequal.
  swapped.add("y", a.fetch("y"));
  swapped.add("x", 1);
  EXPECT_NE(a, swapped);

  EXPECT_EQ(NamedList("e"), NamedList("e"));
  EXPECT_NE(NamedList("e"), NamedList("f"));
  // Kinds must match as well as values: int 1, double 1.0 and true are three different scalars.
  EXPECT_NE(NamedList("v", Scalar(1)), NamedList("v", Scalar(1.0)));
  EXPECT_NE(NamedList("v", Scalar(true)), NamedList("v", Scalar(1)));
  EXPECT_NE(NamedList("v", Scalar("a")), NamedList("v", Scalar("b")));

  // NaN is unequal to itself, so a list that contains one differs even from its own copy.
  NamedList with_nan;
  with_nan.add("n", std::nan(""));
  const NamedList copy = with_nan;
  EXPECT_NE(with_nan, copy);
}

TEST(NamedListTest, AsNumericVector) {
  NamedList list;
  list.add("a", 1);
  list.add("b", 2.5);
  list.add("c", MISSING_DATA_DOUBLE);
  // Integers are widened to double and the missing marker passes through unchanged.
  EXPECT_EQ(list.as_numeric_vector(), (std::vector<double>{1.0, 2.5, MISSING_DATA_DOUBLE}));
  EXPECT_TRUE(NamedList().as_numeric_vector().empty());
  // A numeric leaf is treated as a vector of one element, so the call is not limited to lists.
  EXPECT_EQ(NamedList("i", Scalar(4)).as_numeric_vector(), std::vector<double>{4.0});
  EXPECT_EQ(NamedList("d", Scalar(0.5)).as_numeric_vector(), std::vector<double>{0.5});
}

TEST(NamedListTest, WholeListConversionErrors) {
  NamedList with_bool;
  with_bool.add("a", 1);
  with_bool.add("b", true);
  NamedList with_list;
  with_list.add("a", NamedList());
  NamedList with_string;
  with_string.add("a", 1.0);
  with_string.add("b", 2);
  with_string.add("c", "x");
  const NamedList string_leaf("s", Scalar("x"));
  const NamedList bool_leaf("b", Scalar(true));

  // The number in the message is the position counted from 0, so "b", the second child, is item
  // #1. A nested list is reported without a position.
  expectRuntimeError([&] { with_bool.as_numeric_vector(); }, "item #1 is not numeric!");
  expectRuntimeError([&] { with_bool.as_string_numeric_map(); }, "item #1 is not numeric!");
  expectRuntimeError([&] { with_string.as_numeric_vector(); }, "item #2 is not numeric!");
  expectRuntimeError([&] { with_list.as_numeric_vector(); }, "item is not a scalar!");
  expectRuntimeError([&] { with_list.as_string_numeric_map(); }, "item is not a scalar!");
  // A leaf that is not numeric fails with a located message, unlike the bare texts for children.
  // The map conversion rejects a leaf outright, since it has no child names to use as keys.
  expectRuntimeError([&] { string_leaf.as_numeric_vector(); }, located("not numeric", 179, "as_numeric_vector"));
  expectRuntimeError([&] { bool_leaf.as_numeric_vector(); }, located("not numeric", 179, "as_numeric_vector"));
  expectRuntimeError([&] { string_leaf.as_string_numeric_map(); }, "not a list!");
}

TEST(NamedListTest, AsStringNumericMapConvertsIntegers) {
  NamedList list;
  list.add("z", 3);
  list.add("a", 0.5);
  const std::map<std::string, double> expected{{"a", 0.5}, {"z", 3.0}};
  EXPECT_EQ(list.as_string_numeric_map(), expected);
  EXPECT_TRUE(NamedList().as_string_numeric_map().empty());
}
