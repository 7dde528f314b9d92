#ifndef VANTREL_VANTREL_H
#define VANTREL_VANTREL_H

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "base/dataframe.h"
#include "base/named_list.h"
#include "codec/vantrel_codec.h"
#include "evolution/coevolution_engine.h"
#include "evolution/genome.h"
#include "learning/vantrel_engine.h"
#include "learning/vantrel_fitness_method.h"
#include "metrics/fuzzy_system_fitness.h"
#include "model/fuzzy_system.h"
#include "params/vantrel_params.h"

namespace vantrel {

// One learning set-up on one split data set, and the library's three jobs: search the best fuzzy
// system, evaluate a system, predict with a system.
//
// The driver keeps its own copy of the parameters, with a single threshold replicated over the
// outputs; the fitness method uses that copy's thresholds. The generator is borrowed and must
// outlive the driver.
class Vantrel {
 public:
  // A new system named after the columns. Incomplete or invalid parameters, and thresholds that
  // do not match the outputs, are refused before anything is built from them. threads: those that
  // score the populations, kept for the driver's life; the results are the same for every number.
  Vantrel(const DataFrame& dfin, const DataFrame& dfout, const VantrelParams& params,
          RandomGenerator& generator, int threads = 1);
  // A copy of the given system.
  Vantrel(const DataFrame& dfin, const DataFrame& dfout, const VantrelParams& params,
          const FuzzySystem& system, RandomGenerator& generator, int threads = 1);
  virtual ~Vantrel() = default;
  // Members refer to each other.
  Vantrel(const Vantrel&) = delete;
  Vantrel& operator=(const Vantrel&) = delete;

  // The first generation, scored; with influence, the rules genomes are first biased towards the
  // weighted input variables.
  CoevGeneration start(RandomGenerator& generator, bool influence, double evolving_ratio);
  CoevGeneration run(int max_generations, double max_fitness, RandomGenerator& generator,
                     bool influence, double evolving_ratio);
  CoevGeneration run(int max_generations, double max_fitness, bool influence,
                     double evolving_ratio);
  CoevGeneration run(int max_generations, double max_fitness, CoevGeneration& generation);

  // "fit", "fuzzy_system" and "params" of the system as it stands.
  NamedList describe(int nb_generations);

  VantrelEngine& getEngine() { return engine_; }
  const VantrelEngine& getEngine() const { return engine_; }
  VantrelFitnessMethod& getFitnessMethod() { return *fitness_method_; }
  FuzzySystem& getSystem() { return system_; }
  const VantrelParams& getParams() const { return params_; }

  // The whole search; an empty list when no system with a positive fitness was found.
  static NamedList searchBestFuzzySystem(const DataFrame& data, int nb_out_vars,
                                         const VantrelParams& params, int seed, int threads = 1);
  // "fitness" and "metrics" of the unchanged system; the data's last columns are its outputs. The
  // system is predicted once, block by block: beside the data, the memory taken is that of a few
  // columns per output. A frame passed as an rvalue is split without a copy.
  static NamedList eval(const DataFrame& data, const FuzzySystem& system,
                        const VantrelParams& params);
  static NamedList eval(DataFrame&& data, const FuzzySystem& system, const VantrelParams& params);
  // The last nb_out_vars columns are the outputs, the others the inputs.
  static void split_dataset(const DataFrame& data, int nb_out_vars, DataFrame& dfin,
                            DataFrame& dfout);

  static std::unique_ptr<FuzzySystemFitness> selectFuzzySystemFitness(const VantrelParams& params);
  // The feature-weights variant when features_weights is not empty.
  static std::unique_ptr<VantrelFitnessMethod> selectFitnessMethods(const DataFrame& dfin,
                                                                   const DataFrame& dfout,
                                                                   const VantrelParams& params,
                                                                   FuzzySystem& system,
                                                                   FuzzySystemFitness& fitness);
  // Rewrites the variable of random condition slots so that each genome uses each weighted
  // variable with a probability proportional to its weight.
  static void influence_rules_genomes(Genomes& rules_genomes, const std::vector<double>& weights,
                                      VantrelCodec& codec, RandomGenerator& generator,
                                      double evolving_ratio);
  // "fitness", "metrics" and, unless nb_generations is MISSING_DATA_INT, "generations".
  static NamedList describeFit(VantrelFitnessMethod& fitness_method, int nb_generations);

  static NamedList loadFuzzyFile(const std::string& filename);
  // The description holds a "fuzzy_system" child, as a search result does.
  static DataFrame loadAndPredict(const DataFrame& data, const NamedList& description);
  static DataFrame loadAndPredict(const DataFrame& data, const std::string& filename);
  // Evaluates the "fuzzy_system" of a result file with its "params" and prints the report.
  static void evalAndSave(const DataFrame& data, const std::string& filename, std::ostream& out);

 private:
  VantrelParams params_;
  std::vector<std::string> input_names_;
  FuzzySystem system_;
  std::unique_ptr<FuzzySystemFitness> fitness_;
  std::unique_ptr<VantrelFitnessMethod> fitness_method_;
  VantrelEngine engine_;
};

std::ostream& operator<<(std::ostream& out, const Vantrel& vantrel);

}  // namespace vantrel

#endif
