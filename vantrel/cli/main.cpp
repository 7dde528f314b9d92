// vantrel: learns fuzzy rule-based models from delimited text files and applies them.
//
// Exit status: 0 on success, 1 for an error (one line on standard error), 2 for a usage error.
#include <climits>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli_io.h"
#include "commands.h"
#include "data_checks.h"
#include "learning/vantrel_fitness_method.h"
#include "rules_text.h"

#ifndef VANTREL_VERSION
// A build may define this as a quoted string. It is appended to a std::string for --version, so a
// bare token would not compile.
#define VANTREL_VERSION "unknown"
#endif

namespace {

using vantrel::cli::DataOptions;

// Status when a command was started and ended in an exception other than UsageError.
constexpr int kExitError = 1;
// Status both for a command line the parser refuses and for a UsageError thrown by a command;
// reportUsageError() returns it in either case.
constexpr int kExitUsage = 2;

// How DATA is read, for the footers of the commands that read it.
const char* const kDataFooter =
    "\n\n"
    "DATA: fields separated by --sep; a field in double quotes may hold it and line ends (\"\" for\n"
    "a quote). Lines end with LF, CRLF or CR; empty lines are skipped. A cell is a number (1.5,\n"
    "-2e-3, .5, 7E+2; spaces around it allowed), or NA, NaN or empty for a missing value; any\n"
    "other cell (text, Inf, 1e999) is refused with its line and column. At most 65536 bytes a\n"
    "field, 100000 columns and 2147483647 rows.";

// The library refuses 0 outputs itself, but as a fault of the data; here it is a usage error.
std::string outputsProblem(std::string& text) {
  // Text longer than ten digits is refused, so std::stoll() below cannot overflow: 9999999999 fits
  // a long long and is then refused against INT_MAX. A sign, a space or a decimal point fails the
  // digit test.
  const bool digits = !text.empty() && text.size() <= 10 &&
                      text.find_first_not_of("0123456789") == std::string::npos;
  // The digit test comes first because std::stoll() throws on text such as "abc". Of the numbers,
  // 1 and 2147483647 pass, while 0 and 2147483648 do not.
  if (!digits || std::stoll(text) < 1 || std::stoll(text) > INT_MAX) {
    return "must be a whole number of at least 1";
  }
  // An empty result tells CLI11 that the value passed; any other text is taken as the error
  // message.
  return "";
}

// 0, or at least the fewest rows a model is learnt from, as R's sample_rows.
std::string sampleRowsProblem(std::string& text) {
  const bool digits = !text.empty() && text.size() <= 10 &&
                      text.find_first_not_of("0123456789") == std::string::npos;
  // 0 is let through ahead of the minimum because it switches sampling off instead of giving a
  // size. Numbers above 0 and below kMinTrainingRows are refused.
  if (!digits || std::stoll(text) > INT_MAX ||
      (std::stoll(text) != 0 && std::stoll(text) < vantrel::cli::kMinTrainingRows)) {
    return "must be 0 (search on every row) or a whole number of at least " +
           std::to_string(vantrel::cli::kMinTrainingRows);
  }
  return "";
}

// The seed is written into the model file, where both readers take it as a count, as R's seeds are.
std::string seedProblem(std::string& text) {
  const bool digits = !text.empty() && text.size() <= 10 &&
                      text.find_first_not_of("0123456789") == std::string::npos;
  // Only the upper bound needs a test: 0 is a valid seed, and a negative number has already failed
  // on its minus sign.
  if (!digits || std::stoll(text) > INT_MAX) return "must be a whole number between 0 and 2147483647";
  return "";
}

// The options are bound to the fields of data by reference and filled during parsing, so data must
// still exist when app.parse() runs. Learn, predict and eval share these options, which keeps
// their reading of DATA the same.
void addDataOptions(CLI::App& command, DataOptions& data) {
  command.add_option("DATA", data.path, "Delimited text with a header line; '-' reads standard input")
      ->required()
      ->type_name("FILE");
  // check() gives the validator a copy of the text, so data.separator keeps what was typed: \t
  // stays two characters here and is not turned into a tab by this option.
  command
      .add_option("--sep", data.separator, "Field separator of DATA (and of the predictions); \\t for a tab")
      ->check(CLI::Validator([](std::string& text) { return vantrel::cli::separatorProblem(text); }, ""))
      ->type_name("CHAR")
      ->capture_default_str();
  command.add_flag("--row-names", data.row_names, "The first column of DATA holds row names");
}

// Shared by predict, eval, rules and export. Positional arguments are filled in the order they are
// added, so the place of this call in a command decides where MODEL stands on its command line.
void addModelArgument(CLI::App& command, std::string& path) {
  command.add_option("MODEL", path, "Model file written by 'vantrel learn'")->required()->type_name("FILE");
}

void addVerboseFlag(CLI::App& command, bool& verbose) {
  command.add_flag("-v,--verbose", verbose, "Log the library's progress to standard error");
}

CLI::App* addLearnCommand(CLI::App& app, vantrel::cli::LearnOptions& learn) {
  CLI::App* command =
      app.add_subcommand("learn", "Learn a fuzzy system from DATA and write it as a model file");
  // The shared footer is wrapped in std::string because a literal and a const char* are both
  // pointers and cannot be joined with +.
  command->footer(
      "The last N columns of DATA are the outputs, the others the inputs. The data and the\n"
      "parameters are checked, and the parameters completed, as the R package does it. The model\n"
      "file holds the whole search result (\"fit\", with the rows and the seed it was learnt from,\n"
      "\"fuzzy_system\", \"params\") and the 101 percentiles of every column (\"quantiles\"), which\n"
      "the labels of 'vantrel rules' are read from; it is read by predict, eval and rules, and by\n"
      "vantrel_read() in R." +
      std::string(kDataFooter));
  addDataOptions(*command, learn.data);
  // No default is shown and the option is required: nothing in the data tells where the inputs end
  // and the outputs begin. With 5 columns and N = 2, the first 3 are inputs.
  command->add_option("-n,--outputs", learn.nb_outputs, "Number of output columns, the last ones of DATA")
      ->required()
      ->check(CLI::Validator(outputsProblem, ""))
      ->type_name("N");
  command
      ->add_option("-p,--params", learn.params_path,
                   "Parameter file (see 'vantrel params'); '-' reads standard input")
      ->required()
      ->type_name("FILE");
  // capture_default_str() copies the field's present value into the help text, so the default is
  // set in one place, the initial value of learn.seed.
  command->add_option("-s,--seed", learn.seed, "Seed of the run's random generator (0 to 2147483647), kept in the model file")
      ->check(CLI::Validator(seedProblem, ""))
      ->capture_default_str();
  // CLI::Range includes both ends, so 1 and MAX_THREADS are accepted.
  command
      ->add_option("-t,--threads", learn.threads,
                   "Threads that score the populations; the model is the same for any number")
      ->check(CLI::Range(1, vantrel::MAX_THREADS))
      ->capture_default_str();
  command
      ->add_option("--sample-rows", learn.sample_rows,
                   "Above N rows, search on a sample of N (stratified by class when the outputs are 0/1,\n"
                   "with the rows of every column's extremes); the model's figures use every row.\n"
                   "0 searches on every row")
      ->check(CLI::Validator(sampleRowsProblem, ""))
      ->type_name("N")
      ->capture_default_str();
  command->add_option("-o,--out", learn.out_path, "Model file to write; '-' is standard output")
      ->type_name("FILE")
      ->capture_default_str();
  addVerboseFlag(*command, learn.verbose);
  return command;
}

CLI::App* addPredictCommand(CLI::App& app, vantrel::cli::PredictOptions& predict) {
  CLI::App* command = app.add_subcommand("predict", "Predict the outputs of a model for DATA");
  command->footer(
      "Input columns are taken from DATA by name, in any order; other columns are ignored.\n"
      "Writes one column per output variable, separated as DATA is, values in full precision;\n"
      "with --row-names the row names come first. A row whose inputs used by the rules are all\n"
      "missing is predicted NA, as predict() in R predicts it." +
      std::string(kDataFooter));
  // MODEL has to be added before DATA for 'vantrel predict model.txt new.csv' to give each file to
  // the right field.
  addModelArgument(*command, predict.model_path);
  addDataOptions(*command, predict.data);
  command->add_option("-o,--out", predict.out_path, "Predictions file to write; '-' is standard output")
      ->type_name("FILE")
      ->capture_default_str();
  addVerboseFlag(*command, predict.verbose);
  return command;
}

CLI::App* addEvalCommand(CLI::App& app, vantrel::cli::EvalOptions& eval) {
  CLI::App* command = app.add_subcommand("eval", "Write the fitness and the metrics of a model on DATA");
  command->footer(
      "DATA holds the model's inputs and outputs, taken by name, in any order. The model's\n"
      "parameters (thresholds, metric weights) are used." +
      std::string(kDataFooter));
  // The same order as in predict, MODEL and then DATA, so that the two commands are called alike.
  addModelArgument(*command, eval.model_path);
  addDataOptions(*command, eval.data);
  addVerboseFlag(*command, eval.verbose);
  return command;
}

CLI::App* addExportCommand(CLI::App& app, vantrel::cli::ExportOptions& options) {
  CLI::App* command = app.add_subcommand("export", "Write a model as FCL, FLL or an SQL query");
  command->footer(
      "fcl: the fuzzy control language of IEC 61131-7; fll: the language of the fuzzylite library;\n"
      "sql: one query that adds the predictions (and for classes the class and the probabilities)\n"
      "to the rows of --table, a NULL treated as a missing input. The header comment says how to\n"
      "compute each input from the data and maps the names the language does not allow. FCL and\n"
      "FLL cannot skip a condition on a missing input as the model does. vantrel_export() in R\n"
      "writes the same text for the same model file.");
  addModelArgument(*command, options.model_path);
  // transform() stores the matched entry of the set, where check() would only test the text. "SQL"
  // thus reaches options.format as "sql", and later code can compare with the lower-case names.
  command->add_option("-f,--format", options.format, "fcl, fll or sql")
      ->required()
      ->transform(CLI::IsMember({"fcl", "fll", "sql"}, CLI::ignore_case))
      ->type_name("FORMAT");
  // Unlike --format this is compared with case, so "SQLite" is refused. The help texts of
  // --dialect and --table spell out the defaults themselves, so a changed default must be changed
  // there too.
  command->add_option("--dialect", options.dialect, "SQL dialect: sqlite (the default) or standard (LEAST, GREATEST)")
      ->check(CLI::IsMember({"sqlite", "standard"}))
      ->type_name("DIALECT");
  command->add_option("--table", options.table, "Table the SQL query reads (default: data)")->type_name("NAME");
  command->add_option("-o,--out", options.out_path, "File to write; '-' is standard output")
      ->type_name("FILE")
      ->capture_default_str();
  return command;
}

// "vantrel" followed by the command being run, for messages.
std::string commandName(const CLI::App& app) {
  // Called without a filter, get_subcommands() gives the commands met on the command line, not
  // those defined. The result is "vantrel learn" during a learn run and plain "vantrel" when
  // parsing stopped before a command.
  std::string name = "vantrel";
  for (const CLI::App* command : app.get_subcommands()) name += " " + command->get_name();
  return name;
}

// Prints the message and returns the status for main() to return; it does not end the process
// itself. The help hint names the command in use, as in "(see 'vantrel eval --help')".
int reportUsageError(const CLI::App& app, const std::string& message) {
  const std::string name = commandName(app);
  std::cerr << name << ": " << vantrel::cli::oneLine(message) << " (see '" << name << " --help')"
            << std::endl;
  return kExitUsage;
}

}  // namespace

