/*
 * Builds, edits, evaluates, describes and loads a fuzzy rule system. Rule conditions are checked
 * against the database when a rule is added, so the inference steps index with them directly. For
 * one row, rule fire levels become weights on output sets, each default rule adds a share based on
 * the highest fire level, and the weighted mean of set positions gives the value; predict hands
 * the whole table to ColumnPredictor instead. Rules point at the db_ member of their system, so
 * copies, moves and assignments must repoint them. Row prediction writes to shared scratch
 * buffers, so concurrent predictSample calls on one system would clash.
 */
#include "model/fuzzy_system.h"

#include <iomanip>
#include <ostream>
#include <stdexcept>

#include "model/column_inference.h"

namespace vantrel {

namespace {

// Runs while db_, the first member, is initialised, so an empty database is reported here before
// the constructor asks for output variable 0.
const FuzzyVariablesDB& checkedDB(const FuzzyVariablesDB& db) {
  if (db.getNbInputVars() == 0)
    throw std::runtime_error("in FuzzySystem::FuzzySystem, a fuzzy system needs at least one input variable");
  if (db.getNbOutputVars() == 0)
    throw std::runtime_error("in FuzzySystem::FuzzySystem, a fuzzy system needs at least one output variable");
  return db;
}

void checkConditions(const std::vector<ConditionIndex>& conditions, const std::vector<FuzzyVariable>& vars,
                     const char* kind) {
  for (const ConditionIndex& c : conditions) {
    // The variable index is tested first because it selects the variable whose set count bounds
    // the set index. With 2 variables of 3 sets, (1, 2) passes while (2, 0) and (1, 3) are
    // refused.
    const bool valid = c.var_idx >= 0 && c.var_idx < static_cast<int>(vars.size()) && c.set_idx >= 0 &&
                       c.set_idx < vars[static_cast<size_t>(c.var_idx)].getNbSets();
    if (!valid)
      throw std::out_of_range(std::string("in FuzzySystem::addRule, ") + kind + " condition out of range: (" +
                              std::to_string(c.var_idx) + ", " + std::to_string(c.set_idx) + ")");
  }
}

}  // namespace

// Each output starts with set 0 as its default. The implication matrix takes its width from output
// variable 0, which relies on all outputs sharing one set count.
FuzzySystem::FuzzySystem(const FuzzyVariablesDB& db)
    : db_(checkedDB(db)),
      default_rules_(static_cast<size_t>(db.getNbOutputVars()), 0),
      state_(db.getNbOutputVars(), db.getOutputVariable(0).getNbSets()) {}

FuzzySystem::FuzzySystem(int nb_input_vars, int nb_input_sets, int nb_output_vars, int nb_output_sets)
    : FuzzySystem(FuzzyVariablesDB(nb_input_vars, nb_input_sets, nb_output_vars, nb_output_sets)) {}

FuzzySystem::FuzzySystem(const std::vector<std::string>& input_names, const std::vector<std::string>& output_names,
                         int nb_input_sets, int nb_output_sets)
    : FuzzySystem(FuzzyVariablesDB(input_names, nb_input_sets, output_names, nb_output_sets)) {}

// Copied rules still point at other.db_ until reseatRules runs; without it they would dangle once
// `other` is destroyed. The spare rules start empty.
FuzzySystem::FuzzySystem(const FuzzySystem& other)
    : db_(other.db_), rules_(other.rules_), default_rules_(other.default_rules_), state_(other.state_) {
  reseatRules();
}

// Moving the vector keeps the pointers inside the rules, and these hold the address of other.db_,
// not of this db_, so a move needs the repointing as much as a copy.
FuzzySystem::FuzzySystem(FuzzySystem&& other) noexcept
    : db_(std::move(other.db_)),
      rules_(std::move(other.rules_)),
      default_rules_(std::move(other.default_rules_)),
      state_(std::move(other.state_)) {
  reseatRules();
}

FuzzySystem& FuzzySystem::operator=(const FuzzySystem& other) {
  if (this != &other) {
    db_ = other.db_;
    rules_ = other.rules_;
    default_rules_ = other.default_rules_;
    state_ = other.state_;
    // db_ keeps its address through the assignment, but the rules that came with rules_ carry the
    // source's pointer.
    reseatRules();
  }
  return *this;
}

FuzzySystem& FuzzySystem::operator=(FuzzySystem&& other) noexcept {
  if (this != &other) {
    db_ = std::move(other.db_);
    rules_ = std::move(other.rules_);
    default_rules_ = std::move(other.default_rules_);
    state_ = std::move(other.state_);
    reseatRules();
  }
  return *this;
}

// Covers rules_ alone; a spare rule gets its pointer in addRule when it is taken back into use.
void FuzzySystem::reseatRules() {
  for (FuzzyRule& rule : rules_) rule.setDB(db_);
}

// Moves the rules out rather than destroying them, so that their condition vectors can serve later
// addRule calls.
void FuzzySystem::resetRules(int n) {
  for (FuzzyRule& rule : rules_) spare_rules_.push_back(std::move(rule));
  rules_.clear();
  // A negative n cast to size_t would become a huge request that reserve refuses by throwing.
  if (n > 0) {
    rules_.reserve(static_cast<size_t>(n));
    // There is one fire level per rule, so up to n rules can be evaluated by predictRow without
    // growing this buffer.
    state_.fire_levels.reserve(static_cast<size_t>(n));
  }
}

void FuzzySystem::setRules(const std::vector<FuzzyRule>& rules) {
  // resetRules would empty the very vector that the loop below reads.
  if (&rules == &rules_) return;
  resetRules(static_cast<int>(rules.size()));
  for (const FuzzyRule& rule : rules) addRule(rule);
}

void FuzzySystem::addRule(const FuzzyRule& rule) {
  // Checked once here so that inference can index the matrices and variables without checks.
  checkConditions(rule.getInputConditions(), db_.getInputVariables(), "input");
  // Both checks come before push_back, so a refused rule leaves the list as it was.
  checkConditions(rule.getOutputConditions(), db_.getOutputVariables(), "output");
  rules_.push_back(rule);
  // The copy still refers to the database of the rule passed in, which may belong to another
  // system.
  rules_.back().setDB(db_);
}

void FuzzySystem::addRule(const std::vector<ConditionIndex>& input_conditions,
                          const std::vector<ConditionIndex>& output_conditions) {
  checkConditions(input_conditions, db_.getInputVariables(), "input");
  checkConditions(output_conditions, db_.getOutputVariables(), "output");
  if (spare_rules_.empty()) {
    rules_.emplace_back(db_, input_conditions, output_conditions, false);
    return;
  }
  // The spare brings back its old pointer and conditions, so both are overwritten before the
  // method returns.
  rules_.push_back(std::move(spare_rules_.back()));
  spare_rules_.pop_back();
  FuzzyRule& rule = rules_.back();
  rule.setDB(db_);
  rule.setConditions(input_conditions, output_conditions);
}

// With 3 output sets, {1, 3, -1} becomes {1, 0, -1}.
void FuzzySystem::normalizeDefaultRules() {
  const int nb_sets = db_.getOutputVariable(0).getNbSets();
  for (int& set_idx : default_rules_)
    if (set_idx >= nb_sets) set_idx = 0;
}

// The entry at position o is the default set of output o. A list shorter than the number of
// outputs is accepted; the outputs past its end get no default share in
// addDefaultRulesImplications.
void FuzzySystem::setDefaultRulesConditions(const std::vector<int>& set_indices) {
  default_rules_ = set_indices;
  normalizeDefaultRules();
}

void FuzzySystem::setDefaultRules(const std::vector<FuzzyDefaultRule>& default_rules) {
  default_rules_ = FuzzyDefaultRule::convert_default_rules_to_set_idx(default_rules);
  // With nothing converted, each output gets an explicit missing entry, which load can detect and
  // inference skips.
  if (default_rules_.empty()) default_rules_.assign(static_cast<size_t>(db_.getNbOutputVars()), MISSING_DATA_INT);
  normalizeDefaultRules();
}

void FuzzySystem::setDefaultRule(const FuzzyDefaultRule& default_rule) {
  setDefaultRules(std::vector<FuzzyDefaultRule>{default_rule});
}

std::vector<FuzzyDefaultRule> FuzzySystem::fetchDefaultRules() const {
  std::vector<FuzzyDefaultRule> rules;
  rules.reserve(default_rules_.size());
  for (size_t o = 0; o < default_rules_.size(); ++o)
    rules.emplace_back(db_, ConditionIndex(static_cast<int>(o), default_rules_[o]));
  return rules;
}

// Rules store set indices, not positions, so they follow the new positions without being touched.
void FuzzySystem::setVariablesSetPositions(const Matrix<double>& input_positions,
                                           const Matrix<double>& output_positions,
                                           const std::vector<bool>* input_rows) {
  db_.setPositions(input_positions, output_positions, input_rows);
}

// clear keeps the capacity of `levels`, so a buffer reused from row to row stops allocating. Entry
// r belongs to rule r, an order the later steps depend on.
void FuzzySystem::computeRulesFireLevels(int row, const DataFrame& data, std::vector<double>& levels) const {
  levels.clear();
  for (const FuzzyRule& rule : rules_) levels.push_back(rule.evaluateFireLevel(data, row));
}

std::vector<double> FuzzySystem::computeRulesFireLevels(const std::vector<double>& values) const {
  std::vector<double> levels;
  levels.reserve(rules_.size());
  for (const FuzzyRule& rule : rules_) levels.push_back(rule.evaluateFireLevel(values));
  return levels;
}

// `levels` must hold at least one entry per rule. The matrix is zeroed first because it is reused
// between rows.
void FuzzySystem::computeRulesImplications(const std::vector<double>& levels, Matrix<double>& implications) const {
  implications.fill(0.0);
  const size_t nb_rules = rules_.size();
  for (size_t r = 0; r < nb_rules; ++r) {
    const double level = levels[r];
    if (level == MISSING_DATA_DOUBLE) continue;
    // Levels are summed, not maximised: two rules at 0.5 concluding on the same set give it 1.0.
    for (const ConditionIndex& c : rules_[r].getOutputConditions()) implications(c.var_idx, c.set_idx) += level;
  }
}

// An output keeps the missing value when no rule concludes on it or when the rules that do have
// missing levels. A level of 0 does count and replaces the missing value, which later gives the
// default rule its full share of 1.
void FuzzySystem::computeOutputVarsMaxFireLevels(const std::vector<double>& levels,
                                                 std::vector<double>& max_levels) const {
  max_levels.assign(static_cast<size_t>(db_.getNbOutputVars()), MISSING_DATA_DOUBLE);
  const size_t nb_rules = rules_.size();
  for (size_t r = 0; r < nb_rules; ++r) {
    const double level = levels[r];
    for (const ConditionIndex& c : rules_[r].getOutputConditions()) {
      double& max_level = max_levels[static_cast<size_t>(c.var_idx)];
      if (level > max_level) max_level = level;
    }
  }
}

// Must run after computeRulesImplications, which clears the matrix and would erase these shares.
void FuzzySystem::addDefaultRulesImplications(const std::vector<int>& default_rules,
                                              const std::vector<double>& max_levels,
                                              Matrix<double>& implications) const {
  const int nb_outputs = db_.getNbOutputVars();
  for (int o = 0; o < nb_outputs && o < static_cast<int>(default_rules.size()); ++o) {
    const double max_level = max_levels[static_cast<size_t>(o)];
    // With no level known for this output its default is not applied either. Its row stays at
    // zero, which defuzz turns into 0 provided the variable has a set with a position.
    if (max_level == MISSING_DATA_DOUBLE) continue;
    std::vector<double>& row = implications[o];
    const int set_idx = default_rules[static_cast<size_t>(o)];
    // A missing or negative default gives that output no default share.
    if (set_idx < 0 || set_idx >= static_cast<int>(row.size())) continue;
    // The default fires as far as the strongest rule does not: a maximum of 0.75 adds 0.25. It is
    // added to whatever the rules already gave that set.
    row[static_cast<size_t>(set_idx)] += 1 - max_level;
  }
}

void FuzzySystem::defuzzify(const Matrix<double>& implications, std::vector<double>& values) const {
  values.clear();
  const int nb_outputs = db_.getNbOutputVars();
  // Every output variable has as many sets as output variable 0, i.e. as many cells as a row.
  for (int o = 0; o < nb_outputs; ++o)
    values.push_back(db_.getOutputVariables()[static_cast<size_t>(o)].defuzz(implications[o]));
}

// Variables read columns by position, so surplus columns on the right are accepted and ignored.
void FuzzySystem::checkInputColumns(const DataFrame& data) const {
  if (data.nbcols() < db_.getNbInputVars())
    throw std::runtime_error("in FuzzySystem::predict, the data has " + std::to_string(data.nbcols()) +
                             " columns but the system has " + std::to_string(db_.getNbInputVars()) +
                             " input variables");
}

// The steps depend on each other in this order. Example: rules at 0.25 and 0.75 conclude on sets 0
// and 1 of one output, giving [0.25, 0.75]. The maximum is 0.75, so default set 0 gains 0.25,
// giving [0.5, 0.75]. With positions 0 and 10 the result is 7.5 / 1.25 = 6.
void FuzzySystem::predictRow(int row, const DataFrame& data, std::vector<double>& values) {
  computeRulesFireLevels(row, data, state_.fire_levels);
  computeRulesImplications(state_.fire_levels, state_.implications);
  computeOutputVarsMaxFireLevels(state_.fire_levels, state_.max_fire_levels);
  addDefaultRulesImplications(default_rules_, state_.max_fire_levels, state_.implications);
  defuzzify(state_.implications, values);
}

// Both checks are made here because predictRow and the evaluation below it rely on the row and the
// columns existing.
void FuzzySystem::predictSample(int row, const DataFrame& data, std::vector<double>& values) {
  checkInputColumns(data);
  if (row < 0 || row >= data.nbrows())
    throw std::out_of_range("in FuzzySystem::predictSample, row out of range: " + std::to_string(row));
  predictRow(row, data, values);
}

DataFrame FuzzySystem::predict(const DataFrame& data) {
  checkInputColumns(data);
  const int nb_rows = data.nbrows();
  const int nb_outputs = db_.getNbOutputVars();
  DataFrame result;
  result.reset(nb_rows, nb_outputs);
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(nb_outputs));
  for (const FuzzyVariable& var : db_.getOutputVariables()) names.push_back(var.getName());
  result.colnames(names);
  ColumnPredictor predictor(data, 0);
  predictor.predict(*this);
  for (int o = 0; o < nb_outputs; ++o) {
    // Each output comes as a contiguous array with one value per row, copied into the matching
    // result column.
    const double* values = predictor.output(o);
    for (int i = 0; i < nb_rows; ++i) result.at(i, o) = values[i];
  }
  return result;
}

