#include "rules_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "cli_io.h"
#include "model/fuzzy_system.h"

namespace vantrel {
namespace cli {

namespace {

std::vector<std::string> rankLabels(int k) {
  switch (k) {
    case 2:
      return {"low", "high"};
    case 3:
      return {"low", "medium", "high"};
    case 4:
      return {"very low", "low", "high", "very high"};
    case 5:
      return {"very low", "low", "medium", "high", "very high"};
    default: {
      std::vector<std::string> labels;
      for (int i = 1; i <= k; ++i) labels.push_back("level " + std::to_string(i));
      return labels;
    }
  }
}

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

// The values of a vector as the R package writes them: {".vector":"character", "1":..., "2":...}.
std::vector<std::string> stringVector(const NamedList& encoded) {
  std::vector<std::string> values;
  if (encoded.is_scalar()) {
    values.push_back(encoded.scalar().get<std::string>());
    return values;
  }
  for (const NamedList& child : encoded.children()) {
    if (child.name() != ".vector" && child.name() != ".names") values.push_back(child.scalar().get<std::string>());
  }
  return values;
}

class Labeller {
 public:
  explicit Labeller(const NamedList& model) : variables_(model.fetch("fuzzy_system").fetch("variables")) {
    const NamedList empty;
    const NamedList& response = model.get_list("R", empty).get_list("response", empty);
    if (response.get_string("type", "") == "factor") {
      levels_ = stringVector(response.fetch("levels"));
      const std::vector<double> thresholds =
          model.fetch("params").fetch("fitness_params").fetch("output_vars_defuzz_thresholds").as_numeric_vector();
      if (thresholds.empty()) throw std::runtime_error("the model has no output threshold");
      threshold_ = thresholds[0];
    }
  }

  std::string label(const std::string& side, const std::string& variable, const std::string& set) const {
    const NamedList& sets = variables_.fetch(side).fetch(variable);
    const int idx = sets.find_first_idx(set);
    if (idx < 0) throw std::runtime_error("unknown set '" + set + "' of variable '" + variable + "'");
    const std::string rank = rankLabels(sets.size())[static_cast<size_t>(idx)];
    if (side == "input") return rank;
    const double position = numberOf(sets.at(idx));
    if (levels_.empty()) return rank + " (" + formatLikeR(position) + ")";
    const bool high = position >= threshold_;
    if (levels_.size() == 2) return high ? levels_[1] : levels_[0];
    return high ? "yes" : "no";
  }

 private:
  const NamedList& variables_;
  std::vector<std::string> levels_;
  double threshold_ = 0.0;
};

// A condition names its set either as the name of its first child or as its string value.
std::string setOf(const NamedList& condition) {
  if (condition.is_scalar()) return condition.scalar().get<std::string>();
  return condition.at(0).name();
}

std::string conditions(const NamedList& list, const std::string& side, const char* verb,
                       const Labeller& labeller) {
  std::string text;
  for (const NamedList& condition : list.children()) {
    if (!text.empty()) text += " AND ";
    text += quotedName(condition.name()) + verb + labeller.label(side, condition.name(), setOf(condition));
  }
  return text;
}

}  // namespace

std::string formatLikeR(double x) {
  if (!std::isfinite(x)) return std::isnan(x) ? "NaN" : (x > 0 ? "Inf" : "-Inf");
  if (x == 0) return "0";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3e", x);
  const double v = std::strtod(buffer, nullptr);
  // Significant digits needed at R's default of seven, and the decimal exponent.
  std::snprintf(buffer, sizeof buffer, "%.6e", v);
  const std::string sci(buffer);
  const size_t e = sci.find('e');
  const int exponent = std::atoi(sci.c_str() + e + 1);
  std::string mantissa = sci.substr(0, e);
  mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '-'), mantissa.end());
  mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '.'), mantissa.end());
  const size_t last = mantissa.find_last_not_of('0');
  const int nsig = last == std::string::npos ? 1 : static_cast<int>(last) + 1;
  const int negative = v < 0 ? 1 : 0;
  const int left = exponent >= 0 ? exponent + 1 : 1;
  const int decimals = std::max(0, nsig - exponent - 1);
  const int fixed_width = negative + left + (decimals > 0 ? decimals + 1 : 0);
  const int sci_width = negative + (nsig > 1 ? nsig + 1 : nsig) + (std::abs(exponent) >= 100 ? 5 : 4);
  if (fixed_width <= sci_width) {
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.*e", nsig - 1, v);
  }
  return buffer;
}

std::string rulesText(const NamedList& model) {
  const NamedList& system = model.fetch("fuzzy_system");
  const Labeller labeller(model);
  std::string rules;
  for (const NamedList& rule : system.fetch("rules").children()) {
    const NamedList& antecedents = rule.fetch("antecedents");
    const NamedList& consequents = rule.fetch("consequents");
    if (antecedents.size() == 0 && consequents.size() == 0) continue;
    rules += "  IF " + conditions(antecedents, "input", " IS ", labeller) + " THEN " +
             conditions(consequents, "output", " SHOULD BE ", labeller) + "\n";
  }
  std::string defaults;
  for (const NamedList& rule : system.fetch("default_rules").children()) {
    defaults += "  ELSE " + quotedName(rule.name()) + " SHOULD BE " +
                labeller.label("output", rule.name(), rule.scalar().get<std::string>()) + "\n";
  }
  return "Rules:\n" + (rules.empty() ? std::string("  (none)\n") : rules) + "Default rules:\n" + defaults;
}

void runRules(const std::string& path) {
  if (isStdStream(path)) throw UsageError("MODEL must be a file, not standard input");
  const std::string text = readText(path, "model file");
  std::string rules;
  withContext(inputName(path, "model file"), [&] {
    const NamedList model = parseWholeList(text);
    static_cast<void>(FuzzySystem::load(model.fetch("fuzzy_system")));
    rules = rulesText(model);
  });
  std::cout << rules;
  std::cout.flush();
  if (!std::cout) throw std::runtime_error("cannot write the rules to standard output");
}

}  // namespace cli
}  // namespace vantrel
