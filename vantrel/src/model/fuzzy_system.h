#ifndef VANTREL_FUZZY_SYSTEM_H
#define VANTREL_FUZZY_SYSTEM_H

#include <iosfwd>
#include <string>
#include <vector>

#include "base/dataframe.h"
#include "base/matrix.h"
#include "base/named_list.h"
#include "model/fuzzy_default_rule.h"
#include "model/fuzzy_rule.h"
#include "model/fuzzy_variables_db.h"

namespace vantrel {

// Scratch buffers of one sample's inference, sized once per system and only cleared afterwards.
struct FuzzySystemEvaluationState {
  Matrix<double> implications;         // one row per output variable, one cell per output set
  std::vector<double> max_fire_levels;  // one per output variable
  std::vector<double> fire_levels;      // one per rule
  std::vector<double> values;           // one per output variable

  FuzzySystemEvaluationState() = default;
  FuzzySystemEvaluationState(int nb_output_vars, int nb_output_sets)
      : implications(nb_output_vars, nb_output_sets),
        max_fire_levels(static_cast<size_t>(nb_output_vars), 0.0),
        values(static_cast<size_t>(nb_output_vars), 0.0) {}
};

// A fuzzy rule-based model: variables, rules and one default rule per output, with its inference.
// Every rule refers to this system's own database, also in copies of the system.
class FuzzySystem {
 public:
  // At least one input and one output variable, otherwise std::runtime_error.
  explicit FuzzySystem(const FuzzyVariablesDB& db);
  FuzzySystem(int nb_input_vars, int nb_input_sets, int nb_output_vars, int nb_output_sets);
  FuzzySystem(const std::vector<std::string>& input_names, const std::vector<std::string>& output_names,
              int nb_input_sets, int nb_output_sets);

  FuzzySystem(const FuzzySystem& other);
  FuzzySystem(FuzzySystem&& other) noexcept;
  FuzzySystem& operator=(const FuzzySystem& other);
  FuzzySystem& operator=(FuzzySystem&& other) noexcept;
  ~FuzzySystem() = default;

  const FuzzyVariablesDB& getDB() const { return db_; }
  const std::vector<FuzzyRule>& getRules() const { return rules_; }
  const std::vector<int>& getDefaultRulesConditions() const { return default_rules_; }

  // Removes every rule; reserves room for n.
  void resetRules(int n);
  void setRules(const std::vector<FuzzyRule>& rules);
  // Appends a copy referring to this system's database; a condition whose variable or set does not
  // exist is refused with std::out_of_range, so that inference never indexes outside.
  void addRule(const FuzzyRule& rule);
  // The same for a rule with these conditions. Reuses the storage of the rules that resetRules removed,
  // so that reconfiguring a system for every evaluation allocates nothing.
  void addRule(const std::vector<ConditionIndex>& input_conditions,
               const std::vector<ConditionIndex>& output_conditions);

  // Indices not below the output set count become 0; negative ones are kept (they give no default share).
  void setDefaultRulesConditions(const std::vector<int>& set_indices);
  void setDefaultRules(const std::vector<FuzzyDefaultRule>& default_rules);
  void setDefaultRule(const FuzzyDefaultRule& default_rule);
  std::vector<FuzzyDefaultRule> fetchDefaultRules() const;

  // Each row sorted ascending (see FuzzyVariablesDB::setPositions); with input_rows, only the input
  // variables it flags.
  void setVariablesSetPositions(const Matrix<double>& input_positions, const Matrix<double>& output_positions,
                                const std::vector<bool>* input_rows = nullptr);

  // Inference steps.
  void computeRulesFireLevels(int row, const DataFrame& data, std::vector<double>& levels) const;
  std::vector<double> computeRulesFireLevels(const std::vector<double>& values) const;
  void computeRulesImplications(const std::vector<double>& levels, Matrix<double>& implications) const;
  void computeOutputVarsMaxFireLevels(const std::vector<double>& levels, std::vector<double>& max_levels) const;
  void addDefaultRulesImplications(const std::vector<int>& default_rules, const std::vector<double>& max_levels,
                                   Matrix<double>& implications) const;
  void defuzzify(const Matrix<double>& implications, std::vector<double>& values) const;

  // Input variable v reads column v of `data`; fewer columns than input variables is a runtime error,
  // a row outside the data std::out_of_range.
  void predictSample(int row, const DataFrame& data, std::vector<double>& values);
  // Column by column (see ColumnPredictor); the same values as predictSample row by row.
  DataFrame predict(const DataFrame& data);
  // Takes the input columns by name, in any order, ignoring the others.
  DataFrame smartPredict(const DataFrame& data);

  // Rule statistics.
  int computeTotalInputVarsUsedInRules() const;
  int fetchInputVariablesUsage(std::vector<bool>& usage) const;
  std::vector<int> getUsedInputVariables() const;
  std::vector<int> getUsedOutputVariables() const;

  // A std::runtime_error when `data` has fewer columns than the system has input variables.
  void checkInputColumns(const DataFrame& data) const;

  NamedList describe() const;
  static void printDescription(std::ostream& out, const NamedList& description);
  static FuzzySystem load(const NamedList& description);

 private:
  void reseatRules();
  void predictRow(int row, const DataFrame& data, std::vector<double>& values);
  void normalizeDefaultRules();

  FuzzyVariablesDB db_;
  std::vector<FuzzyRule> rules_;
  std::vector<int> default_rules_;
  FuzzySystemEvaluationState state_;
  // Rules removed by resetRules, kept for their storage; never part of the system (not copied).
  std::vector<FuzzyRule> spare_rules_;
};

std::ostream& operator<<(std::ostream& out, const FuzzySystem& system);

}  // namespace vantrel

#endif
