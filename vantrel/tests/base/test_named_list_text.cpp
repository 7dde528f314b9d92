#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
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
using vantrel::StringUtils::stripComments;

namespace {

std::string parseError(const std::string& what) {
  return "Exception: parsing error, " + what + "\nFile: vantrel/src/named_list:120\nFunction: parse";
}

// The tree of the format's reference example.
NamedList exampleTree() {
  NamedList b;
  b.add("u", "x");
  b.add("v", 0.25);
  NamedList root;
  root.add("a", 1);
  root.add("b", b);
  root.add("w", true);
  return root;
}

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
  const std::pair<double, const char*> cases[] = {
      {0.5, "0.5"},           {3.0, "3.0"},       {12.5678, "12.5678"}, {0.1234567, "0.123457"},
      {1e-7, "0.0"},          {-2.5, "-2.5"},     {0.0, "0.0"},         {100.0, "100.0"},
      {1e20, "100000000000000000000.0"},          {0.000001, "0.000001"}, {std::nan(""), "nan"},
      {inf, "inf"},           {-inf, "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(prettyDistinguishableDoubleToString(c.first), c.second) << c.second;
}

TEST(NamedListTextTest, ScalarPrintByKind) {
  EXPECT_EQ(printed(Scalar()), "");
  EXPECT_EQ(printed(Scalar(true)), "true");
  EXPECT_EQ(printed(Scalar(false)), "false");
  EXPECT_EQ(printed(Scalar(-42)), "-42");
  EXPECT_EQ(printed(Scalar(MISSING_DATA_INT)), "\"NA\"");
  EXPECT_EQ(printed(Scalar(0.25)), "0.25");
  EXPECT_EQ(printed(Scalar(MISSING_DATA_DOUBLE)), "\"NA.\"");
  EXPECT_EQ(printed(Scalar("a \"b\" \\c")), "\"a \\\"b\\\" \\\\c\"");
}

TEST(NamedListTextTest, WriterLayout) {
  EXPECT_EQ(NamedList().to_string(), "{}\n");
  EXPECT_EQ(exampleTree().to_string(), kExampleText);
  EXPECT_EQ(NamedList("x", Scalar(2)).to_string(), "\"x\":2\n");

  NamedList with_empty;
  with_empty.add("e", NamedList());
  EXPECT_EQ(with_empty.to_string(), "{\n  \"e\":{}\n}\n");

  std::ostringstream indented;
  NamedList("n", Scalar(1.5)).print(indented, 4, false);
  EXPECT_EQ(indented.str(), "    \"n\":1.5");

  std::ostringstream streamed;
  streamed << exampleTree();
  EXPECT_EQ(streamed.str(), kExampleText);
}

TEST(NamedListTextTest, WrittenTreesReadBackEqual) {
  NamedList awkward;
  awkward.add("Bare nuclei", "two words");
  awkward.add("a\"b", "quote \" inside");
  awkward.add("back\\slash", "ends with \\");
  awkward.add("braces", "},{ and , commas");
  awkward.add("blank", "");
  awkward.add("tab", "a\tb\nc");
  awkward.add("utf8", "\xc3\xa9t\xc3\xa9");

  NamedList values;
  values.add("i", -17);
  values.add("big", 2147483647);
  values.add("d", -0.125);
  values.add("whole", 3.0);
  values.add("f", false);
  values.add("na_int", MISSING_DATA_INT);
  values.add("na_real", MISSING_DATA_DOUBLE);

  NamedList deep;
  deep.add("l1", NamedList());
  deep.fetch("l1").add("l2", NamedList());
  deep.fetch("l1").fetch("l2").add("l3", NamedList());
  deep.fetch("l1").fetch("l2").fetch("l3").add("leaf", "s s");
  deep.fetch("l1").add("after", 1);
  deep.add("empty", NamedList());
  deep.add("tail", 2);

  NamedList named_root("root");
  named_root.add("k", 1);

  const NamedList trees[] = {NamedList(), exampleTree(), awkward, values, deep, named_root,
                             NamedList("leaf with space", Scalar("v w"))};
  for (const NamedList& tree : trees) {
    const std::string text = tree.to_string();
    EXPECT_EQ(NamedList::parse(text), tree) << text;
  }
}

TEST(NamedListTextTest, RealsLoseDigitsBeyondSix) {
  NamedList list;
  list.add("p", 0.1234567);
  list.add("tiny", 1e-7);
  const NamedList back = NamedList::parse(list.to_string());
  EXPECT_EQ(back.get_double("p", 0.0), 0.123457);
  EXPECT_EQ(back.get_double("tiny", 1.0), 0.0);

  NamedList with_nan;
  with_nan.add("n", std::nan(""));
  EXPECT_THROW(NamedList::parse(with_nan.to_string()), std::invalid_argument);
}

TEST(NamedListTextTest, QuotedMarkersReadAsMissingValues) {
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

  const std::pair<const char*, NamedList> cases[] = {
      {"", NamedList()},
      {" \n\t ", NamedList()},
      {"{}", NamedList()},
      {"{\"a\":1 \"b\":2}", two},
      {"{,\"a\":1, \"b\":2,}", two},
      {"{\n\"a\" = 1\n\"b\" : 2\n}", two},
      {"{\"a\":1, \"b\":2}", two},
      {"{\"n\":{\"x\":1},\"c\":2}", nested_then_item},
      {"{\"n\":{\"x\":1}\n\"c\":2}", nested_then_item},
      {"{\"o\":{\"n\":{\"x\":1.5}}}", deeply_closed},
      {"{\"o\":{\"n\":{\"x\":1.5}},\"c\":\"s\"}", deeply_closed_then_item},
      {"{\"o\":{\"n\":{\"x\":1.5}}, \"c\":\"s\"}", deeply_closed_then_item},
      {"{\"n\":{\"s\":\"a b\"},\"c\":trueish}", string_closed},
      {"{{\"a\":1}}", unnamed_child},
      {"{\"t\":true, \"f\":false, \"r\":1.5,, \"i\":-3\n\"ni\":\"NA\", \"nr\":\"NA.\"}", kinds},
      {"\"x\":2.5", NamedList("x", Scalar(2.5))},
  };
  for (const auto& c : cases) EXPECT_EQ(NamedList::parse(std::string(c.first)), c.second) << c.first;
}

TEST(NamedListTextTest, TopLevelTextOutsideTheFormatIsNotTaken) {
  std::istringstream in("abc");
  EXPECT_EQ(NamedList::parse(in), NamedList());
  EXPECT_EQ(in.peek(), 'a');
}

TEST(NamedListTextTest, MalformedTextRaisesParsingErrors) {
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
      {"{\"a\":fals}", "Exception: in Scalar::parse, unable to parse item: fals\n"
                       "File: vantrel/src/named_list:68\nFunction: parse"},
  };
  for (const auto& c : cases) {
    try {
      NamedList::parse(std::string(c.first));
      ADD_FAILURE() << "no exception for " << c.first;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), c.second) << c.first;
    }
  }
}

