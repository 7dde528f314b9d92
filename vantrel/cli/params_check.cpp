/*
 * Checks a tree of learning parameters in stages. checkParamsList walks the given tree beside the
 * description of a default VantrelParams, which supplies the valid keys and the kind of each
 * value, and throws at the first fault. checkParamRanges then compares the numbers with the table
 * of limits and with each other, relying on the shape that the first stage has established.
 * missingParams works on a VantrelParams object instead and lists what is still unset without
 * throwing.
 */
#include "params_check.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "param_limit.h"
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

// Edits (insertions, deletions, substitutions) from one name to the other, ignoring case.
size_t editDistance(const std::string& a, const std::string& b) {
  // One row of the usual edit-distance table is kept and overwritten in place. Before row[j] is
  // replaced it still holds the value for the shorter prefix of `a`, and `diagonal` saves the one
  // to its left from that same earlier row.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      const size_t next = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = row[j];
      row[j] = next;
    }
  }
  return row[b.size()];
}

// Every key of the reference tree with its path, groups included.
void collectPaths(const NamedList& reference, const std::string& path,
                  std::vector<std::pair<std::string, std::string>>& keys) {
  for (const NamedList& child : reference.children()) {
    const std::string child_path = path.empty() ? child.name() : path + "." + child.name();
    keys.emplace_back(child.name(), child_path);
    // A number group is listed itself, but its free keys are no valid names to suggest.
    if (child.is_list() && !isNumberGroup(child.name())) collectPaths(child, child_path, keys);
  }
}

// The closest valid key, as the R package finds it: within a third of the key's length (at least
// two edits); first among the keys of the same group, then anywhere (a key in the wrong group).
std::string nearestHint(const std::string& key, const std::string& group_path, const NamedList& group,
                        const NamedList& root) {
  // A key of 7 letters allows 2 edits (7 / 3 is 2), one of 12 allows 4. So "nb_rule" leads to
  // "nb_rules", one edit away.
  const size_t limit = std::max<size_t>(2, key.size() / 3);
  const auto best = [&](const std::vector<std::pair<std::string, std::string>>& keys) {
    std::string found;
    // Starting one above the limit lets the strict comparison below accept a distance equal to the
    // limit, and keeps the first of several equally close names.
    size_t best_distance = limit + 1;
    for (const auto& [name, path] : keys) {
      const size_t d = editDistance(key, name);
      if (d < best_distance) {
        best_distance = d;
        found = path;
      }
    }
    return found;
  };
  std::vector<std::pair<std::string, std::string>> siblings;
  for (const NamedList& child : group.children()) {
    siblings.emplace_back(child.name(), group_path.empty() ? child.name() : group_path + "." + child.name());
  }
  std::string found = best(siblings);
  // The whole tree is searched only when no key of the same group is close enough, so a near
  // sibling wins over an exact match in another group.
  if (found.empty()) {
    std::vector<std::pair<std::string, std::string>> everywhere;
    collectPaths(root, "", everywhere);
    found = best(everywhere);
  }
  return found.empty() ? "" : "; did you mean '" + found + "'?";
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
  // The range is tested before the cast, because converting a double that does not fit an int is
  // undefined; NaN fails these comparisons as well. 3.0 passes, while 2.5 becomes 2 and is
  // refused.
  return d > -2147483649.0 && d < 2147483648.0 && static_cast<double>(static_cast<int>(d)) == d;
}

// The keys are free here, so only the kind of each value is checked and nothing is looked up in
// the reference.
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

// A value as the file writes it, for the words of a refusal.
std::string valueText(const NamedList& given) {
  if (!given.is_scalar()) return "a list";
  const Scalar& value = given.scalar();
  switch (value.index()) {
    case Scalar::BOOL:
      return value.get<bool>() ? "true" : "false";
    case Scalar::INT:
      return is_na(value.get<int>()) ? "NA" : std::to_string(value.get<int>());
    case Scalar::DOUBLE:
      return is_na(value.get<double>()) ? "NA" : paramNumberText(value.get<double>());
    case Scalar::STRING:
      return "\"" + value.get<std::string>() + "\"";
    default:
      return "a value";
  }
}

// `reference` supplies only the expected kind, never a value to compare with. `group` is the path
// of the enclosing group, which together with the item's name finds the row of the table.
void checkValue(const NamedList& given, const Scalar& reference, const std::string& group,
                const std::string& path, bool limits) {
  const bool scalar = given.is_scalar();
  // A number of the table is refused in the words R uses for its argument.
  const ParamLimit* limit = limits ? findParamLimit(group, given.name()) : nullptr;
  // Does not return: it throws in the table's words when the parameter has a row there, else
  // through refuse().
  const auto refuseKind = [&](const std::string& requirement) {
    if (limit == nullptr) refuse(path, requirement);
    throw std::runtime_error("parameter '" + path + "' " + kindProblem(*limit, valueText(given)));
  };
  switch (reference.index()) {
    case Scalar::BOOL:
      if (!scalar || given.scalar().index() != Scalar::BOOL) refuse(path, "true or false");
      break;
    case Scalar::INT:
      // A double without a fraction is accepted for an integer, so 3.0 passes where 3 is expected.
      if (!scalar || !isIntegral(given.scalar())) refuseKind("an integer");
      break;
    case Scalar::DOUBLE:
      // The opposite case is strict: 1 is refused where a real is expected. This test comes before
      // the general one so that the message tells how to write the number, even for a parameter
      // that has a row in the table.
      if (scalar && given.scalar().index() == Scalar::INT) {
        refuse(path, "a real number, written with a decimal point (1.0, not 1)");
      }
      if (!scalar || given.scalar().index() != Scalar::DOUBLE) refuseKind("a real number");
      break;
    default:
      break;
  }
}

