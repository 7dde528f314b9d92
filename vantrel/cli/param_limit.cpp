#include "param_limit.h"

#include <cmath>
#include <cstdio>

#include "param_limits.h"

namespace vantrel {
namespace cli {

namespace {

// As R writes it with sprintf("%.15g"), non-finite values as R prints them.
std::string numberText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

std::string boundsText(const ParamLimit& limit) {
  const bool low = std::isfinite(limit.min);
  const bool high = std::isfinite(limit.max);
  if (low && high) return " between " + numberText(limit.min) + " and " + numberText(limit.max);
  if (low) return " of at least " + numberText(limit.min);
  if (high) return " of at most " + numberText(limit.max);
  return "";
}

}  // namespace

std::string rangeProblem(const ParamLimit& limit, double value) {
  const bool allowed = std::isfinite(value) && value >= limit.min && value <= limit.max;
  if (allowed) return "";
  return std::string("must be ") + (limit.integer ? "a whole number" : "a finite number") + boundsText(limit) +
         ", not " + numberText(value);
}

const ParamLimit* findParamLimit(const std::string& group, const std::string& key) {
  for (const ParamLimit& limit : kParamLimits) {
    if (group == limit.group && key == limit.key) return &limit;
  }
  return nullptr;
}

}  // namespace cli
}  // namespace vantrel
