/*
 * Checks the text form of NamedList in both directions, from number formatting up to whole trees.
 * The first tests pin the exact text of single doubles, scalars and lists. The later ones feed
 * text to the reader: some round-trip what the writer produced, others use handwritten variants,
 * malformed input and bad numbers. Expected trees are built with add and fetch and compared with
 * ==, while error messages are compared whole, location included. The last test joins both sides
 * by writing random trees in three layouts and requiring each to parse back to the same tree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

#include "base/logging.h"
#include "base/named_list.h"
#include "base/string_utils.h"

using vantrel::MISSING_DATA_DOUBLE;
using vantrel::MISSING_DATA_INT;
using vantrel::NamedList;
using vantrel::Scalar;
using vantrel::StringUtils::prettyDistinguishableDoubleToString;
using vantrel::StringUtils::roundTripDoubleToString;
using vantrel::StringUtils::shortestDoubleToString;
using vantrel::StringUtils::stripComments;

namespace {

// The message carries the location reported by the parser, and the tests compare it in full, so
// this text must change whenever the reported location does.
std::string parseError(const std::string& what) {
  return "Exception: parsing error, " + what + "\nFile: vantrel/src/named_list:120\nFunction: parse";
}

// The token is quoted as the reader collected it, up to but not including the separator, so
// "1.5x,\"b\":1" is reported as 1.5x.
std::string unparsable(const std::string& token) {
  return "Exception: in Scalar::parse, unable to parse item: " + token +
         "\nFile: vantrel/src/named_list:68\nFunction: parse";
}

// The tree of the format's reference example.
NamedList exampleTree() {
  NamedList b;
  // The tree holds one leaf each of string, real, int and bool, added in the order in which
  // kExampleText lists them.
  b.add("u", "x");
  b.add("v", 0.25);
  NamedList root;
  root.add("a", 1);
  root.add("b", b);
  root.add("w", true);
  return root;
}

// Each level indents by two blanks, a comma follows each item except the last of its list, and the
// closing brace of the root ends with a line break.
const char* const kExampleText =
    "{\n"
    "  \"a\":1,\n"
    "  \"b\":{\n"
    "    \"u\":\"x\",\n"
    "    \"v\":0.25\n"
    "  },\n"
    "  \"w\":true\n"
    "}\n";

std::string printed(const Scalar& value) {
  std::ostringstream out;
  value.print(out);
  return out.str();
}

}  // namespace

TEST(NamedListTextTest, PrettyDoubleKeepsOneDecimalAtLeast) {
  const double inf = std::numeric_limits<double>::infinity();
  // At most six decimals are kept and trailing zeros are cut down to one. So 0.1234567 rounds to
  // 0.123457, 1e-7 vanishes into 0.0, and 1e20 is spelled out without an exponent.
  const std::pair<double, const char*> cases[] = {
      {0.5, "0.5"},           {3.0, "3.0"},       {12.5678, "12.5678"}, {0.1234567, "0.123457"},
      {1e-7, "0.0"},          {-2.5, "-2.5"},     {0.0, "0.0"},         {100.0, "100.0"},
      {1e20, "100000000000000000000.0"},          {0.000001, "0.000001"}, {std::nan(""), "nan"},
      {inf, "inf"},           {-inf, "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(prettyDistinguishableDoubleToString(c.first), c.second) << c.second;
}

TEST(NamedListTextTest, RoundTripDoubleIsShortestWithAPoint) {
  const double inf = std::numeric_limits<double>::infinity();
  // The two forms differ only where the shortest digits have no decimal point: 3 becomes 3.0, and
  // 1e-07 becomes 1.0e-07 with the point placed before the exponent.
  struct Case {
    double x;
    const char* round_trip;
    const char* shortest;
  };
  // 0.1 + 0.2 is not the double nearest to 0.3, so it takes 17 digits to tell them apart. The sign
  // of a NaN is dropped, while that of an infinity is kept.
  const Case cases[] = {
      {0.5, "0.5", "0.5"},
      {3.0, "3.0", "3"},
      {-2.5, "-2.5", "-2.5"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
      {1e-7, "1.0e-07", "1e-07"},
      {1.5e300, "1.5e+300", "1.5e+300"},
      {1e20, "1.0e+20", "1e+20"},
      {inf, "inf", "inf"},
      {-inf, "-inf", "-inf"},
      {std::nan(""), "nan", "nan"},
      {-std::nan(""), "nan", "nan"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(roundTripDoubleToString(c.x), c.round_trip) << c.round_trip;
    EXPECT_EQ(shortestDoubleToString(c.x), c.shortest) << c.shortest;
  }
}

TEST(NamedListTextTest, ScalarPrintByKind) {
  EXPECT_EQ(printed(Scalar()), "");
  EXPECT_EQ(printed(Scalar(true)), "true");
  EXPECT_EQ(printed(Scalar(false)), "false");
  EXPECT_EQ(printed(Scalar(-42)), "-42");
  // Both missing markers print as quoted text, and only the final point separates the real one
  // from the int one. The reader relies on that point to restore the right kind.
  EXPECT_EQ(printed(Scalar(MISSING_DATA_INT)), "\"NA\"");
  EXPECT_EQ(printed(Scalar(0.25)), "0.25");
  EXPECT_EQ(printed(Scalar(MISSING_DATA_DOUBLE)), "\"NA.\"");
  // Quotes and backslashes inside a string each get a backslash in front, so the closing quote
  // stays recognizable.
  EXPECT_EQ(printed(Scalar("a \"b\" \\c")), "\"a \\\"b\\\" \\\\c\"");
}

TEST(NamedListTextTest, WriterLayout) {
  EXPECT_EQ(NamedList().to_string(), "{}\n");
  EXPECT_EQ(exampleTree().to_string(), kExampleText);
  // A root that is a named scalar prints as a bare item, without braces around it.
  EXPECT_EQ(NamedList("x", Scalar(2)).to_string(), "\"x\":2\n");

  NamedList with_empty;
  with_empty.add("e", NamedList());
  // An empty child list stays on its line as {} instead of opening a block.
  EXPECT_EQ(with_empty.to_string(), "{\n  \"e\":{}\n}\n");

  std::ostringstream indented;
  // The indent of 4 puts four blanks before the name, and false leaves out the line break at the
  // end.
  NamedList("n", Scalar(1.5)).print(indented, 4, false);
  EXPECT_EQ(indented.str(), "    \"n\":1.5");

  std::ostringstream streamed;
  streamed << exampleTree();
  EXPECT_EQ(streamed.str(), kExampleText);
}

TEST(NamedListTextTest, WrittenTreesReadBackEqual) {
  // Names and strings here contain the reader's own syntax: blanks, quotes, backslashes, braces
  // and commas. Inside quotes none of it may end a token or open a list.
  NamedList awkward;
  awkward.add("Bare nuclei", "two words");
  awkward.add("a\"b", "quote \" inside");
  awkward.add("back\\slash", "ends with \\");
  awkward.add("braces", "},{ and , commas");
  awkward.add("blank", "");
  awkward.add("tab", "a\tb\nc");
  // These are raw UTF-8 bytes. The letter t is no hex digit, so it ends the escape before it.
  awkward.add("utf8", "\xc3\xa9t\xc3\xa9");

  NamedList values;
  values.add("i", -17);
  values.add("big", 2147483647);
  values.add("d", -0.125);
  // A whole real has to keep its point in the text, since a number without one is read as an int.
  values.add("whole", 3.0);
  values.add("f", false);
  values.add("na_int", MISSING_DATA_INT);
  values.add("na_real", MISSING_DATA_DOUBLE);

  // Builds three nested lists that close one after another, followed by an item at the middle
  // level and two at the top. The reader must return to the right parent after each brace. Each
  // fetch gives access to the stored child, so the adds land in the tree itself.
  NamedList deep;
  deep.add("l1", NamedList());
  deep.fetch("l1").add("l2", NamedList());
  deep.fetch("l1").fetch("l2").add("l3", NamedList());
  deep.fetch("l1").fetch("l2").fetch("l3").add("leaf", "s s");
  deep.fetch("l1").add("after", 1);
  deep.add("empty", NamedList());
  deep.add("tail", 2);

  // Here the root list itself has a name, which must survive the trip as well.
  NamedList named_root("root");
  named_root.add("k", 1);

  const NamedList trees[] = {NamedList(), exampleTree(), awkward, values, deep, named_root,
                             NamedList("leaf with space", Scalar("v w"))};
  for (const NamedList& tree : trees) {
    const std::string text = tree.to_string();
    // The text is printed on failure because the tree alone would not show whether the writer or
    // the reader went wrong.
    EXPECT_EQ(NamedList::parse(text), tree) << text;
  }
}

TEST(NamedListTextTest, RealsReadBackBitForBit) {
  // Includes the smallest subnormal, the largest finite value and negative zero, where a lost
  // digit, an overflow or a lost sign would show.
  const double values[] = {0.1234567,
                           1e-7,
                           1.0 / 3.0,
                           -0.0,
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::max(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::infinity(),
                           std::nan("")};
  NamedList list;
  for (size_t i = 0; i < std::size(values); ++i) list.add("v" + std::to_string(i), values[i]);
  const NamedList back = NamedList::parse(list.to_string());
  // The sizes must agree before the loop, which indexes both lists by the same position.
  ASSERT_EQ(back.size(), list.size());
  for (int i = 0; i < back.size(); ++i) {
    const double expected = list.at(i).scalar().get<double>();
    const double read = back.at(i).scalar().get<double>();
    // The bytes are compared because == would accept 0.0 for -0.0. NaN passes with any bit
    // pattern, as its text is just nan.
    EXPECT_EQ(std::memcmp(&expected, &read, sizeof read) == 0 || (std::isnan(expected) && std::isnan(read)),
              true)
        << list.at(i).to_string();
  }
}

TEST(NamedListTextTest, QuotedMarkersReadAsMissingValues) {
  // The string NA is written as "NA", exactly the text of a missing int, so the two cannot be told
  // apart when read. The string comes back as the marker, and NA. likewise as the missing real.
  NamedList list;
  list.add("s", "NA");
  list.add("t", "NA.");
  const NamedList back = NamedList::parse(list.to_string());
  EXPECT_EQ(back.get_int("s", 0), MISSING_DATA_INT);
  EXPECT_EQ(back.get_double("t", 0.0), MISSING_DATA_DOUBLE);
}

TEST(NamedListTextTest, ReadsHandWrittenText) {
  NamedList two;
  two.add("a", 1);
  two.add("b", 2);

  NamedList nested_then_item;
  nested_then_item.add("n", NamedList());
  nested_then_item.fetch("n").add("x", 1);
  nested_then_item.add("c", 2);

  // The value 1.5 is followed directly by closing braces. Reading it must leave all of them in the
  // stream, or the outer lists would never be closed.
  NamedList deeply_closed;
  deeply_closed.add("o", NamedList());
  deeply_closed.fetch("o").add("n", NamedList());
  deeply_closed.fetch("o").fetch("n").add("x", 1.5);
  NamedList deeply_closed_then_item = deeply_closed;
  deeply_closed_then_item.add("c", "s");

  NamedList string_closed;
  string_closed.add("n", NamedList());
  string_closed.fetch("n").add("s", "a b");
  string_closed.add("c", true);

  // A brace without a name before it opens a child with an empty name, which is reached here by
  // position.
  NamedList unnamed_child;
  unnamed_child.add("", NamedList());
  unnamed_child.at(0).add("a", 1);

  NamedList kinds;
  kinds.add("t", true);
  kinds.add("f", false);
  kinds.add("r", 1.5);
  kinds.add("i", -3);
  kinds.add("ni", MISSING_DATA_INT);
  kinds.add("nr", MISSING_DATA_DOUBLE);

  // Empty or blank text gives an empty list. Between items, blanks, line breaks and commas all
  // separate, and leading, doubled or trailing commas are skipped. A name may be followed by a
  // colon or an equals sign. A point makes a number real, so "1e9." is read as 1e9 and 2.5e3 as
  // 2500.
  const std::pair<const char*, NamedList> cases[] = {
      {"", NamedList()},
      {" \n\t ", NamedList()},
      {"{}", NamedList()},
      {"{\"a\":1 \"b\":2}", two},
      {"{,\"a\":1, \"b\":2,}", two},
      {"{\n\"a\" = 1\n\"b\" : 2\n}", two},
      {"{\"a\":1, \"b\":2}", two},
      {"{\"a\":1,\"b\":2}", two},
      {"{\"a\":1\t,\"b\":2,}", two},
      {"{\"n\":{\"x\":1},\"c\":2}", nested_then_item},
      {"{\"n\":{\"x\":1}\n\"c\":2}", nested_then_item},
      {"{\"o\":{\"n\":{\"x\":1.5}}}", deeply_closed},
      {"{\"o\":{\"n\":{\"x\":1.5}},\"c\":\"s\"}", deeply_closed_then_item},
      {"{\"o\":{\"n\":{\"x\":1.5}}, \"c\":\"s\"}", deeply_closed_then_item},
      {"{\"n\":{\"s\":\"a b\"},\"c\":trueish}", string_closed},
      {"{{\"a\":1}}", unnamed_child},
      {"{\"t\":true, \"f\":false, \"r\":1.5,, \"i\":-3\n\"ni\":\"NA\", \"nr\":\"NA.\"}", kinds},
      {"\"x\":2.5", NamedList("x", Scalar(2.5))},
      {"\"x\":2.5e3", NamedList("x", Scalar(2500.0))},
      {"\"x\":-1E-2", NamedList("x", Scalar(-0.01))},
      {"\"x\":1e9.", NamedList("x", Scalar(1e9))},
  };
  for (const auto& c : cases) EXPECT_EQ(NamedList::parse(std::string(c.first)), c.second) << c.first;
}

TEST(NamedListTextTest, TopLevelTextOutsideTheFormatIsNotTaken) {
  // Text that starts with neither a brace nor a quote yields an empty list without an error, and
  // its first character stays in the stream for the caller. A closing brace at this place raises
  // instead, as the malformed cases show.
  std::istringstream in("abc");
  EXPECT_EQ(NamedList::parse(in), NamedList());
  EXPECT_EQ(in.peek(), 'a');
}

TEST(NamedListTextTest, MalformedTextRaisesParsingErrors) {
  // Input may end inside a list, after a comma, in a string or in a name, and all of these give
  // the same message. After a complete item, a character that can start neither a separator nor a
  // new item is reported by itself, while letters stuck to a value make the whole token
  // unparsable.
  const std::pair<const char*, std::string> cases[] = {
      {"}", parseError("current character=}")},
      {"  }", parseError("current character=}")},
      {"{", parseError("unexpected end of input")},
      {"{\"a\":1", parseError("unexpected end of input")},
      {"{\"a\":1,", parseError("unexpected end of input")},
      {"{\"a\":{\"b\":1}", parseError("unexpected end of input")},
      {"{\"a\":1 x}", parseError("current character=x")},
      {"{\"a\":1\nb:2}", parseError("current character=b")},
      {"{\"a\":\"open", parseError("unexpected end of input")},
      {"{\"a:1}", parseError("unexpected end of input")},
      {"{\"a\":fals}", unparsable("fals")},
      {"{\"a\":12abc}", unparsable("12abc")},
      {"{\"a\":1.5x,\"b\":1}", unparsable("1.5x")},
      {"{\"a\":\"x\"y}", unparsable("\"x\"y")},
  };
  for (const auto& c : cases) {
    try {
      NamedList::parse(std::string(c.first));
      // Records the failure when nothing was thrown, since the catch block would then be skipped
      // and the case would pass unnoticed.
      ADD_FAILURE() << "no exception for " << c.first;
    } catch (const std::runtime_error& e) {
      // The right side is a std::string, so the characters are compared and not the pointers.
      EXPECT_EQ(e.what(), c.second) << c.first;
    }
  }
}

// These errors come from the number conversion and derive from std::logic_error, so a handler for
// std::runtime_error does not catch them. Text without leading digits is invalid. 99999999999
// exceeds a 32-bit int, and the point in "1e999." selects a real, whose limit is about 1.8e308.
TEST(NamedListTextTest, BadNumbersRaiseConversionErrors) {
  EXPECT_THROW(NamedList::parse(std::string("{\"a\":abc}")), std::invalid_argument);
  EXPECT_THROW(NamedList::parse(std::string("{\"a\":}")), std::invalid_argument);
  EXPECT_THROW(NamedList::parse(std::string("{\"a\":.x}")), std::invalid_argument);
  EXPECT_THROW(NamedList::parse(std::string("{\"a\":99999999999}")), std::out_of_range);
  EXPECT_THROW(NamedList::parse(std::string("{\"a\":1e999.}")), std::out_of_range);
}

TEST(NamedListTextTest, ScalarParseReadsOneToken) {
  // No text at all gives the empty scalar, the one that also prints as nothing.
  EXPECT_EQ(Scalar::parse(std::string("")), Scalar());
  EXPECT_EQ(Scalar::parse(std::string("  12,")), Scalar(12));
  EXPECT_EQ(Scalar::parse(std::string("1.5,")), Scalar(1.5));
  EXPECT_EQ(Scalar::parse(std::string("true,")), Scalar(true));
  EXPECT_EQ(Scalar::parse(std::string("\"a \\\"q\\\"\",")), Scalar("a \"q\""));

  // The closing brace must remain unread, because the list reader needs it to end the list that
  // holds the value.
  std::istringstream in("7} rest");
  EXPECT_EQ(Scalar::parse(in), Scalar(7));
  EXPECT_EQ(in.get(), '}');
}

TEST(NamedListTextTest, ReaderTracesWhenLoggingIsOn) {
  vantrel::logging::Logger& log = vantrel::logging::logger();
  std::ostringstream captured;
  // The trace goes to std::clog, so its buffer is swapped for a local one. The old buffer must be
  // put back before captured is destroyed, or std::clog would keep a dangling pointer.
  std::streambuf* const previous = std::clog.rdbuf(captured.rdbuf());
  const int previous_flags = log.flags;
  // Tracing depends on this shared logger state, so the previous value is kept and restored after
  // the parse.
  log.flags = 0;
  NamedList::parse(std::string("{\"a\":1}"));
  log.flags = previous_flags;
  std::clog.rdbuf(previous);

  const std::string text = captured.str();
  EXPECT_NE(text.find("NamedList::parse()\n"), std::string::npos) << text;
  EXPECT_NE(text.find("NamedList::parse() ch='{'\n"), std::string::npos) << text;
  EXPECT_NE(text.find("NamedList::parse() ch='\"'\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Scalar::parse(): item='1'\n"), std::string::npos) << text;
}

TEST(NamedListTextTest, StripComments) {
  // A comment goes together with the blanks before it, and a line left empty is dropped. A #
  // inside quotes is kept, but quotes inside a comment protect nothing. Carriage returns are
  // removed, and a last line without a line break gets one.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"a = 1 # note\n", "a = 1\n"},
      {"# whole line\nx\n", "x\n"},
      {"   # indented\n", ""},
      {"  # says \"hi\"\n", ""},
      {"\"name#1\":2\n", "\"name#1\":2\n"},
      {"x\r\ny \t \n", "x\ny\n"},
      {"a\n\n \nb", "a\nb\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(stripComments(c.first), c.second) << c.first;
}

namespace {

// Random trees of everything the writer can write and read back: lists, and leaves of every kind
// under a non-empty name. Strings and names hold the characters that matter to the reader (quotes,
// backslashes, blanks, commas, braces, '#'); a string that is exactly NA or NA. is the text of a
// missing marker and is left out.
class RandomTrees {
 public:
  explicit RandomTrees(unsigned seed) : engine_(seed) {}

  // The depth bounds the recursion: at 0 only leaves are added, so tree(3) nests at most three
  // lists below the root. With n at 0 the list stays empty, which covers {} at each level.
  NamedList tree(int depth) {
    NamedList list;
    const int n = pick(0, 5);
    for (int i = 0; i < n; ++i) {
      const std::string name = text(1);
      if (depth > 0 && pick(0, 3) == 0) {
        list.add(name, tree(depth - 1));
      } else {
        list.add(name, NamedList(name, scalar()));
      }
    }
    return list;
  }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }

  std::string text(int min_size) {
    // The last letter takes two bytes that are drawn separately, so strings may hold broken UTF-8.
    // The text format has to carry bytes, not characters.
    static const std::string alphabet = "ab Z09_.-\"\\,{}:#\t\n\xc3\xa9";
    std::string s;
    const int n = pick(min_size, 8);
    for (int i = 0; i < n; ++i) s.push_back(alphabet[static_cast<size_t>(pick(0, static_cast<int>(alphabet.size()) - 1))]);
    // Appending x turns NA into NAx, which reads back as a string.
    return s == "NA" || s == "NA." ? s + "x" : s;
  }

  // Mixes sources that stress different parts of the number text: raw bit patterns for extreme
  // exponents, fractions, whole numbers that need their point, special values, and tiny numbers
  // with three-digit exponents.
  double real() {
    switch (pick(0, 4)) {
      case 0: {  // any bit pattern but NaN, which no tree equals
        double d;
        do {
          const uint64_t bits = std::uniform_int_distribution<uint64_t>()(engine_);
          std::memcpy(&d, &bits, sizeof d);
        } while (std::isnan(d));
        return d;
      }
      case 1:
        return std::uniform_real_distribution<double>(-1, 1)(engine_);
      case 2:
        return pick(-1000, 1000);
      case 3:
        return pick(0, 1) ? MISSING_DATA_DOUBLE : std::numeric_limits<double>::infinity();
      default:
        return std::uniform_real_distribution<double>(-1e-300, 1e-300)(engine_);
    }
  }

  Scalar scalar() {
    switch (pick(0, 3)) {
      case 0:
        return Scalar(pick(0, 1) == 1);
      case 1:
        // One draw in ten is the missing marker, which a uniform draw over the whole int range
        // would almost never hit.
        return Scalar(pick(0, 9) == 0 ? MISSING_DATA_INT
                                      : std::uniform_int_distribution<int>(INT32_MIN, INT32_MAX)(engine_));
      case 2:
        return Scalar(real());
      default:
        return Scalar(text(0));
    }
  }

  std::mt19937 engine_;
};

// The same tree on one line, as people write it by hand: `tight` puts nothing between items,
// otherwise a comma and a space separate them.
void writeOneLine(const NamedList& item, bool tight, std::ostream& out) {
  // std::quoted puts a backslash before quotes and backslashes, matching the writer's escapes. The
  // unnamed root gets no prefix.
  if (!item.name().empty()) out << std::quoted(item.name()) << ':';
  if (item.is_scalar()) {
    item.scalar().print(out);
    return;
  }
  out << '{';
  for (int i = 0; i < item.size(); ++i) {
    if (i > 0) out << (tight ? "," : ", ");
    writeOneLine(item.at(i), tight, out);
  }
  out << '}';
}

}  // namespace

TEST(NamedListTextTest, RandomTreesReadBackInEveryLayout) {
  // The fixed seed repeats the same engine sequence on each run, so a failure can be reproduced.
  RandomTrees random(20261216);
  for (int round = 0; round < 300; ++round) {
    const NamedList tree = random.tree(3);
    std::ostringstream tight;
    std::ostringstream spaced;
    writeOneLine(tree, true, tight);
    writeOneLine(tree, false, spaced);
    for (const std::string& text : {tree.to_string(), tight.str(), spaced.str()}) {
      NamedList back;
      // Stops at the first text that fails, so the output shows one tree and not hundreds.
      ASSERT_NO_THROW(back = NamedList::parse(text)) << text;
      ASSERT_EQ(back, tree) << text;
    }
  }
}
