// Model files as the tool reads them: the table of files that R's reader is held to as well
// (tests/testthat/fixtures/model_files), and the limits of the grammar.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/dataframe.h"
#include "base/named_list.h"
#include "export_command.h"
#include "learning/vantrel.h"
#include "list_text.h"
#include "model_checks.h"
#include "rules_text.h"
#include "test_support.h"

#ifndef VANTREL_MODEL_FILE_CASES
#error "VANTREL_MODEL_FILE_CASES names the folder of the model-file cases"
#endif

using vantrel::DataFrame;
using vantrel::NamedList;
namespace cli = vantrel::cli;

namespace {

// One row of the table. tool is either "ok" or the refusal expected after the "model file" prefix,
// which the test adds because it contains the local path.
struct Case {
  std::string file;
  std::string tool;
};

std::vector<Case> readCases() {
  std::ifstream in(std::string(VANTREL_MODEL_FILE_CASES) + "/cases.tsv");
  std::vector<Case> cases;
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    const size_t first = line.find('\t');
    // With no second tab this is npos, and the length computed from it is so large that substr
    // takes the rest of the line. Columns after the second are ignored.
    const size_t second = line.find('\t', first + 1);
    cases.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1)});
  }
  return cases;
}

// A file that reads is a model the tool can use: its rules print and it predicts a row.
void useModel(const NamedList& model) {
  // The text is not looked at; the call is made for the exception it throws when the rules cannot
  // be printed.
  static_cast<void>(cli::rulesText(model));
  const NamedList& inputs = model.fetch("fuzzy_system").fetch("variables").fetch("input");
  DataFrame row(1, inputs.size());
  // Columns carry the model's own input names, in the model's order, so the row matches whatever
  // inputs the model has.
  row.colnames(inputs.names());
  // Each input gets the first value listed under it in the model. The scalar is read as the type
  // it holds, int or double, and the conditional turns either into a double.
  for (int j = 0; j < inputs.size(); ++j) row.at(0, j) = inputs.at(j).at(0).scalar().index() == vantrel::Scalar::INT
                                                             ? inputs.at(j).at(0).scalar().get<int>()
                                                             : inputs.at(j).at(0).scalar().get<double>();
  const DataFrame out = vantrel::Vantrel::loadAndPredict(row, model);
  EXPECT_EQ(out.nbrows(), 1);
  // A model of the tool exports too (one of R's formula may compute inputs that no export reads).
  if (model.find_first_idx("R") < 0) {
    cli::ExportOptions options;
    options.format = "sql";
    EXPECT_FALSE(cli::exportText(model, options).empty());
  }
}

TEST(ModelFiles, EachCaseOfTheTableIsReadOrRefusedInTheWordsOfTheTable) {
  const std::vector<Case> cases = readCases();
  // A table that cannot be opened gives an empty list, and the loop below would then pass without
  // testing anything.
  ASSERT_GT(cases.size(), 50u);
  for (const Case& c : cases) {
    const std::string path = std::string(VANTREL_MODEL_FILE_CASES) + "/" + c.file;
    std::string message;
    try {
      // Reading and using share one try, so a model that reads but cannot print, predict or export
      // fails its "ok" case with that message.
      useModel(cli::readModelFile(path));
    } catch (const std::exception& e) {
      message = e.what();
    }
    if (c.tool == "ok") {
      EXPECT_EQ(message, "") << c.file;
    } else {
      EXPECT_EQ(message, "model file '" + path + "': " + c.tool) << c.file;
    }
  }
}

// Only ListTextError counts as a refusal; another exception type fails the test. Note the order of
// the arguments: limits come before comments here, after them in parseListText.
std::string refusal(const std::string& text, const cli::ListTextLimits& limits = {}, bool comments = false) {
  try {
    static_cast<void>(cli::parseListText(text, comments, limits));
  } catch (const cli::ListTextError& e) {
    return e.what();
  }
  return "";
}

TEST(ModelFiles, EachLimitIsRefusedAtOnceAndNotBefore) {
  cli::ListTextLimits small;
  small.max_bytes = 20;
  small.max_depth = 2;
  small.max_string_bytes = 3;
  small.max_items = 2;
  struct Row {
    std::string text, message;
  };
  // Each limit has room up to its value: two levels and 3-byte strings read. Columns point at the
  // start of what is too much, so the third brace of the nested lists is column 11 and the third
  // name column 14. The last text is 22 bytes, padded with spaces so that no other limit is
  // passed; its refusal has no position.
  const std::vector<Row> rows = {
      {"{\"a\":{\"b\":1}}", ""},
      {"{\"a\":{\"b\":{}}}", "line 1, column 11: lists nested deeper than 2 levels"},
      {"{\"abc\":\"xyz\"}", ""},
      {"{\"abcd\":1}", "line 1, column 2: a string longer than 3 bytes"},
      {"{\"a\":1234}", "line 1, column 6: a value longer than 3 bytes"},
      {"{\"a\":1,\"b\":2,\"c\":3}", "line 1, column 14: more than 2 items"},
      {"{\"a\":1,         \"b\":2}", "the file holds more than 20 bytes"},
  };
  for (const Row& row : rows) EXPECT_EQ(refusal(row.text, small), row.message) << row.text;
}

