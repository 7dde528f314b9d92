#ifndef VANTREL_CLI_EXPORT_TEXT_H
#define VANTREL_CLI_EXPORT_TEXT_H

#include <string>
#include <vector>

#include "export_model.h"

namespace vantrel {
namespace cli {

// What the FCL, FLL and SQL writers share, as R/export.R has it.

// 15 significant digits ("%.15g"), "-0" written as 0.
std::string exportNumber(double x);

// "p >= t" for the class rule in a comment; a threshold that is the double just above a short
// number (a tie moved to one side) reads as "p > " that number.
std::string thresholdText(double t);

// Each line behind the marker (the marker alone on an empty line), control characters as "?".
std::vector<std::string> commentLines(const std::string& marker, const std::vector<std::string>& lines);

// In double quotes, a quote inside doubled (as SQL writes an identifier): every name reads back.
std::string quoted(const std::string& text);

std::string joinLines(const std::vector<std::string>& lines);

enum class Language { Fcl, Fll };

// A name of the language: each run of other characters becomes "_", the name starts with a letter,
// a keyword gets a trailing "_".
std::string cleanName(const std::string& name, Language language);

// Names unique without regard to the case of ASCII letters (as SQLite compares them): a name is kept
// where `keep` says so and no earlier kept name takes it; the others get "_2", "_3", ... after it.
std::vector<std::string> distinctNames(const std::vector<std::string>& wanted, const std::vector<bool>& keep);

// Names for variables, unique without regard to case; a name the language allows is kept.
std::vector<std::string> variableNames(const std::vector<std::string>& names, Language language);

// Set k (0-based) of a variable whose sets sit at `positions`.
struct SetShape {
  enum Kind { Single, Left, Right, Middle } kind = Single;
  double a = 0, p = 0, b = 0;
  bool vertical = false;  // an edge where two sets sit at the same place
};
SetShape setShape(const std::vector<double>& positions, size_t k);

// How to compute an input from the data's columns.
std::string inputMeaning(const ExportInput& input);

// The rule that picks the class among the outputs of a model of three classes or more.
std::vector<std::string> classRuleLines(const ExportModel& model);

// The rules that conclude on output o of a block.
std::vector<const ExportRule*> rulesOn(const ExportBlock& block, int o);

}  // namespace cli
}  // namespace vantrel

#endif
