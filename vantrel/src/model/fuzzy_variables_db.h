#ifndef VANTREL_FUZZY_VARIABLES_DB_H
#define VANTREL_FUZZY_VARIABLES_DB_H

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "base/matrix.h"
#include "base/named_list.h"
#include "model/fuzzy_variable.h"

namespace vantrel {

// The input and output variables of one fuzzy system. Rules refer to them by index.
// All input variables share one set count, and so do all output variables.
class FuzzyVariablesDB {
 public:
  FuzzyVariablesDB() = default;
  FuzzyVariablesDB(const std::vector<std::string>& input_names, int nb_input_sets,
                   const std::vector<std::string>& output_names, int nb_output_sets);
  FuzzyVariablesDB(int nb_input_vars, int nb_input_sets, int nb_output_vars, int nb_output_sets);

  // prefix_1 ... prefix_n
  static std::vector<std::string> build_default_var_names(int n, const std::string& prefix);

  // `description` is the "variables" part of a system description: { input: {...}, output: {...} }.
  static FuzzyVariablesDB load(const NamedList& description);
  static FuzzyVariablesDB load(const std::string& text);

  // Copies of the variables at the given (unchecked) indices, in the order given.
  FuzzyVariablesDB subset(const std::vector<int>& input_indices, const std::vector<int>& output_indices) const;

  // For repeated names the last index wins.
  static std::map<std::string, int> build_var_names_to_index_mapper(const std::vector<FuzzyVariable>& variables);
  static std::map<std::string, int> build_set_names_to_index_mapper(const FuzzyVariable& variable);
  static std::vector<std::map<std::string, int>> build_vars_set_names_to_index_mapper(
      const std::vector<FuzzyVariable>& variables);

  int getNbInputVars() const { return static_cast<int>(input_vars_.size()); }
  int getNbOutputVars() const { return static_cast<int>(output_vars_.size()); }
  // Range-tested.
  const FuzzyVariable& getInputVariable(int i) const { return input_vars_.at(static_cast<size_t>(i)); }
  const FuzzyVariable& getOutputVariable(int i) const { return output_vars_.at(static_cast<size_t>(i)); }
  const std::vector<FuzzyVariable>& getInputVariables() const { return input_vars_; }
  const std::vector<FuzzyVariable>& getOutputVariables() const { return output_vars_; }

  // Row i of a matrix gives the positions of variable i, sorted ascending. Rows or cells beyond the
  // variables or their sets are ignored. With input_rows, only the input variables it flags are set.
  void setPositions(const Matrix<double>& input_positions, const Matrix<double>& output_positions,
                    const std::vector<bool>* input_rows = nullptr);
  // Children are variable descriptions, in any order, covering any of the variables.
  void setPositions(const NamedList& description);

  NamedList describe() const;

 private:
  std::vector<FuzzyVariable> input_vars_;
  std::vector<FuzzyVariable> output_vars_;
};

std::ostream& operator<<(std::ostream& out, const FuzzyVariablesDB& db);

}  // namespace vantrel

#endif
