#include "rules_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "base/common.h"
#include "cli_io.h"
#include "model_checks.h"
#include "model/fuzzy_system.h"

namespace vantrel {
namespace cli {

namespace {

constexpr int kNbQuantiles = 101;
// Neighbouring sets whose shares of the data differ by less than this read as one set.
constexpr double kSamePlace = 0.02;

std::string quotedName(const std::string& name) {
  std::string text = "\"";
  for (const char c : name) {
    if (c == '"' || c == '\\') text.push_back('\\');
    text.push_back(c);
  }
  return text + "\"";
}

double numberOf(const NamedList& item) {
  const Scalar& value = item.scalar();
  if (value.index() == Scalar::INT) return value.get<int>();
  return value.get<double>();
}

bool isUnset(double x) { return is_na(x) || std::isnan(x); }

// The values of a vector as the R package writes them: {".vector":"character", "1":..., "2":...},
// or a single value.
std::vector<std::string> stringVector(const NamedList& encoded) {
  std::vector<std::string> values;
  if (encoded.is_scalar()) {
    values.push_back(encoded.scalar().get<std::string>());
    return values;
  }
  for (const NamedList& child : encoded.children()) {
    if (child.name().empty() || child.name()[0] != '.') values.push_back(child.scalar().get<std::string>());
  }
  return values;
}

int countItems(const NamedList& list) {
  int n = 0;
  for (const NamedList& child : list.children()) n += child.name().empty() || child.name()[0] != '.';
  return n;
}

// R's mean(): a long double sum, then a correction pass.
double meanLikeR(const std::vector<double>& x) {
  long double s = 0.0L;
  for (const double v : x) s += v;
  s /= static_cast<long double>(x.size());
  if (std::isfinite(static_cast<double>(s))) {
    long double t = 0.0L;
    for (const double v : x) t += (v - s);
    s += t / static_cast<long double>(x.size());
  }
  return static_cast<double>(s);
}

// The share of the data below x, read from the quantiles at 0%, 1%, ..., 100% by inverse linear
// interpolation; where quantiles are tied, the mean of the lowest and highest share.
double placeShare(double x, const std::vector<double>& q) {
  const size_t n = q.size();
  auto p = [n](size_t i) { return static_cast<double>(i) / static_cast<double>(n - 1); };
  double lower;
  if (x <= q[0]) {
    lower = 0;
  } else if (x > q[n - 1]) {
    lower = 1;
  } else {
    // The file's checks keep NaN out; the bounds keep a stray one from reading past the quantiles.
    size_t i = 1;
    while (i < n - 1 && q[i] < x) ++i;
    lower = q[i] == x ? p(i) : p(i - 1) + (x - q[i - 1]) / (q[i] - q[i - 1]) * (p(i) - p(i - 1));
  }
  double upper;
  if (x >= q[n - 1]) {
    upper = 1;
  } else if (x < q[0]) {
    upper = 0;
  } else {
    size_t j = n - 2;
    while (j > 0 && q[j] > x) --j;
    upper = q[j] == x ? p(j) : p(j) + (x - q[j]) / (q[j + 1] - q[j]) * (p(j + 1) - p(j));
  }
  return (lower + upper) / 2;
}

std::string levelWord(double centre) {
  if (centre < 0.2) return "very low";
  if (centre < 0.4) return "low";
  if (centre < 0.6) return "medium";
  if (centre < 0.8) return "high";
  return "very high";
}

// The labels of the sets of one variable, in set order (the algorithm of ?print.vantrel).
std::vector<std::string> setLabels(const std::vector<double>& positions, const std::vector<double>& q,
                                   bool output) {
  const size_t m = positions.size();
  std::vector<std::string> labels(m, "unset");
  std::vector<size_t> order;
  for (size_t i = 0; i < m; ++i) {
    if (!isUnset(positions[i])) order.push_back(i);
  }
  if (order.empty()) return labels;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return positions[a] < positions[b]; });
  std::vector<double> shares(m);
  for (const size_t i : order) shares[i] = placeShare(positions[i], q);
  // Close shares alone do not make one set: on tied data, sets far apart in value share a percentile.
  const double near = kSamePlace * (q.back() - q.front());
  std::vector<std::vector<size_t>> groups(1);
  for (size_t k = 0; k < order.size(); ++k) {
    if (k > 0 && (shares[order[k]] - shares[order[k - 1]] >= kSamePlace ||
                  positions[order[k]] - positions[order[k - 1]] > near)) {
      groups.emplace_back();
    }
    groups.back().push_back(order[k]);
  }
  const size_t nb_groups = groups.size();
  for (size_t g = 0; g < nb_groups; ++g) {
    std::vector<size_t> members = groups[g];
    std::sort(members.begin(), members.end());
    std::vector<double> places, member_shares;
    for (const size_t i : members) {
      places.push_back(positions[i]);
      member_shares.push_back(shares[i]);
    }
    const double place = meanLikeR(places);
    const double share = meanLikeR(member_shares);
    std::string kind = "middle";
    if (!output) {
      if (nb_groups == 1) {
        kind = "whole";
      } else if (g == 0) {
        kind = place >= q.back() ? "whole" : "left";
      } else if (g == nb_groups - 1) {
        kind = place <= q.front() ? "whole" : "right";
      }
    }
    std::string label;
    if (kind == "whole") {
      label = "any value";
    } else {
      const double centre = kind == "left" ? share / 2 : kind == "right" ? (1 + share) / 2 : share;
      const std::string where = kind == "left" ? "\u2264 " : kind == "right" ? "\u2265 " : "about ";
      label = levelWord(centre) + " (" + where + formatPlace(place) + ")";
    }
    for (const size_t i : members) labels[i] = label;
  }
  return labels;
}

// Labels every set of the file's system from the quantiles the file holds; with the R package's
// part, a classifier's conclusions name classes.
class Labeller {
 public:
  explicit Labeller(const NamedList& model) : variables_(model.fetch("fuzzy_system").fetch("variables")) {
    const NamedList empty;
    const NamedList& quantiles = model.get_list("quantiles", empty);
    const NamedList& response = model.get_list("R", empty).get_list("response", empty);
    classifier_ = response.get_string("type", "") == "factor";
    if (classifier_) {
      name_ = response.fetch("name").scalar().get<std::string>();
      levels_ = stringVector(response.fetch("levels"));
      outputs_ = stringVector(response.fetch("outputs"));
      thresholds_ =
          model.fetch("params").fetch("fitness_params").fetch("output_vars_defuzz_thresholds").as_numeric_vector();
      if (thresholds_.empty()) throw std::runtime_error("the model has no output threshold");
    }
    for (const std::string side : {"input", "output"}) {
      if (side == "output" && classifier_) continue;
      for (const NamedList& variable : variables_.fetch(side).children()) {
        std::vector<double> positions;
        for (const NamedList& set : variable.children()) positions.push_back(numberOf(set));
        const std::vector<double> q =
            variableQuantiles(quantiles.get_list(side, empty).get_list(variable.name(), empty), positions, side);
        labels_[side + "\n" + variable.name()] = setLabels(positions, q, side == "output");
      }
    }
  }

