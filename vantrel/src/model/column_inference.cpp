#include "model/column_inference.h"

#include <algorithm>
#include <cstring>

#include "base/common.h"
#include "base/dataframe.h"
#include "base/simd_pack.h"
#include "model/fuzzy_system.h"
#include "model/fuzzy_variable.h"

// The loops below are the row-by-row inference of FuzzySystem rewritten over columns with the
// operations of simd_pack.h. Each keeps the scalar code's operations, operands and order; where a
// branch became a mask, the comment says why the two agree.
//
// Sums that skip missing values are written as "sum + (valid ? value : +0.0)". That is the same as
// skipping: a sum that starts at +0.0 never becomes -0.0 (round to nearest gives -0.0 only for
// -0.0 + -0.0), and adding +0.0 to anything but -0.0 leaves it unchanged, NaN payload included.

namespace vantrel {

namespace {

using simd::broadcast;
using simd::fill;
using simd::keep;
using simd::LANES;
using simd::load;
using simd::Mask;
using simd::Pack;
using simd::paddedLength;
using simd::select;
using simd::store;

static_assert(LANES == 2, "the row loops read the last odd row with loadFirst");

std::uint64_t bitsOf(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// out[i] = f(x[i]) for the rows, whole packs written; the lane past an odd last row reads a missing value.
template <class F>
void mapRows(const double* x, int nb_rows, double* out, F f) {
  int i = 0;
  for (; i + LANES <= nb_rows; i += LANES) store(out + i, f(load(x + i)));
  if (i < nb_rows) store(out + i, f(simd::loadFirst(x + i, MISSING_DATA_DOUBLE)));
}

template <class T>
void ensureBuffers(std::vector<std::vector<T>>& buffers, size_t count, size_t length) {
  if (buffers.size() < count) buffers.resize(count);
  for (size_t i = 0; i < count; ++i)
    if (buffers[i].size() < length) buffers[i].resize(length);
}

// The AND combination of FuzzyRule, as a fold over two or more condition columns: m = min, and a
// negative (missing) m gives way to the larger level. minOf/maxOf are exactly the "a < r ? a : r"
// and "a > r ? a : r" of the scalar combination.
void combineConditions(const double* const* terms, int nb_terms, int length, double* out) {
  const Pack zero = broadcast(0.0);
  for (int i = 0; i < length; i += LANES) {
    Pack r = load(terms[0] + i);
    for (int k = 1; k < nb_terms; ++k) {
      const Pack a = load(terms[k] + i);
      const Pack m = simd::minOf(a, r);
      r = select(simd::ge(m, zero), m, simd::maxOf(a, r));
    }
    store(out + i, r);
  }
}

// implication += level unless the level is missing; max_level = level when level > max_level.
void accumulateRule(const double* fire, int length, double* implication, double* max_level) {
  const Pack missing = broadcast(MISSING_DATA_DOUBLE);
  for (int i = 0; i < length; i += LANES) {
    const Pack f = load(fire + i);
    store(implication + i, load(implication + i) + keep(simd::ne(f, missing), f));
    store(max_level + i, simd::maxOf(f, load(max_level + i)));
  }
}

// The default set receives 1 - max_level where some rule gave the output a level.
void addDefaultShare(const double* max_level, int length, double* implication) {
  const Pack missing = broadcast(MISSING_DATA_DOUBLE);
  const Pack one = broadcast(1.0);
  for (int i = 0; i < length; i += LANES) {
    const Pack m = load(max_level + i);
    store(implication + i, load(implication + i) + keep(simd::ne(m, missing), one - m));
  }
}

// FuzzyVariable::defuzz over columns; `levels` and `positions` hold the sets whose position is known.
void defuzzColumns(const double* const* levels, const double* positions, int nb_sets, int length, double* out) {
  const Pack missing = broadcast(MISSING_DATA_DOUBLE);
  const Pack zero = broadcast(0.0);
  for (int i = 0; i < length; i += LANES) {
    Pack sum_weights = zero;
    Pack sum_weighted = zero;
    Mask counted = simd::noLane();
    for (int s = 0; s < nb_sets; ++s) {
      const Pack level = load(levels[s] + i);
      const Mask usable = simd::ne(level, missing);
      sum_weights = sum_weights + keep(usable, level);
      sum_weighted = sum_weighted + keep(usable, level * broadcast(positions[s]));
      counted = counted | usable;
    }
    const Pack mean = select(simd::eq(sum_weights, zero), zero, sum_weighted / sum_weights);
    store(out + i, select(counted, mean, missing));
  }
}

}  // namespace

// ------------------------------------------------------------------------------------ MembershipCache

MembershipCache::MembershipCache(const DataFrame& inputs, int ways) : inputs_(inputs), ways_(std::max(1, ways)) {}

MembershipCache::Key MembershipCache::keyOf(const FuzzyVariable& var, int set_idx) {
  const std::vector<FuzzySet>& sets = var.getSets();
  const int n = var.getNbSets();
  Key key;
  key.bits[0] = static_cast<std::uint64_t>(n);
  key.bits[1] = set_idx > 0 ? bitsOf(sets[static_cast<size_t>(set_idx - 1)].position) : 0;
  key.bits[2] = bitsOf(sets[static_cast<size_t>(set_idx)].position);
  key.bits[3] = set_idx < n - 1 ? bitsOf(sets[static_cast<size_t>(set_idx + 1)].position) : 0;
  return key;
}

const double* MembershipCache::column(int var_idx, const FuzzyVariable& var, int set_idx) {
  const size_t v = static_cast<size_t>(var_idx);
  if (entries_.size() <= v) entries_.resize(v + 1);
  std::vector<Entry>& entries = entries_[v];
  const size_t first = static_cast<size_t>(set_idx) * static_cast<size_t>(ways_);
  if (entries.size() < first + static_cast<size_t>(ways_)) entries.resize(first + static_cast<size_t>(ways_));

  const Key key = keyOf(var, set_idx);
  ++clock_;
  Entry* victim = nullptr;
  for (int w = 0; w < ways_; ++w) {
    Entry& entry = entries[first + static_cast<size_t>(w)];
    if (entry.last_use != 0 && entry.key == key) {
      entry.last_use = clock_;
      ++hits_;
      return entry.values.data();
    }
    if (victim == nullptr || entry.last_use < victim->last_use) victim = &entry;
  }
  ++misses_;
  victim->key = key;
  victim->last_use = clock_;
  const int nb_rows = inputs_.nbrows();
  victim->values.resize(static_cast<size_t>(paddedLength(nb_rows)));
  fuzzifyColumn(var, set_idx, inputs_.column(var_idx).data(), nb_rows, victim->values.data());
  return victim->values.data();
}

void MembershipCache::fuzzifyColumn(const FuzzyVariable& var, int set_idx, const double* x, int nb_rows,
                                    double* out) {
  const std::vector<FuzzySet>& sets = var.getSets();
  const int n = var.getNbSets();
  const double p = sets[static_cast<size_t>(set_idx)].position;
  if (p == MISSING_DATA_DOUBLE) {
    fill(out, paddedLength(nb_rows), MISSING_DATA_DOUBLE);
    return;
  }
  const Pack missing = broadcast(MISSING_DATA_DOUBLE);
  const Pack zero = broadcast(0.0);
  const Pack one = broadcast(1.0);
  const Pack pos = broadcast(p);
  // The checks that come before the slopes in FuzzyVariable::fuzzify and FuzzyRule: a missing cell,
  // then a value on the set's position.
  auto finish = [&](Pack xv, Pack slopes) {
    return select(simd::eq(xv, missing), missing, select(simd::eq(xv, pos), one, slopes));
  };

  if (n == 1) {
    mapRows(x, nb_rows, out, [&](Pack xv) { return finish(xv, select(simd::isnan(xv), xv, one)); });
    return;
  }
  if (set_idx == n - 1) {
    const double a = sets[static_cast<size_t>(set_idx - 1)].position;
    const Pack left = broadcast(a);
    const Pack width = broadcast(p - a);
    mapRows(x, nb_rows, out, [&](Pack xv) {
      const Pack slope = select(simd::le(xv, left), zero, (xv - left) / width);
      return finish(xv, select(simd::gt(xv, pos), one, slope));
    });
    return;
  }
  const double b = sets[static_cast<size_t>(set_idx + 1)].position;
  const Pack right = broadcast(b);
  const Pack right_width = broadcast(b - p);
  if (set_idx == 0) {
    mapRows(x, nb_rows, out, [&](Pack xv) {
      const Pack slope = select(simd::ge(xv, right), zero, one - (xv - pos) / right_width);
      return finish(xv, select(simd::lt(xv, pos), one, slope));
    });
    return;
  }
  // A middle set: one division per value, on the operands of the slope the value falls on; a NaN
  // goes right, as it fails x < p.
  const double a = sets[static_cast<size_t>(set_idx - 1)].position;
  const Pack left = broadcast(a);
  const Pack left_width = broadcast(p - a);
  mapRows(x, nb_rows, out, [&](Pack xv) {
    const Mask on_left = simd::lt(xv, pos);
    const Pack q = select(on_left, xv - left, xv - pos) / select(on_left, left_width, right_width);
    const Pack slope = select(on_left, q, one - q);
    const Mask outside = (on_left & simd::le(xv, left)) | simd::andNot(simd::ge(xv, right), on_left);
    return finish(xv, select(outside, zero, slope));
  });
}

// ------------------------------------------------------------------------------------ ColumnPredictor

ColumnPredictor::ColumnPredictor(const DataFrame& inputs, int cache_ways) : inputs_(inputs), nb_rows_(inputs.nbrows()) {
  if (cache_ways > 0) cache_ = std::make_unique<MembershipCache>(inputs, cache_ways);
}

void ColumnPredictor::prepare(const FuzzySystem& system) {
  system.checkInputColumns(inputs_);
  const std::vector<FuzzyRule>& rules = system.getRules();
  distinct_.clear();
  rule_terms_.clear();
  rule_begin_.clear();
  for (const FuzzyRule& rule : rules) {
    rule_begin_.push_back(static_cast<int>(rule_terms_.size()));
    for (const ConditionIndex& c : rule.getInputConditions()) {
      const auto found = std::find(distinct_.begin(), distinct_.end(), c);
      rule_terms_.push_back(static_cast<int>(found - distinct_.begin()));
      if (found == distinct_.end()) distinct_.push_back(c);
    }
  }
  rule_begin_.push_back(static_cast<int>(rule_terms_.size()));

  const FuzzyVariablesDB& db = system.getDB();
  const size_t nb_outputs = static_cast<size_t>(db.getNbOutputVars());
  const size_t nb_output_sets = static_cast<size_t>(db.getOutputVariable(0).getNbSets());
  const size_t block = static_cast<size_t>(BLOCK_ROWS);
  ensureBuffers(fire_, rules.size(), block);
  ensureBuffers(implications_, nb_outputs * nb_output_sets, block);
  ensureBuffers(max_levels_, nb_outputs, block);
  ensureBuffers(outputs_, nb_outputs, static_cast<size_t>(paddedLength(nb_rows_)));
  term_ptrs_.resize(distinct_.size());
  rule_ptrs_.resize(rule_terms_.size());
  fire_ptrs_.resize(rules.size());
  defuzz_levels_.resize(nb_output_sets);
  defuzz_positions_.resize(nb_output_sets);
  if (cache_) {
    columns_.resize(distinct_.size());
    for (size_t k = 0; k < distinct_.size(); ++k) {
      const ConditionIndex& c = distinct_[k];
      columns_[k] = cache_->column(c.var_idx, db.getInputVariable(c.var_idx), c.set_idx);
    }
  } else {
    ensureBuffers(memberships_, distinct_.size(), block);
  }
}

void ColumnPredictor::predict(const FuzzySystem& system) {
  prepare(system);
  for (int begin = 0; begin < nb_rows_; begin += BLOCK_ROWS)
    predictBlock(system, begin, std::min(BLOCK_ROWS, nb_rows_ - begin));
}

void ColumnPredictor::predictBlock(const FuzzySystem& system, int begin, int nb_rows) {
  const int length = paddedLength(nb_rows);  // begin is a whole number of packs
  const FuzzyVariablesDB& db = system.getDB();
  const std::vector<FuzzyRule>& rules = system.getRules();

  for (size_t k = 0; k < distinct_.size(); ++k) {
    if (cache_) {
      term_ptrs_[k] = columns_[k] + begin;
    } else {
      const ConditionIndex& c = distinct_[k];
      double* out = memberships_[k].data();
      MembershipCache::fuzzifyColumn(db.getInputVariable(c.var_idx), c.set_idx,
                                     inputs_.column(c.var_idx).data() + begin, nb_rows, out);
      term_ptrs_[k] = out;
    }
  }
  for (size_t j = 0; j < rule_terms_.size(); ++j) rule_ptrs_[j] = term_ptrs_[static_cast<size_t>(rule_terms_[j])];
  for (size_t r = 0; r < rules.size(); ++r) {
    const int first = rule_begin_[r];
    const int nb_terms = rule_begin_[r + 1] - first;
    double* fire = fire_[r].data();
    if (nb_terms == 1) {
      fire_ptrs_[r] = rule_ptrs_[static_cast<size_t>(first)];  // the level of a lone condition is its membership
      continue;
    }
    if (nb_terms == 0) {
      fill(fire, length, MISSING_DATA_DOUBLE);
    } else {
      combineConditions(rule_ptrs_.data() + first, nb_terms, length, fire);
    }
    fire_ptrs_[r] = fire;
  }

  const int nb_outputs = db.getNbOutputVars();
  const int nb_output_sets = db.getOutputVariable(0).getNbSets();
  for (int cell = 0; cell < nb_outputs * nb_output_sets; ++cell)
    fill(implications_[static_cast<size_t>(cell)].data(), length, 0.0);
  for (int o = 0; o < nb_outputs; ++o) fill(max_levels_[static_cast<size_t>(o)].data(), length, MISSING_DATA_DOUBLE);
  for (size_t r = 0; r < rules.size(); ++r) {
    for (const ConditionIndex& c : rules[r].getOutputConditions()) {
      accumulateRule(fire_ptrs_[r], length,
                     implications_[static_cast<size_t>(c.var_idx * nb_output_sets + c.set_idx)].data(),
                     max_levels_[static_cast<size_t>(c.var_idx)].data());
    }
  }

  const std::vector<int>& defaults = system.getDefaultRulesConditions();
  for (int o = 0; o < nb_outputs && o < static_cast<int>(defaults.size()); ++o) {
    const int set_idx = defaults[static_cast<size_t>(o)];
    // A missing or negative default gives that output no default share.
    if (set_idx < 0 || set_idx >= nb_output_sets) continue;
    addDefaultShare(max_levels_[static_cast<size_t>(o)].data(), length,
                    implications_[static_cast<size_t>(o * nb_output_sets + set_idx)].data());
  }

  for (int o = 0; o < nb_outputs; ++o) {
    const std::vector<FuzzySet>& sets = db.getOutputVariables()[static_cast<size_t>(o)].getSets();
    const int nb_sets = std::min(static_cast<int>(sets.size()), nb_output_sets);
    int nb_usable = 0;
    for (int s = 0; s < nb_sets; ++s) {
      const double position = sets[static_cast<size_t>(s)].position;
      if (position == MISSING_DATA_DOUBLE) continue;
      defuzz_levels_[static_cast<size_t>(nb_usable)] = implications_[static_cast<size_t>(o * nb_output_sets + s)].data();
      defuzz_positions_[static_cast<size_t>(nb_usable)] = position;
      ++nb_usable;
    }
    defuzzColumns(defuzz_levels_.data(), defuzz_positions_.data(), nb_usable, length,
                  outputs_[static_cast<size_t>(o)].data() + begin);
  }
}

}  // namespace vantrel
