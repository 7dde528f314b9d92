/*
 * Drives a cooperative coevolution in which rules genomes and membership-function genomes evolve
 * as two populations and are scored in pairs. A search starts from two genome lists, given or
 * drawn at random, has them scored, then steps from generation to generation until the limit or
 * the target fitness is reached. Scoring decodes pairs into a fuzzy system shared with the fitness
 * method, which also remembers the best pair. That system therefore changes with each scoring
 * pass, and the best one has to be decoded again before it is read or described.
 */
#include "learning/vantrel_engine.h"

#include <ostream>
#include <stdexcept>
#include <string>

#include "base/logging.h"
#include "model/fuzzy_rule.h"

namespace vantrel {

// The initializers follow the member order of the class: params_ is checked and copied first, so
// bad parameters throw before any engine exists, and both population engines are configured from
// that copy. With three outputs and the single threshold 0.5, the copy holds 0.5 three times.
VantrelEngine::VantrelEngine(const DataFrame& /*dfin*/, const DataFrame& dfout,
                             VantrelFitnessMethod& fitness_method, const VantrelParams& params,
                             RandomGenerator& generator, int threads)
    : params_(checkedParamsCopy(params, dfout.nbcols())),
      generator_(generator),
      fitness_method_(fitness_method),
      rules_engine_(params_.rules_params, generator),
      mfs_engine_(params_.mfs_params, generator),
      coevolution_engine_(fitness_method, rules_engine_, mfs_engine_,
                          params_.global_params.nb_cooperators) {
  // This changes the borrowed fitness method itself, so the setting outlasts the engine; a count
  // outside 1 to MAX_THREADS throws here.
  fitness_method_.setThreads(threads);
}

Genomes VantrelEngine::buildRandomGenomes(int n, int length) {
  Genomes genomes;
  // A negative n wraps to a size beyond max_size(): the standard length error.
  genomes.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    Genome genome(static_cast<size_t>(length), false);
    // Every bit comes from the shared generator, so the number and order of the genomes built
    // decide what later draws return.
    BitArrayUtils::randomize(genome, generator_);
    genomes.push_back(std::move(genome));
  }
  return genomes;
}

Genomes VantrelEngine::buildRulesGenomes(int n) {
  return buildRandomGenomes(n, fitness_method_.getCodec().getRulesGenomeLength());
}

Genomes VantrelEngine::buildMFsGenomes(int n) {
  return buildRandomGenomes(n, fitness_method_.getCodec().getMFsGenomeLength());
}

CoevGeneration VantrelEngine::start(const Genomes& rules_genomes, const Genomes& mfs_genomes) {
  CoevGeneration generation;
  generation.left_gen = Generation(rules_genomes, params_.rules_params.elite_size);
  generation.right_gen = Generation(mfs_genomes, params_.mfs_params.elite_size);
  generation.fitness = 0;
  generation.generation_number = 0;
  update(generation);
  return generation;
}

CoevGeneration VantrelEngine::start(int nb_rules_genomes, int nb_mfs_genomes) {
  // Two statements: the rules genomes must draw their bits first.
  const Genomes rules = buildRulesGenomes(nb_rules_genomes);
  // As two arguments of one call, the draws could run in either order, since C++ leaves it open,
  // and one seed could give different populations.
  const Genomes mfs = buildMFsGenomes(nb_mfs_genomes);
  return start(rules, mfs);
}

void VantrelEngine::update(CoevGeneration& generation) {
  coevolution_engine_.updateGeneration(generation);
}

CoevGeneration VantrelEngine::next(const CoevGeneration& generation) {
  return coevolution_engine_.nextGeneration(generation);
}

