#ifndef VANTREL_CONDITION_INDEX_H
#define VANTREL_CONDITION_INDEX_H

namespace vantrel {

// A rule condition: variable index, then set index of that variable.
struct ConditionIndex {
  int var_idx = 0;
  int set_idx = 0;
  ConditionIndex() = default;
  ConditionIndex(int var, int set) : var_idx(var), set_idx(set) {}
  bool operator==(const ConditionIndex& o) const { return var_idx == o.var_idx && set_idx == o.set_idx; }
  bool operator!=(const ConditionIndex& o) const { return !(*this == o); }
};

}  // namespace vantrel

#endif