// Puts the columns in variable order, since predict matches them by position. The shortcut needs
// the same names in the same order with no extra column.
DataFrame FuzzySystem::smartPredict(const DataFrame& data) {
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(db_.getNbInputVars()));
  for (const FuzzyVariable& var : db_.getInputVariables()) names.push_back(var.getName());
  // Columns already as the system reads them need no copy: on a large table the copy took more
  // memory than the prediction.
  if (data.colnames() == names) return predict(data);
  return predict(data.subsetColumns(names));
}

// Counts conditions, not distinct variables: rules on variables {0, 2} and {2} give 3.
int FuzzySystem::computeTotalInputVarsUsedInRules() const {
  int total = 0;
  for (const FuzzyRule& rule : rules_) total += static_cast<int>(rule.getInputConditions().size());
  return total;
}

// Returns the same total as computeTotalInputVarsUsedInRules while flagging the distinct variables
// in one pass. For rules on {0, 2} and {2} it returns 3 and flags 0 and 2.
int FuzzySystem::fetchInputVariablesUsage(std::vector<bool>& usage) const {
  usage.assign(static_cast<size_t>(db_.getNbInputVars()), false);
  int total = 0;
  for (const FuzzyRule& rule : rules_) {
    for (const ConditionIndex& c : rule.getInputConditions()) usage[static_cast<size_t>(c.var_idx)] = true;
    total += static_cast<int>(rule.getInputConditions().size());
  }
  return total;
}