CoevGeneration VantrelEngine::run(CoevGeneration& generation, int max_generations,
                                  double max_fitness) {
  using logging::end_line;
  using logging::time_stamp;
  logging::Logger& log = logging::logger();

  // Without any scored pair there is nothing to show; the system is logged as it stands.
  if (fitness_method_.hasBestPair()) rebuildBestFuzzySystem();
  if (log.flags != logging::silent) {
    const FuzzySystem& system = fitness_method_.getSystem();
    log << "initial rules: " << FuzzyRule::describeRules(system.getRules(), true).to_string();
  }
  log << time_stamp << "VantrelEngine::run() " << max_generations << " generations"
      << ", max_fit=" << max_fitness << end_line;

  int i = 0;
  // The incoming fitness is not tested, so one step runs even if it already reaches max_fitness;
  // with max_generations 0 or less the generation comes back unchanged. With a limit of 50 and the
  // target met on the third step, the loop ends with i at 3.
  while (i < max_generations) {
    generation = next(generation);
    ++i;
    log << time_stamp << "generation " << i << ": fitness=" << generation.fitness << end_line;
    if (generation.fitness >= max_fitness) break;  // NaN never stops the loop
  }
  log << end_line;
  return generation;
}

CoevGeneration VantrelEngine::run() {
  CoevGeneration generation = start(params_.rules_params.pop_size, params_.mfs_params.pop_size);
  return run(generation, params_.global_params.max_generations, params_.global_params.max_fitness);
}

// The reference is to the shared system, so the next pair scored on the calling thread overwrites
// what it shows.
FuzzySystem& VantrelEngine::rebuildBestFuzzySystem() {
  if (!fitness_method_.hasBestPair()) {
    throw std::runtime_error(
        "VantrelEngine::rebuildBestFuzzySystem(): no genome pair has been scored (nb_cooperators "
        "is " +
        std::to_string(coevolution_engine_.getNbCooperators()) +
        "), so there is no best fuzzy system");
  }
  logging::logger() << "VantrelEngine::rebuildBestFuzzySystem(), best fitness="
                    << fitness_method_.getBestFitness() << logging::end_line;
  FuzzySystem& system = fitness_method_.getSystem();
  VantrelCodec& codec = fitness_method_.getCodec();
  // The codec only reads the genomes: the best pair is used in place.
  codec.setRulesGenome(system, fitness_method_.getBestLeft());
  // Decodes the whole genome, including inputs that no rule uses, which scoring leaves at their
  // earlier positions.
  codec.setMFsGenome(system, fitness_method_.getBestRight());
  return system;
}

NamedList VantrelEngine::describeBestFuzzySystem() {
  FuzzySystem& system = rebuildBestFuzzySystem();
  // Scoring decodes the same pair into the shared system again. As the rebuild has already placed
  // the unused inputs, the system described below is still the complete best pair.
  const double fitness =
      fitness_method_.fitnessImpl(fitness_method_.getBestLeft(), fitness_method_.getBestRight());

  const std::vector<double>& thresholds = params_.fitness_params.output_vars_defuzz_thresholds;
  const FuzzyVariablesDB& db = system.getDB();
  // The loop indexes the thresholds by output variable, so a shorter vector would be read past its
  // end.
  checkThresholdsCount(thresholds, db.getNbOutputVars());
  NamedList defuzz_thresholds;
  for (int o = 0; o < db.getNbOutputVars(); ++o) {
    defuzz_thresholds.add(db.getOutputVariable(o).getName(), thresholds[static_cast<size_t>(o)]);
  }

  NamedList description;
  description.add("fitness", fitness);
  description.add("fitness_metrics_weights", params_.fitness_params.metrics_weights.describe());
  description.add("fuzzy_system", system.describe());
  description.add("defuzz_thresholds", defuzz_thresholds);
  return description;
}

void VantrelEngine::printSetup(std::ostream& out, const VantrelParams& params,
                               const VantrelCodec& codec) {
  out << "Vantrel:\n" << std::string(56, '-') << "\n" << "# PARAMS\n";
  out << params << "\n";
  out << "# Rules Codec " << codec.getRulesCodec() << "\n";
  out << "# MFs Codec " << codec.getMFsCodec() << "\n";
}

std::ostream& operator<<(std::ostream& out, const VantrelEngine& engine) {
  VantrelEngine::printSetup(out, engine.getParams(), engine.getFitnessMethod().getCodec());
  return out;
}

}  // namespace vantrel
