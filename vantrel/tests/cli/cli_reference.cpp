// What the CLI tests compare the tool with, computed through the library as the R routines do:
//   cli_reference predict MODEL DATA   predictions (FuzzySystem::load + smartPredict), ';'-separated,
//                                      in full precision
//   cli_reference eval MODEL DATA      the model's fitness and metrics on the data
//   cli_reference reprint MODEL        the model parsed and written again
#include <fstream>
#include <iostream>
#include <string>

#include "base/dataframe.h"
#include "base/file_utils.h"
#include "base/named_list.h"
#include "learning/vantrel.h"
#include "model/fuzzy_system.h"
#include "params/vantrel_params.h"

namespace {

vantrel::NamedList readModel(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  return vantrel::NamedList::parse(in);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vantrel;
  const std::string mode = argc > 1 ? argv[1] : "";
  try {
    if (mode == "predict" && argc == 4) {
      FuzzySystem system = FuzzySystem::load(readModel(argv[2]).fetch("fuzzy_system"));
      FileUtils::writeQuotedCSV(std::cout, system.smartPredict(DataFrame::load(argv[3], false)), ';');
    } else if (mode == "eval" && argc == 4) {
      const NamedList model = readModel(argv[2]);
      const FuzzySystem system = FuzzySystem::load(model.fetch("fuzzy_system"));
      const VantrelParams params(model.fetch("params"));
      Vantrel::eval(DataFrame::load(argv[3], false), system, params).print(std::cout, 0, true);
    } else if (mode == "reprint" && argc == 3) {
      readModel(argv[2]).print(std::cout, 0, true);
    } else {
      std::cerr << "usage: cli_reference predict MODEL DATA | eval MODEL DATA | reprint MODEL\n";
      return 2;
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
