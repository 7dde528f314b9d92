/*
 * Moves default rules between three forms: a description tree of string leaves, FuzzyDefaultRule
 * objects, and a plain vector of set indices with one slot per output variable. Loading turns
 * names into indices through maps built from the output variables of the database, and describing
 * turns indices back into names. Printing works from a description, so the stream operator
 * describes the rule first. A rule holds only a pointer to its database, which must therefore
 * outlive it.
 */
#include "model/fuzzy_default_rule.h"

#include <iomanip>
#include <map>
#include <ostream>
#include <stdexcept>

namespace vantrel {

namespace {

const std::string& defaultSetName(const NamedList& description) {
  if (description.is_list()) throw std::runtime_error("not a scalar!");
  return description.scalar().get<std::string>();
}

}  // namespace

FuzzyDefaultRule FuzzyDefaultRule::load(const NamedList& description, const FuzzyVariablesDB& db) {
  const std::vector<FuzzyVariable>& outputs = db.getOutputVariables();
  const std::map<std::string, int> var_mapper = FuzzyVariablesDB::build_var_names_to_index_mapper(outputs);
  const std::vector<std::map<std::string, int>> set_mappers =
      FuzzyVariablesDB::build_vars_set_names_to_index_mapper(outputs);
  // map::at throws std::out_of_range for an unknown variable name, and likewise below for a set
  // name this variable lacks, so no rule is built from an unresolved name.
  const int var_idx = var_mapper.at(description.name());
  const int set_idx = set_mappers[static_cast<size_t>(var_idx)].at(defaultSetName(description));
  return FuzzyDefaultRule(db, ConditionIndex(var_idx, set_idx));
}

std::vector<FuzzyDefaultRule> FuzzyDefaultRule::loadDefaultRules(const NamedList& description,
                                                                 const FuzzyVariablesDB& db) {
  std::vector<FuzzyDefaultRule> rules;
  rules.reserve(static_cast<size_t>(description.size()));
  for (const NamedList& item : description.children()) rules.push_back(load(item, db));
  return rules;
}

std::vector<int> FuzzyDefaultRule::convert_default_rules_to_set_idx(const std::vector<FuzzyDefaultRule>& default_rules) {
  if (default_rules.empty()) return {};
  const FuzzyVariablesDB& db = default_rules.front().getDB();
  const int nb_vars = db.getNbOutputVars();
  // The set count of output variable 0 bounds the set index of every rule, and the database is the
  // one of the first rule.
  const int nb_sets = nb_vars > 0 ? db.getOutputVariable(0).getNbSets() : 0;
  std::vector<int> set_indices(static_cast<size_t>(nb_vars), MISSING_DATA_INT);
  for (const FuzzyDefaultRule& rule : default_rules) {
    const ConditionIndex& c = rule.getCondition();
    if (c.var_idx < 0 || c.var_idx >= nb_vars || c.set_idx < 0 || c.set_idx >= nb_sets) continue;
    // A later rule for the same variable overwrites an earlier one: with two outputs, rules (0, 1)
    // then (0, 2) give {2, MISSING_DATA_INT}.
    set_indices[static_cast<size_t>(c.var_idx)] = c.set_idx;
  }
  return set_indices;
}

NamedList FuzzyDefaultRule::describe() const {
  const FuzzyVariable& var = db_->getOutputVariable(condition_.var_idx);
  if (condition_.set_idx < 0 || condition_.set_idx >= var.getNbSets())
    throw std::out_of_range("in FuzzyDefaultRule::describe, no default set for output variable: " + var.getName());
  return NamedList(var.getName(), Scalar(var.getSet(condition_.set_idx).name));
}

NamedList FuzzyDefaultRule::describeDefaultRules(const std::vector<FuzzyDefaultRule>& default_rules) {
  NamedList description;
  for (const FuzzyDefaultRule& rule : default_rules) {
    NamedList item = rule.describe();
    const std::string name = item.name();
    description.add(name, std::move(item));
  }
  return description;
}

void FuzzyDefaultRule::printDescription(std::ostream& out, const NamedList& description) {
  // Read before the first write, so a list description throws with nothing printed.
  const std::string& set_name = defaultSetName(description);
  out << std::quoted(description.name()) << " SHOULD BE " << set_name << std::endl;
}

std::ostream& operator<<(std::ostream& out, const FuzzyDefaultRule& rule) {
  FuzzyDefaultRule::printDescription(out, rule.describe());
  return out;
}

}  // namespace vantrel
