/*
 * Holds the parameters of a learning run: reads them from nested lists over built-in defaults,
 * completes them, validates them, and writes them back as lists or as printed tables. Index widths
 * left missing are derived once the number of variables is known. That has to happen before
 * validation, because check expects a complete set and checkSizes multiplies the widths. check
 * looks at parameters one by one, while checkSizes combines them with the shape of the data to
 * bound genome and population sizes. Validation reports a problem by throwing, so the first
 * failure ends it.
 */
#include "params/vantrel_params.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include "base/dataframe.h"

namespace vantrel {

namespace {

// A missing int stays missing as a double, so that the one-row tables print NA.
double tableCell(int value) { return is_na(value) ? MISSING_DATA_DOUBLE : static_cast<double>(value); }

// ceil(log2(n)), in double precision.
int ceilLog2(int n) { return static_cast<int>(std::ceil(std::log2(static_cast<double>(n)))); }

// Fixed notation keeps six digits after the point, so 1.5 becomes "1.500000".
std::string sixDecimals(double value) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(6) << value;
  return text.str();
}

// --- the parameter check ---

std::string valueText(int value) { return is_na(value) ? "NA" : std::to_string(value); }

// Fifteen significant digits show a value such as 0.1 as it was typed, without binary rounding
// noise.
std::string valueText(double value) {
  if (is_na(value)) return "NA";
  std::ostringstream text;
  text << std::setprecision(15) << value;
  return text.str();
}

// Common exit of the range checks; it never returns. The type of `value` selects the valueText
// overload, so a missing value is shown as NA. For nb_rules = 0 the text reads "invalid parameter
// global_params.nb_rules = 0: must be at least 1".
template <class T>
[[noreturn]] void refuse(const std::string& path, T value, const std::string& allowed) {
  throw std::invalid_argument("invalid parameter " + path + " = " + valueText(value) + ": must be " +
                              allowed);
}

void checkAtLeast(const std::string& path, int value, int min) {
  if (value < min) refuse(path, value, "at least " + std::to_string(min));
}

void checkBetween(const std::string& path, int value, int min, int max) {
  if (value < min || value > max) {
    refuse(path, value, "between " + std::to_string(min) + " and " + std::to_string(max));
  }
}

// Caps far beyond any useful model, so that a mistyped size is refused with a message instead of
// asking for more memory than a machine has.
constexpr int kMaxRules = 10000;
// Applies to each side separately, as the number of sets per variable.
constexpr int kMaxSets = 1000;
// Applies to the rules population and to the membership-function population alike.
constexpr int kMaxPopSize = 100000;

void checkAtMost(const std::string& path, int value, int max) {
  if (value > max) refuse(path, value, "at most " + std::to_string(max));
}

void checkProbability(const std::string& path, double value) {
  // The condition is a negated "inside the range" test because every comparison with NaN is false.
  // Written as value < 0 || value > 1 it would let NaN through.
  if (!(value >= 0 && value <= 1)) refuse(path, value, "between 0 and 1");  // NaN included
}

void checkGlobal(const GlobalParams& p) {
  // At least one rule is required, whereas 0 is accepted for the other three counts.
  checkAtLeast("global_params.nb_rules", p.nb_rules, 1);
  checkAtMost("global_params.nb_rules", p.nb_rules, kMaxRules);
  checkAtLeast("global_params.nb_max_var_per_rule", p.nb_max_var_per_rule, 0);
  checkAtLeast("global_params.max_generations", p.max_generations, 0);
  checkAtLeast("global_params.nb_cooperators", p.nb_cooperators, 0);
}

// A width of 32 bits or more would overflow the int codes; positions need at least one bit,
// or every set would collapse onto the minimum with an infinite discretization step.
void checkVars(const std::string& key, const VarsParams& p) {
  checkAtLeast(key + ".nb_sets", p.nb_sets, 1);
  checkAtMost(key + ".nb_sets", p.nb_sets, kMaxSets);
  // A width of 0 is accepted for both indices, as evaluate_missing itself gives 0 set bits when
  // there is a single set. Positions start at 1.
  checkBetween(key + ".nb_bits_vars", p.nb_bits_vars, 0, 31);
  checkBetween(key + ".nb_bits_sets", p.nb_bits_sets, 0, 31);
  checkBetween(key + ".nb_bits_pos", p.nb_bits_pos, 1, 31);
}

// Genomes and populations beyond these are refused before anything is allocated: the caps of
// check() bound each parameter, but not their products with the data's shape.
constexpr double kMaxGenomeBits = 16777216.0;       // 2^24 bits, 2 MiB per genome
constexpr double kMaxPopulationBits = 4294967296.0;  // 2^32 bits, 512 MiB per population

// Whole numbers held in doubles may exceed every integer type.
std::string bitsText(double bits) {
  std::ostringstream text;
  // Fixed notation without decimals prints 16777216 where the default format would give
  // 1.67772e+07.
  text << std::fixed << std::setprecision(0) << bits;
  return text.str();
}

void checkEvolution(const std::string& key, const EvolutionParams& p) {
  // pop_size is tested before elite_size because it is the upper limit of the latter.
  checkAtLeast(key + ".pop_size", p.pop_size, 1);
  checkAtMost(key + ".pop_size", p.pop_size, kMaxPopSize);
  // The limit is another parameter, so the message names it together with its value: with pop_size
  // 50, an elite_size of 60 must be "between 0 and rules_params.pop_size (50)". An elite as large
  // as the population is accepted.
  if (p.elite_size < 0 || p.elite_size > p.pop_size) {
    refuse(key + ".elite_size", p.elite_size,
           "between 0 and " + key + ".pop_size (" + std::to_string(p.pop_size) + ")");
  }
  checkProbability(key + ".cx_prob", p.cx_prob);
  checkProbability(key + ".mut_flip_genome", p.mut_flip_genome);
  checkProbability(key + ".mut_flip_bit", p.mut_flip_bit);
}

}  // namespace

