/*
 * Turns the tree of a model file into the ExportModel that the writers print. exportModel drives
 * it: readBlock turns rules and default rules into set indices, setPositions checks the sets those
 * indices point into, and readInput traces each column used by a rule back to a column of the
 * data. The helpers at the top undo the R encoding, so the later steps see plain strings and
 * numbers. Classifiers then get a threshold, or a class order and class shares. The values
 * returned are copies, but the helpers pass around pointers into the tree, which must stay alive
 * while the model is read.
 */
#include "export_model.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/common.h"

namespace vantrel {
namespace cli {

namespace {

// ---- values the R package writes with r_encode() (R/io.R) ----

bool isMarker(const NamedList& item) { return !item.name().empty() && item.name()[0] == '.'; }

// The first item alone decides: a ".vector" marker further down leaves the item a plain named
// list.
bool isEncodedVector(const NamedList& item) {
  return item.is_list() && item.size() > 0 && item.at(0).name() == ".vector";
}

bool isNull(const NamedList& item) { return item.is_list() && item.size() > 0 && item.at(0).name() == ".null"; }

// The elements of a vector or list: a single value, the numbered items of an encoded vector, or the
// items of a named list.
std::vector<const NamedList*> elements(const NamedList& item) {
  // The pointers lead into the given item and are valid as long as it is.
  std::vector<const NamedList*> out;
  if (item.is_scalar()) {
    out.push_back(&item);
    return out;
  }
  // A null comes before the loop, which would otherwise return the ".null" marker itself as an
  // element.
  if (isNull(item)) return out;
  const bool encoded = isEncodedVector(item);
  for (const NamedList& child : item.children()) {
    // Markers are dropped from encoded vectors alone; in a plain named list, an item whose name
    // begins with a dot is data and stays.
    if (!encoded || !isMarker(child)) out.push_back(&child);
  }
  return out;
}

std::vector<std::string> strings(const NamedList& item) {
  std::vector<std::string> out;
  for (const NamedList* e : elements(item)) out.push_back(e->scalar().get<std::string>());
  return out;
}

// A value that is neither an int nor a double, such as a string, becomes NaN instead of an error,
// so a caller that needs real numbers has to test for it, as setPositions does.
double number(const NamedList& item) {
  const Scalar& value = item.scalar();
  if (value.index() == Scalar::INT) return value.get<int>();
  if (value.index() == Scalar::DOUBLE) return value.get<double>();
  return std::nan("");
}

std::vector<double> numbers(const NamedList& item) {
  std::vector<double> out;
  for (const NamedList* e : elements(item)) out.push_back(number(*e));
  return out;
}

// The names of an encoded vector, or of a named list's items.
std::vector<std::string> elementNames(const NamedList& item) {
  if (isEncodedVector(item)) {
    const NamedList empty;
    return strings(item.get_list(".attributes", empty).get_list("names", empty));
  }
  std::vector<std::string> out;
  for (const NamedList* e : elements(item)) out.push_back(e->name());
  return out;
}

// An absent item, a null one and a list that is not a list at all give the same nullptr, so
// callers need one test for "nothing there".
const NamedList* element(const NamedList& list, const std::string& name) {
  const int idx = list.is_list() ? list.find_first_idx(name) : -1;
  if (idx < 0 || isNull(list.at(idx))) return nullptr;
  return &list.at(idx);
}

// ---- the system ----

std::string setOf(const NamedList& condition) {
  // A condition is written either as the bare name of a set or as a list whose first item carries
  // the set's name.
  if (condition.is_scalar()) return condition.scalar().get<std::string>();
  return condition.at(0).name();
}

// The index counts the sets in file order. setPositions keeps the same order, so the result can be
// used directly as a subscript into the positions it returns.
int setIndex(const NamedList& sets, const std::string& set, const std::string& what) {
  const int k = sets.find_first_idx(set);
  if (k < 0) throw std::runtime_error("the model names the set '" + set + "' that " + what + " does not have");
  return k;
}

std::vector<double> setPositions(const NamedList& sets, const std::string& what) {
  std::vector<double> p;
  for (const NamedList& set : sets.children()) {
    const double x = set.is_scalar() ? number(set) : std::nan("");
    // This test has to come before the order test below: a NaN compares false with every number,
    // so std::is_sorted would accept 1, NaN, 0.
    if (!std::isfinite(x) || is_na(x))
      throw std::runtime_error("the sets of " + what + " have a missing or infinite position; such a model cannot be exported");
    p.push_back(x);
  }
  // Equal neighbours pass: 0, 5, 5 is accepted, while 0, 5, 3 throws.
  if (!std::is_sorted(p.begin(), p.end()))
    throw std::runtime_error("the sets of " + what + " are not in ascending order; such a model cannot be exported");
  return p;
}

std::string inputWhat(const std::string& name) { return "input '" + name + "'"; }
std::string outputWhat(const std::string& name) { return "output '" + name + "'"; }

// targets maps the place of an output in this system to its index in ExportModel::outputs.
// Conclusions store the mapped index, whereas defaults follow the system's own order of outputs.
ExportBlock readBlock(const NamedList& system, const std::vector<int>& targets) {
  const NamedList& inputs = system.fetch("variables").fetch("input");
  const NamedList& outputs = system.fetch("variables").fetch("output");
  ExportBlock block;
  block.outputs = targets;
  for (const NamedList& rule : system.fetch("rules").children()) {
    const NamedList& antecedents = rule.fetch("antecedents");
    for (const NamedList& c : antecedents.children()) {
      // Each column is kept once, in the order in which the rules first name it.
      if (std::find(block.used.begin(), block.used.end(), c.name()) == block.used.end()) block.used.push_back(c.name());
    }
    if (antecedents.size() == 0) continue;
    ExportRule r;
    for (const NamedList& c : antecedents.children()) {
      r.conditions.push_back({c.name(), setIndex(inputs.fetch(c.name()), setOf(c), inputWhat(c.name()))});
    }
    for (const NamedList& c : rule.fetch("consequents").children()) {
      // An output the system lacks gives -1, which the cast turns into a huge index. Braces
      // evaluate from left to right, so targets.at throws std::out_of_range before outputs.at sees
      // the -1.
      const int o = outputs.find_first_idx(c.name());
      r.conclusions.push_back({targets.at(static_cast<size_t>(o)), setIndex(outputs.at(o), setOf(c), outputWhat(c.name()))});
    }
    block.rules.push_back(r);
  }
  // A later default rule for an output replaces an earlier one, as in the library.
  const NamedList& defaults = system.fetch("default_rules");
  // One default is pushed per output, in output order, so defaults[i] belongs to outputs[i] of the
  // block; writers look it up by that shared position.
  for (const NamedList& output : outputs.children()) {
    const NamedList* last = nullptr;
    for (const NamedList& d : defaults.children()) {
      if (d.name() == output.name()) last = &d;
    }
    if (last == nullptr) throw std::runtime_error("the model has no default rule for the output '" + output.name() + "'");
    block.defaults.push_back(setIndex(output, setOf(*last), outputWhat(output.name())));
  }
  // Positions are read and checked for all inputs, even those no rule names, so a bad set in an
  // unused input also stops the export.
  for (const NamedList& input : inputs.children()) block.sets[input.name()] = setPositions(input, inputWhat(input.name()));
  return block;
}

// ---- inputs ----

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A formula term that names a data column: the column's name, else "" (R's term_column()).
std::string termColumn(const std::string& label) {
  if (!label.empty() && (isLetter(label[0]) || label[0] == '.') &&
      std::all_of(label.begin(), label.end(), [](char c) { return isLetter(c) || isDigit(c) || c == '.' || c == '_'; })) {
    return label;
  }
  // What is left is a name in backquotes: `my col` gives my col.
  if (label.size() < 2 || label.front() != '`' || label.back() != '`') return "";
  std::string name;
  for (size_t i = 1; i + 1 < label.size(); ++i) {
    // A bare backquote inside means that the label is more than one name, as in `a`:`b`, which
    // also begins and ends with a backquote.
    if (label[i] == '`') return "";
    if (label[i] == '\\') {
      // A backslash just before the last backquote escapes it, so the name has no closing quote.
      if (i + 2 >= label.size()) return "";
      ++i;
    }
    name.push_back(label[i]);
  }
  return name;
}

struct Predictor {
  std::string name;
  std::string type;
  std::vector<std::string> levels;
  std::vector<std::string> columns;
};

ExportInput readInput(const std::vector<Predictor>& predictors, const NamedList* design, const std::string& column) {
  const Predictor* owner = nullptr;
  for (const Predictor& p : predictors) {
    if (std::find(p.columns.begin(), p.columns.end(), column) != p.columns.end()) owner = &p;
  }
  // Without a description of the predictor, the column is taken to be a numeric column of the data
  // under its own name.
  if (owner == nullptr) return {column, column, "numeric", {}, ""};
  ExportInput input{column, owner->name, owner->type, owner->levels, ""};
  if (owner->type == "factor") {
    input.level = column;
    // For the predictor "sex", the column "sex=m" loses "sex=" and leaves the level "m". If the
    // prefix is not found, the whole column name serves as the level.
    const std::string prefix = owner->name + "=";
    const size_t at = column.find(prefix);
    if (at != std::string::npos) input.level.erase(at, prefix.size());
  }
  if (design != nullptr) {
    const NamedList empty;
    const NamedList* plain_list = element(*design, "plain");
    const std::vector<std::string> plain = plain_list ? strings(*plain_list) : std::vector<std::string>();
    const bool is_plain = std::find(plain.begin(), plain.end(), owner->name) != plain.end();
    // This text stays only if no term is found for the column, and then appears in the error
    // message.
    std::string term = "NA";
    if (is_plain) {
      term = owner->name;
    } else if (const NamedList* terms = element(*design, "column_terms")) {
      const std::vector<std::string> names = elementNames(*terms);
      const std::vector<std::string> values = strings(*terms);
      for (size_t i = 0; i < names.size() && i < values.size(); ++i) {
        if (names[i] == column) {
          term = values[i];
          break;
        }
      }
    }
    // A plain predictor is a data column of that name, whatever characters the name holds.
    input.source = is_plain ? owner->name : term == column ? termColumn(term) : "";
    // An empty source means that no single data column holds the input. The term "log(x)" ends
    // here even when the column has that very name, because termColumn rejects the parenthesis; so
    // does a term that differs from its column.
    if (input.source.empty()) {
      throw std::runtime_error("the rules use the input '" + column + "', which the formula computes (term " + term +
                               "); an exported model reads the data's own columns: add it to the data as a column "
                               "and learn the model from that column");
    }
  }
  return input;
}

// A missing description gives an empty list, and readInput then falls back to numeric columns.
std::vector<Predictor> readPredictors(const NamedList* predictors) {
  std::vector<Predictor> out;
  if (predictors == nullptr) return out;
  const NamedList* vars = element(*predictors, "vars");
  if (vars == nullptr) return out;
  for (const NamedList* var : elements(*vars)) {
    Predictor p;
    p.name = var->fetch("name").scalar().get<std::string>();
    p.type = var->fetch("type").scalar().get<std::string>();
    if (const NamedList* levels = element(*var, "levels")) p.levels = strings(*levels);
    p.columns = strings(var->fetch("columns"));
    out.push_back(p);
  }
  return out;
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) text += (i > 0 ? separator : "") + parts[i];
  return text;
}

}  // namespace

