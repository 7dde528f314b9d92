// Inputs found by the fuzz targets (vantrel/fuzz) that crashed the library or asked it for more
// memory than a machine has, with the answer each must now get.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#if __has_include(<sys/resource.h>)
#include <sys/resource.h>
#define VANTREL_HAS_PEAK_MEMORY 1
#endif

#include "base/common.h"
#include "base/dataframe.h"
#include "base/named_list.h"
#include "base/string_utils.h"
#include "codec/vantrel_codec.h"
#include "learning/vantrel.h"
#include "params/vantrel_params.h"
#include "test_support.h"

using namespace vantrel;

namespace {

using vantrel::testing_support::messageOf;

std::string repeat(const std::string& text, int n) {
  std::string result;
  result.reserve(text.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) result += text;
  return result;
}

const std::string kTooDeep =
    "Exception: parsing error, lists nested deeper than 1000 levels\n"
    "File: vantrel/src/named_list:120\nFunction: parse";

// Each case overflowed the stack of the recursive reader before it reached the end of the text.
TEST(FuzzRegressionTest, DeeplyNestedListsAreRefusedNotOverflowed) {
  struct Case {
    std::string text;
    std::string error;  // empty: the text reads
  };
  const std::vector<Case> cases = {
      {repeat("{", 200000), kTooDeep},
      {repeat("{\"a\":", 100000), kTooDeep},
      {repeat("{", 1001) + repeat("}", 1001), kTooDeep},
      {repeat("{", 1000) + repeat("}", 1000), ""},
      {repeat("{\"a\":", 999) + "1" + repeat("}", 999), ""},
  };
  for (const Case& c : cases) {
    const std::string head = c.text.substr(0, 12) + "... (" + std::to_string(c.text.size()) + " chars)";
    if (c.error.empty()) {
      EXPECT_NO_THROW(NamedList::parse(c.text)) << head;
    } else {
      EXPECT_EQ(messageOf<std::runtime_error>([&] { NamedList::parse(c.text); }), c.error) << head;
    }
  }
}

// The regular expressions used before recursed once per character of a comment.
TEST(FuzzRegressionTest, LongCommentLinesAreStripped) {
  const std::string x(200000, 'x');
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"#" + x + "\n", ""},
      {"\"a\":1 #" + x + "\nb\n", "\"a\":1\nb\n"},
      {"  # \"" + x + "\"\n", ""},
      {"\"" + x + "#\":2", "\"" + x + "#\":2\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StringUtils::stripComments(c.first), c.second) << c.first.substr(0, 12);
  }
}

// A complete parameter text; `overrides` replace the values of (section, key).
std::string paramsText(const std::vector<std::pair<std::string, std::string>>& overrides) {
  const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> sections = {
      {"global_params", {{"nb_rules", "3"}, {"nb_max_var_per_rule", "2"}, {"max_generations", "1"}}},
      {"input_vars_params", {{"nb_sets", "3"}, {"nb_bits_pos", "3"}}},
      {"output_vars_params", {{"nb_sets", "3"}, {"nb_bits_pos", "2"}}},
      {"rules_params", {{"pop_size", "6"}, {"elite_size", "2"}}},
      {"mfs_params", {{"pop_size", "6"}, {"elite_size", "2"}}},
      {"fitness_params", {{"output_vars_defuzz_thresholds", "0.5"}}},
  };
  std::string text = "{";
  for (const auto& section : sections) {
    text += "\"" + section.first + "\":{";
    for (const auto& entry : section.second) {
      std::string value = entry.second;
      for (const auto& o : overrides) {
        if (o.first == section.first + "." + entry.first) value = o.second;
      }
      text += "\"" + entry.first + "\":" + value + "\n";
    }
    text += "}\n";
  }
  return text + "}\n";
}

VantrelParams readParams(const std::string& text, int nb_in, int nb_out) {
  VantrelParams params{NamedList::parse(text)};
  params.input_vars_params.evaluate_missing(nb_in);
  params.output_vars_params.evaluate_missing(nb_out);
  return params;
}

// Each of these made the search ask for gigabytes (or overflow the genome length) before.
TEST(FuzzRegressionTest, AbsurdParameterValuesAreRefusedByTheCheck) {
  const std::vector<std::pair<std::pair<std::string, std::string>, std::string>> cases = {
      {{"global_params.nb_rules", "2000000000"},
       "invalid parameter global_params.nb_rules = 2000000000: must be at most 10000"},
      {{"input_vars_params.nb_sets", "1000000000"},
       "invalid parameter input_vars_params.nb_sets = 1000000000: must be at most 1000"},
      {{"output_vars_params.nb_sets", "1001"},
       "invalid parameter output_vars_params.nb_sets = 1001: must be at most 1000"},
      {{"rules_params.pop_size", "1e9."},
       "invalid parameter rules_params.pop_size = 1000000000: must be at most 100000"},
      {{"mfs_params.pop_size", "100001"},
       "invalid parameter mfs_params.pop_size = 100001: must be at most 100000"},
  };
  for (const auto& c : cases) {
    const VantrelParams params = readParams(paramsText({c.first}), 3, 1);
    ASSERT_FALSE(params.has_missing()) << c.first.first;
    EXPECT_EQ(messageOf<std::invalid_argument>([&] { params.check(); }), c.second) << c.first.first;
  }
  const VantrelParams largest = readParams(
      paramsText({{"global_params.nb_rules", "10000"},
                  {"input_vars_params.nb_sets", "1000"},
                  {"rules_params.pop_size", "100000"}}),
      3, 1);
  EXPECT_NO_THROW(largest.check());
}