  bool classifier() const { return classifier_; }

  std::string label(const std::string& side, const std::string& variable, const std::string& set) const {
    const NamedList& sets = variables_.fetch(side).fetch(variable);
    const int idx = sets.find_first_idx(set);
    if (idx < 0) throw std::runtime_error("unknown set '" + set + "' of variable '" + variable + "'");
    return labels_.at(side + "\n" + variable)[static_cast<size_t>(idx)];
  }

  // The classes a classifier's rule concludes, from the output sets it names.
  std::string classes(const std::vector<std::pair<std::string, std::string>>& sets) const {
    std::vector<bool> yes;
    std::vector<size_t> classes;
    for (size_t i = 0; i < sets.size(); ++i) {
      const NamedList& variable = variables_.fetch("output").fetch(sets[i].first);
      const int idx = variable.find_first_idx(sets[i].second);
      if (idx < 0) throw std::runtime_error("unknown set '" + sets[i].second + "' of '" + sets[i].first + "'");
      const size_t o = static_cast<size_t>(std::find(outputs_.begin(), outputs_.end(), sets[i].first) -
                                           outputs_.begin());
      if (o >= outputs_.size()) throw std::runtime_error("unknown output '" + sets[i].first + "'");
      yes.push_back(numberOf(variable.at(idx)) >= thresholds_[o % thresholds_.size()]);
      classes.push_back(levels_.size() == 2 ? 0 : o);
    }
    const std::string head = quotedName(name_) + " IS ";
    if (levels_.size() == 2) return head + levels_[yes[0] ? 1 : 0];
    std::vector<size_t> chosen;
    for (size_t i = 0; i < sets.size(); ++i) {
      if (yes[i]) chosen.push_back(classes[i]);
    }
    const bool any_yes = !chosen.empty();
    if (!any_yes) chosen = classes;
    std::sort(chosen.begin(), chosen.end());
    std::string text;
    const std::string sep = any_yes ? " OR " : " NOR ";
    for (const size_t c : chosen) text += (text.empty() ? "" : sep) + levels_[c];
    if (any_yes) return head + text;
    return head + (chosen.size() == 1 ? "NOT " : "NEITHER ") + text;
  }