namespace {

// Scans upwards, so the indices come out ascending and without repeats.
std::vector<int> usedIndices(const std::vector<bool>& used) {
  std::vector<int> indices;
  for (size_t i = 0; i < used.size(); ++i)
    if (used[i]) indices.push_back(static_cast<int>(i));
  return indices;
}

}  // namespace

std::vector<int> FuzzySystem::getUsedInputVariables() const {
  std::vector<bool> used;
  fetchInputVariablesUsage(used);
  return usedIndices(used);
}

// Looks at the rules alone; an output reached just by its default rule is not listed.
std::vector<int> FuzzySystem::getUsedOutputVariables() const {
  std::vector<bool> used(static_cast<size_t>(db_.getNbOutputVars()), false);
  for (const FuzzyRule& rule : rules_)
    for (const ConditionIndex& c : rule.getOutputConditions()) used[static_cast<size_t>(c.var_idx)] = true;
  return usedIndices(used);
}

// The three keys are the ones printDescription and load fetch, so a change here must be made there
// too.
NamedList FuzzySystem::describe() const {
  NamedList description;
  description.add("variables", db_.describe());
  // Positions are requested because FuzzyRule::printDescription expects that form.
  description.add("rules", FuzzyRule::describeRules(rules_, true));
  description.add("default_rules", FuzzyDefaultRule::describeDefaultRules(fetchDefaultRules()));
  return description;
}

