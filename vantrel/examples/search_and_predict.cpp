// Learns a fuzzy system from one file and predicts another with it (the C++ example of README.md).
// Usage: vantrel_example TRAIN NEW  (';'-separated text, header line, output in the last column)
#include <iostream>

#include "base/dataframe.h"
#include "base/file_utils.h"
#include "base/named_list.h"
#include "learning/vantrel.h"
#include "model/fuzzy_system.h"
#include "params/vantrel_params.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: vantrel_example TRAIN NEW\n";
    return 2;
  }
  using namespace vantrel;
  try {
    const DataFrame train = DataFrame::load(argv[1], false);
    const int nb_outputs = 1;

    // Only the values without a default are set; the rest keep the library's defaults.
    VantrelParams params;
    params.global_params.nb_rules = 5;
    params.global_params.nb_max_var_per_rule = 3;
    params.input_vars_params.nb_bits_pos = 8;
    params.output_vars_params.nb_sets = 2;
    params.output_vars_params.nb_bits_pos = 8;
    params.rules_params.pop_size = 50;
    params.mfs_params.pop_size = 50;
    params.fitness_params.output_vars_defuzz_thresholds = {0.5};
    // The bit widths of variable and set indices follow from the numbers of columns.
    params.input_vars_params.evaluate_missing(train.nbcols() - nb_outputs);
    params.output_vars_params.evaluate_missing(nb_outputs);
    params.check();

    const NamedList result = Vantrel::searchBestFuzzySystem(train, nb_outputs, params, 42);
    if (result.empty()) {
      std::cerr << "no fuzzy system found\n";
      return 1;
    }
    std::cout << "fitness=" << result.fetch("fit").get_double("fitness", 0.0) << "\n";

    FuzzySystem system = FuzzySystem::load(result.fetch("fuzzy_system"));
    std::cout << system;
    FileUtils::writeCSV(std::cout, system.smartPredict(DataFrame::load(argv[2], false)), ';');
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
