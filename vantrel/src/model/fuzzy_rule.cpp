/*
 * Builds, evaluates, describes and prints rules whose two sides are lists of (variable, set) index
 * pairs. Names in a description are resolved to indices against the database, input variables for
 * the antecedents and output variables for the consequents; describe goes the other way, and
 * printing works from its result. Fire levels are folded from left to right over the input
 * conditions. A rule keeps a pointer to its database, which must outlive it.
 */
#include "model/fuzzy_rule.h"

#include <iomanip>
#include <map>
#include <ostream>
#include <stdexcept>

namespace vantrel {

namespace {

// The set count of the first variable stands for the whole group; an empty group has no sets.
int groupSetCount(const std::vector<FuzzyVariable>& vars) { return vars.empty() ? 0 : vars.front().getNbSets(); }

NamedList describeConditions(const std::vector<ConditionIndex>& conditions, const std::vector<FuzzyVariable>& vars,
                             bool with_positions) {
  NamedList list;
  for (const ConditionIndex& c : conditions) {
    const FuzzyVariable& var = vars.at(static_cast<size_t>(c.var_idx));
    const FuzzySet& set = var.getSet(c.set_idx);
    // With positions, each entry is a list holding one child, the set name with its position;
    // without, it is a leaf holding the set name. convert_to_conditions reads both shapes.
    if (with_positions) {
      NamedList item(var.getName());
      item.add(set.name, set.position);
      list.add(var.getName(), std::move(item));
    } else {
      list.add(var.getName(), set.name);
    }
  }
  return list;
}

// Takes the set name from the first child of each item, which is the shape describeConditions
// gives when asked for positions. Two conditions print as "a" IS low AND "b" IS high.
void printConditions(std::ostream& out, const NamedList& conditions, const char* verb) {
  for (int i = 0; i < conditions.size(); ++i) {
    const NamedList& item = conditions.at(i);
    if (i > 0) out << " AND ";
    out << std::quoted(item.name()) << verb << item.at(0).name();
  }
}

}  // namespace

// Both sides start as variable 0, set 0, without a test that the database has them. load uses such
// a rule as a shell and replaces both lists.
FuzzyRule::FuzzyRule(const FuzzyVariablesDB& db)
    : db_(&db), input_conditions_{ConditionIndex(0, 0)}, output_conditions_{ConditionIndex(0, 0)} {}

FuzzyRule::FuzzyRule(const FuzzyVariablesDB& db, const std::vector<ConditionIndex>& input_conditions,
                     const std::vector<ConditionIndex>& output_conditions, bool filter)
    : db_(&db) {
  if (filter) {
    input_conditions_ =
        filterConditionIndexes(db.getNbInputVars(), groupSetCount(db.getInputVariables()), input_conditions);
    output_conditions_ =
        filterConditionIndexes(db.getNbOutputVars(), groupSetCount(db.getOutputVariables()), output_conditions);
  } else {
    // Unfiltered conditions are stored as given, so the caller answers for index ranges and for
    // repeated variables.
    input_conditions_ = input_conditions;
    output_conditions_ = output_conditions;
  }
}

void FuzzyRule::setConditions(const std::vector<ConditionIndex>& input_conditions,
                              const std::vector<ConditionIndex>& output_conditions) {
  input_conditions_ = input_conditions;
  output_conditions_ = output_conditions;
}

void FuzzyRule::setConditions(const NamedList& description) {
  // Both sides are converted before either is assigned, so an unknown name throws and leaves the
  // rule with its former conditions.
  std::vector<ConditionIndex> in = convert_to_conditions(description.fetch("antecedents"), db_->getInputVariables());
  std::vector<ConditionIndex> out =
      convert_to_conditions(description.fetch("consequents"), db_->getOutputVariables());
  input_conditions_ = std::move(in);
  output_conditions_ = std::move(out);
}

std::vector<ConditionIndex> FuzzyRule::filterConditionIndexes(int nb_vars, int nb_sets,
                                                              const std::vector<ConditionIndex>& conditions) {
  std::vector<ConditionIndex> kept;
  kept.reserve(conditions.size());
  filterConditionIndexes(nb_vars, nb_sets, conditions, kept);
  return kept;
}

// Keeps the first valid condition of each variable, in input order. The caller's `kept` is cleared
// first, so it must not be the same vector as `conditions`; its capacity can be reused between
// calls.
void FuzzyRule::filterConditionIndexes(int nb_vars, int nb_sets, const std::vector<ConditionIndex>& conditions,
                                       std::vector<ConditionIndex>& kept) {
  kept.clear();
  for (const ConditionIndex& c : conditions) {
    // The range test comes before the duplicate test, so an invalid condition does not use up its
    // variable. With 2 variables and 3 sets, (0, 1), (0, 2), (1, 3), (1, 0) gives (0, 1), (1, 0):
    // the second repeats variable 0, and the third has no such set.
    if (c.var_idx < 0 || c.var_idx >= nb_vars || c.set_idx < 0 || c.set_idx >= nb_sets) continue;
    bool seen = false;
    for (const ConditionIndex& k : kept)
      if (k.var_idx == c.var_idx) {
        seen = true;
        break;
      }
    if (!seen) kept.push_back(c);
  }
}

// `values` is indexed by input variable, not by condition, and a sample too short for a
// condition's variable throws from at(). A rule without conditions has a missing fire level.
double FuzzyRule::evaluateFireLevel(const FuzzyVariablesDB& db, const std::vector<ConditionIndex>& conditions,
                                    const std::vector<double>& values) {
  const size_t n = conditions.size();
  if (n == 0) return MISSING_DATA_DOUBLE;
  auto level = [&](const ConditionIndex& c) {
    const FuzzyVariable& var = db.getInputVariable(c.var_idx);
    const double x = values.at(static_cast<size_t>(c.var_idx));
    // A missing cell skips fuzzify, which would otherwise take the sentinel for an ordinary
    // number; combineTwoFireLevels then receives the missing marker itself.
    return x == MISSING_DATA_DOUBLE ? MISSING_DATA_DOUBLE : var.fuzzify(c.set_idx, x);
  };
  // The fold starts from the first level, so no neutral start value is needed and a single
  // condition gives its own membership unchanged.
  double r = level(conditions[0]);
  for (size_t k = 1; k < n; ++k) r = combineTwoFireLevels(r, level(conditions[k]));
  return r;
}

// The same left-to-right fold as evaluateFireLevel, for levels already computed; an empty list is
// missing here too.
double FuzzyRule::combineFireLevels(const std::vector<double>& levels) {
  if (levels.empty()) return MISSING_DATA_DOUBLE;
  double r = levels[0];
  for (size_t k = 1; k < levels.size(); ++k) r = combineTwoFireLevels(r, levels[k]);
  return r;
}

NamedList FuzzyRule::describe(bool with_positions) const {
  NamedList description;
  description.add("antecedents", describeConditions(input_conditions_, db_->getInputVariables(), with_positions));
  description.add("consequents", describeConditions(output_conditions_, db_->getOutputVariables(), with_positions));
  return description;
}

NamedList FuzzyRule::describeRules(const std::vector<FuzzyRule>& rules, bool with_positions) {
  NamedList description;
  for (size_t i = 0; i < rules.size(); ++i)
    description.add("rule" + std::to_string(i + 1), rules[i].describe(with_positions));
  return description;
}

// Needs a description made with positions, because printConditions reads child names. No line end
// is written.
void FuzzyRule::printDescription(std::ostream& out, const NamedList& description) {
  out << "IF ";
  printConditions(out, description.fetch("antecedents"), " IS ");
  out << " THEN ";
  printConditions(out, description.fetch("consequents"), " SHOULD BE ");
}

// Keeps the order of the description and does not filter, so a variable named twice gives two
// conditions.
std::vector<ConditionIndex> FuzzyRule::convert_to_conditions(const NamedList& description,
                                                             const std::vector<FuzzyVariable>& variables) {
  const std::map<std::string, int> var_mapper = FuzzyVariablesDB::build_var_names_to_index_mapper(variables);
  const std::vector<std::map<std::string, int>> set_mappers =
      FuzzyVariablesDB::build_vars_set_names_to_index_mapper(variables);
  std::vector<ConditionIndex> conditions;
  conditions.reserve(static_cast<size_t>(description.size()));
  for (const NamedList& item : description.children()) {
    const auto var_it = var_mapper.find(item.name());
    if (var_it == var_mapper.end()) throw std::out_of_range("in FuzzyRule::, unknown key: " + item.name());
    // A leaf holds the set name as its value, while a list carries it as the name of its first
    // child; any further children and the position are ignored.
    const std::string& set_name = item.is_scalar() ? item.scalar().get<std::string>() : item.at(0).name();
    const std::map<std::string, int>& set_mapper = set_mappers[static_cast<size_t>(var_it->second)];
    // The set is looked up in the map of its own variable, so the same set name can stand for
    // different indices in different variables.
    const auto set_it = set_mapper.find(set_name);
    if (set_it == set_mapper.end()) throw std::out_of_range("in FuzzyRule::, unknown key: " + set_name);
    conditions.emplace_back(var_it->second, set_it->second);
  }
  return conditions;
}

FuzzyRule FuzzyRule::load(const NamedList& description, const FuzzyVariablesDB& db) {
  FuzzyRule rule(db);
  rule.setConditions(description);
  return rule;
}

std::vector<FuzzyRule> FuzzyRule::loadRules(const NamedList& description, const FuzzyVariablesDB& db) {
  std::vector<FuzzyRule> rules;
  rules.reserve(static_cast<size_t>(description.size()));
  // One item that fails to load throws out of the loop, so the caller gets every rule or none.
  for (const NamedList& item : description.children()) rules.push_back(load(item, db));
  return rules;
}

std::ostream& operator<<(std::ostream& out, const FuzzyRule& rule) {
  FuzzyRule::printDescription(out, rule.describe(true));
  return out;
}

}  // namespace vantrel
