#include "rules_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <numeric>
#include <set>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/common.h"
#include "cli_io.h"
#include "model_checks.h"
#include "model/fuzzy_system.h"

namespace vantrel {
namespace cli {

namespace {

constexpr int kNbQuantiles = 101;
constexpr size_t kWrapWidth = 100;
const char* const kLe = "\u2264";
const char* const kGe = "\u2265";
// What a rule inside a broader one of the same conclusion adds: true however often that one counts.
const char* const kInsideNote =
    " (inside a broader rule of the same conclusion: where it holds, its vote adds to that rule's)";

// Quotes and backslashes inside the name are escaped, so a"b becomes "a\"b".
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

const NamedList& emptyList() {
  static const NamedList empty;
  return empty;
}

// The values of a vector as the R package writes it: {".vector":"character", "1":..., "2":...},
// or a single value.
std::vector<std::string> stringVector(const NamedList& encoded) {
  std::vector<std::string> values;
  if (encoded.is_scalar()) {
    values.push_back(encoded.scalar().get<std::string>());
    return values;
  }
  for (const NamedList& child : encoded.children()) {
    // Names beginning with a dot, such as ".vector", describe the encoding and are not values.
    if (child.name().empty() || child.name()[0] != '.') values.push_back(child.scalar().get<std::string>());
  }
  return values;
}

std::vector<double> numberVector(const NamedList& encoded) {
  std::vector<double> values;
  if (encoded.is_scalar()) {
    values.push_back(numberOf(encoded));
    return values;
  }
  for (const NamedList& child : encoded.children()) {
    if (child.name().empty() || child.name()[0] != '.') values.push_back(numberOf(child));
  }
  return values;
}

// Counts by the same rule as stringVector: entries whose name begins with a dot are left out.
int countItems(const NamedList& list) {
  int n = 0;
  for (const NamedList& child : list.children()) n += child.name().empty() || child.name()[0] != '.';
  return n;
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

// Each band includes its lower bound: 0.2 is "low", not "very low".
std::string levelWord(double centre) {
  if (centre < 0.2) return "very low";
  if (centre < 0.4) return "low";
  if (centre < 0.6) return "medium";
  if (centre < 0.8) return "high";
  return "very high";
}

bool usable(double x) { return std::isfinite(x) && !is_na(x); }

struct Interval {
  double lower;
  double upper;
};

// Where each set holds (membership at least one half): between the midpoints with its neighbours.
std::vector<Interval> setIntervals(const std::vector<double>& positions) {
  const size_t n = positions.size();
  std::vector<Interval> out(n, {-HUGE_VAL, HUGE_VAL});
  for (size_t k = 0; k + 1 < n; ++k) {
    const double mid = positions[k + 1] / 2 + positions[k] / 2;
    out[k].upper = mid;
    out[k + 1].lower = mid;
  }
  return out;
}

// A number as exact decimal digits: its sign, its significant digits (none for 0) and the power of
// ten of the first, from a text in fixed or scientific notation.
struct Decimal {
  bool negative = false;
  std::string digits;
  int power = 0;
};

Decimal decimalDigits(const std::string& text) {
  Decimal d;
  size_t start = 0;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    d.negative = text[0] == '-';
    start = 1;
  }
  const size_t e = text.find('e');
  const std::string mantissa = text.substr(start, e == std::string::npos ? std::string::npos : e - start);
  const int exponent = e == std::string::npos ? 0 : std::atoi(text.c_str() + e + 1);
  const size_t point = mantissa.find('.');
  const std::string whole = mantissa.substr(0, point);
  const std::string all = whole + (point == std::string::npos ? "" : mantissa.substr(point + 1));
  const size_t lead = std::min(all.find_first_not_of('0'), all.size());
  d.digits = all.substr(lead);
  d.digits.erase(d.digits.find_last_not_of('0') + 1);
  d.power = exponent + static_cast<int>(whole.size()) - 1 - static_cast<int>(lead);
  return d;
}

// Whether x lies below (-1), at (0) or above (1) the number that `text` writes, exactly: as decimal
// digits, never through a conversion of the text to a double, which R rounds otherwise.
int compareDecimal(double x, const std::string& text) {
  char buffer[96];
  std::snprintf(buffer, sizeof(buffer), "%.60e", x);
  const Decimal a = decimalDigits(buffer), b = decimalDigits(text);
  auto signOf = [](const Decimal& d) { return d.digits.empty() ? 0 : d.negative ? -1 : 1; };
  const int sa = signOf(a), sb = signOf(b);
  if (sa != sb || sa == 0) return (sa > sb) - (sa < sb);
  int magnitude = (a.power > b.power) - (a.power < b.power);
  if (magnitude == 0) {
    const size_t n = std::max(a.digits.size(), b.digits.size());
    const std::string da = a.digits + std::string(n - a.digits.size(), '0');
    const std::string db = b.digits + std::string(n - b.digits.size(), '0');
    const int c = da.compare(db);
    magnitude = (c > 0) - (c < 0);
  }
  return sa * magnitude;
}

// The fewest significant digits, three at least, that print an end so that no training quantile
// lies between the printed and the true end, both included (each end bounds two sets, below for
// one and above for the other). A quantile right at the end reads right only where the end prints
// exactly; where no digits write it exactly, the value is left to the two sets, which both hold.
int endDigits(double end, const std::vector<double>& q) {
  bool at_end = false, printable = false;
  for (const double v : q) at_end = at_end || v == end;
  for (int digits = 3; digits <= 17 && at_end && !printable; ++digits) {
    printable = compareDecimal(end, formatNumber(end, digits)) == 0;
  }
  for (int digits = 3; digits <= 17; ++digits) {
    const std::string text = formatNumber(end, digits);
    const int side = compareDecimal(end, text);
    if (side == 0) return digits;
    bool between = false;
    for (const double v : q) {
      if (!usable(v) || (v == end && !printable)) continue;
      between = between || (side > 0 ? v <= end && compareDecimal(v, text) >= 0
                                      : v >= end && compareDecimal(v, text) <= 0);
    }
    if (!between) return digits;
  }
  return 17;
}

std::string intervalText(const Interval& iv, int lower_digits, int upper_digits) {
  const bool low_open = std::isinf(iv.lower), high_open = std::isinf(iv.upper);
  if (low_open && high_open) return "any value";
  if (low_open) return std::string(kLe) + " " + formatNumber(iv.upper, upper_digits);
  if (high_open) return std::string(kGe) + " " + formatNumber(iv.lower, lower_digits);
  if (iv.lower == iv.upper) return "= " + formatNumber(iv.lower, lower_digits);
  return formatNumber(iv.lower, lower_digits) + " to " + formatNumber(iv.upper, upper_digits);
}

// The interval texts: every end with the digits it needs against the quantiles q, and more, the
// same for all ends, where sets whose intervals differ would otherwise print the same text or the
// two ends of an interval the same number.
std::vector<std::string> intervalTexts(const std::vector<Interval>& intervals, const std::vector<double>& q) {
  std::vector<int> need_lower, need_upper;
  for (const Interval& iv : intervals) {
    need_lower.push_back(std::isfinite(iv.lower) ? endDigits(iv.lower, q) : 3);
    need_upper.push_back(std::isfinite(iv.upper) ? endDigits(iv.upper, q) : 3);
  }
  std::vector<std::string> texts;
  for (int digits = 3; digits <= 17; ++digits) {
    texts.clear();
    std::vector<std::string> lows, highs;
    for (size_t i = 0; i < intervals.size(); ++i) {
      const int dl = std::max(digits, need_lower[i]), du = std::max(digits, need_upper[i]);
      texts.push_back(intervalText(intervals[i], dl, du));
      lows.push_back(formatNumber(intervals[i].lower, dl));
      highs.push_back(formatNumber(intervals[i].upper, du));
    }
    bool clash = false;
    // The first interval of each text: another interval of the same text clashes with it.
    std::unordered_map<std::string, size_t> first;
    for (size_t i = 0; i < texts.size() && !clash; ++i) {
      const Interval& iv = intervals[i];
      clash = std::isfinite(iv.lower) && std::isfinite(iv.upper) && iv.lower < iv.upper && lows[i] == highs[i];
      const auto [at, fresh] = first.emplace(texts[i], i);
      if (!fresh) clash = clash || iv.lower != intervals[at->second].lower || iv.upper != intervals[at->second].upper;
    }
    if (!clash) break;
  }
  return texts;
}

// What a column holds for the model, from the R package's encoding of its predictors: a number,
// or coded values with the names a condition gives them.
struct Meaning {
  std::string name;
  bool coded = false;
  std::vector<double> values;
  std::vector<std::string> names;
  std::string yes;  // the level of a 0/1 column of a factor of more than two levels
};

// The predictor of each column of the R package's encoding, the first that names it, found once
// for all columns: a model may have 100,000.
std::unordered_map<std::string, const NamedList*> columnPredictors(const NamedList& model) {
  const NamedList& vars =
      model.get_list("R", emptyList()).get_list("predictors", emptyList()).get_list("vars", emptyList());
  std::unordered_map<std::string, const NamedList*> out;
  for (const NamedList& var : vars.children()) {
    const int columns_idx = var.is_list() ? var.find_first_idx("columns") : -1;
    if (columns_idx < 0) continue;
    for (const std::string& column : stringVector(var.at(columns_idx))) out.emplace(column, &var);
  }
  return out;
}

Meaning columnMeaning(const std::unordered_map<std::string, const NamedList*>& predictors, const std::string& column) {
  const auto found = predictors.find(column);
  if (found != predictors.end()) {
    const NamedList& var = *found->second;
    Meaning m;
    m.name = var.get_string("name", column);
    const std::string type = var.get_string("type", "numeric");
    const int levels_idx = var.find_first_idx("levels");
    const std::vector<std::string> levels =
        levels_idx >= 0 ? stringVector(var.at(levels_idx)) : std::vector<std::string>();
    if (type == "factor") {
      m.coded = true;
      m.values = {0, 1};
      if (levels.size() == 2) {
        m.names = levels;
      } else {
        for (const std::string& level : levels) {
          if (m.name + "=" + level == column) m.yes = level;
        }
        m.names = {"NOT " + m.yes, m.yes};
      }
    } else if (type == "ordered") {
      m.coded = true;
      for (size_t i = 0; i < levels.size(); ++i) m.values.push_back(static_cast<double>(i + 1));
      m.names = levels;
    } else if (type == "logical") {
      m.coded = true;
      m.values = {0, 1};
      m.names = {"FALSE", "TRUE"};
    } else {
      const int binary = var.find_first_idx("binary");
      if (binary >= 0 && var.at(binary).is_scalar() && var.at(binary).scalar().index() == Scalar::BOOL &&
          var.at(binary).scalar().get<bool>()) {
        m.coded = true;
        m.values = {0, 1};
        m.names = {"0", "1"};
      }
    }
    return m;
  }
  Meaning plain;
  plain.name = column;
  return plain;
}

std::string valuesLabel(const Meaning& m, const Interval& iv) {
  std::vector<std::string> held;
  for (size_t i = 0; i < m.values.size(); ++i) {
    if (m.values[i] >= iv.lower && m.values[i] <= iv.upper) held.push_back(m.names[i]);
  }
  if (held.size() == m.values.size()) return "any value";
  if (held.empty()) return "no value";
  if (!m.yes.empty()) return held[0] == m.yes ? m.yes : "NOT " + m.yes;
  if (held.size() == 1) return held[0];
  if (held.size() == 2) return held[0] + " or " + held[1];
  if (held.size() == 3) return held[0] + ", " + held[1] + " or " + held[2];
  return held.front() + " to " + held.back();
}

bool startsWithSign(const std::string& label) {
  for (const std::string& prefix : {std::string(kLe) + " ", std::string(kGe) + " ", std::string("= ")}) {
    if (label.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

// Lines of at most kWrapWidth characters, broken between words, as the R package breaks them.
std::string wrapWords(const std::string& text) {
  std::string out, line, word;
  std::istringstream words(text);
  auto width = [](const std::string& s) {
    size_t n = 0;
    for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
  };
  while (std::getline(words, word, ' ')) {
    if (!line.empty() && width(line) + 1 + width(word) > kWrapWidth) {
      out += line + "\n";
      line = word;
    } else {
      line = line.empty() ? word : line + " " + word;
    }
  }
  return out + line + "\n";
}

std::string shareText(double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%.1f%%", 100 * x);
  return buffer;
}

bool isNumberItem(const NamedList& item) {
  return item.is_scalar() && (item.scalar().index() == Scalar::INT || item.scalar().index() == Scalar::DOUBLE);
}

// Reads the file's model as the R package's print() does: conditions by where their sets hold,
// conclusions of a classifier as classes, of other outputs as values.
class RulesReader {
 public:
  explicit RulesReader(const NamedList& model)
      : model_(model), system_(model.fetch("fuzzy_system")), variables_(system_.fetch("variables")) {
    const NamedList& response = model.get_list("R", emptyList()).get_list("response", emptyList());
    classifier_ = response.get_string("type", "") == "factor";
    if (classifier_) {
      name_ = response.fetch("name").scalar().get<std::string>();
      levels_ = stringVector(response.fetch("levels"));
      outputs_ = stringVector(response.fetch("outputs"));
      thresholds_ =
          model.fetch("params").fetch("fitness_params").fetch("output_vars_defuzz_thresholds").as_numeric_vector();
      if (thresholds_.empty()) throw std::runtime_error("the model has no output threshold");
      const int counts = response.find_first_idx("counts");
      if (counts >= 0) counts_ = numberVector(response.at(counts));
    }
    for (const std::string& output : outputs_) output_index_.emplace(output, output_index_.size());
    // Every lookup by name goes through these maps: a model may have 100,000 variables, and only
    // those that the rules use are labelled.
    for (const NamedList& variable : variables_.fetch("input").children()) inputs_.emplace(variable.name(), &variable);
    for (const NamedList& variable : variables_.fetch("output").children()) {
      outputs_by_name_.emplace(variable.name(), &variable);
    }
    std::unordered_map<std::string, const NamedList*> quantiles;
    for (const NamedList& q : model.get_list("quantiles", emptyList()).get_list("input", emptyList()).children()) {
      quantiles.emplace(q.name(), &q);
    }
    const std::unordered_map<std::string, const NamedList*> predictors = columnPredictors(model);
    for (const NamedList& rule : system_.fetch("rules").children()) {
      for (const NamedList& condition : rule.fetch("antecedents").children()) {
        if (input_labels_.count(condition.name()) > 0) continue;
        const auto q = quantiles.find(condition.name());
        input_labels_.emplace(condition.name(), inputLabels(variable("input", condition.name()),
                                                            q == quantiles.end() ? emptyList() : *q->second,
                                                            columnMeaning(predictors, condition.name())));
      }
      for (const NamedList& condition : rule.fetch("consequents").children()) named_.insert(condition.name());
    }
    for (const NamedList& variable : variables_.fetch("output").children()) {
      std::vector<double> values;
      for (const NamedList& set : variable.children()) values.push_back(numberOf(set));
      std::vector<std::string> texts;
      for (int digits = 3; digits <= 17; ++digits) {
        texts.clear();
        for (const double v : values) texts.push_back(formatNumber(v, digits));
        bool clash = false;
        std::unordered_map<std::string, double> first;
        for (size_t i = 0; i < texts.size() && !clash; ++i) {
          const auto [at, fresh] = first.emplace(texts[i], values[i]);
          clash = !fresh && at->second != values[i];
        }
        if (!clash) break;
      }
      output_labels_[variable.name()] = {texts, std::vector<std::string>(texts.size(), variable.name())};
    }
  }

  std::string rulesSection() const {
    std::vector<std::string> texts, conclusions;
    std::vector<Sets> antecedents;
    for (const NamedList& rule : system_.fetch("rules").children()) {
      antecedents.push_back(conditionSets(rule.fetch("antecedents")));
      conclusions.push_back(conclusion(conditionSets(rule.fetch("consequents"))));
      texts.push_back("IF " + conditionsText(antecedents.back()) + " THEN " + conclusions.back());
    }
    const std::vector<bool> inside = insideOtherRule(antecedents, conclusions);
    // One line per different rule, a rule that repeats an earlier one counted on the earlier one's.
    std::vector<size_t> first;
    std::vector<int> times;
    std::unordered_map<std::string, size_t> line_of;
    for (size_t i = 0; i < texts.size(); ++i) {
      const auto [at, fresh] = line_of.emplace(texts[i], first.size());
      if (fresh) {
        first.push_back(i);
        times.push_back(0);
      }
      ++times[at->second];
    }
    const size_t width = std::to_string(std::max<size_t>(first.size(), 1)).size();
    std::string rules;
    for (size_t k = 0; k < first.size(); ++k) {
      const size_t i = first[k];
      const std::string number = std::to_string(k + 1);
      const std::string counts = times[k] == 1   ? ""
                                 : times[k] == 2 ? " (counts twice)"
                                                 : " (counts " + std::to_string(times[k]) + " times)";
      rules += "  " + std::string(width - number.size(), ' ') + number + "  " + texts[i] + counts +
               (inside[i] ? kInsideNote : "") + "\n";
    }
    return heading(times) + (rules.empty() ? std::string("  (none)\n") : rules) + "Default rules:\n" + defaultLines() +
           wrapWords(readingText());
  }

 private:
  struct Labels {
    std::vector<std::string> texts;
    std::vector<std::string> names;
  };
  using Sets = std::vector<std::pair<std::string, std::string>>;

  // The file's quantiles of a variable; a file without them gets R's fallback: an even spread
  // over the sets' span.
  static std::vector<double> variableQuantiles(const NamedList& stored, const std::vector<double>& positions) {
    if (stored.size() == kNbQuantiles) return stored.as_numeric_vector();
    const double lo = *std::min_element(positions.begin(), positions.end());
    const double hi = *std::max_element(positions.begin(), positions.end());
    std::vector<double> q(kNbQuantiles);
    const double by = (hi - lo) / (kNbQuantiles - 1);
    for (int i = 0; i < kNbQuantiles; ++i) q[static_cast<size_t>(i)] = lo + i * by;
    q.back() = hi;
    return q;
  }

  static Labels inputLabels(const NamedList& variable, const NamedList& quantiles, const Meaning& meaning) {
    std::vector<double> positions;
    for (const NamedList& set : variable.children()) positions.push_back(numberOf(set));
    const std::vector<Interval> intervals = setIntervals(positions);
    Labels out;
    out.names.assign(positions.size(), meaning.name);
    if (meaning.coded) {
      for (const Interval& iv : intervals) out.texts.push_back(valuesLabel(meaning, iv));
      return out;
    }
    const std::vector<double> q = variableQuantiles(quantiles, positions);
    std::vector<std::string> words;
    for (const Interval& iv : intervals) {
      const double low = std::isinf(iv.lower) ? 0 : placeShare(iv.lower, q);
      const double high = std::isinf(iv.upper) ? 1 : placeShare(iv.upper, q);
      std::string word = levelWord((low + high) / 2);
      // An interval open below is the bottom of the variable, one open above its top, however the
      // data crowd at one end: only a word on that side fits it.
      const bool low_word = word == "very low" || word == "low";
      const bool high_word = word == "high" || word == "very high";
      if ((std::isinf(iv.lower) && !low_word) || (std::isinf(iv.upper) && !high_word)) word.clear();
      words.push_back(word);
    }
    const std::vector<std::string> texts = intervalTexts(intervals, q);
    std::unordered_map<std::string, int> word_count;
    for (const std::string& word : words) ++word_count[word];
    for (size_t i = 0; i < texts.size(); ++i) {
      // A set that holds over all the training data is at no level of it.
      const bool everywhere = intervals[i].lower <= q.front() && intervals[i].upper >= q.back();
      const bool unique = word_count[words[i]] == 1;
      out.texts.push_back(!words[i].empty() && unique && !everywhere && texts[i] != "any value"
                              ? words[i] + " (" + texts[i] + ")"
                              : texts[i]);
    }
    return out;
  }

  // A condition names its set either as the name of its first child or as its string value.
  static std::string setOf(const NamedList& condition) {
    if (condition.is_scalar()) return condition.scalar().get<std::string>();
    return condition.at(0).name();
  }

  // Rules that hold only where another rule with the same conclusion holds (all its conditions and
  // more): where they apply, that conclusion gets two votes. A rule of a few conditions looks up the
  // rules of its proper subsets by key, so that the 10,000 rules a model may have take a moment; a
  // rule of more is compared with every rule of fewer conditions and the same conclusion.
  static std::vector<bool> insideOtherRule(const std::vector<Sets>& antecedents,
                                           const std::vector<std::string>& conclusions) {
    constexpr size_t kSubsetLookupConditions = 6;
    const size_t n = antecedents.size();
    // Every condition (a variable and its set, which hold no NUL) and every conclusion as a number;
    // a rule's key is its conclusion and its sorted conditions.
    std::unordered_map<std::string, int> condition_ids, conclusion_ids;
    std::vector<std::vector<int>> keys(n);
    for (size_t r = 0; r < n; ++r) {
      for (const auto& condition : antecedents[r]) {
        const std::string text = condition.first + '\0' + condition.second;
        keys[r].push_back(condition_ids.emplace(text, static_cast<int>(condition_ids.size())).first->second);
      }
      std::sort(keys[r].begin(), keys[r].end());
      keys[r].insert(keys[r].begin(),
                     conclusion_ids.emplace(conclusions[r], static_cast<int>(conclusion_ids.size())).first->second);
    }
    const std::set<std::vector<int>> rules(keys.begin(), keys.end());
    std::vector<bool> inside(n, false);
    std::vector<int> subset;
    for (size_t b = 0; b < n; ++b) {
      const size_t k = keys[b].size() - 1;
      if (k <= kSubsetLookupConditions) {
        for (unsigned mask = 1; mask + 1 < (1u << k) && !inside[b]; ++mask) {
          subset.assign(1, keys[b][0]);
          for (size_t i = 0; i < k; ++i) {
            if (mask & (1u << i)) subset.push_back(keys[b][i + 1]);
          }
          inside[b] = rules.count(subset) > 0;
        }
        continue;
      }
      for (size_t a = 0; a < n && !inside[b]; ++a) {
        inside[b] = keys[a][0] == keys[b][0] && keys[a].size() < keys[b].size() &&
                    std::includes(keys[b].begin() + 1, keys[b].end(), keys[a].begin() + 1, keys[a].end());
      }
    }
    return inside;
  }

  static Sets conditionSets(const NamedList& list) {
    Sets sets;
    for (const NamedList& condition : list.children()) sets.emplace_back(condition.name(), setOf(condition));
    return sets;
  }

  const NamedList& variable(const std::string& side, const std::string& name) const {
    const auto& group = side == "input" ? inputs_ : outputs_by_name_;
    const auto found = group.find(name);
    if (found == group.end()) throw std::runtime_error("unknown " + side + " variable '" + name + "'");
    return *found->second;
  }

  int setIndex(const std::string& side, const std::string& name, const std::string& set) const {
    const int idx = variable(side, name).find_first_idx(set);
    if (idx < 0) throw std::runtime_error("unknown set '" + set + "' of variable '" + name + "'");
    return idx;
  }

  double setValue(const std::string& output, const std::string& set) const {
    return numberOf(variable("output", output).at(setIndex("output", output, set)));
  }

  std::string conditionsText(const Sets& sets) const {
    std::string text;
    for (const auto& set : sets) {
      const Labels& labels = input_labels_.at(set.first);
      const size_t k = static_cast<size_t>(setIndex("input", set.first, set.second));
      const std::string& label = labels.texts[k];
      if (!text.empty()) text += " AND ";
      text += quotedName(labels.names[k]) + (startsWithSign(label) ? " " : " IS ") + label;
    }
    return text;
  }

  size_t outputIndex(const std::string& output) const {
    const auto found = output_index_.find(output);
    if (found == output_index_.end()) throw std::runtime_error("unknown output '" + output + "'");
    return found->second;
  }

  bool saysYes(const std::string& output, const std::string& set) const {
    return setValue(output, set) >= thresholds_[outputIndex(output) % thresholds_.size()];
  }

  std::string classConclusion(const Sets& sets) const {
    const std::string head = quotedName(name_) + " IS ";
    if (levels_.size() == 2) return head + levels_[saysYes(sets[0].first, sets[0].second) ? 1 : 0];
    std::vector<size_t> yes, no;
    for (const auto& set : sets) (saysYes(set.first, set.second) ? yes : no).push_back(outputIndex(set.first));
    std::sort(yes.begin(), yes.end());
    std::sort(no.begin(), no.end());
    std::string text;
    for (const size_t c : yes) text += (text.empty() ? "" : " OR ") + levels_[c];
    for (const size_t c : no) text += (text.empty() ? "" : " AND ") + ("NOT " + levels_[c]);
    return head + text;
  }

  std::string valueConclusion(const Sets& sets) const {
    std::string text;
    for (const auto& set : sets) {
      if (!text.empty()) text += " AND ";
      text += quotedName(set.first) + " SHOULD BE " +
              output_labels_.at(set.first).texts[static_cast<size_t>(setIndex("output", set.first, set.second))];
    }
    return text;
  }

  std::string conclusion(const Sets& sets) const {
    if (sets.empty()) return "nothing";
    return classifier_ ? classConclusion(sets) : valueConclusion(sets);
  }

  bool named(const std::string& output) const { return named_.count(output) > 0; }

  // The class that wins a tie of several classes: the one with the most training rows (the
  // first for models that keep no class counts).
  // The classes in the order that settles ties: the most training rows first.
  std::vector<size_t> tieOrder() const {
    std::vector<size_t> order(levels_.size());
    for (size_t c = 0; c < order.size(); ++c) order[c] = c;
    if (counts_.size() == levels_.size()) {
      std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) { return counts_[a] > counts_[b]; });
    }
    return order;
  }

  size_t mostRows(const std::vector<size_t>& tied) const {
    size_t best = tied[0];
    for (const size_t c : tied) {
      if (counts_.size() == levels_.size() && counts_[c] > counts_[best]) best = c;
    }
    return best;
  }

  // The class the default rules give where no rule applies: an output that some rule names takes
  // its default set's value, the others 0.
  size_t elseClass() const {
    std::vector<double> value(outputs_.size(), 0.0);
    for (const auto& set : conditionSets(system_.fetch("default_rules"))) {
      if (named(set.first)) value[outputIndex(set.first)] = setValue(set.first, set.second);
    }
    if (levels_.size() == 2) return value[0] >= thresholds_[0] ? 1 : 0;
    const double top = *std::max_element(value.begin(), value.end());
    std::vector<size_t> tied;
    for (size_t c = 0; c < value.size(); ++c) {
      if (value[c] == top) tied.push_back(c);
    }
    return mostRows(tied);
  }

  std::string defaultLines() const {
    const Sets defaults = conditionSets(system_.fetch("default_rules"));
    if (!classifier_) {
      std::string lines;
      for (const auto& set : defaults) lines += "  ELSE " + valueConclusion({set}) + "\n";
      return lines;
    }
    if (levels_.size() == 2) return "  ELSE " + classConclusion(defaults) + "\n";
    const std::string head = "  ELSE " + quotedName(name_) + " IS ";
    std::vector<size_t> yes;
    for (const auto& set : defaults) {
      if (named(set.first) && saysYes(set.first, set.second)) yes.push_back(outputIndex(set.first));
    }
    std::sort(yes.begin(), yes.end());
    if (yes.size() == 1) return head + levels_[yes[0]] + "\n";
    std::string text;
    for (const size_t c : yes) text += (text.empty() ? "" : " OR ") + levels_[c];
    return head + (yes.empty() ? "no class" : text) + "; the tie gives " + levels_[elseClass()] + "\n";
  }

  std::string readingText() const {
    const NamedList& reading = model_.get_list("R", emptyList()).get_list("reading", emptyList());
    std::string how, figure;
    if (classifier_) {
      if (levels_.size() == 2) {
        how = "the rules that apply vote and the majority wins; a tie goes to " +
              levels_[0.5 >= thresholds_[0] ? 1 : 0] + ", and rows where no rule applies to " + levels_[elseClass()] +
              " (ELSE)";
      } else {
        std::string order;
        for (const size_t c : tieOrder()) order += (order.empty() ? "" : ", ") + levels_[c];
        how = "each class scores the share of votes for it among the rules that apply and name it (IS x for, IS NOT "
              "x against), or, named by none of them, 1 where the ELSE rule names it and 0 elsewhere; the highest "
              "score wins, a tie going to the first of the tied classes in the order " + order;
      }
      const int agreement = reading.find_first_idx("agreement");
      if (agreement >= 0 && isNumberItem(reading.at(agreement)) && usable(numberOf(reading.at(agreement)))) {
        figure = " Read so, they give the model's class on " + shareText(numberOf(reading.at(agreement))) +
                 " of the training rows.";
      }
    } else {
      how = "the prediction is the mean of the values of the rules that apply, or the ELSE value where none applies";
      const int rmse = reading.find_first_idx("rmse");
      if (rmse >= 0) {
        const std::vector<double> r = numberVector(reading.at(rmse));
        if (r.size() == 2 && usable(r[0]) && usable(r[1])) {
          figure = " Read so, their RMSE on the training rows is " + formatNumber(r[0], 3) + " (the model's: " +
                   formatNumber(r[1], 3) + ").";
        }
      }
    }
    return "Reading: a condition holds where its value lies in its set's range; " + how + "." + figure;
  }

  // The heading R prints: how many rules the search found, what the steps after it did, and how
  // many lines show them where some rules repeat others (`times`: the rules of each line).
  std::string heading(const std::vector<int>& times) const {
    const NamedList& r_part = model_.get_list("R", emptyList());
    const int kept = system_.fetch("rules").size();
    int found = kept;
    const NamedList& search = r_part.get_list("search", emptyList());
    if (search.find_first_idx("fuzzy_system") >= 0) found = countItems(search.fetch("fuzzy_system").fetch("rules"));
    std::vector<int> repeated;
    for (const int t : times) {
      if (t > 1) repeated.push_back(t);
    }
    std::string lines;
    if (!repeated.empty()) {
      const bool twice = std::all_of(repeated.begin(), repeated.end(), [](int t) { return t == 2; });
      const bool same = std::all_of(repeated.begin(), repeated.end(), [&](int t) { return t == repeated[0]; });
      const std::string how =
          twice ? std::string("twice") : same ? std::to_string(repeated[0]) + " times" : std::string("more than once");
      lines = "; " + std::to_string(times.size()) + " shown, " + std::to_string(repeated.size()) + " of them counting " +
              how;
    }
    auto flag = [&](const std::string& key) {
      const int idx = r_part.find_first_idx(key);
      return idx >= 0 && r_part.at(idx).is_scalar() && r_part.at(idx).scalar().index() == Scalar::BOOL &&
             r_part.at(idx).scalar().get<bool>();
    };
    if (!flag("simplified") && !flag("sharpened")) {
      return "Rules (" + std::to_string(found) + ", as found by the search" + lines + "):\n";
    }
    const std::string counts = std::to_string(found) + " found by the search, " + std::to_string(kept) + " kept";
    const int steps_idx = r_part.find_first_idx("rule_steps");
    if (steps_idx < 0) return "Rules (" + counts + " by the simplification" + lines + "):\n";
    const std::vector<double> n = numberVector(r_part.at(steps_idx));
    static const char* const kWords[] = {" removed by the simplification", " merged with a rule of the same conditions",
                                         " removed for the reading"};
    std::string parts;
    for (size_t i = 0; i < n.size() && i < 3; ++i) {
      if (n[i] > 0) parts += (parts.empty() ? ": " : ", ") + std::to_string(static_cast<long long>(n[i])) + kWords[i];
    }
    return "Rules (" + counts + parts + lines + "):\n";
  }

  const NamedList& model_;
  const NamedList& system_;
  const NamedList& variables_;
  bool classifier_ = false;
  std::string name_;
  std::vector<std::string> levels_;
  std::vector<std::string> outputs_;
  std::vector<double> thresholds_;
  std::vector<double> counts_;
  std::unordered_map<std::string, size_t> output_index_;
  std::unordered_map<std::string, const NamedList*> inputs_;
  std::unordered_map<std::string, const NamedList*> outputs_by_name_;
  std::unordered_map<std::string, Labels> input_labels_;
  std::unordered_map<std::string, Labels> output_labels_;
  std::unordered_set<std::string> named_;  // the outputs that some rule names
};

}  // namespace

std::string formatNumber(double x, int digits) {
  if (std::isnan(x)) return "NA";
  if (std::isinf(x)) return x > 0 ? "Inf" : "-Inf";
  if (x == 0) return "0";
  std::vector<char> buffer(static_cast<size_t>(digits) + 400);
  auto strip = [](std::string text) {
    if (text.find('.') != std::string::npos) {
      text.erase(text.find_last_not_of('0') + 1);
      if (text.back() == '.') text.pop_back();
    }
    return text;
  };
  if (std::fabs(x) >= 1e15 || std::fabs(x) < 1e-4) {
    std::snprintf(buffer.data(), buffer.size(), "%.*e", digits - 1, x);
    const std::string text(buffer.data());
    const size_t e = text.find('e');
    return strip(text.substr(0, e)) + text.substr(e);
  }
  const int decimals = static_cast<int>(std::max(0.0, digits - 1 - std::floor(std::log10(std::fabs(x)))));
  std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, x);
  std::string text = strip(buffer.data());
  if (text == "-0") text = "0";
  return text;
}

std::vector<double> quantilesLikeR(std::vector<double> values) {
  values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return is_na(v) || std::isnan(v); }),
               values.end());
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
    // Outputs are the last nb_outputs columns: with 7 columns and 1 output, columns 0 to 5 are
    // inputs.
    NamedList& side = j < data.nbcols() - nb_outputs ? input : output;
    side.add(data.colnames()[static_cast<size_t>(j)], quantilesLikeR(data.column(j)));
  }
  NamedList quantiles("quantiles");
  quantiles.add("input", std::move(input));
  quantiles.add("output", std::move(output));
  return quantiles;
}

std::string rulesText(const NamedList& model) { return RulesReader(model).rulesSection(); }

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