// Works from the description alone, so a description can be printed without building a system from
// it.
void FuzzySystem::printDescription(std::ostream& out, const NamedList& description) {
  const NamedList& variables = description.fetch("variables");
  out << "FuzzySystem:" << std::endl;
  out << "#" << "Fuzzy Variables:" << std::endl;
  out << "## input variables:" << std::endl;
  for (const NamedList& var : variables.fetch("input").children()) {
    FuzzyVariable::printDescription(out, var);
    out << std::endl;
  }
  out << "## output variables:" << std::endl;
  for (const NamedList& var : variables.fetch("output").children()) {
    FuzzyVariable::printDescription(out, var);
    out << std::endl;
  }
  out << "## rules:" << std::endl;
  for (const NamedList& rule : description.fetch("rules").children()) {
    FuzzyRule::printDescription(out, rule);
    out << std::endl;
  }
  out << "## default rules:" << std::endl;
  // Written once, however many default rules follow.
  out << "ELSE ";
  for (const NamedList& default_rule : description.fetch("default_rules").children())
    FuzzyDefaultRule::printDescription(out, default_rule);
}

// Variables are loaded first because rules and default rules are resolved against system.db_.
FuzzySystem FuzzySystem::load(const NamedList& description) {
  FuzzySystem system(FuzzyVariablesDB::load(description.fetch("variables")));

  const NamedList& rules_description = description.fetch("rules");
  const std::vector<FuzzyRule> rules = FuzzyRule::loadRules(rules_description, system.db_);
  for (size_t i = 0; i < rules.size(); ++i) {
    // addRule accepts an empty condition list, and such a rule would have a missing fire level on
    // each row, so load refuses it here.
    if (!rules[i].getInputConditions().empty()) continue;
    // Rule i comes from child i of the description. An unnamed child is reported by its 1-based
    // position, such as #2 for the second.
    const std::string& name = rules_description.at(static_cast<int>(i)).name();
    throw std::runtime_error("in FuzzySystem::load, rule without antecedents: " +
                             (name.empty() ? "#" + std::to_string(i + 1) : name));
  }
  system.setRules(rules);

  const std::vector<FuzzyDefaultRule> defaults =
      FuzzyDefaultRule::loadDefaultRules(description.fetch("default_rules"), system.db_);
  system.setDefaultRules(defaults);
  const std::vector<int>& set_indices = system.default_rules_;
  // Checked after setDefaultRules, which marks an absent default as missing; the first output
  // without one is named in the error.
  for (int o = 0; o < system.db_.getNbOutputVars(); ++o) {
    if (o < static_cast<int>(set_indices.size()) && set_indices[static_cast<size_t>(o)] != MISSING_DATA_INT)
      continue;
    throw std::runtime_error("in FuzzySystem::load, no default rule for output variable: " +
                             system.db_.getOutputVariable(o).getName());
  }
  return system;
}

std::ostream& operator<<(std::ostream& out, const FuzzySystem& system) {
  FuzzySystem::printDescription(out, system.describe());
  return out;
}

}  // namespace vantrel