// ---------------------------------------------------------------- GlobalParams

GlobalParams::GlobalParams(const NamedList& list) {
  // The member initializers have already run when this body starts, so passing each member as its
  // own fallback keeps the declared default for an absent key. The defaults therefore live in one
  // place, the struct definition.
  nb_rules = list.get_as_int("nb_rules", nb_rules);
  nb_max_var_per_rule = list.get_as_int("nb_max_var_per_rule", nb_max_var_per_rule);
  max_generations = list.get_as_int("max_generations", max_generations);
  max_fitness = list.get_double("max_fitness", max_fitness);
  nb_cooperators = list.get_as_int("nb_cooperators", nb_cooperators);
  influence_rules_initial_population =
      list.get_bool("influence_rules_initial_population", influence_rules_initial_population);
  influence_evolving_ratio = list.get_double("influence_evolving_ratio", influence_evolving_ratio);
}

NamedList GlobalParams::describe() const {
  // The keys are the ones the list constructor reads, so a described record can be read back; a
  // key renamed here must be renamed there too.
  NamedList list;
  list.add("nb_rules", nb_rules);
  list.add("nb_max_var_per_rule", nb_max_var_per_rule);
  list.add("max_generations", max_generations);
  list.add("max_fitness", max_fitness);
  list.add("nb_cooperators", nb_cooperators);
  list.add("influence_rules_initial_population", influence_rules_initial_population);
  list.add("influence_evolving_ratio", influence_evolving_ratio);
  return list;
}

bool GlobalParams::operator==(const GlobalParams& o) const {
  // Doubles are compared exactly, so a max_fitness of NaN makes a record unequal even to itself.
  return nb_rules == o.nb_rules && nb_max_var_per_rule == o.nb_max_var_per_rule &&
         max_generations == o.max_generations && max_fitness == o.max_fitness &&
         nb_cooperators == o.nb_cooperators &&
         influence_rules_initial_population == o.influence_rules_initial_population;
}

std::ostream& operator<<(std::ostream& out, const GlobalParams& params) {
  DataFrame table(1, 6);
  table.colnames({"nb_rules", "nb_max_var_per_rule", "max_generations", "max_fitness",
                  "nb_cooperators", "influence_rules_initial_population"});
  // The cells must follow the order of the column names above. They are all doubles, so the flag
  // is shown as 1 or 0 and the ints go through tableCell to keep NA visible.
  table.fillRow(0, {tableCell(params.nb_rules), tableCell(params.nb_max_var_per_rule),
                    tableCell(params.max_generations), params.max_fitness,
                    tableCell(params.nb_cooperators),
                    params.influence_rules_initial_population ? 1.0 : 0.0});
  return out << table;
}

// ---------------------------------------------------------------- VarsParams

