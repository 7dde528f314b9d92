#ifndef VANTREL_FUZZY_RULE_H
#define VANTREL_FUZZY_RULE_H

#include <iosfwd>
#include <string>
#include <vector>

#include "base/common.h"
#include "base/dataframe.h"
#include "base/named_list.h"
#include "model/condition_index.h"
#include "model/fuzzy_variables_db.h"

namespace vantrel {

// IF input conditions (combined with AND) THEN output conditions. Conditions are indices into a
// variables database that the rule borrows; the system holding the rule keeps it pointing at its own.
class FuzzyRule {
 public:
  // One input condition (0, 0) and one output condition (0, 0).
  explicit FuzzyRule(const FuzzyVariablesDB& db);
  // With `filter`, invalid and repeated-variable conditions are dropped (see filterConditionIndexes).
  FuzzyRule(const FuzzyVariablesDB& db, const std::vector<ConditionIndex>& input_conditions,
            const std::vector<ConditionIndex>& output_conditions, bool filter);

  const FuzzyVariablesDB& getDB() const { return *db_; }
  // Makes the rule refer to another database with the same layout.
  void setDB(const FuzzyVariablesDB& db) { db_ = &db; }

  const std::vector<ConditionIndex>& getInputConditions() const { return input_conditions_; }
  const std::vector<ConditionIndex>& getOutputConditions() const { return output_conditions_; }
  void setInputConditions(const std::vector<ConditionIndex>& conditions) { input_conditions_ = conditions; }
  void setOutputConditions(const std::vector<ConditionIndex>& conditions) { output_conditions_ = conditions; }
  void setConditions(const std::vector<ConditionIndex>& input_conditions,
                     const std::vector<ConditionIndex>& output_conditions);
  // From a rule description { antecedents: ..., consequents: ... }; unchanged on failure.
  void setConditions(const NamedList& description);

  // Keeps, in order, the conditions with valid indices whose variable has no earlier kept condition.
  static std::vector<ConditionIndex> filterConditionIndexes(int nb_vars, int nb_sets,
                                                            const std::vector<ConditionIndex>& conditions);
  // The same into `kept` (cleared first), which keeps its storage from call to call.
  static void filterConditionIndexes(int nb_vars, int nb_sets, const std::vector<ConditionIndex>& conditions,
                                     std::vector<ConditionIndex>& kept);

  static double evaluateInputConditionFireLevel(const FuzzyVariablesDB& db, const ConditionIndex& condition,
                                                double x) {
    if (x == MISSING_DATA_DOUBLE) return MISSING_DATA_DOUBLE;
    return db.getInputVariable(condition.var_idx).fuzzify(condition.set_idx, x);
  }
  double evaluateInputConditionFireLevel(int k, double x) const {
    return evaluateInputConditionFireLevel(*db_, input_conditions_.at(static_cast<size_t>(k)), x);
  }

  // `values` holds one value per input variable.
  static double evaluateFireLevel(const FuzzyVariablesDB& db, const std::vector<ConditionIndex>& conditions,
                                  const std::vector<double>& values);
  double evaluateFireLevel(const std::vector<double>& values) const {
    return evaluateFireLevel(*db_, input_conditions_, values);
  }

  // Input variable v reads column v of `data`; the caller guarantees the columns and the row exist.
  static double evaluateFireLevel(const FuzzyVariablesDB& db, const std::vector<ConditionIndex>& conditions,
                                  const DataFrame& data, int row) {
    // Same fold as combineFireLevels, done on the fly so that the inner loop allocates nothing.
    const size_t n = conditions.size();
    if (n == 0) return MISSING_DATA_DOUBLE;
    double r = evaluateCell(db, conditions[0], data, row);
    for (size_t k = 1; k < n; ++k) r = combineTwoFireLevels(r, evaluateCell(db, conditions[k], data, row));
    return r;
  }
  double evaluateFireLevel(const DataFrame& data, int row) const {
    return evaluateFireLevel(*db_, input_conditions_, data, row);
  }

  // AND: the minimum, except that a missing (negative) membership never wins. An empty list has no
  // level: MISSING_DATA_DOUBLE.
  static double combineFireLevels(const std::vector<double>& levels);
  static double combineTwoFireLevels(double r, double a) {
    const double m = a < r ? a : r;
    if (m >= 0) return m;
    return a > r ? a : r;
  }

  NamedList describe(bool with_positions) const;
  // rule1, rule2, ...
  static NamedList describeRules(const std::vector<FuzzyRule>& rules, bool with_positions);
  // Rule description in the with-positions form; no line end.
  static void printDescription(std::ostream& out, const NamedList& description);

  static std::vector<ConditionIndex> convert_to_conditions(const NamedList& description,
                                                           const std::vector<FuzzyVariable>& variables);
  static FuzzyRule load(const NamedList& description, const FuzzyVariablesDB& db);
  static std::vector<FuzzyRule> loadRules(const NamedList& description, const FuzzyVariablesDB& db);

 private:
  // The variable is range-tested before its column is read, so a bad index never reads outside the frame.
  static double evaluateCell(const FuzzyVariablesDB& db, const ConditionIndex& c, const DataFrame& data, int row) {
    const FuzzyVariable& var = db.getInputVariable(c.var_idx);
    const double x = data.at(row, c.var_idx);
    if (x == MISSING_DATA_DOUBLE) return MISSING_DATA_DOUBLE;
    return var.fuzzify(c.set_idx, x);
  }

  const FuzzyVariablesDB* db_;
  std::vector<ConditionIndex> input_conditions_;
  std::vector<ConditionIndex> output_conditions_;
};

std::ostream& operator<<(std::ostream& out, const FuzzyRule& rule);

}  // namespace vantrel

#endif
