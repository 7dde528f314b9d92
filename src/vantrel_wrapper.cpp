// The stepwise learner exposed to R as the module RcppVantrelWrapper.
#include "Rvantrel_types.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "evolution/coevolution_engine.h"
#include "learning/vantrel.h"
#include "model/fuzzy_default_rule.h"
#include "model/fuzzy_rule.h"
#include "params/vantrel_params.h"
#include "threads_option.h"
#include "verbosity.h"

using vantrel::Genomes;
using vantrel::NamedList;

// Keeps one search alive between calls from R. The constructor prepares the data, parameters and
// driver, start() creates the first generation, and next_gen() replaces current_ with its
// successor. The describe methods decode genomes through the driver's single fuzzy system, so they
// change shared state even though they look like plain reads.
class VantrelWrapper {
 public:
  VantrelWrapper(vantrel::DataFrame data, int nb_out_vars, vantrel::NamedList params, int seed, bool verbose)
      : generator_(seed) {
    set_verbosity(verbose);
    vantrel::logging::logger() << "VantrelWrapper() " << vantrel::logging::end_line;
    // The split comes first because the parameter defaults below depend on the number of input and
    // output columns.
    vantrel::Vantrel::split_dataset(data, nb_out_vars, input_, output_);
    params_ = std::make_unique<vantrel::VantrelParams>(params);
    params_->input_vars_params.evaluate_missing(input_.nbcols());
    params_->output_vars_params.evaluate_missing(output_.nbcols());
    // Tested after evaluate_missing has had its chance to fill values in, so what is still missing
    // here has to come from the caller.
    if (params_->has_missing()) throw std::invalid_argument("some parameters are missing");
    params_->check();
    // Done before the driver is built, since the driver is constructed from *params_.
    params_->fitness_params.fix_output_thresholds(output_.nbcols());
    // The thread pool lives as long as the learner; it is joined when R collects the object.
    driver_ = std::make_unique<vantrel::Vantrel>(input_, output_, *params_, generator_, threads_option());
  }

  // Can succeed once per object. started_ is set last, so if the driver throws, the object still
  // counts as not started.
  void start() {
    if (started_) throw std::runtime_error("already started!");
    const vantrel::GlobalParams& global = params_->global_params;
    current_ = driver_->start(generator_, global.influence_rules_initial_population, global.influence_evolving_ratio);
    started_ = true;
  }

  // Advances by one generation and returns its fitness. No stopping rule is applied here: the
  // caller decides how many steps to make.
  double next_gen() {
    requireStarted();
    current_ = driver_->getEngine().next(current_);
    return current_.fitness;
  }

  // These two getters do not call requireStarted(), so before start() they return what a freshly
  // constructed current_ holds.
  double getCurrentFitness() const { return current_.fitness; }
  int getCurrentGenerationNb() const { return current_.generation_number; }

  // The entries are added in the order R will see them. The rules are decoded before the
  // membership functions, and both passes leave their last genome in the shared system.
  NamedList describeCurrentGeneration() {
    requireStarted();
    NamedList result;
    result.add("fitness", current_.fitness);
    result.add("generation_number", current_.generation_number);
    result.add("rules_population", describeCurrentGenerationRules());
    result.add("mfs_population", describeCurrentGenerationMFs());
    return result;
  }

  // The rebuild comes before describe because describeRules and describeMFs may have left some
  // other genome decoded in the driver's system.
  NamedList describeBestSystem() {
    requireStarted();
    driver_->getEngine().rebuildBestFuzzySystem();
    return driver_->describe(current_.generation_number);
  }

  // The left side of the coevolution holds the rule genomes; the right side, used below, holds the
  // membership function genomes.
  NamedList describeCurrentGenerationRules() {
    requireStarted();
    NamedList result;
    result.add("individuals", describeRules(current_.left_gen.individuals));
    result.add("elite", describeRules(current_.left_gen.elite));
    return result;
  }

  NamedList describeCurrentGenerationMFs() {
    requireStarted();
    NamedList result;
    result.add("individuals", describeMFs(current_.right_gen.individuals));
    result.add("elite", describeMFs(current_.right_gen.elite));
    return result;
  }

  // Decodes the genomes one after another into the same system, so each must be described before
  // the next overwrites it. Entries are numbered from 1: k = 0 becomes "genome 1". An empty
  // population gives an empty list.
  NamedList describeRules(const Genomes& genomes) {
    requireStarted();
    vantrel::FuzzySystem& system = driver_->getSystem();
    vantrel::VantrelCodec& codec = driver_->getFitnessMethod().getCodec();
    NamedList result;
    for (size_t k = 0; k < genomes.size(); ++k) {
      codec.setRulesGenome(system, genomes[k]);
      NamedList genome;
      genome.add("rules", vantrel::FuzzyRule::describeRules(system.getRules(), false));
      genome.add("default_rules", vantrel::FuzzyDefaultRule::describeDefaultRules(system.fetchDefaultRules()));
      result.add("genome " + std::to_string(k + 1), std::move(genome));
    }
    return result;
  }

  // Works like describeRules, but sets the membership function genome and reads the result from
  // the system's database.
  NamedList describeMFs(const Genomes& genomes) {
    requireStarted();
    vantrel::FuzzySystem& system = driver_->getSystem();
    vantrel::VantrelCodec& codec = driver_->getFitnessMethod().getCodec();
    NamedList result;
    for (size_t k = 0; k < genomes.size(); ++k) {
      codec.setMFsGenome(system, genomes[k]);
      result.add("genome " + std::to_string(k + 1), system.getDB().describe());
    }
    return result;
  }

 private:
  // The driver exists from construction on, but current_ has no generation from it until start()
  // has run.
  void requireStarted() const {
    if (!started_) throw std::runtime_error("not started!");
  }

  // Members are destroyed in reverse order, so driver_ goes before the parameters, generator and
  // data it was built from. Keep it declared after them.
  vantrel::DataFrame input_;
  vantrel::DataFrame output_;
  vantrel::RandomGenerator generator_;
  std::unique_ptr<vantrel::VantrelParams> params_;
  std::unique_ptr<vantrel::Vantrel> driver_;
  vantrel::CoevGeneration current_;
  bool started_ = false;
};

// R sees just the methods registered here, so a new public method needs its own line. The
// yes_arity checks match a call by its number of arguments: five for the constructor, none for the
// methods.
RCPP_MODULE(RcppVantrelWrapper) {
  Rcpp::class_<VantrelWrapper>("VantrelWrapper", "")
      .constructor<vantrel::DataFrame, int, vantrel::NamedList, int, bool>("", &Rcpp::yes_arity<5>)
      .method("start", &VantrelWrapper::start, "", &Rcpp::yes_arity<0>)
      .method("next_gen", &VantrelWrapper::next_gen, "", &Rcpp::yes_arity<0>)
      .method("getCurrentFitness", &VantrelWrapper::getCurrentFitness, "", &Rcpp::yes_arity<0>)
      .method("getCurrentGenerationNb", &VantrelWrapper::getCurrentGenerationNb, "", &Rcpp::yes_arity<0>)
      .method("describeCurrentGeneration", &VantrelWrapper::describeCurrentGeneration, "", &Rcpp::yes_arity<0>)
      .method("describeBestSystem", &VantrelWrapper::describeBestSystem, "", &Rcpp::yes_arity<0>);
}