VarsParams::VarsParams(const NamedList& list) {
  // Bit widths absent from the list stay missing here. evaluate_missing can derive the two index
  // widths later, but nb_bits_pos has to be supplied by the caller.
  nb_sets = list.get_as_int("nb_sets", nb_sets);
  nb_bits_vars = list.get_as_int("nb_bits_vars", nb_bits_vars);
  nb_bits_sets = list.get_as_int("nb_bits_sets", nb_bits_sets);
  nb_bits_pos = list.get_as_int("nb_bits_pos", nb_bits_pos);
}

void VarsParams::evaluate_missing(int nb_vars) {
  // Only a missing width is replaced; an explicit one is kept. For 5 variables log2 gives about
  // 2.32, rounded up to 3, plus the spare bit makes 4. A single variable gets 1 bit.
  if (is_na(nb_bits_vars)) nb_bits_vars = nb_vars > 1 ? ceilLog2(nb_vars) + 1 : 1;
  // Set indices get no spare bit: 3 sets need 2 bits, 4 sets also 2, and 5 sets need 3. With one
  // set there is nothing to choose, so 0 bits are enough.
  if (is_na(nb_bits_sets)) nb_bits_sets = nb_sets > 1 ? ceilLog2(nb_sets) : 0;
}

NamedList VarsParams::describe() const {
  NamedList list;
  list.add("nb_sets", nb_sets);
  list.add("nb_bits_vars", nb_bits_vars);
  list.add("nb_bits_sets", nb_bits_sets);
  list.add("nb_bits_pos", nb_bits_pos);
  return list;
}

bool VarsParams::operator==(const VarsParams& o) const {
  return nb_sets == o.nb_sets && nb_bits_vars == o.nb_bits_vars && nb_bits_sets == o.nb_bits_sets &&
         nb_bits_pos == o.nb_bits_pos;
}

std::ostream& operator<<(std::ostream& out, const VarsParams& params) {
  DataFrame table(1, 4);
  table.colnames({"nb_sets", "nb_bits_vars", "nb_bits_sets", "nb_bit_pos"});
  table.fillRow(0, {tableCell(params.nb_sets), tableCell(params.nb_bits_vars),
                    tableCell(params.nb_bits_sets), tableCell(params.nb_bits_pos)});
  return out << table;
}

// ---------------------------------------------------------------- FitnessParams

FuzzySystemMetrics FitnessParams::defaultMetricsWeights() {
  // Only these two weights are assigned; the others keep the values a default FuzzySystemMetrics
  // has.
  FuzzySystemMetrics weights;
  weights.sensitivity = 1.0;
  weights.specificity = 0.8;
  return weights;
}

FitnessParams::FitnessParams(const NamedList& list) {
  // Each key is looked up before it is fetched, so an absent one leaves the member as initialized:
  // the default metric weights, no thresholds, or no feature weights.
  if (list.find_first_idx("metrics_weights") >= 0) {
    metrics_weights.setValues(list.fetch("metrics_weights"));
  }
  if (list.find_first_idx("output_vars_defuzz_thresholds") >= 0) {
    output_vars_defuzz_thresholds = list.fetch("output_vars_defuzz_thresholds").as_numeric_vector();
  }
  if (list.find_first_idx("features_weights") >= 0) {
    features_weights = list.fetch("features_weights").as_string_numeric_map();
  }
}

bool FitnessParams::has_missing() const { return output_vars_defuzz_thresholds.empty(); }

void FitnessParams::fix_output_thresholds(int nb_out_vars) {
  // A single threshold {0.5} with 3 outputs becomes {0.5, 0.5, 0.5}. Any other length is left as
  // it is, including an empty vector, which has_missing reports.
  if (output_vars_defuzz_thresholds.size() == 1 && nb_out_vars >= 2) {
    output_vars_defuzz_thresholds.resize(static_cast<size_t>(nb_out_vars),
                                         output_vars_defuzz_thresholds.front());
  }
}

NamedList FitnessParams::describe() const {
  NamedList list;
  list.add("output_vars_defuzz_thresholds", output_vars_defuzz_thresholds);
  list.add("metrics_weights", metrics_weights.describe());
  list.add("features_weights", features_weights);
  return list;
}

bool FitnessParams::operator==(const FitnessParams& o) const {
  return output_vars_defuzz_thresholds == o.output_vars_defuzz_thresholds &&
         metrics_weights == o.metrics_weights && features_weights == o.features_weights;
}