ExportModel exportModel(const NamedList& model) {
  const NamedList empty;
  const NamedList& system = model.fetch("fuzzy_system");
  const NamedList& r_part = model.get_list("R", empty);
  // The R part is optional. Without a response, the model is read as a regression named after its
  // outputs.
  const NamedList* response = element(r_part, "response");
  const NamedList& outputs = system.fetch("variables").fetch("output");
  const std::vector<std::string> output_names = outputs.names();

  ExportModel m;
  m.name = response ? response->fetch("name").scalar().get<std::string>() : joined(output_names, ", ");
  const bool classes = response && response->get_string("type", "") == "factor";
  if (classes) {
    m.levels = strings(response->fetch("levels"));
    m.kind = m.levels.size() == 2 ? ExportKind::TwoClasses : ExportKind::Classes;
    m.title.push_back("Fuzzy rule-based classifier of " + m.name + " (" + std::to_string(m.levels.size()) +
                      " classes: " + joined(m.levels, ", ") + ")");
  } else {
    m.title.push_back("Fuzzy rule-based regression of " + m.name);
  }
  double empty_value = 0;
  if (!classes && response) {
    if (const NamedList* range = element(*response, "range")) {
      const std::vector<double> r = numbers(*range);
      // Maps 0 on the unit scale to the response's range: for 10 to 30 this is 0 * 20 + 10 = 10.
      // Classifiers, and models without a range of two numbers, keep 0.
      if (r.size() == 2) empty_value = 0 * (r[1] - r[0]) + r[0];
    }
  }
  // There is one system here, so each output maps to itself and belongs to block 0.
  std::vector<int> targets;
  for (size_t o = 0; o < output_names.size(); ++o) targets.push_back(static_cast<int>(o));
  m.blocks.push_back(readBlock(system, targets));
  for (size_t o = 0; o < output_names.size(); ++o) {
    ExportOutput out;
    out.name = output_names[o];
    out.empty = empty_value;
    out.block = 0;
    out.values = setPositions(outputs.at(static_cast<int>(o)), outputWhat(output_names[o]));
    m.outputs.push_back(out);
  }

  // Inputs follow the predictors' column order where it is given, else the system's. Columns that
  // no rule names are left out, so they cannot trigger the formula error in readInput.
  std::vector<std::string> columns = system.fetch("variables").fetch("input").names();
  const NamedList* predictors = element(r_part, "predictors");
  if (predictors != nullptr && element(*predictors, "columns") != nullptr) columns = strings(predictors->fetch("columns"));
  // This reference points into m.blocks, so no block may be added while it is in use.
  const std::vector<std::string>& used = m.blocks[0].used;
  const std::vector<Predictor> vars = readPredictors(predictors);
  const NamedList* design = element(r_part, "design");
  for (const std::string& column : columns) {
    if (std::find(used.begin(), used.end(), column) != used.end()) m.inputs.push_back(readInput(vars, design, column));
  }

  if (m.kind == ExportKind::TwoClasses) {
    const std::vector<double> thresholds =
        model.fetch("params").fetch("fitness_params").fetch("output_vars_defuzz_thresholds").as_numeric_vector();
    if (thresholds.empty()) throw std::runtime_error("the model has no output threshold");
    // Two classes are decided on one output, so the first threshold is the one that counts.
    m.threshold = thresholds[0];
  }
  if (m.kind == ExportKind::Classes) {
    const size_t k = m.levels.size();
    const NamedList* counts_item = element(*response, "counts");
    const std::vector<double> counts = counts_item ? numbers(*counts_item) : std::vector<double>();
    // Counts are used if there is one per level. Otherwise the classes keep level order and get
    // equal shares.
    const bool valid = counts.size() == k;
    for (size_t j = 0; j < k; ++j) m.order.push_back(static_cast<int>(j));
    double total = 0;
    for (const double c : counts) total += c;
    if (valid) {
      // The sort must be stable to keep ties in level order: counts 10, 30, 10 give the order 1,
      // 0, 2 and the shares 0.2, 0.6, 0.2.
      std::stable_sort(m.order.begin(), m.order.end(),
                       [&](int a, int b) { return counts[static_cast<size_t>(a)] > counts[static_cast<size_t>(b)]; });
    }
    for (size_t j = 0; j < k; ++j) m.shares.push_back(valid && total > 0 ? counts[j] / total : 1.0 / static_cast<double>(k));
  }
  return m;
}

}  // namespace cli
}  // namespace vantrel