 private:
  // The file's quantiles of a variable; a file without them gets R's fallback: an even spread
  // over the sets' span (inputs) or over [0, 1] (outputs).
  static std::vector<double> variableQuantiles(const NamedList& stored, const std::vector<double>& positions,
                                               const std::string& side) {
    if (stored.size() == kNbQuantiles) return stored.as_numeric_vector();
    double lo = 0, hi = 1;
    if (side == "input") {
      lo = *std::min_element(positions.begin(), positions.end());
      hi = *std::max_element(positions.begin(), positions.end());
    }
    std::vector<double> q(kNbQuantiles);
    const double by = (hi - lo) / (kNbQuantiles - 1);
    for (int i = 0; i < kNbQuantiles; ++i) q[static_cast<size_t>(i)] = lo + i * by;
    q.back() = hi;
    return q;
  }

  const NamedList& variables_;
  bool classifier_ = false;
  std::string name_;
  std::vector<std::string> levels_;
  std::vector<std::string> outputs_;
  std::vector<double> thresholds_;
  std::map<std::string, std::vector<std::string>> labels_;
};

// A condition names its set either as the name of its first child or as its string value.
std::string setOf(const NamedList& condition) {
  if (condition.is_scalar()) return condition.scalar().get<std::string>();
  return condition.at(0).name();
}

std::vector<std::pair<std::string, std::string>> conditionSets(const NamedList& list) {
  std::vector<std::pair<std::string, std::string>> sets;
  for (const NamedList& condition : list.children()) sets.emplace_back(condition.name(), setOf(condition));
  return sets;
}

std::string joined(const std::vector<std::pair<std::string, std::string>>& sets, const std::string& side,
                   const char* verb, const Labeller& labeller) {
  std::string text;
  for (const auto& set : sets) {
    if (!text.empty()) text += " AND ";
    text += quotedName(set.first) + verb + labeller.label(side, set.first, set.second);
  }
  return text;
}

std::string conclusion(const std::vector<std::pair<std::string, std::string>>& sets, const Labeller& labeller) {
  if (sets.empty()) return "nothing";
  if (labeller.classifier()) return labeller.classes(sets);
  return joined(sets, "output", " SHOULD BE ", labeller);
}

}  // namespace