std::ostream& operator<<(std::ostream& out, const FitnessParams& params) {
  out << "output_vars_defuzz_thresholds:{";
  // The separator is empty for the first threshold only, which puts commas between values and none
  // at the ends.
  const char* separator = "";
  for (double threshold : params.output_vars_defuzz_thresholds) {
    out << separator << threshold;
    separator = ", ";
  }
  out << "}\n";

  out << "Fitness Metric Weights:\n(" << params.metrics_weights << ")\n";

  out << "Features Weights:";
  // Without weights there is no table to build, so the word None ends the output here.
  if (params.features_weights.empty()) return out << "None\n";
  const int nb_features = static_cast<int>(params.features_weights.size());
  DataFrame table(nb_features, 1);
  table.colnames({"weight"});
  std::vector<std::string> names;
  names.reserve(params.features_weights.size());
  for (const auto& feature : params.features_weights) {
    // The number of names collected so far doubles as the row index, so the cell must be written
    // before push_back raises it. Rows come out in the sorted key order of the map.
    table.at(static_cast<int>(names.size()), 0) = feature.second;
    names.push_back(feature.first);
  }
  table.rownames(names);
  return out << "\n" << table;
}

// ---------------------------------------------------------------- VantrelParams

VantrelParams::VantrelParams(const NamedList& params) {
  // An absent sub-list is replaced by this empty one, from which every record constructor falls
  // back to its defaults.
  const NamedList none;
  global_params = GlobalParams(params.get_list("global_params", none));
  input_vars_params = VarsParams(params.get_list("input_vars_params", none));
  output_vars_params = VarsParams(params.get_list("output_vars_params", none));
  rules_params = EvolutionParams(params.get_list("rules_params", none));
  mfs_params = EvolutionParams(params.get_list("mfs_params", none));
  fitness_params = FitnessParams(params.get_list("fitness_params", none));
}

bool VantrelParams::has_missing() const {
  const GlobalParams& g = global_params;
  if (is_na(g.nb_rules) || is_na(g.nb_max_var_per_rule) || is_na(g.max_generations) ||
      is_na(g.max_fitness) || is_na(g.nb_cooperators)) {
    return true;
  }
  for (const VarsParams* vars : {&input_vars_params, &output_vars_params}) {
    if (is_na(vars->nb_sets) || is_na(vars->nb_bits_vars) || is_na(vars->nb_bits_pos)) return true;
  }
  // Both evolution records need all five of these values, so one predicate serves the rules and
  // the membership functions.
  const auto evolution_missing = [](const EvolutionParams& p) {
    return is_na(p.pop_size) || is_na(p.elite_size) || is_na(p.cx_prob) ||
           is_na(p.mut_flip_genome) || is_na(p.mut_flip_bit);
  };
  return evolution_missing(rules_params) || fitness_params.has_missing() ||
         evolution_missing(mfs_params);
}

void VantrelParams::check() const {
  // Each helper throws at its first bad value, so one call reports one parameter, in this fixed
  // order. The string arguments become the path prefix in the message and should match the names
  // of the sub-lists.
  checkGlobal(global_params);
  checkVars("input_vars_params", input_vars_params);
  checkVars("output_vars_params", output_vars_params);
  checkEvolution("rules_params", rules_params);
  checkEvolution("mfs_params", mfs_params);
}