TEST(NamedListTextTest, BadNumbersRaiseConversionErrors) {
  EXPECT_THROW(NamedList::parse(std::string("{\"a\":abc}")), std::invalid_argument);
  EXPECT_THROW(NamedList::parse(std::string("{\"a\":}")), std::invalid_argument);
  EXPECT_THROW(NamedList::parse(std::string("{\"a\":.x}")), std::invalid_argument);
  EXPECT_THROW(NamedList::parse(std::string("{\"a\":99999999999}")), std::out_of_range);
  EXPECT_THROW(NamedList::parse(std::string("{\"a\":1e999.}")), std::out_of_range);
}

TEST(NamedListTextTest, ScalarParseReadsOneToken) {
  EXPECT_EQ(Scalar::parse(std::string("")), Scalar());
  EXPECT_EQ(Scalar::parse(std::string("  12,")), Scalar(12));
  EXPECT_EQ(Scalar::parse(std::string("1.5,")), Scalar(1.5));
  EXPECT_EQ(Scalar::parse(std::string("true,")), Scalar(true));
  EXPECT_EQ(Scalar::parse(std::string("\"a \\\"q\\\"\",")), Scalar("a \"q\""));

  std::istringstream in("7} rest");
  EXPECT_EQ(Scalar::parse(in), Scalar(7));
  EXPECT_EQ(in.get(), '}');
}

TEST(NamedListTextTest, ReaderTracesWhenLoggingIsOn) {
  vantrel::logging::Logger& log = vantrel::logging::logger();
  std::ostringstream captured;
  std::streambuf* const previous = std::clog.rdbuf(captured.rdbuf());
  const int previous_flags = log.flags;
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
