// The model-file reader of the command-line tool: the strict grammar, the checks of the content and
// what the tool then does with a model (rules, predictions, exports). Properties: what the reader takes, the library's writer
// writes back to a text that reads as the same list; a model that passes the checks prints its
// rules and predicts without an error.
#include <sstream>
#include <string>

#include "base/dataframe.h"
#include "base/named_list.h"
#include "export_command.h"
#include "fuzz_common.h"
#include "learning/vantrel.h"
#include "list_text.h"
#include "model/fuzzy_system.h"
#include "model_checks.h"
#include "rules_text.h"

using vantrel::DataFrame;
using vantrel::NamedList;
using namespace vantrel_fuzz;
namespace cli = vantrel::cli;

namespace {

std::string written(const NamedList& list) {
  std::ostringstream out;
  list.print(out, 0, true);
  return out.str();
}

// One row at the first set of every input, one of missing values.
DataFrame rowsOf(const NamedList& model) {
  const NamedList& inputs = model.fetch("fuzzy_system").fetch("variables").fetch("input");
  DataFrame rows(2, inputs.size());
  rows.colnames(inputs.names());
  for (int j = 0; j < inputs.size(); ++j) {
    const vantrel::Scalar& first = inputs.at(j).at(0).scalar();
    rows.at(0, j) = first.index() == vantrel::Scalar::INT ? first.get<int>() : first.get<double>();
    rows.at(1, j) = vantrel::MISSING_DATA_DOUBLE;
  }
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = asText(data, size);
  NamedList model;
  if (!runCleanly([&] { model = cli::parseListText(text); })) return 0;
  const std::string once = written(model);
  NamedList back;
  if (!runCleanly([&] { back = cli::parseListText(once); })) fail("the written list does not read:\n" + once);
  if (written(back) != once) fail("the written list reads as another list:\n" + once);
  if (!runCleanly([&] { cli::checkModelFile(model); })) return 0;
  // The readers load only the inputs that the rules use: the checks must have seen to the others.
  if (!runCleanly([&] {
        static_cast<void>(vantrel::FuzzySystem::load(model.fetch("fuzzy_system")));
        static_cast<void>(vantrel::FuzzySystem::load(cli::usedSystem(model.fetch("fuzzy_system"))));
      })) {
    fail("a checked system does not load");
  }
  if (!runCleanly([&] {
        static_cast<void>(cli::rulesText(model));
        static_cast<void>(vantrel::Vantrel::loadAndPredict(rowsOf(model), model));
      })) {
    fail("a checked model cannot be used");
  }
  // An export may refuse a model (terms computed by a formula), with a message.
  for (const char* format : {"fcl", "fll", "sql"}) {
    cli::ExportOptions options;
    options.format = format;
    runCleanly([&] { static_cast<void>(cli::exportText(model, options)); });
  }
  return 0;
}