// Recurses through the given tree, not the reference, so a key that is absent from `given` goes
// unreported here. `root` stays the whole reference at every depth, for hints that point to
// another group.
void checkGroup(const NamedList& given, const NamedList& reference, const std::string& path,
                const NamedList& root, bool limits) {
  for (const NamedList& child : given.children()) {
    const std::string child_path = path.empty() ? child.name() : path + "." + child.name();
    const int idx = reference.find_first_idx(child.name());
    if (idx < 0) {
      throw std::runtime_error("unknown parameter '" + child_path + "'" +
                               nearestHint(child.name(), path, reference, root));
    }
    const NamedList& expected = reference.at(idx);
    // This must come before the is_list() branch: recursing into a number group would look its
    // free keys up in the reference and refuse them as unknown.
    if (isNumberGroup(child.name())) {
      checkNumberGroup(child, child_path);
    } else if (expected.is_list()) {
      if (child.is_scalar()) refuse(child_path, "a list");
      checkGroup(child, expected, child_path, root, limits);
    } else {
      checkValue(child, expected.scalar(), path, child_path, limits);
    }
  }
}

}  // namespace

void checkParamsList(const NamedList& params, bool limits) {
  // A default set describes every key, with a value of the kind the reader expects.
  const NamedList reference = VantrelParams().describe();
  // The reference is passed twice, as the group to match at the top level and as the root for
  // hints; the empty path keeps top-level names free of a leading dot.
  checkGroup(params, reference, "", reference, limits);
}

namespace {

// The number of a value of the table, or false when it has none to compare (missing, or of
// another kind, which checkParamsList reports).
bool numberOf(const NamedList& item, double& number) {
  // On false, `number` is left untouched, so callers must test the result before using it.
  if (!item.is_scalar()) return false;
  const Scalar& value = item.scalar();
  if (value.index() == Scalar::INT && !is_na(value.get<int>())) {
    number = value.get<int>();
    return true;
  }
  if (value.index() == Scalar::DOUBLE && !is_na(value.get<double>())) {
    number = value.get<double>();
    return true;
  }
  return false;
}

}  // namespace

// Only values directly inside a top-level group are compared with the limits. All single limits
// are checked before any relation, so a value out of its own range is reported first.
void checkParamRanges(const NamedList& params) {
  for (const NamedList& group : params.children()) {
    for (const NamedList& item : group.children()) {
      const ParamLimit* limit = findParamLimit(group.name(), item.name());
      double number = 0;
      if (limit == nullptr || !numberOf(item, number)) continue;
      const std::string problem = rangeProblem(*limit, number);
      if (!problem.empty()) {
        throw std::runtime_error("parameter '" + group.name() + "." + item.name() + "' " + problem);
      }
    }
  }
  for (const ParamRelation& relation : paramRelations()) {
    const int group_idx = params.find_first_idx(relation.group);
    if (group_idx < 0 || !params.at(group_idx).is_list()) continue;
    const NamedList& group = params.at(group_idx);
    const int key_idx = group.find_first_idx(relation.key);
    const int other_idx = group.find_first_idx(relation.other);
    double value = 0, other = 0;
    // A relation is judged only when both numbers are present. Equal values pass: 30 against 30 is
    // accepted, 50 against 30 is refused.
    if (key_idx < 0 || other_idx < 0 || !numberOf(group.at(key_idx), value) ||
        !numberOf(group.at(other_idx), other) || value <= other) {
      continue;
    }
    const std::string prefix = std::string(relation.group) + ".";
    throw std::runtime_error("parameter '" + prefix + relation.key + "' " +
                             notAboveProblem(value, "'" + prefix + relation.other + "'", other));
  }
}

namespace {

void collectMissing(const NamedList& described, const std::string& path, std::vector<std::string>& missing) {
  for (const NamedList& child : described.children()) {
    const std::string child_path = path.empty() ? child.name() : path + "." + child.name();
    if (child.is_list()) {
      // An empty threshold list has no child that could be reported as missing, so the list's own
      // path stands for it.
      if (child.name() == "output_vars_defuzz_thresholds" && child.empty()) missing.push_back(child_path);
      collectMissing(child, child_path, missing);
      continue;
    }
    const Scalar& value = child.scalar();
    // Only integers and reals can count as missing here; scalars of other kinds are passed over.
    if ((value.index() == Scalar::INT && is_na(value.get<int>())) ||
        (value.index() == Scalar::DOUBLE && is_na(value.get<double>()))) {
      missing.push_back(child_path);
    }
  }
}

}  // namespace

std::vector<std::string> missingParams(const VantrelParams& params) {
  std::vector<std::string> missing;
  collectMissing(params.describe(), "", missing);
  return missing;
}

}  // namespace cli
}  // namespace vantrel
