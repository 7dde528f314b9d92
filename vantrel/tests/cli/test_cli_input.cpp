// The tool's input layer: what frame each good but unusual data file reads into, and how each
// faulty file, data set or parameter list is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "base/common.h"
#include "base/dataframe.h"
#include "base/named_list.h"
#include "cli_io.h"
#include "data_checks.h"
#include "params/vantrel_params.h"
#include "params_check.h"
#include "rules_text.h"
#include "test_support.h"

using vantrel::DataFrame;
using vantrel::MISSING_DATA_DOUBLE;
using vantrel::NamedList;
namespace cli = vantrel::cli;
namespace fs = std::filesystem;

namespace {

// Equal to itself under ==, so whole columns with missing values can be compared with EXPECT_EQ.
constexpr double NA = MISSING_DATA_DOUBLE;
const double kInf = std::numeric_limits<double>::infinity();

// Gives each test its own temporary directory. The destructor removes it even when a failed ASSERT
// ends the test early.
class CliInputTest : public ::testing::Test {
 protected:
  CliInputTest() : dir_(vantrel::testing_support::uniqueTempPath("vantrel_cli_input")) {
    fs::create_directories(dir_);
  }
  ~CliInputTest() override { fs::remove_all(dir_); }

  // Each call overwrites the same file, so a text must be read before the next one is written.
  std::string write(const std::string& text) const {
    const fs::path path = dir_ / "data.csv";
    // Binary mode keeps line ends exactly as given, which the "\r\n" case relies on. The temporary
    // stream is closed at the end of this statement, so the file is complete when the path is
    // returned.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  // The message of reading the text, without the file's name; empty when it reads.
  std::string readError(const std::string& text, char sep = ';', bool rownames = false) const {
    try {
      cli::readDataFrame(write(text), sep, rownames);
    } catch (const std::exception& e) {
      const std::string message = e.what();
      // Relies on the message quoting the file name and following it with a colon and a space.
      // What comes after does not depend on the temporary path.
      return message.substr(message.find("': ") + 3);
    }
    return "";
  }

  const fs::path dir_;
};

// One text, how to read it and the frame expected. The values are listed by column, so the lines
// "1;2" and "3;4" appear as {{1, 3}, {2, 4}}. The flag rownames is an input, and rownames_read is
// what must come out.
struct GoodFile {
  const char* what;
  const char* text;
  char sep;
  bool rownames;
  std::vector<std::string> colnames;
  std::vector<std::string> rownames_read;
  std::vector<std::vector<double>> columns;
};

// A frame of columns, each a vector of values, for the learning checks.
DataFrame frame(const std::vector<std::string>& names, const std::vector<std::vector<double>>& columns) {
  // The first column sets the row count, so the columns must be equally long. An empty list of
  // columns makes at(0) throw.
  DataFrame df(static_cast<int>(columns.at(0).size()), static_cast<int>(columns.size()));
  df.colnames(names);
  for (size_t j = 0; j < columns.size(); ++j) df.fillCol(static_cast<int>(j), columns[j]);
  return df;
}

// Starts at 0, so sequence(12) runs from 0 to 11 and is not constant.
std::vector<double> sequence(int n, double step = 1.0) {
  std::vector<double> values;
  for (int i = 0; i < n; ++i) values.push_back(i * step);
  return values;
}

// An empty result means that the job did not throw, so the tables below use "" for input that must
// be accepted.
std::string messageOf(const std::function<void()>& job) {
  try {
    job();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST_F(CliInputTest, GoodButUnusualFilesReadIntoTheirFrame) {
  // The line "8;8;" has three fields, the last one empty, so it reads as missing. In the case
  // without a corner, the header has one field less than the rows and the first field of each row
  // is its name. "NaN" becomes missing here, whereas DataFrame::assign keeps "nan" as NaN.
  const GoodFile cases[] = {
      {"missing last field", "a;b;c\n1;2;3\n8;8;\n", ';', false, {"a", "b", "c"}, {}, {{1, 8}, {2, 8}, {3, NA}}},
      {"quoted header and cells", "\"a\";\"b\"\n\"1.5\";2\n", ';', false, {"a", "b"}, {}, {{1.5}, {2}}},
      {"doubled quotes in a name", "\"say \"\"x\"\"\";b\n1;2\n", ';', false, {"say \"x\"", "b"}, {}, {{1}, {2}}},
      {"separator inside quotes", "\"a,b\",c\n1,2\n", ',', false, {"a,b", "c"}, {}, {{1}, {2}}},
      {"Windows line ends", "a;b\r\n1;2\r\n3;4\r\n", ';', false, {"a", "b"}, {}, {{1, 3}, {2, 4}}},
      {"empty lines", "a;b\n\n1;2\n\n", ';', false, {"a", "b"}, {}, {{1}, {2}}},
      {"R's write.csv", "\"\",\"x\",\"y\"\n\"r1\",1,NA\n\"r2\",2,3\n", ',', true, {"x", "y"}, {"r1", "r2"},
       {{1, 2}, {NA, 3}}},
      {"header without a corner", "x y\nr1 1 2\nr2 3 4\n", ' ', true, {"x", "y"}, {"r1", "r2"}, {{1, 3}, {2, 4}}},
      {"NaN, NA and empty cells", "a;b\nNaN;\nNA; 2 \n", ';', false, {"a", "b"}, {}, {{NA, NA}, {NA, 2}}},
      {"tab", "a\tb\n1\t2\n", '\t', false, {"a", "b"}, {}, {{1}, {2}}},
  };
  for (const GoodFile& c : cases) {
    SCOPED_TRACE(c.what);
    DataFrame df;
    // A file that fails to read ends the test here, before an empty frame is compared with the
    // expected one.
    ASSERT_NO_THROW(df = cli::readDataFrame(write(c.text), c.sep, c.rownames));
    EXPECT_EQ(df.colnames(), c.colnames);
    EXPECT_EQ(df.rownames(), c.rownames_read);
    // Must stop the test on a mismatch, because the loop below uses the frame's column index on
    // the expected columns.
    ASSERT_EQ(df.nbcols(), static_cast<int>(c.columns.size()));
    for (int j = 0; j < df.nbcols(); ++j) EXPECT_EQ(df.column(j), c.columns[static_cast<size_t>(j)]) << j;
  }
}

TEST_F(CliInputTest, FaultyFilesAreRefusedNamingTheFault) {
  const std::pair<const char*, const char*> cases[] = {
      {"a;a;y\n1;2;3\n", "the column name 'a' is used twice (columns 1 and 2); rename one of them"},
      {"\"V1\";\"V1\"\n1;2\n", "the column name 'V1' is used twice (columns 1 and 2); rename one of them"},
      {"a;;y\n1;2;3\n", "column 2 has no name in the header; every column needs a name"},
      {"a;b;\n1;2;3\n", "column 3 has no name in the header; every column needs a name"},
      {"a;b\n1;2\n\"3;4\n", "the double quote opened on line 3 is never closed"},
  };
  for (const auto& c : cases) EXPECT_EQ(readError(c.first), c.second) << c.first;
  // The short line "4;5" is refused, not filled up. Only a written separator, as in "8;8;" above,
  // makes an empty last field.
  EXPECT_EQ(readError("a;b;c\n1;2;3\n4;5\n"),
            "line 3 has 2 fields, the header has 3: every line needs one field per column (check --sep and the "
            "quotes on that line)");
  // The corner of a row-name column may be empty; a name only there is no column name.
  EXPECT_EQ(readError(";x\nr1;1\n", ';', true), "");
}

// A located library error loses its location on the tool's one line, unless asked for (--verbose).
TEST(CliMessages, LocationsOnlyWhenAskedFor) {
  // The library's own function raises the error, so the test uses the real format of a located
  // message and not a typed copy.
  const std::string located =
      messageOf([] { vantrel::throwWithLocation("bad colnames size!", "vantrel/src/dataframe", 80, "colnames"); });
  EXPECT_EQ(cli::oneLine(located), "bad colnames size!");
  EXPECT_EQ(cli::oneLine(located, true),
            "Exception: bad colnames size!; File: vantrel/src/dataframe:80; Function: colnames");
}

TEST(CliDataChecks, TrainingDataIsRefusedAsTheRPackageRefusesIt) {
  // Twelve rows exceed the minimum of ten, so a case built from these vectors can fail only for
  // the one property it changes.
  const std::vector<double> x = sequence(12);
  const std::vector<double> y = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
  std::vector<double> with_inf = x;
  with_inf[3] = kInf;
  std::vector<double> with_missing = y;
  with_missing[0] = NA;
  with_missing[5] = NA;
  // A predictor may have some missing values, as the "good" case shows, while a response with
  // missing values is refused.
  std::vector<double> partly_missing = x;
  partly_missing[1] = NA;
  const std::vector<double> all_missing(12, NA);
  const std::vector<double> constant(12, 8.0);
  // Each value is a double; the span from the least to the greatest is not.
  std::vector<double> huge_span = x;
  // The span is 1.7e308 + 1.7e308 = 3.4e308, beyond the largest double of about 1.8e308, so the
  // subtraction overflows to infinity.
  huge_span[0] = 1.7e308;
  huge_span[1] = -1.7e308;
  // The values run from 1e308 to 1.7e308, so their span of 7e307 is finite and they must pass.
  // Adding them up would overflow, so a check built on their sum would wrongly refuse them.
  std::vector<double> huge_values(12, 1.7e308);
  huge_values[0] = 1e308;

  // The last nb_outputs columns are the responses and those before them the predictors.
  struct Case {
    const char* what;
    DataFrame data;
    int nb_outputs;
    const char* message;
  };
  // The one-row case is also constant in both columns, yet it must report the row count, so that
  // check has to come first. Nine rows is the largest count still refused.
  const Case cases[] = {
      {"good", frame({"x", "z", "y"}, {x, partly_missing, y}), 1, ""},
      {"two outputs", frame({"x", "y1", "y2"}, {x, y, y}), 2, ""},
      {"one row", frame({"x", "y"}, {{1}, {0}}), 1, "too few rows: 1; at least 10 are needed to learn a model"},
      {"nine rows", frame({"x", "y"}, {sequence(9), sequence(9)}), 1,
       "too few rows: 9; at least 10 are needed to learn a model"},
      {"constant input", frame({"x", "c", "y"}, {x, constant, y}), 1,
       "predictor 'c' is constant; drop it from the predictors"},
      {"infinite input", frame({"x", "y"}, {with_inf, y}), 1,
       "predictor 'x' has infinite values; replace them or drop those rows"},
      {"empty input", frame({"m", "y"}, {all_missing, y}), 1,
       "predictor 'm' has only missing values; drop it from the predictors"},
      {"missing response", frame({"x", "y"}, {x, with_missing}), 1,
       "the response 'y' has 2 missing value(s); remove those rows first"},
      {"infinite response", frame({"x", "y"}, {x, with_inf}), 1, "the response 'y' has infinite values"},
      {"constant response", frame({"x", "y"}, {x, constant}), 1,
       "the response 'y' is constant; there is nothing to learn"},
      {"input spanning more than a double", frame({"x", "y"}, {huge_span, y}), 1,
       "predictor 'x' spans a range wider than the largest number R can hold (-1.7e+308 to 1.7e+308); "
       "rescale it first"},
      {"huge input of a finite span", frame({"x", "y"}, {huge_values, y}), 1, ""},
      {"response spanning more than a double", frame({"x", "y"}, {x, huge_span}), 1,
       "the response 'y' spans a range wider than the largest number R can hold; rescale it first"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(messageOf([&] { cli::checkTrainingData(c.data, c.nb_outputs); }), c.message) << c.what;
  }
}

TEST(CliDataChecks, MissingColumnsAreNamedWithASeparatorHint) {
  // What a comma-separated header looks like when read with ';': a single column named
  // "length,width". That is when the message adds the hint about --sep.
  const DataFrame one_column = frame({"length,width"}, {{1}});
  const DataFrame two_columns = frame({"length", "spots"}, {{1}, {2}});
  EXPECT_EQ(messageOf([&] { cli::requireColumns(one_column, {"length"}, "an input of the model", ';'); }),
            "no column 'length', an input of the model (the header is one column: check --sep, such as --sep ,)");
  // With two columns the separator evidently worked, so the hint is left out. Only the absent name
  // is reported, although "length" was asked for too.
  EXPECT_EQ(messageOf([&] { cli::requireColumns(two_columns, {"length", "defect"}, "an output", ';'); }),
            "no column 'defect', an output");
  // The names are asked for in another order than the frame holds them, which must not matter.
  EXPECT_EQ(messageOf([&] { cli::requireColumns(two_columns, {"spots", "length"}, "an input", ';'); }), "");
}

TEST(CliParams, UnknownKeysNameTheNearestAndMissingKeysAreListed) {
  // A known key in the wrong record is pointed to its right place: pop_size under global_params
  // leads to rules_params.pop_size. When no key is close, as for "colour", the message makes no
  // suggestion.
  const std::pair<const char*, const char*> cases[] = {
      {"{\"global_params\":{\"nb_rule\":5}}",
       "unknown parameter 'global_params.nb_rule'; did you mean 'global_params.nb_rules'?"},
      {"{\"global_params\":{\"pop_size\":5}}",
       "unknown parameter 'global_params.pop_size'; did you mean 'rules_params.pop_size'?"},
      {"{\"fitness_params\":{\"metrics_weights\":{\"accuracy\":1.0,\"rsme\":1.0}}}",
       "unknown parameter 'fitness_params.metrics_weights.rsme'; did you mean "
       "'fitness_params.metrics_weights.rmse'?"},
      {"{\"global_prams\":{}}", "unknown parameter 'global_prams'; did you mean 'global_params'?"},
      {"{\"colour\":1}", "unknown parameter 'colour'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(messageOf([&] { cli::checkParamsList(NamedList::parse(std::string(c.first))); }), c.second)
        << c.first;
  }

  // Left incomplete on purpose, with one value set in each of three records, so that the list
  // below must tell set and unset parameters apart.
  vantrel::VantrelParams params(NamedList::parse(std::string(
      "{\"global_params\":{\"nb_rules\":3},\"input_vars_params\":{\"nb_bits_pos\":4},\"rules_params\":{\"pop_size\":10}}")));
  // Fills in the index widths that follow from the numbers of variables and sets, so they are not
  // listed as missing. It does not derive nb_bits_pos, which is why the output side still lacks
  // it.
  params.input_vars_params.evaluate_missing(3);
  params.output_vars_params.evaluate_missing(1);
  // The comparison depends on order: the names come in the order in which VantrelParams declares
  // its records.
  EXPECT_EQ(cli::missingParams(params),
            (std::vector<std::string>{"global_params.nb_max_var_per_rule", "output_vars_params.nb_bits_pos",
                                      "mfs_params.pop_size", "fitness_params.output_vars_defuzz_thresholds"}));
}

TEST(CliRules, NumbersAreWrittenWithTheirSignificantDigitsAsTheRPackageWritesThem) {
  struct Case {
    double x;
    int digits;
    const char* text;
  };
  // The digits limit decimals but do not round the whole part: 12345.6 with 3 digits gives 12346,
  // not 12300. Trailing zeros are dropped, so 99.96 gives 100 and the largest double 1.8e+308.
  // Very large and very small values switch to exponents.
  const Case cases[] = {
      {25.31, 3, "25.3"},     {4.4, 3, "4.4"},          {0.0123, 3, "0.0123"},   {193.4, 3, "193"},
      {-0.5, 3, "-0.5"},      {0, 3, "0"},              {99.96, 3, "100"},       {0.001234, 3, "0.00123"},
      {-0.0004, 3, "-0.0004"}, {-0.0004999, 3, "-0.0005"}, {12345.6, 3, "12346"}, {10, 3, "10"},
      {1.7976931348623157e308, 3, "1.8e+308"}, {1e-5, 3, "1e-05"},           {-2.5e15, 4, "-2.5e+15"},
      {1.51134, 5, "1.5113"}, {1.51134, 3, "1.51"},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::formatNumber(c.x, c.digits), c.text) << c.text;
}

TEST(CliRules, QuantilesAreRsTypeSevenWithoutTheMissingValues) {
  // Dropping the missing value and sorting leaves 1, 2, 3, 10. Entry p is the p percent quantile,
  // found at position p / 100 * (n - 1) by linear interpolation.
  const std::vector<double> q = cli::quantilesLikeR({3, 1, vantrel::MISSING_DATA_DOUBLE, 2, 10});
  // Stops the test on a wrong size, since the lines below index up to 100.
  ASSERT_EQ(q.size(), 101U);
  EXPECT_EQ(q[0], 1);
  // Position 0.01 * 3 = 0.03 lies between 1 and 2, giving 1.03. The comparison allows for rounding
  // in the interpolation.
  EXPECT_DOUBLE_EQ(q[1], 1.03);
  EXPECT_EQ(q[50], 2.5);
  // Position 0.9 * 3 = 2.7 lies between 3 and 10, giving 3 + 0.7 * 7 = 7.9.
  EXPECT_DOUBLE_EQ(q[90], 7.9);
  EXPECT_EQ(q[100], 10);
  // With one value n - 1 is 0, so every quantile falls on that value and there is no neighbour to
  // interpolate with.
  const std::vector<double> one = cli::quantilesLikeR({4});
  EXPECT_EQ(one, std::vector<double>(101, 4.0));
}