DataFrame frameOfWidth(int nb_cols) {
  DataFrame df(2, nb_cols);
  std::vector<std::string> names;
  for (int j = 0; j < nb_cols; ++j) {
    names.push_back("c" + std::to_string(j));
    df.at(1, j) = 1.0;
  }
  df.colnames(names);
  return df;
}

// Values that pass the check, on wide data or together, still give genomes or populations too
// large to hold: the codec refuses them before building anything.
TEST(FuzzRegressionTest, GenomesTooLargeForTheDataAreRefusedByTheCodec) {
  struct Case {
    int nb_in;
    std::vector<std::pair<std::string, std::string>> overrides;
    std::string error;  // empty: the codec is built
  };
  const std::vector<Case> cases = {
      {200,
       {{"global_params.nb_rules", "10000"}, {"global_params.nb_max_var_per_rule", "1000"}},
       "invalid parameters: a rules genome would hold 22030002 bits for 200 input and 1 output "
       "variables, at most 16777216 are allowed"},
      {1000,
       {{"input_vars_params.nb_sets", "1000"}, {"input_vars_params.nb_bits_pos", "31"}},
       "invalid parameters: a membership-function genome would hold 31000006 bits for 1000 input "
       "and 1 output variables, at most 16777216 are allowed"},
      {3,
       {{"global_params.nb_rules", "10000"}, {"rules_params.pop_size", "100000"}},
       "invalid parameters: the rules population (rules_params.pop_size genomes) would hold "
       "13000200000 bits for 3 input and 1 output variables, at most 4294967296 are allowed"},
      {3,
       {{"input_vars_params.nb_sets", "1000"}, {"input_vars_params.nb_bits_pos", "31"},
        {"mfs_params.pop_size", "100000"}},
       "invalid parameters: the membership-function population (mfs_params.pop_size genomes) would "
       "hold 9300600000 bits for 3 input and 1 output variables, at most 4294967296 are allowed"},
      {3, {{"global_params.nb_rules", "10000"}, {"rules_params.pop_size", "1000"}}, ""},
  };
  const DataFrame dfout = frameOfWidth(1);
  for (const Case& c : cases) {
    const DataFrame dfin = frameOfWidth(c.nb_in);
    const VantrelParams params = readParams(paramsText(c.overrides), c.nb_in, 1);
    ASSERT_NO_THROW(params.check());
    if (c.error.empty()) {
      EXPECT_NO_THROW(VantrelCodec(dfin, dfout, params));
    } else {
      EXPECT_EQ(messageOf<std::invalid_argument>([&] { VantrelCodec(dfin, dfout, params); }), c.error);
    }
  }
}

#ifdef VANTREL_HAS_PEAK_MEMORY
// The largest resident size the process has had so far, in kilobytes.
long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
#ifdef __APPLE__
  return usage.ru_maxrss / 1024;  // counted in bytes there
#else
  return usage.ru_maxrss;
#endif
}
#endif

// The driver builds its fuzzy system, one set per column and set, before the codec: wide data with
// many sets made it allocate 17 million sets (over a gigabyte) only to be refused by the codec after.
TEST(FuzzRegressionTest, WideDataWithManySetsIsRefusedBeforeTheSystemIsBuilt) {
  const int nb_in = 17000;
  const DataFrame dfin = frameOfWidth(nb_in);
  const DataFrame dfout = frameOfWidth(1);
  const VantrelParams params = readParams(
      paramsText({{"input_vars_params.nb_sets", "1000"}, {"input_vars_params.nb_bits_pos", "1"}}),
      nb_in, 1);
  ASSERT_NO_THROW(params.check());
  RandomGenerator generator(1);
#ifdef VANTREL_HAS_PEAK_MEMORY
  const long before = peakKilobytes();
#endif
  EXPECT_EQ(messageOf<std::invalid_argument>([&] { Vantrel driver(dfin, dfout, params, generator); }),
            "invalid parameters: a membership-function genome would hold 17000006 bits for 17000 input "
            "and 1 output variables, at most 16777216 are allowed");
#ifdef VANTREL_HAS_PEAK_MEMORY
  EXPECT_LT(peakKilobytes() - before, 256L * 1024) << "kilobytes allocated before the refusal";
#endif
}

// The whole search refuses them the same way, with the message of the codec.
TEST(FuzzRegressionTest, SearchRefusesPopulationsTooLargeToHold) {
  DataFrame data(4, 3);
  data.colnames({"x1", "x2", "y"});
  data.fillRow(1, {1.0, 0.5, 1.0});
  data.fillRow(2, {0.5, 1.0, 0.0});
  const VantrelParams params = readParams(
      paramsText({{"global_params.nb_rules", "10000"}, {"rules_params.pop_size", "100000"}}), 2, 1);
  EXPECT_EQ(messageOf<std::invalid_argument>([&] { Vantrel::searchBestFuzzySystem(data, 1, params, 1); }),
            "invalid parameters: the rules population (rules_params.pop_size genomes) would hold "
            "11000200000 bits for 2 input and 1 output variables, at most 4294967296 are allowed");
}

}  // namespace