// Defines the commands, parses the command line into the option structs, then runs the chosen
// command. Parsing and running have separate try blocks because their failures give different
// statuses.
int main(int argc, char** argv) {
  CLI::App app("Learns fuzzy rule-based models from delimited text files and applies them.", "vantrel");
  app.set_version_flag("--version", std::string("vantrel ") + VANTREL_VERSION);
  // A positive count means exactly that many, so a call without a command is an error and no two
  // of the run calls below can both happen.
  app.require_subcommand(1);
  app.footer(
      "Example:\n"
      "  vantrel params > params.txt\n"
      "  vantrel learn train.csv --outputs 1 --params params.txt --seed 42 --out model.txt\n"
      "  vantrel predict model.txt new.csv\n"
      "  vantrel eval model.txt test.csv\n"
      "  vantrel rules model.txt\n"
      "  vantrel export model.txt --format sql > model.sql\n"
      "\n"
      "Exit status: 0 success, 1 error, 2 usage error.");

  // These structs are declared before the commands are added because the options keep references
  // to their fields, which parsing writes and the run calls read.
  vantrel::cli::LearnOptions learn;
  vantrel::cli::PredictOptions predict;
  vantrel::cli::EvalOptions eval;
  // The app owns the command objects; the pointers are kept only to ask after parsing which
  // command was given.
  const CLI::App* learn_command = addLearnCommand(app, learn);
  const CLI::App* predict_command = addPredictCommand(app, predict);
  const CLI::App* eval_command = addEvalCommand(app, eval);
  std::string rules_model;
  CLI::App* rules_command = app.add_subcommand("rules", "Write the rules of a model as IF-THEN text");
  rules_command->footer("The text the R package prints for the same model file (vantrel_read() in R).");
  addModelArgument(*rules_command, rules_model);
  vantrel::cli::ExportOptions export_options;
  const CLI::App* export_command = addExportCommand(app, export_options);
  CLI::App* params_command =
      app.add_subcommand("params", "Write a commented parameter file with the default values");
  params_command->footer("'vantrel learn' accepts this file as it is.");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version arrive here too, with status 0.
    if (e.get_exit_code() == 0) return app.exit(e);
    // The parser reports a misspelt command or option before any command as a missing command.
    const std::vector<std::string> rest = app.remaining();
    // This applies only while no command was recognised. 'vantrel lern' then reports "unknown
    // command 'lern'" instead of a missing command.
    if (app.get_subcommands().empty() && !rest.empty()) {
      // A lone "-" is a usual name for standard input, so it takes at least one more character to
      // count as an option.
      const bool option = rest.front().size() > 1 && rest.front()[0] == '-';
      return reportUsageError(app, (option ? "unknown option '" : "unknown command '") + rest.front() + "'");
    }
    return reportUsageError(app, e.what());
  }

  try {
    // An App converts to true when it was met during parsing, so these tests pick out the command
    // that was given.
    if (*learn_command) vantrel::cli::runLearn(learn);
    if (*predict_command) vantrel::cli::runPredict(predict);
    if (*eval_command) vantrel::cli::runEval(eval);
    if (*params_command) vantrel::cli::runParams();
    if (*rules_command) vantrel::cli::runRules(rules_model);
    if (*export_command) vantrel::cli::runExport(export_options);
  } catch (const vantrel::cli::UsageError& e) {
    // This handler stands ahead of the std::exception one because handlers are tried in order: a
    // general handler placed first would catch any type derived from it and return 1.
    return reportUsageError(app, e.what());
  } catch (const std::exception& e) {
    // Rules, params and export have no verbose flag, so their errors are printed with the fields'
    // initial values.
    const bool verbose = learn.verbose || predict.verbose || eval.verbose;
    std::cerr << commandName(app) << ": " << vantrel::cli::oneLine(e.what(), verbose) << std::endl;
    return kExitError;
  }
  return 0;
}
