/*
 * Ties the parameters, the fuzzy system, the fitness method and the coevolution engine into one
 * driver, and puts the search, evaluation and prediction entry points on top of it. A search
 * splits the data, builds a driver, draws random populations, may bias the rules genomes, and lets
 * the engine evolve them. Evaluation builds the same driver round a given system and only scores
 * it, while prediction needs no driver, just a loaded system. The fitness method and the engine
 * work on the driver's own system by reference, so scoring rewrites it, and the best pair must be
 * applied again before the system is described.
 */
#include "learning/vantrel.h"

#include <fstream>
#include <ostream>
#include <stdexcept>

#include "base/logging.h"

namespace vantrel {

using logging::end_line;
using logging::time_stamp;

namespace {

// The system of columns x nb_sets sets is built before the codec, which would refuse the same
// sizes only once that allocation is made: wide data with many sets is refused here, first.
VantrelParams sizeCheckedParamsCopy(const VantrelParams& params, const DataFrame& dfin,
                                    const DataFrame& dfout) {
  // Missing or invalid values and a wrong threshold count throw here. A single threshold becomes
  // one per output: {0.5} with 3 outputs gives {0.5, 0.5, 0.5}.
  VantrelParams copy = checkedParamsCopy(params, dfout.nbcols());
  copy.checkSizes(dfin.nbcols(), dfout.nbcols());
  return copy;
}

}  // namespace

// The initializers follow the declaration order of the members, which must stay as it is: params_
// is checked before its set counts size system_, and the fitness method and the engine are handed
// references to members already built.
Vantrel::Vantrel(const DataFrame& dfin, const DataFrame& dfout, const VantrelParams& params,
                 RandomGenerator& generator, int threads)
    : params_(sizeCheckedParamsCopy(params, dfin, dfout)),
      input_names_(dfin.colnames()),
      system_(dfin.colnames(), dfout.colnames(), params_.input_vars_params.nb_sets,
              params_.output_vars_params.nb_sets),
      fitness_(selectFuzzySystemFitness(params_)),
      fitness_method_(selectFitnessMethods(dfin, dfout, params_, system_, *fitness_)),
      engine_(dfin, dfout, *fitness_method_, params_, generator, threads) {}

// Scoring changes the copy, not the caller's system. A system whose number of outputs differs from
// the columns of dfout is refused when the fitness method is built.
Vantrel::Vantrel(const DataFrame& dfin, const DataFrame& dfout, const VantrelParams& params,
                 const FuzzySystem& system, RandomGenerator& generator, int threads)
    : params_(sizeCheckedParamsCopy(params, dfin, dfout)),
      input_names_(dfin.colnames()),
      system_(system),
      fitness_(selectFuzzySystemFitness(params_)),
      fitness_method_(selectFitnessMethods(dfin, dfout, params_, system_, *fitness_)),
      engine_(dfin, dfout, *fitness_method_, params_, generator, threads) {}

std::unique_ptr<FuzzySystemFitness> Vantrel::selectFuzzySystemFitness(const VantrelParams& params) {
  return std::make_unique<FuzzySystemWeightedFitness>(params.fitness_params.metrics_weights);
}

std::unique_ptr<VantrelFitnessMethod> Vantrel::selectFitnessMethods(const DataFrame& dfin,
                                                                    const DataFrame& dfout,
                                                                    const VantrelParams& params,
                                                                    FuzzySystem& system,
                                                                    FuzzySystemFitness& fitness) {
  // This variant scores 0 when a variable of weight 1 or more is unused, and otherwise passes the
  // weights of the used variables and the total weight on to the fitness as extra terms.
  if (!params.fitness_params.features_weights.empty()) {
    return std::make_unique<VantrelFeaturesWeightsFitnessMethod>(system, fitness, dfin, dfout,
                                                                 params);
  }
  return std::make_unique<VantrelFitnessMethod>(system, fitness, dfin, dfout, params);
}

void Vantrel::split_dataset(const DataFrame& data, int nb_out_vars, DataFrame& dfin,
                            DataFrame& dfout) {
  if (nb_out_vars <= 0) throw std::runtime_error("nb_out_vars must be >= 1 !!");
  const int n = data.nbcols();
  // Both bounds are inclusive: with 10 columns and 2 outputs, the inputs are columns 0 to 7 and
  // the outputs 8 to 9.
  dfin = data.subsetColumns(0, n - nb_out_vars - 1);
  dfout = data.subsetColumns(n - nb_out_vars, n - 1);
}

// Both populations are drawn from the engine's own generator; the generator passed here serves the
// bias alone. A caller that wants one reproducible sequence passes the same object for both, as
// searchBestFuzzySystem() does.
CoevGeneration Vantrel::start(RandomGenerator& generator, bool influence, double evolving_ratio) {
  logging::logger() << "Vantrel::start(): influence=" << (influence ? 1 : 0)
                    << ", evolving_ratio=" << evolving_ratio << end_line;
  Genomes rules = engine_.buildRulesGenomes(params_.rules_params.pop_size);
  // Drawn before the bias consumes any number, so the same generator state gives the same MFs
  // genomes with or without influence.
  const Genomes mfs = engine_.buildMFsGenomes(params_.mfs_params.pop_size);
  if (influence) {
    const std::vector<double> weights =
        convertFeaturesWeights(input_names_, params_.fitness_params.features_weights);
    influence_rules_genomes(rules, weights, fitness_method_->getCodec(), generator, evolving_ratio);
  }
  return engine_.start(rules, mfs);
}

// Each pair of weighted variable and genome gets one chance to write that variable into one random
// condition slot. Slots are picked independently, so a later variable may overwrite one placed
// earlier in the same genome.
void Vantrel::influence_rules_genomes(Genomes& rules_genomes, const std::vector<double>& weights,
                                      VantrelCodec& codec, RandomGenerator& generator,
                                      double evolving_ratio) {
  logging::Logger& log = logging::logger();
  log << time_stamp << "Vantrel::influence_rules_genomes()" << end_line;
  std::ostream& out = log.stream();
  out << "features_weights=" << "{";
  for (size_t i = 0; i < weights.size(); ++i) out << (i == 0 ? "" : ", ") << weights[i];
  out << "}" << "\n";

  double sum = 0.0;
  for (double w : weights) sum += w;
  // Protects the division by sum below, and leaves the generator untouched.
  if (weights.empty() || sum <= 0) return;

  const int nb_rules = codec.getRulesCodec().nb_rules;
  const int nb_conditions = codec.getRulesCodec().in_nb_conditions;
  // No slot to rewrite: nothing is drawn either.
  if (nb_rules <= 0 || nb_conditions <= 0) return;

  const int nb_genomes = static_cast<int>(rules_genomes.size());
  for (size_t i = 0; i < weights.size(); ++i) {
    if (!(weights[i] > 0)) continue;
    // With weights {0.2, 0.6} and evolving_ratio 0.5, sum is 0.8 and p is 0.125 for the first
    // variable and 0.375 for the second.
    const double p = weights[i] / sum * evolving_ratio;
    const int var_idx = static_cast<int>(i);
    for (int j = 0; j < nb_genomes; ++j) {
      // One draw per genome, hit or not, and two more on a hit: changing the number or order of
      // these draws changes every later result for a given seed.
      const double u = generator.random();
      if (p >= u) {
        const int rule_idx = generator.randomInt(0, nb_rules);
        const int condition_idx = generator.randomInt(0, nb_conditions);
        log << "Vantrel::influence_rules_genomes(): setting var_idx=" << var_idx << " to ant_idx "
            << condition_idx << " of rule_idx " << rule_idx << " of genome " << j << end_line;
        codec.modifyRuleAntecedent(rules_genomes[static_cast<size_t>(j)], rule_idx, condition_idx,
                                   var_idx);
      }
    }
  }
}

CoevGeneration Vantrel::run(int max_generations, double max_fitness, RandomGenerator& generator,
                            bool influence, double evolving_ratio) {
  CoevGeneration generation = start(generator, influence, evolving_ratio);
  return engine_.run(generation, max_generations, max_fitness);
}

CoevGeneration Vantrel::run(int max_generations, double max_fitness, bool influence,
                            double evolving_ratio) {
  return run(max_generations, max_fitness, engine_.getGenerator(), influence, evolving_ratio);
}

// Carries on from a generation the caller already holds, drawing no new initial populations and
// applying no bias.
CoevGeneration Vantrel::run(int max_generations, double max_fitness, CoevGeneration& generation) {
  return engine_.run(generation, max_generations, max_fitness);
}

NamedList Vantrel::describeFit(VantrelFitnessMethod& fitness_method, int nb_generations) {
  NamedList fit;
  // One prediction for both: the fitness reads the metrics it needs from the full set.
  const FuzzySystemMetrics metrics = fitness_method.fitMetrics();
  // Gives 0 when the system has no rules or lacks a default rule for some output.
  fit.add("fitness", fitness_method.fitnessOf(metrics));
  fit.add("metrics", metrics.describe());
  if (!is_na(nb_generations)) fit.add("generations", nb_generations);
  return fit;
}

NamedList Vantrel::describe(int nb_generations) {
  NamedList description;
  description.add("fit", describeFit(*fitness_method_, nb_generations));
  description.add("fuzzy_system", system_.describe());
  description.add("params", params_.describe());
  return description;
}

NamedList Vantrel::searchBestFuzzySystem(const DataFrame& data, int nb_out_vars,
                                         const VantrelParams& params, int seed, int threads) {
  logging::Logger& log = logging::logger();
  log << time_stamp << "Vantrel::searchBestFuzzySystem()...\n";

  DataFrame dfin;
  DataFrame dfout;
  split_dataset(data, nb_out_vars, dfin, dfout);
  // Thresholds are replicated in this copy, so the caller's parameters stay as they were.
  VantrelParams run_params(params);
  run_params.fitness_params.fix_output_thresholds(nb_out_vars);
  // Declared before the driver that borrows it, hence destroyed after it.
  RandomGenerator generator(seed);
  Vantrel driver(dfin, dfout, run_params, generator, threads);

  const GlobalParams& global = run_params.global_params;
  const CoevGeneration generation =
      driver.run(global.max_generations, global.max_fitness, generator,
                  global.influence_rules_initial_population, global.influence_evolving_ratio);

  // An unscorable pair counts as 0, so a search that met nothing better ends here, before any
  // rebuild.
  if (driver.getFitnessMethod().getBestFitness() <= 0) {
    log << time_stamp << "Vantrel::searchBestFuzzySystem(): No Fuzzy system found!!!\n";
    return NamedList();
  }
  // The run leaves the system as some scored pair last set it, not necessarily the best one;
  // without this step describe() could report the wrong system.
  driver.getEngine().rebuildBestFuzzySystem();
  log << time_stamp << "Exiting Vantrel::searchBestFuzzySystem()\n";
  return driver.describe(generation.generation_number);
}

NamedList Vantrel::eval(const DataFrame& data, const FuzzySystem& system,
                        const VantrelParams& params) {
  // The copy is what the other overload takes apart; the caller's frame keeps its columns.
  return eval(DataFrame(data), system, params);
}

NamedList Vantrel::eval(DataFrame&& data, const FuzzySystem& system, const VantrelParams& params) {
  logging::logger() << time_stamp << "Vantrel::eval()...\n";
  RandomGenerator generator(0);  // no draw is made
  const int nb_out_vars = system.getDB().getNbOutputVars();
  if (nb_out_vars <= 0 || data.nbcols() - nb_out_vars < 1) {
    // No output, or no input column left: refused as the split of a copy refuses it.
    DataFrame dfin;
    DataFrame dfout;
    split_dataset(data, nb_out_vars, dfin, dfout);
  }
  DataFrame dfin(std::move(data));
  // With 5 columns and 2 outputs the cut is at 3: columns 3 and 4 move to dfout, and dfin keeps 0
  // to 2.
  const DataFrame dfout = dfin.splitOffColumns(dfin.nbcols() - nb_out_vars);
  Vantrel driver(dfin, dfout, params, system, generator);
  // One system, predicted once: cached memberships would serve no second one.
  driver.getFitnessMethod().setMembershipCache(false);
  return describeFit(driver.getFitnessMethod(), MISSING_DATA_INT);
}

NamedList Vantrel::loadFuzzyFile(const std::string& filename) {
  std::ifstream in(filename);
  return NamedList::parse(in);
}

// Reads the system alone: the parameters and fit stored beside it play no part in a prediction.
DataFrame Vantrel::loadAndPredict(const DataFrame& data, const NamedList& description) {
  FuzzySystem system = FuzzySystem::load(description.fetch("fuzzy_system"));
  return system.smartPredict(data);
}

DataFrame Vantrel::loadAndPredict(const DataFrame& data, const std::string& filename) {
  return loadAndPredict(data, loadFuzzyFile(filename));
}

void Vantrel::evalAndSave(const DataFrame& data, const std::string& filename, std::ostream& out) {
  const NamedList description = loadFuzzyFile(filename);
  const FuzzySystem system = FuzzySystem::load(description.fetch("fuzzy_system"));
  // The stored parameters bring back the thresholds and weights saved with the system, so the
  // report is scored by the same settings.
  const VantrelParams params(description.fetch("params"));
  eval(data, system, params).print(out, 0, true);
}

// Prints the parameters and codecs, not the rules of the current system.
std::ostream& operator<<(std::ostream& out, const Vantrel& vantrel) {
  const VantrelEngine& engine = vantrel.getEngine();
  VantrelEngine::printSetup(out, vantrel.getParams(), engine.getFitnessMethod().getCodec());
  return out;
}

}  // namespace vantrel