TEST(ModelFiles, ValuesReadAsTheWritersWriteThem) {
  // Covers number forms with a trailing point, such as 3. and 1e9., and the two missing markers:
  // the string "NA" reads as the missing int and "NA." as the missing real.
  const NamedList list = cli::parseListText(
      "{\"i\":-12,\"r\":0.1,\"e\":1.0e-07,\"x\":1e9.,\"p\":3.,\"n\":nan,\"f\":-inf,\"t\":true,\"s\":\"a \\\"b\\\" \\\\\","
      "\"na\":\"NA\",\"nr\":\"NA.\",\"u\":1e-400,\"l\":{}}");
  EXPECT_EQ(list.get_int("i", 0), -12);
  EXPECT_EQ(list.get_double("r", 0), 0.1);
  EXPECT_EQ(list.get_double("e", 0), 1e-7);
  EXPECT_EQ(list.get_double("x", 0), 1e9);
  EXPECT_EQ(list.get_double("p", 0), 3.0);
  EXPECT_TRUE(std::isnan(list.get_double("n", 0)));
  EXPECT_EQ(list.get_double("f", 0), -HUGE_VAL);
  EXPECT_TRUE(list.get_bool("t", false));
  EXPECT_EQ(list.get_string("s", ""), "a \"b\" \\");
  EXPECT_EQ(list.get_int("na", 0), vantrel::MISSING_DATA_INT);
  EXPECT_EQ(list.get_double("nr", 0), vantrel::MISSING_DATA_DOUBLE);
  // The fallback is 1 so that an absent entry could not pass for the expected 0.
  EXPECT_EQ(list.get_double("u", 1), 0.0);
  EXPECT_TRUE(list.fetch("l").empty());
  // What the library writes reads back as it was.
  std::ostringstream written;
  // Spot checks on a real and on a string with quotes and backslashes, the values most easily
  // changed by printing, plus the number of entries.
  list.print(written, 0, true);
  const NamedList back = cli::parseListText(written.str());
  EXPECT_EQ(back.get_double("r", 0), 0.1);
  EXPECT_EQ(back.get_string("s", ""), "a \"b\" \\");
  EXPECT_EQ(back.size(), list.size());
}

TEST(ModelFiles, ParameterFilesMayHoldComments) {
  // The # inside "#2" belongs to the string, and a comment may end the file without a line break.
  EXPECT_EQ(refusal("# defaults\n{\n  \"a\":1, # one\n  \"b\":\"#2\"\n}\n# end", {}, true), "");
  // Without the flag a # is an ordinary unexpected character, reported at its own place, column 8.
  EXPECT_EQ(refusal("{\"a\":1 # one\n}", {}, false), "line 1, column 8: expected ',' or '}'");
  EXPECT_EQ(cli::parseListText("{\"b\":\"#2\"#x\n}", true).get_string("b", ""), "#2");
}

// The tool writes a model only when every reader takes it back: no infinite number, no NaN.
TEST(ModelFiles, AModelWithANumberThatIsNotFiniteIsNotWritten) {
  // Returns the refusal, or an empty string when the list passes. The text is parsed inside the
  // try, so a parse error would show up as a wrong message.
  const auto message = [](const std::string& text) {
    try {
      cli::checkFiniteNumbers(cli::parseListText(text));
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  const std::string refused =
      ": the search gave a number that is not finite, which no reader takes back; no model written (rescale the data)";
  // Missing markers are not refused: a model may lack a value, but may not hold inf or nan.
  EXPECT_EQ(message("{\"fit\":{\"fitness\":0.5,\"ppv\":\"NA.\"},\"n\":\"NA\"}"), "");
  // The message gives the path of names from the top of the list down to the number, so the same
  // entry name in another branch cannot be mistaken for it.
  EXPECT_EQ(message("{\"fuzzy_system\":{\"variables\":{\"input\":{\"x\":{\"x.1\":0.0,\"x.2\":inf}}}}}"),
            "\"fuzzy_system\" > \"variables\" > \"input\" > \"x\" > \"x.2\"" + refused);
  EXPECT_EQ(message("{\"fit\":{\"fitness\":nan}}"), "\"fit\" > \"fitness\"" + refused);
}

}  // namespace