void VantrelParams::checkSizes(int nb_input_vars, int nb_output_vars) const {
  const VarsParams& in = input_vars_params;
  const VarsParams& out = output_vars_params;
  // The counts become doubles before any multiplication, so the products below are computed in
  // floating point and cannot overflow an int.
  const double nb_in = nb_input_vars;
  const double nb_out = nb_output_vars;
  // A rule cannot hold more conditions than there are inputs, so the smaller of the two numbers
  // counts.
  const double in_conditions = std::min(nb_input_vars, global_params.nb_max_var_per_rule);
  // Each rule stores a variable index and a set index per condition and per output; one more set
  // index per output is added once for the whole genome. With 10 rules, 3 conditions of 4 + 2 bits
  // and 1 output of 1 + 2 bits, with 2 output set bits, this gives 10 * (18 + 3) + 2 = 212 bits.
  const double rules_bits =
      static_cast<double>(global_params.nb_rules) *
          (in_conditions * (static_cast<double>(in.nb_bits_vars) + in.nb_bits_sets) +
           nb_out * (static_cast<double>(out.nb_bits_vars) + out.nb_bits_sets)) +
      nb_out * out.nb_bits_sets;
  // One position per set of every variable: 5 inputs and 1 output with 3 sets each and 5 position
  // bits give 75 + 15 = 90 bits.
  const double mfs_bits =
      nb_in * in.nb_sets * in.nb_bits_pos + nb_out * out.nb_sets * out.nb_bits_pos;

  // Hides the file-level refuse inside this method, since the message here concerns a computed
  // size and the shape of the data instead of a single parameter.
  const auto refuse = [&](const std::string& what, double bits, double max) {
    throw std::invalid_argument("invalid parameters: " + what + " would hold " + bitsText(bits) +
                                " bits for " + std::to_string(nb_input_vars) + " input and " +
                                std::to_string(nb_output_vars) + " output variables, at most " +
                                bitsText(max) + " are allowed");
  };
  if (rules_bits > kMaxGenomeBits) refuse("a rules genome", rules_bits, kMaxGenomeBits);
  if (mfs_bits > kMaxGenomeBits) {
    refuse("a membership-function genome", mfs_bits, kMaxGenomeBits);
  }
  // The population is tested even when one genome fits: at the genome cap of 2^24 bits, the
  // population cap of 2^32 bits leaves room for 256 genomes. A negative pop_size counts as 0.
  const double rules_population = std::max(rules_params.pop_size, 0) * rules_bits;
  if (rules_population > kMaxPopulationBits) {
    refuse("the rules population (rules_params.pop_size genomes)", rules_population,
           kMaxPopulationBits);
  }
  const double mfs_population = std::max(mfs_params.pop_size, 0) * mfs_bits;
  if (mfs_population > kMaxPopulationBits) {
    refuse("the membership-function population (mfs_params.pop_size genomes)", mfs_population,
           kMaxPopulationBits);
  }
}

NamedList VantrelParams::describe() const {
  NamedList list;
  // The sub-list names are those the constructor looks up, which lets a described set be loaded
  // again.
  list.add("global_params", global_params.describe());
  list.add("input_vars_params", input_vars_params.describe());
  list.add("output_vars_params", output_vars_params.describe());
  list.add("rules_params", rules_params.describe());
  list.add("mfs_params", mfs_params.describe());
  list.add("fitness_params", fitness_params.describe());
  return list;
}

bool VantrelParams::operator==(const VantrelParams& o) const {
  // Compares record by record, so whatever GlobalParams leaves out of its comparison is ignored
  // here as well.
  return global_params == o.global_params && input_vars_params == o.input_vars_params &&
         output_vars_params == o.output_vars_params && rules_params == o.rules_params &&
         mfs_params == o.mfs_params && fitness_params == o.fitness_params;
}

std::ostream& operator<<(std::ostream& out, const VantrelParams& params) {
  out << "Vantrel Params:\n"
      << "===================\n";
  out << "Global params:\n" << params.global_params;
  out << "Input Variables:\n" << params.input_vars_params;
  out << "Output Variables:\n" << params.output_vars_params;
  out << "Fitness params:\n" << params.fitness_params;
  out << "Rules params\n" << params.rules_params;
  out << "MFs (Membership Functions) params\n" << params.mfs_params;
  return out;
}

// ---------------------------------------------------------------- features weights

std::vector<double> convertFeaturesWeights(const std::vector<std::string>& var_names,
                                           const std::map<std::string, double>& weights) {
  // The result starts as zeros and is filled by position. If a variable name is repeated, only its
  // last position receives the weight: names {a, b, a} with a = 0.5 give {0, 0, 0.5}.
  std::vector<double> result(var_names.size(), 0.0);
  std::unordered_map<std::string, size_t> position;
  for (size_t i = 0; i < var_names.size(); ++i) position[var_names[i]] = i;  // last one wins

  // The loop runs over the weights and not over the variables, so a misspelled name is noticed
  // instead of silently leaving a 0.
  for (const auto& entry : weights) {
    const auto found = position.find(entry.first);
    if (found == position.end()) {
      throw std::runtime_error("bad input variable name '" + entry.first + "'");
    }
    const double w = entry.second;
    // Both ends are allowed: 0 and 1 pass, while 1.5 is refused and shown as '1.500000'.
    if (w < 0 || w > 1) {
      throw std::runtime_error("bad features weight value, mut be in [0,1]: '" + sixDecimals(w) +
                               "'");
    }
    result[found->second] = w;
  }
  return result;
}

}  // namespace vantrel
