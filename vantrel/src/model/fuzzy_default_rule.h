#ifndef VANTREL_FUZZY_DEFAULT_RULE_H
#define VANTREL_FUZZY_DEFAULT_RULE_H

#include <iosfwd>
#include <vector>

#include "base/named_list.h"
#include "model/condition_index.h"
#include "model/fuzzy_variables_db.h"

namespace vantrel {

// ELSE output variable SHOULD BE set: the object form of one element of a system's default rules.
class FuzzyDefaultRule {
 public:
  FuzzyDefaultRule(const FuzzyVariablesDB& db, const ConditionIndex& condition) : db_(&db), condition_(condition) {}

  const FuzzyVariablesDB& getDB() const { return *db_; }
  const ConditionIndex& getCondition() const { return condition_; }

  // A single string leaf named after an output variable holding one of its set names.
  static FuzzyDefaultRule load(const NamedList& description, const FuzzyVariablesDB& db);
  static std::vector<FuzzyDefaultRule> loadDefaultRules(const NamedList& description, const FuzzyVariablesDB& db);

  // One set index per output variable, MISSING_DATA_INT where no valid rule gives one.
  // An empty vector gives an empty vector (there is no database to size the result from).
  static std::vector<int> convert_default_rules_to_set_idx(const std::vector<FuzzyDefaultRule>& default_rules);

  // Range-tested: a set index that is not a set of the variable (e.g. MISSING_DATA_INT) throws
  // std::out_of_range instead of reading a set.
  NamedList describe() const;
  static NamedList describeDefaultRules(const std::vector<FuzzyDefaultRule>& default_rules);
  // "name" SHOULD BE set, and a line end.
  static void printDescription(std::ostream& out, const NamedList& description);

 private:
  const FuzzyVariablesDB* db_;
  ConditionIndex condition_;
};

std::ostream& operator<<(std::ostream& out, const FuzzyDefaultRule& rule);

}  // namespace vantrel

#endif