std::string formatPlace(double x) {
  if (std::isnan(x)) return "NA";
  if (std::isinf(x)) return x > 0 ? "Inf" : "-Inf";
  if (x == 0) return "0";
  const int decimals = static_cast<int>(std::max(0.0, 2 - std::floor(std::log10(std::fabs(x)))));
  std::vector<char> buffer(static_cast<size_t>(decimals) + 400);
  std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, x);
  std::string text(buffer.data());
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  if (text == "-0") text = "0";
  return text;
}

std::vector<double> quantilesLikeR(std::vector<double> values) {
  values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return isUnset(v); }), values.end());
  std::vector<double> q(kNbQuantiles, MISSING_DATA_DOUBLE);
  if (values.empty()) return q;
  std::sort(values.begin(), values.end());
  const double n = static_cast<double>(values.size());
  for (int k = 0; k < kNbQuantiles; ++k) {
    // R's seq(0, 1, by = 0.01) and type-7 index, operation for operation.
    const double prob = k * 0.01;
    const double index = 1 + (n - 1) * prob;
    const double lo = std::floor(index);
    const double hi = std::ceil(index);
    double value = values[static_cast<size_t>(lo) - 1];
    const double above = values[static_cast<size_t>(hi) - 1];
    if (index > lo && above != value) {
      const double h = index - lo;
      value = (1 - h) * value + h * above;
    }
    q[static_cast<size_t>(k)] = value;
  }
  return q;
}

NamedList dataQuantiles(const DataFrame& data, int nb_outputs) {
  NamedList input("input");
  NamedList output("output");
  for (int j = 0; j < data.nbcols(); ++j) {
    NamedList& side = j < data.nbcols() - nb_outputs ? input : output;
    side.add(data.colnames()[static_cast<size_t>(j)], quantilesLikeR(data.column(j)));
  }
  NamedList quantiles("quantiles");
  quantiles.add("input", std::move(input));
  quantiles.add("output", std::move(output));
  return quantiles;
}

std::string rulesText(const NamedList& model) {
  const NamedList& system = model.fetch("fuzzy_system");
  const Labeller labeller(model);
  std::string rules;
  for (const NamedList& rule : system.fetch("rules").children()) {
    rules += "  IF " + joined(conditionSets(rule.fetch("antecedents")), "input", " IS ", labeller) + " THEN " +
             conclusion(conditionSets(rule.fetch("consequents")), labeller) + "\n";
  }
  const auto defaults = conditionSets(system.fetch("default_rules"));
  std::string else_lines;
  if (labeller.classifier()) {
    else_lines = "  ELSE " + conclusion(defaults, labeller) + "\n";
  } else {
    for (const auto& set : defaults) else_lines += "  ELSE " + conclusion({set}, labeller) + "\n";
  }
  // The heading R prints: how many rules the search found and how many the simplification kept.
  const NamedList empty;
  const NamedList& r_part = model.get_list("R", empty);
  const int kept = system.fetch("rules").size();
  int found = kept;
  if (r_part.find_first_idx("search") >= 0) {
    found = countItems(r_part.fetch("search").fetch("fuzzy_system").fetch("rules"));
  }
  const int simplified_idx = r_part.find_first_idx("simplified");
  const bool simplified = simplified_idx >= 0 && r_part.at(simplified_idx).is_scalar() &&
                          r_part.at(simplified_idx).scalar().index() == Scalar::BOOL &&
                          r_part.at(simplified_idx).scalar().get<bool>();
  const std::string heading =
      simplified
          ? "Rules (" + std::to_string(found) + " found by the search, " + std::to_string(kept) +
                " kept by the simplification):\n"
          : "Rules (" + std::to_string(found) + ", as found by the search):\n";
  return heading + (rules.empty() ? std::string("  (none)\n") : rules) + "Default rules:\n" + else_lines;
}

void runRules(const std::string& path) {
  const NamedList model = readModelFile(path);
  std::string rules;
  withContext(inputName(path, "model file"), [&] { rules = rulesText(model); });
  std::cout << rules;
  std::cout.flush();
  if (!std::cout) throw std::runtime_error("cannot write the rules to standard output");
}

}  // namespace cli
}  // namespace vantrel
