/*
 * Checks a parsed model file before it is used and throws std::runtime_error at the first problem,
 * with the path of keys that leads to it. readModelFile() reads and parses the text, passes it to
 * checkModelFile(), then loads the used part of the fuzzy system as a last test. checkModelFile()
 * must check the system first, because the checks of the quantiles and of the R part fetch its
 * variables without testing that they exist. The fit, the quantiles and the R part are optional
 * and checked when present. checkFiniteNumbers() serves the writing side and refuses a model that
 * holds a number no reader would accept.
 */
#include "model_checks.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/common.h"
#include "cli_io.h"
#include "list_text.h"
#include "model/fuzzy_system.h"
#include "model_file_limits.h"
#include "params_check.h"

namespace vantrel {
namespace cli {

namespace {

namespace limits = model_file_limits;

// The exact length of a variable's list in "quantiles"; checkQuantiles() refuses 100 or 102
// numbers.
constexpr int kNbQuantiles = 101;

using Path = std::vector<std::string>;

// Quotes the keys and joins them from the outside in: {"fuzzy_system", "rules"} becomes
// "fuzzy_system" > "rules".
std::string pathText(const Path& path) {
  std::string text;
  for (const std::string& key : path) text += (text.empty() ? "\"" : " > \"") + key + "\"";
  return text;
}

// Being [[noreturn]], it lets callers use a value right after the test that guards it, with no
// else branch; requireList() relies on this when it returns parent.at(idx).
[[noreturn]] void refuse(const Path& path, const std::string& what) {
  throw std::runtime_error(pathText(path) + ": " + what);
}

// The path is taken by value, so the caller's own path is unchanged and can be extended again for
// the next item. Calls chain from the left: path + "variables" + "input" adds two keys.
Path operator+(Path path, const std::string& key) {
  path.push_back(key);
  return path;
}

// Refuses missing values but lets an infinity through; callers that need an ordinary number use
// isFinite(). The kind is tested before get<>() so that a value is read only as the type it holds.
bool isNumber(const NamedList& item) {
  if (!item.is_scalar()) return false;
  const int kind = item.scalar().index();
  if (kind == Scalar::INT) return !is_na(item.scalar().get<int>());
  return kind == Scalar::DOUBLE && !is_na(item.scalar().get<double>());
}

// The caller must have made sure that the item is an INT or DOUBLE scalar, since anything that is
// not an INT is read as a double.
double numberOf(const NamedList& item) {
  const Scalar& value = item.scalar();
  return value.index() == Scalar::INT ? value.get<int>() : value.get<double>();
}

// The order matters: numberOf() may run only after isNumber() has established the kind.
bool isFinite(const NamedList& item) { return isNumber(item) && std::isfinite(numberOf(item)); }

bool isString(const NamedList& item) { return item.is_scalar() && item.scalar().index() == Scalar::STRING; }

// A number as the writers write them, missing values ("NA", "NA.") and NaN included.
bool isAnyNumber(const NamedList& item) {
  return item.is_scalar() && (item.scalar().index() == Scalar::INT || item.scalar().index() == Scalar::DOUBLE);
}

// The returned reference points into parent, which must outlive it. The path is that of the
// parent, and the missing key is named in the message.
const NamedList& requireList(const NamedList& parent, const std::string& key, const Path& path) {
  const int idx = parent.find_first_idx(key);
  if (idx < 0 || !parent.at(idx).is_list()) refuse(path, "no \"" + key + "\" list");
  return parent.at(idx);
}

// The values of a vector of strings as the R package writes it: a string, or a list of strings
// after its ".vector" item.
std::vector<std::string> stringVector(const NamedList& item, const Path& path) {
  std::vector<std::string> values;
  if (isString(item)) {
    values.push_back(item.scalar().get<std::string>());
    return values;
  }
  // The size is tested before at(0) is read, and the kind before its text, so an empty list or a
  // numeric ".vector" is refused here and never read wrongly.
  if (!item.is_list() || item.size() == 0 || item.at(0).name() != ".vector" || !isString(item.at(0)) ||
      item.at(0).scalar().get<std::string>() != "character") {
    refuse(path, "not a vector of strings");
  }
  // Starts at 1 because item 0 is the ".vector" marker. The items "character", "a", "b" give {"a",
  // "b"}, and a marker with nothing after it gives an empty vector.
  for (int i = 1; i < item.size(); ++i) {
    if (item.at(i).name() == ".attributes") continue;
    if (!isString(item.at(i))) refuse(path, "not a vector of strings");
    values.push_back(item.at(i).scalar().get<std::string>());
  }
  return values;
}

// The numbers of a vector as the R package writes it: a number, or numbers after ".vector"; false
// for anything else.
bool numberVector(const NamedList& item, std::vector<double>& out) {
  if (isAnyNumber(item)) {
    out.push_back(numberOf(item));
    return true;
  }
  // Returns false where stringVector() would throw, so that the caller can refuse with its own
  // path and wording.
  if (!item.is_list() || item.size() == 0 || item.at(0).name() != ".vector" || !isString(item.at(0))) return false;
  const std::string& kind = item.at(0).scalar().get<std::string>();
  // The two kinds are not told apart afterwards: an INT item in a "double" vector is accepted and
  // widened.
  if (kind != "integer" && kind != "double") return false;
  for (int i = 1; i < item.size(); ++i) {
    if (item.at(i).name() == ".attributes") continue;
    if (!isAnyNumber(item.at(i))) return false;
    // Values are appended as they are read, so after a false result out may hold the first few.
    // Callers start with an empty vector and use it only after true.
    out.push_back(numberOf(item.at(i)));
  }
  return true;
}

bool wholeCounts(const NamedList& item, size_t n) {
  std::vector<double> v;
  if (!numberVector(item, v) || v.size() != n) return false;
  for (const double x : v) {
    // Finiteness needs its own test, because an infinity is equal to its own floor and would pass
    // as whole.
    if (!std::isfinite(x) || is_na(x) || x < 0 || std::floor(x) != x) return false;
  }
  return true;
}

bool isBool(const NamedList& item) { return item.is_scalar() && item.scalar().index() == Scalar::BOOL; }

// A predictor as the R package describes it: its name, kind, columns and levels.
bool predictorDescription(const NamedList& var) {
  if (!var.is_list()) return false;
  // These two are checked first because the fetch of "type" below relies on them.
  for (const char* key : {"name", "type"}) {
    const int idx = var.find_first_idx(key);
    if (idx < 0 || !isString(var.at(idx))) return false;
  }
  const std::string& type = var.fetch("type").scalar().get<std::string>();
  if (type != "numeric" && type != "logical" && type != "factor" && type != "ordered") return false;
  for (const char* key : {"columns", "levels"}) {
    const int idx = var.find_first_idx(key);
    if (idx < 0) {
      // "columns" is required, while "levels" may be left out.
      if (std::string(key) == "columns") return false;
      continue;
    }
    try {
      // Called only for its exception, which becomes a false result. The path is left empty
      // because the caller reports the error under the predictor's own path.
      static_cast<void>(stringVector(var.at(idx), {}));
    } catch (const std::exception&) {
      return false;
    }
  }
  const int binary = var.find_first_idx("binary");
  return binary < 0 || isBool(var.at(binary));
}

// The variables of one side of the system, input or output, as the checks of the conditions need
// them. The vectors run in parallel: sets[i] holds the set names of variables[i], and index maps a
// name to that i.
struct Side {
  std::vector<std::string> variables;
  std::vector<std::vector<std::string>> sets;
  std::unordered_map<std::string, int> index;

