// The shared table of parameter limits: the cases of tests/testthat/fixtures/param_limits.tsv,
// which the R package's tests read too, each accepted or refused in the words of the table.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/common.h"
#include "base/named_list.h"
#include "param_limit.h"
#include "params/vantrel_params.h"
#include "params_check.h"

#ifndef VANTREL_PARAM_LIMIT_CASES
#error "VANTREL_PARAM_LIMIT_CASES names the table of parameter-limit cases"
#endif

using vantrel::NamedList;
namespace cli = vantrel::cli;

namespace {

struct Case {
  std::string group, key, value, verdict;
};

std::vector<Case> readCases() {
  std::ifstream in(VANTREL_PARAM_LIMIT_CASES);
  std::vector<Case> cases;
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Case c;
    std::getline(fields, c.group, '\t');
    std::getline(fields, c.key, '\t');
    std::getline(fields, c.value, '\t');
    std::getline(fields, c.verdict, '\t');
    cases.push_back(c);
  }
  return cases;
}

// The parameter list a file holding only this value reads into: a text in double quotes as a
// string, a number with a point or an exponent as a real, others as the key's kind. The sizes of
// the group stay consistent (a population of 200, an elite of 1), as in the R tests.
NamedList paramsWith(const Case& c) {
  const cli::ParamLimit* limit = cli::findParamLimit(c.group, c.key);
  NamedList group;
  if (c.value.size() >= 2 && c.value.front() == '"' && c.value.back() == '"') {
    group.add(c.key, NamedList(c.key, vantrel::Scalar(c.value.substr(1, c.value.size() - 2))));
  } else if (limit->integer && c.value.find_first_of(".eE") == std::string::npos) {
    group.add(c.key, std::stoi(c.value));
  } else {
    group.add(c.key, std::stod(c.value));
  }
  if (c.group == "rules_params" || c.group == "mfs_params") {
    if (c.key == "pop_size") {
      group.add("elite_size", 1);
    } else {
      group.add("pop_size", 200);
    }
  }
  NamedList params;
  params.add(c.group, std::move(group));
  return params;
}

// The verdict with the tool's names: {pop_size} stands for the population size of the group.
std::string toolVerdict(const Case& c) {
  std::string verdict = c.verdict;
  const std::string mark = "{pop_size}";
  const size_t at = verdict.find(mark);
  if (at != std::string::npos) verdict.replace(at, mark.size(), "'" + c.group + ".pop_size'");
  return verdict;
}

TEST(ParamLimits, EachCaseOfTheSharedTableIsAcceptedOrRefusedInItsWords) {
  const std::vector<Case> cases = readCases();
  ASSERT_GE(cases.size(), 20u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group + "." + c.key + " = " + c.value);
    ASSERT_NE(cli::findParamLimit(c.group, c.key), nullptr);
    const NamedList params = paramsWith(c);
    const auto check = [&] {
      cli::checkParamsList(params, true);
      cli::checkParamRanges(params);
    };
    if (c.verdict == "ok") {
      EXPECT_NO_THROW(check());
      continue;
    }
    try {
      check();
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "parameter '" + c.group + "." + c.key + "' " + toolVerdict(c));
    }
  }
}

// Every int or real the parameter reader takes has a row, so no value escapes the table.
TEST(ParamLimits, EveryNumericParameterHasLimits) {
  const NamedList reference = vantrel::VantrelParams().describe();
  for (const NamedList& group : reference.children()) {
    if (group.name() == "fitness_params") continue;
    for (const NamedList& item : group.children()) {
      const int kind = item.scalar().index();
      if (kind != vantrel::Scalar::INT && kind != vantrel::Scalar::DOUBLE) continue;
      const cli::ParamLimit* limit = cli::findParamLimit(group.name(), item.name());
      ASSERT_NE(limit, nullptr) << group.name() << "." << item.name();
      EXPECT_EQ(limit->integer, kind == vantrel::Scalar::INT) << group.name() << "." << item.name();
    }
  }
}

// Missing values are the completeness check's to report.
TEST(ParamLimits, MissingValuesAreLeftToTheCompletenessCheck) {
  NamedList group;
  group.add("nb_bits_vars", vantrel::MISSING_DATA_INT);
  NamedList params;
  params.add("input_vars_params", std::move(group));
  EXPECT_NO_THROW(cli::checkParamRanges(params));
}

}  // namespace
