#include "params_check.h"

#include <stdexcept>
#include <string>

#include "params/vantrel_params.h"

namespace vantrel {
namespace cli {

namespace {

// Groups whose keys are free (thresholds numbered "1", "2"..., weights named by feature).
bool isNumberGroup(const std::string& key) {
  return key == "output_vars_defuzz_thresholds" || key == "features_weights";
}

[[noreturn]] void refuse(const std::string& path, const std::string& requirement) {
  throw std::runtime_error("parameter '" + path + "' must be " + requirement);
}

bool isNumber(const NamedList& item) {
  if (!item.is_scalar()) return false;
  const int kind = item.scalar().index();
  return kind == Scalar::INT || kind == Scalar::DOUBLE;
}

bool isIntegral(const Scalar& value) {
  if (value.index() == Scalar::INT) return true;
  if (value.index() != Scalar::DOUBLE) return false;
  const double d = value.get<double>();
  return d > -2147483649.0 && d < 2147483648.0 && static_cast<double>(static_cast<int>(d)) == d;
}

void checkNumberGroup(const NamedList& given, const std::string& path) {
  if (given.is_scalar()) {
    // A single threshold may be written as a plain number.
    if (given.name() == "output_vars_defuzz_thresholds" && isNumber(given)) return;
    refuse(path, "a list of numbers");
  }
  for (const NamedList& child : given.children()) {
    if (!isNumber(child)) refuse(path + "." + child.name(), "a number");
  }
}

void checkValue(const NamedList& given, const Scalar& reference, const std::string& path) {
  const bool scalar = given.is_scalar();
  switch (reference.index()) {
    case Scalar::BOOL:
      if (!scalar || given.scalar().index() != Scalar::BOOL) refuse(path, "true or false");
      break;
    case Scalar::INT:
      if (!scalar || !isIntegral(given.scalar())) refuse(path, "an integer");
      break;
    case Scalar::DOUBLE:
      if (scalar && given.scalar().index() == Scalar::INT) {
        refuse(path, "a real number, written with a decimal point (1.0, not 1)");
      }
      if (!scalar || given.scalar().index() != Scalar::DOUBLE) refuse(path, "a real number");
      break;
    default:
      break;
  }
}

void checkGroup(const NamedList& given, const NamedList& reference, const std::string& path) {
  for (const NamedList& child : given.children()) {
    const std::string child_path = path.empty() ? child.name() : path + "." + child.name();
    const int idx = reference.find_first_idx(child.name());
    if (idx < 0) throw std::runtime_error("unknown parameter '" + child_path + "'");
    const NamedList& expected = reference.at(idx);
    if (isNumberGroup(child.name())) {
      checkNumberGroup(child, child_path);
    } else if (expected.is_list()) {
      if (child.is_scalar()) refuse(child_path, "a list");
      checkGroup(child, expected, child_path);
    } else {
      checkValue(child, expected.scalar(), child_path);
    }
  }
}

}  // namespace

void checkParamsList(const NamedList& params) {
  // A default set describes every key, with a value of the kind the reader expects.
  checkGroup(params, VantrelParams().describe(), "");
}

}  // namespace cli
}  // namespace vantrel
