/*
 * Builds, positions, copies and describes the variables of a fuzzy system, held as two ordered
 * groups, inputs and outputs. Loading works in two stages: the variables are created from their
 * names and a set count, then the positions of their sets are filled in by name. Describing writes
 * the same input/output layout that loading reads. A variable is identified by its index within
 * its group, so the matrix form of setPositions, the subsets and the name mappers all depend on
 * the group order.
 */
#include "model/fuzzy_variables_db.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

namespace vantrel {

namespace {

// Every variable of the group gets the same set count, and the order of the names becomes the
// order of the indices.
std::vector<FuzzyVariable> buildVariables(const std::vector<std::string>& names, int nb_sets) {
  std::vector<FuzzyVariable> vars;
  vars.reserve(names.size());
  for (const std::string& name : names) vars.emplace_back(name, nb_sets);
  return vars;
}

// A null `rows` selects every variable. Otherwise a variable is set only if its flag exists and is
// true, so a flag vector shorter than the group leaves the remaining variables untouched. With 3
// matrix rows, 5 variables and flags {true, false}, only variable 0 changes.
void setGroupPositions(std::vector<FuzzyVariable>& vars, const Matrix<double>& positions,
                       const std::vector<bool>* rows) {
  // Rows beyond the variables are ignored rather than written anywhere.
  const int n = std::min(positions.nbrows(), static_cast<int>(vars.size()));
  for (int i = 0; i < n; ++i) {
    const size_t v = static_cast<size_t>(i);
    if (rows == nullptr || (v < rows->size() && (*rows)[v])) vars[v].setSortedPositions(positions[i]);
  }
}

// An index may be repeated, which gives independent copies. Each one must lie within `vars`, since
// operator[] does not test it.
std::vector<FuzzyVariable> subsetOf(const std::vector<FuzzyVariable>& vars, const std::vector<int>& indices) {
  std::vector<FuzzyVariable> result;
  result.reserve(indices.size());
  for (int i : indices) result.push_back(vars[static_cast<size_t>(i)]);
  return result;
}

NamedList describeGroup(const std::vector<FuzzyVariable>& vars) {
  NamedList group;
  for (const FuzzyVariable& var : vars) group.add(var.getName(), var.describe());
  return group;
}

// The first variable speaks for the whole group, because all variables of a group share one set
// count. An empty group has no first child to ask, hence the 0.
int groupSetCount(const NamedList& group) { return group.empty() ? 0 : group.at(0).size(); }

}  // namespace

FuzzyVariablesDB::FuzzyVariablesDB(const std::vector<std::string>& input_names, int nb_input_sets,
                                   const std::vector<std::string>& output_names, int nb_output_sets)
    : input_vars_(buildVariables(input_names, nb_input_sets)),
      output_vars_(buildVariables(output_names, nb_output_sets)) {}

FuzzyVariablesDB::FuzzyVariablesDB(int nb_input_vars, int nb_input_sets, int nb_output_vars, int nb_output_sets)
    : FuzzyVariablesDB(build_default_var_names(nb_input_vars, "in"), nb_input_sets,
                       build_default_var_names(nb_output_vars, "out"), nb_output_sets) {}

std::vector<std::string> FuzzyVariablesDB::build_default_var_names(int n, const std::string& prefix) {
  std::vector<std::string> names;
  // A negative count wraps to a huge size, which reserve refuses with its length error.
  names.reserve(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i) names.push_back(prefix + "_" + std::to_string(i));
  return names;
}

FuzzyVariablesDB FuzzyVariablesDB::load(const NamedList& description) {
  const NamedList& in = description.fetch("input");
  const NamedList& out = description.fetch("output");
  // The constructor needs names and set counts only; the positions follow in the two calls below,
  // which find each variable by the name it was just given.
  FuzzyVariablesDB db(in.names(), groupSetCount(in), out.names(), groupSetCount(out));
  db.setPositions(in);
  db.setPositions(out);
  return db;
}

FuzzyVariablesDB FuzzyVariablesDB::load(const std::string& text) { return load(NamedList::parse(text)); }

FuzzyVariablesDB FuzzyVariablesDB::subset(const std::vector<int>& input_indices,
                                          const std::vector<int>& output_indices) const {
  // Starts from an empty database and fills its groups directly, so no names or set counts have to
  // be passed through a constructor.
  FuzzyVariablesDB db;
  db.input_vars_ = subsetOf(input_vars_, input_indices);
  db.output_vars_ = subsetOf(output_vars_, output_indices);
  return db;
}

std::map<std::string, int> FuzzyVariablesDB::build_var_names_to_index_mapper(
    const std::vector<FuzzyVariable>& variables) {
  std::map<std::string, int> mapper;
  for (size_t i = 0; i < variables.size(); ++i) mapper[variables[i].getName()] = static_cast<int>(i);
  return mapper;
}

std::map<std::string, int> FuzzyVariablesDB::build_set_names_to_index_mapper(const FuzzyVariable& variable) {
  std::map<std::string, int> mapper;
  for (int i = 0; i < variable.getNbSets(); ++i) mapper[variable.getSet(i).name] = i;
  return mapper;
}

std::vector<std::map<std::string, int>> FuzzyVariablesDB::build_vars_set_names_to_index_mapper(
    const std::vector<FuzzyVariable>& variables) {
  std::vector<std::map<std::string, int>> mappers;
  mappers.reserve(variables.size());
  // Entry i belongs to variables[i], so a variable index and a set name together lead to a set
  // index.
  for (const FuzzyVariable& var : variables) mappers.push_back(build_set_names_to_index_mapper(var));
  return mappers;
}

void FuzzyVariablesDB::setPositions(const Matrix<double>& input_positions, const Matrix<double>& output_positions,
                                    const std::vector<bool>* input_rows) {
  setGroupPositions(input_vars_, input_positions, input_rows);
  // The flags concern the inputs alone; outputs are set for every row that has a variable.
  setGroupPositions(output_vars_, output_positions, nullptr);
}

void FuzzyVariablesDB::setPositions(const NamedList& description) {
  const std::map<std::string, int> input_mapper = build_var_names_to_index_mapper(input_vars_);
  const std::map<std::string, int> output_mapper = build_var_names_to_index_mapper(output_vars_);
  // Inputs are searched before outputs, so a name found among the inputs never reaches the output
  // lookup. An unknown name throws in the middle of the loop, and the variables handled before it
  // keep their new positions.
  for (const std::string& name : description.names()) {
    const NamedList& item = description.fetch(name);
    auto it = input_mapper.find(name);
    if (it != input_mapper.end()) {
      input_vars_[static_cast<size_t>(it->second)].setSetsPositions(item);
      continue;
    }
    it = output_mapper.find(name);
    if (it != output_mapper.end()) {
      output_vars_[static_cast<size_t>(it->second)].setSetsPositions(item);
      continue;
    }
    throw std::runtime_error("error, variable name unknown: " + name);
  }
}

NamedList FuzzyVariablesDB::describe() const {
  NamedList description;
  // The keys "input" and "output" must stay the ones that load fetches.
  description.add("input", describeGroup(input_vars_));
  description.add("output", describeGroup(output_vars_));
  return description;
}

std::ostream& operator<<(std::ostream& out, const FuzzyVariablesDB& db) {
  out << "Fuzzy Variables Database:" << std::endl;
  out << "## input variables:" << std::endl;
  for (const FuzzyVariable& var : db.getInputVariables()) out << var << std::endl;
  out << "## output variables:" << std::endl;
  for (const FuzzyVariable& var : db.getOutputVariables()) out << var << std::endl;
  return out;
}

}  // namespace vantrel
