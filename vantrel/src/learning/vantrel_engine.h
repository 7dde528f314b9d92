#ifndef VANTREL_VANTREL_ENGINE_H
#define VANTREL_VANTREL_ENGINE_H

#include <iosfwd>

#include "base/dataframe.h"
#include "base/named_list.h"
#include "codec/vantrel_codec.h"
#include "evolution/coevolution_engine.h"
#include "evolution/evolution_engine.h"
#include "evolution/genome.h"
#include "learning/vantrel_fitness_method.h"
#include "model/fuzzy_system.h"
#include "params/vantrel_params.h"

namespace vantrel {

// Cooperative coevolution of a fuzzy system: rules genomes on the left, membership-function
// genomes on the right. Borrows the generator and the fitness method (and through it the
// system); owns the two population engines and the coevolution engine that ties them.
class VantrelEngine {
 public:
  // Refuses incomplete or invalid parameters ("ERROR: some parameters in params are missing!"
  // for a missing value), and thresholds that do not match the outputs of dfout. A single
  // threshold is replicated in the engine's copy. The data frames are not kept.
  // threads: those that score the populations (VantrelFitnessMethod::setThreads); the results are
  // the same for every number.
  VantrelEngine(const DataFrame& dfin, const DataFrame& dfout, VantrelFitnessMethod& fitness_method,
                const VantrelParams& params, RandomGenerator& generator, int threads = 1);
  virtual ~VantrelEngine() = default;
  // The coevolution engine refers to the two population engines: the object must not move.
  VantrelEngine(const VantrelEngine&) = delete;
  VantrelEngine& operator=(const VantrelEngine&) = delete;

  // n random genomes of the codec's lengths, drawn in order; a negative n is a length error.
  Genomes buildRulesGenomes(int n);
  Genomes buildMFsGenomes(int n);

  // The first generation, scored; the rules genomes are drawn before the MFs genomes.
  CoevGeneration start(const Genomes& rules_genomes, const Genomes& mfs_genomes);
  CoevGeneration start(int nb_rules_genomes, int nb_mfs_genomes);

  // Scores both populations and selects their elites.
  void update(CoevGeneration& generation);
  // One generation step.
  CoevGeneration next(const CoevGeneration& generation);

  // At most max_generations steps, stopping at the first generation whose fitness reaches
  // max_fitness. The caller's generation is updated and a copy returned.
  CoevGeneration run(CoevGeneration& generation, int max_generations, double max_fitness);
  // A run from random populations with the engine's own settings, without feature-weight bias.
  CoevGeneration run();

  // Applies the best pair scored so far to the system. Refused (std::runtime_error) while no pair
  // has been scored, as with nb_cooperators 0.
  FuzzySystem& rebuildBestFuzzySystem();
  NamedList describeBestFuzzySystem();

  void setThreads(int threads) { fitness_method_.setThreads(threads); }
  int getThreads() const { return fitness_method_.getThreads(); }

  const VantrelParams& getParams() const { return params_; }
  RandomGenerator& getGenerator() { return generator_; }
  VantrelFitnessMethod& getFitnessMethod() { return fitness_method_; }
  const VantrelFitnessMethod& getFitnessMethod() const { return fitness_method_; }
  CoevolutionEngine& getCoevolutionEngine() { return coevolution_engine_; }

  // The set-up as text: the parameters, then the two codecs.
  static void printSetup(std::ostream& out, const VantrelParams& params, const VantrelCodec& codec);

 private:
  Genomes buildRandomGenomes(int n, int length);

  VantrelParams params_;
  RandomGenerator& generator_;
  VantrelFitnessMethod& fitness_method_;
  // Built before the coevolution engine, which refers to them.
  EvolutionEngine rules_engine_;
  EvolutionEngine mfs_engine_;
  CoevolutionEngine coevolution_engine_;
};

std::ostream& operator<<(std::ostream& out, const VantrelEngine& engine);

}  // namespace vantrel

#endif