  // Gives -1 for an unknown name, which callers must test before indexing sets.
  int find(const std::string& name) const {
    const auto found = index.find(name);
    return found == index.end() ? -1 : found->second;
  }
};

// Checks one side and returns its names for the later checks of rules. A side needs at least one
// variable and a variable at least one set, so sets.front() exists wherever a condition is
// checked.
Side checkVariables(const NamedList& group, const std::string& side, const Path& path) {
  if (group.size() == 0) refuse(path, "no variable");
  if (group.size() > limits::max_variables) {
    refuse(path, "more than " + std::to_string(limits::max_variables) + " variables");
  }
  Side out;
  for (const NamedList& variable : group.children()) {
    const Path at = path + variable.name();
    if (!variable.is_list()) refuse(at, "not a list of sets");
    if (variable.size() == 0) refuse(at, "no set");
    if (variable.size() > limits::max_sets) refuse(at, "more than " + std::to_string(limits::max_sets) + " sets");
    std::vector<std::string> names;
    std::vector<double> positions;
    for (const NamedList& set : variable.children()) {
      if (!isFinite(set)) refuse(at + set.name(), "not a finite number");
      // Equal neighbours are allowed: positions 1, 2, 2 pass and 1, 3, 2 are refused.
      if (!positions.empty() && numberOf(set) < positions.back()) refuse(at, "the set positions are not in order");
      names.push_back(set.name());
      positions.push_back(numberOf(set));
    }
    // Comparing with the first variable is enough to make all counts equal. If the first has 3
    // sets, a later one with 4 is refused.
    if (!out.variables.empty() && names.size() != out.sets.front().size()) {
      refuse(at, std::to_string(names.size()) + " sets where \"" + out.variables.front() + "\" has " +
                     std::to_string(out.sets.front().size()) + "; every " + side +
                     " variable has the same number of sets");
    }
    // This must come before the push_back, while the size is still the index the new variable will
    // get.
    out.index.emplace(variable.name(), static_cast<int>(out.variables.size()));
    out.variables.push_back(variable.name());
    out.sets.push_back(std::move(names));
  }
  return out;
}

// A condition names a set of a variable: as a string, or as a list of one item named after the set
// (holding its position). The library reads a default rule's set only as a string.
void checkCondition(const NamedList& condition, const Side& side, const std::string& side_name, const Path& at,
                    bool is_default = false) {
  // The name of the condition is the variable; the set is in its value.
  const int v = side.find(condition.name());
  if (v < 0) refuse(at, "no " + side_name + " variable \"" + condition.name() + "\"");
  const std::vector<std::string>& sets = side.sets[static_cast<size_t>(v)];
  if (is_default && !isString(condition)) {
    refuse(at, "a default rule names its set as a string, such as \"" + sets.front() + "\"");
  }
  std::string set;
  if (isString(condition)) {
    set = condition.scalar().get<std::string>();
  } else if (condition.is_list() && condition.size() == 1) {
    // In the list form the set is the name of the single item, so an item "Low" holding 1.5 means
    // the set "Low".
    set = condition.at(0).name();
  } else {
    refuse(at, "not one set of \"" + condition.name() + "\"");
  }
  // If the search ends at sets.size(), no set has that name. Names must match exactly, case
  // included.
  size_t s = 0;
  while (s < sets.size() && sets[s] != set) ++s;
  if (s == sets.size()) refuse(at, "no set \"" + set + "\" of \"" + condition.name() + "\"");
  if (condition.is_list()) {
    const NamedList& position = condition.at(0);
    // The value repeats the set's position for the reader; "variables" holds the one that counts.
    if (!isFinite(position)) refuse(at + set, "not a finite number");
  }
}

// Applied to the antecedents against the inputs and to the consequents against the outputs. An
// empty list is refused, so a rule has at least one condition on either side.
void checkConditions(const NamedList& rule, const std::string& key, const Side& side, const std::string& side_name,
                     const Path& at) {
  const NamedList& conditions = requireList(rule, key, at);
  if (conditions.size() == 0) refuse(at + key, "no condition");
  for (const NamedList& condition : conditions.children()) {
    checkCondition(condition, side, side_name, at + key + condition.name());
  }
}

void checkSystem(const NamedList& system, const Path& path) {
  const NamedList& variables = requireList(system, "variables", path);
  const NamedList& rules = requireList(system, "rules", path);
  const NamedList& defaults = requireList(system, "default_rules", path);
  // The variables come before the rules because the two Side values are what the conditions are
  // looked up in.
  const Side input = checkVariables(requireList(variables, "input", path + "variables"), "input",
                                    path + "variables" + "input");
  const Side output = checkVariables(requireList(variables, "output", path + "variables"), "output",
                                     path + "variables" + "output");
  // There is an upper limit but no lower one: a system without rules passes, and usedSystem() has
  // a case for it.
  if (rules.size() > limits::max_rules) refuse(path + "rules", "more than " + std::to_string(limits::max_rules) + " rules");
  for (const NamedList& rule : rules.children()) {
    const Path at = path + "rules" + rule.name();
    if (!rule.is_list()) refuse(at, "not a rule");
    checkConditions(rule, "antecedents", input, "input", at);
    checkConditions(rule, "consequents", output, "output", at);
  }
  // Two passes over the default rules: the first refuses any that name an unknown output, the
  // second refuses an output left without one. With outputs A and B and a default for A alone, the
  // error names B.
  std::unordered_set<std::string> given;
  for (const NamedList& rule : defaults.children()) {
    checkCondition(rule, output, "output", path + "default_rules" + rule.name(), true);
    given.insert(rule.name());
  }
  for (const std::string& name : output.variables) {
    if (given.count(name) == 0) refuse(path + "default_rules", "no default rule for \"" + name + "\"");
  }
}

void checkParams(const NamedList& params) {
  try {
    // The thrown text is passed on under the "params" path, so errors from there read like the
    // others.
    checkParamsList(params);
  } catch (const std::exception& e) {
    refuse({"params"}, e.what());
  }
  const Path at{"params", "fitness_params", "output_vars_defuzz_thresholds"};
  // get_list() with a default would hand back a reference to the temporary default.
  const int group = params.find_first_idx("fitness_params");
  // A missing group, a group that is not a list and a missing entry all give -1, and so the same
  // message.
  const int idx = group < 0 || !params.at(group).is_list()
                      ? -1 : params.at(group).find_first_idx("output_vars_defuzz_thresholds");
  if (idx < 0) refuse(at, "missing; one threshold, or one per output, is needed");
  const NamedList& fitness = params.at(group);
  const NamedList& thresholds = fitness.at(idx);
  if (thresholds.is_scalar() ? !isFinite(thresholds) : thresholds.size() == 0) refuse(at, "not a finite number");
  for (const NamedList& threshold : thresholds.children()) {
    if (!isFinite(threshold)) refuse(at + threshold.name(), "not a finite number");
  }
}

// Everything in the fit is optional; only what is present is checked.
void checkFit(const NamedList& fit) {
  const Path path{"fit"};
  if (!fit.is_list()) refuse(path, "not a list");
  const int fitness = fit.find_first_idx("fitness");
  // A missing value or NaN is accepted here, unlike in the positions of the sets.
  if (fitness >= 0 && !isAnyNumber(fit.at(fitness))) refuse(path + "fitness", "not a number");
  // The rows and the seed are those a model was learnt from, as 'vantrel learn' writes them, with
  // the rows of a sampled search.
  for (const char* key : {"generations", "rows", "seed", "search_rows"}) {
    const int idx = fit.find_first_idx(key);
    if (idx < 0) continue;
    const NamedList& count = fit.at(idx);
    // The value must be stored as an INT: a DOUBLE is refused even when it is whole. This is
    // stricter than the counts in the metrics below.
    if (!isNumber(count) || count.scalar().index() != Scalar::INT || count.scalar().get<int>() < 0) {
      refuse(path + key, "not a whole number of at least 0");
    }
  }
  const int metrics_idx = fit.find_first_idx("metrics");
  if (metrics_idx < 0) return;
  const NamedList& metrics = fit.at(metrics_idx);
  if (!metrics.is_list()) refuse(path + "metrics", "not a list");
  for (const NamedList& metric : metrics.children()) {
    if (!isAnyNumber(metric)) refuse(path + "metrics" + metric.name(), "not a number");
  }
  // The loop above let any number through, missing ones included. These four must also be finite,
  // whole and at least 0, so 12.0 passes and 12.5 does not.
  for (const char* count : {"true_positives", "false_positives", "true_negatives", "false_negatives"}) {
    const int idx = metrics.find_first_idx(count);
    if (idx < 0) continue;
    const NamedList& c = metrics.at(idx);
    if (!isFinite(c) || numberOf(c) < 0 || std::floor(numberOf(c)) != numberOf(c)) {
      refuse(path + "metrics" + count, "not a count (a whole number of at least 0)");
    }
  }
}

void checkQuantiles(const NamedList& quantiles, const NamedList& system) {
  const Path path{"quantiles"};
  if (!quantiles.is_list()) refuse(path, "not a list");
  // Relies on checkSystem() having passed: fetch() is used without first looking for the key.
  const NamedList& variables = system.fetch("variables");
  for (const NamedList& side : quantiles.children()) {
    if (side.name() != "input" && side.name() != "output") refuse(path + side.name(), "neither \"input\" nor \"output\"");
    if (!side.is_list()) refuse(path + side.name(), "not a list");
    const std::vector<std::string> names = variables.fetch(side.name()).names();
    // Only names of the same side count, so an output variable listed under "input" is refused. A
    // variable without quantiles is not an error.
    const std::unordered_set<std::string> own(names.begin(), names.end());
    for (const NamedList& variable : side.children()) {
      const Path at = path + side.name() + variable.name();
      if (own.count(variable.name()) == 0) refuse(at, "no " + side.name() + " variable of that name");
      // The length is settled before the loop, and the loop stops at the first bad number. Item i
      // - 1 has then already been found finite. Equal neighbours pass, so a column of one constant
      // value is accepted.
      bool sorted = variable.is_list() && variable.size() == kNbQuantiles;
      for (int i = 0; sorted && i < variable.size(); ++i) {
        sorted = isFinite(variable.at(i)) && (i == 0 || numberOf(variable.at(i)) >= numberOf(variable.at(i - 1)));
      }
      if (!sorted) refuse(at, std::to_string(kNbQuantiles) + " finite numbers in order are needed");
    }
  }
}

// What the tool reads of the R package's part: the response's kind, its classes and outputs,
// whether the rules were simplified, and the search's own system.
void checkRPart(const NamedList& r, const NamedList& system) {
  const Path path{"R"};
  if (!r.is_list()) refuse(path, "not a list");
  const NamedList& response = requireList(r, "response", path);
  const Path at = path + "response";
  const int type_idx = response.find_first_idx("type");
  const std::string type =
      type_idx >= 0 && isString(response.at(type_idx)) ? response.at(type_idx).scalar().get<std::string>() : "";
  if (type != "factor" && type != "numeric") refuse(at + "type", "neither \"factor\" nor \"numeric\"");
  const int name_idx = response.find_first_idx("name");
  if (name_idx < 0 || !isString(response.at(name_idx))) refuse(at + "name", "not a string");
  const int outputs_idx = response.find_first_idx("outputs");
  if (outputs_idx < 0) refuse(at + "outputs", "missing");
  const std::vector<std::string> outputs = stringVector(response.at(outputs_idx), at + "outputs");
  // The vectors are compared item by item, so the order counts as well: "b", "a" does not match
  // outputs "a", "b".
  if (outputs != system.fetch("variables").fetch("output").names()) {
    refuse(at + "outputs", "not the output variables of the fuzzy system");
  }
  if (type == "factor") {
    const int levels_idx = response.find_first_idx("levels");
    if (levels_idx < 0) refuse(at + "levels", "missing");
    const std::vector<std::string> levels = stringVector(response.at(levels_idx), at + "levels");
    // Two classes share one output, while three or more need one each: 2 levels go with 1 output,
    // 3 levels with 3.
    const size_t expected = levels.size() == 2 ? 1 : levels.size();
    if (levels.size() < 2 || outputs.size() != expected) {
      refuse(at + "levels", "not one class per output (or two classes for one output)");
    }
  }
  const int predictors = r.find_first_idx("predictors");
  if (predictors >= 0) {
    const NamedList& p = r.at(predictors);
    const int columns = p.is_list() ? p.find_first_idx("columns") : -1;
    if (columns < 0) refuse(path + "predictors", "no \"columns\"");
    // As for the outputs, both the names and their order must match the inputs of the system.
    if (stringVector(p.at(columns), path + "predictors" + "columns") != system.fetch("variables").fetch("input").names()) {
      refuse(path + "predictors" + "columns", "not the input variables of the fuzzy system");
    }
  }
  if (type == "factor") {
    const int counts = response.find_first_idx("counts");
    // The levels can be fetched directly, since the branch for factors above has already refused a
    // response without them.
    if (counts >= 0 && !wholeCounts(response.at(counts), stringVector(response.fetch("levels"), at + "levels").size())) {
      refuse(at + "counts", "not one count per class");
    }
  }
  if (predictors >= 0) {
    const int vars = r.at(predictors).find_first_idx("vars");
    if (vars >= 0) {
      const NamedList& list = r.at(predictors).at(vars);
      if (!list.is_list()) refuse(path + "predictors" + "vars", "not a list");
      for (const NamedList& var : list.children()) {
        if (!predictorDescription(var)) refuse(path + "predictors" + "vars" + var.name(), "not a predictor's description");
      }
    }
  }
  for (const char* key : {"simplified", "sharpened"}) {
    const int idx = r.find_first_idx(key);
    if (idx >= 0 && !isBool(r.at(idx))) refuse(path + key, "neither true nor false");
  }
  const int steps = r.find_first_idx("rule_steps");
  if (steps >= 0 && !wholeCounts(r.at(steps), 3)) refuse(path + "rule_steps", "not the counts of the rules each step removed");
  const int reading = r.find_first_idx("reading");
  if (reading >= 0) {
    const NamedList& rd = r.at(reading);
    std::vector<double> rmse;
    const int agreement = rd.is_list() ? rd.find_first_idx("agreement") : -1;
    const int rmse_idx = rd.is_list() ? rd.find_first_idx("rmse") : -1;
    // Both entries are optional, but "rmse" must hold exactly two numbers when given. Missing
    // values are accepted in either.
    if (!rd.is_list() || (agreement >= 0 && !isAnyNumber(rd.at(agreement))) ||
        (rmse_idx >= 0 && !(numberVector(rd.at(rmse_idx), rmse) && rmse.size() == 2))) {
      refuse(path + "reading", "not the agreement of the reading");
    }
  }
  const int search = r.find_first_idx("search");
  if (search >= 0) {
    if (!r.at(search).is_list()) refuse(path + "search", "not a list");
    // An empty search stands for one that found no system.
    if (r.at(search).size() > 0) checkSystem(requireList(r.at(search), "fuzzy_system", path + "search"),
                                            path + "search" + "fuzzy_system");
  }
}

// The path of the first double that is infinite or NaN, or false.
bool findNonFinite(const NamedList& list, Path& path) {
  // Goes depth first and stops at the first hit. An INT is not tested, as it cannot be infinite or
  // NaN.
  if (list.is_scalar()) {
    const Scalar& value = list.scalar();
    return value.index() == Scalar::DOUBLE && !std::isfinite(value.get<double>());
  }
  for (const NamedList& child : list.children()) {
    path.push_back(child.name());
    // On a hit the path is left as it is, so it names the item found; the pop_back() below runs
    // only for a child without one.
    if (findNonFinite(child, path)) return true;
    path.pop_back();
  }
  return false;
}

}  // namespace

// Meant to run before writing: it covers the whole tree, whatever the keys, and so is wider than
// the checks made on reading.
void checkFiniteNumbers(const NamedList& model) {
  Path path;
  if (findNonFinite(model, path)) {
    refuse(path, "the search gave a number that is not finite, which no reader takes back; no model written "
                 "(rescale the data)");
  }
}

void checkModelFile(const NamedList& model) {
  // Both lists are required, and testing them first is what allows the plain fetch() calls below.
  for (const char* key : {"fuzzy_system", "params"}) {
    const int idx = model.find_first_idx(key);
    if (idx < 0 || !model.at(idx).is_list()) {
      throw std::runtime_error(std::string("no \"") + key +
                               "\" list; write the file with vantrel_write() or 'vantrel learn'");
    }
  }
  const NamedList& system = model.fetch("fuzzy_system");
  checkSystem(system, {"fuzzy_system"});
  checkParams(model.fetch("params"));
  const int fit = model.find_first_idx("fit");
  if (fit >= 0) checkFit(model.at(fit));
  const int quantiles = model.find_first_idx("quantiles");
  // Must stay after checkSystem(), as must checkRPart(), because both look up variables in the
  // system passed to them.
  if (quantiles >= 0) checkQuantiles(model.at(quantiles), system);
  const int r = model.find_first_idx("R");
  if (r >= 0) checkRPart(model.at(r), system);
}

// Returns a copy of a system without the inputs that no rule mentions; outputs, rules and the
// other parts are kept. The system must have passed checkSystem(), since the keys are fetched
// untested.
NamedList usedSystem(const NamedList& system) {
  std::unordered_set<std::string> used;
  for (const NamedList& rule : system.fetch("rules").children()) {
    for (const NamedList& condition : rule.fetch("antecedents").children()) used.insert(condition.name());
  }
  NamedList inputs("input");
  const NamedList& all = system.fetch("variables").fetch("input");
  // Walks the variables and not the set of names, so the file's order is kept: inputs a, b, c with
  // rules on c and a give a, c.
  for (const NamedList& variable : all.children()) {
    if (used.count(variable.name()) > 0) inputs.add(variable.name(), variable);
  }
  // A system of no rules keeps its first input: a system has inputs.
  if (inputs.empty() && all.size() > 0) inputs.add(all.at(0).name(), all.at(0));
  NamedList variables("variables");
  variables.add("input", std::move(inputs));
  variables.add("output", system.fetch("variables").fetch("output"));
  NamedList out(system.name());
  // Only "variables" is replaced; the other parts are copied in their place, so the order of the
  // parts does not change.
  for (const NamedList& part : system.children()) {
    if (part.name() == "variables") {
      out.add("variables", variables);
    } else {
      out.add(part.name(), part);
    }
  }
  return out;
}

NamedList readModelFile(const std::string& path) {
  // A UsageError, so that main() returns status 2 and points to the help, as for other mistakes on
  // the command line.
  if (isStdStream(path)) throw UsageError("MODEL must be a file, not standard input");
  const std::string text = readListFile(path, "model file");
  NamedList model;
  // Parsing, checking and loading run inside this call so that their errors are reported along
  // with the name of the file.
  withContext(inputName(path, "model file"), [&] {
    try {
      model = parseListText(text);
    } catch (const EmptyListText& e) {
      throw std::runtime_error(std::string(e.what()) + "; write it with vantrel_write() or 'vantrel learn'");
    }
    checkModelFile(model);
    // The loaded system is thrown away; the call is made for the errors the library itself raises.
    // It has to follow checkModelFile(), which usedSystem() depends on.
    static_cast<void>(FuzzySystem::load(usedSystem(model.fetch("fuzzy_system"))));
  });
  // The whole model is returned, with the inputs that usedSystem() left out of the trial load.
  return model;
}

}  // namespace cli
}  // namespace vantrel
