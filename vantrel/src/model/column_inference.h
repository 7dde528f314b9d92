#ifndef VANTREL_COLUMN_INFERENCE_H
#define VANTREL_COLUMN_INFERENCE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "model/condition_index.h"

namespace vantrel {

class DataFrame;
class FuzzySystem;
class FuzzyVariable;

// Memberships of every row of one input frame, one column per (input variable, set), kept for the
// set positions they were computed with. A column depends only on the positions of its set and of
// the set's two neighbours, so a column computed for one membership-function genome serves every
// later system whose variable has the same three positions: the other cooperators scored against
// the same genome, and genomes that share that variable's genes.
//
// Each (variable, set) keeps its last `ways` columns, the least recently used replaced first. The
// frame is borrowed and must neither change nor move while the cache lives.
class MembershipCache {
 public:
  MembershipCache(const DataFrame& inputs, int ways);

  // Membership of every row of column `var_idx` in set `set_idx` of `var`, as FuzzyRule computes it
  // for one condition (a missing cell gives MISSING_DATA_DOUBLE). The column has a whole number of
  // packs (simd_pack.h); the cells past the last row are missing. It stays valid until this (variable,
  // set) is asked for with other positions `ways` times.
  const double* column(int var_idx, const FuzzyVariable& var, int set_idx);

  int getWays() const { return ways_; }
  std::uint64_t getHits() const { return hits_; }
  std::uint64_t getMisses() const { return misses_; }

  // The membership of rows [0, nb_rows) of x in set `set_idx` of `var`, written to out[0 .. padded).
  static void fuzzifyColumn(const FuzzyVariable& var, int set_idx, const double* x, int nb_rows, double* out);

 private:
  // Bits of the number of sets and of the left, own and right positions: equal keys give equal columns.
  struct Key {
    std::uint64_t bits[4] = {0, 0, 0, 0};
    bool operator==(const Key& o) const {
      return bits[0] == o.bits[0] && bits[1] == o.bits[1] && bits[2] == o.bits[2] && bits[3] == o.bits[3];
    }
  };
  struct Entry {
    Key key;
    std::uint64_t last_use = 0;  // 0: never filled
    std::vector<double> values;
  };
  static Key keyOf(const FuzzyVariable& var, int set_idx);

  const DataFrame& inputs_;
  int ways_;
  // entries_[var_idx][set_idx * ways_ + way]
  std::vector<std::vector<Entry>> entries_;
  std::uint64_t clock_ = 0;
  std::uint64_t hits_ = 0;
  std::uint64_t misses_ = 0;
};

// Column-wise inference of a fuzzy system over every row of one input frame: memberships as columns,
// rule fire levels as column-wise minima, then implications, default shares and defuzzification,
// block by block. The result equals FuzzySystem::predictSample row by row, bit for bit, with missing
// values and NaN where it has them (see simd_pack.h for which NaN).
//
// With a membership cache (learning: the same frame, many systems) the membership columns are kept
// between predictions; without one (a single prediction) they are computed block by block. Every
// buffer is kept between predictions: predicting allocates nothing once the shapes have been seen.
// The frame is borrowed and must neither change nor move while the predictor lives.
class ColumnPredictor {
 public:
  // cache_ways = 0: no membership cache.
  ColumnPredictor(const DataFrame& inputs, int cache_ways);

  // Predicts every row of the frame. Refuses a frame with fewer columns than the system has input
  // variables, as FuzzySystem::predict does.
  void predict(const FuzzySystem& system);

  int nbRows() const { return nb_rows_; }
  // Predictions of output variable o of the last prediction: nbRows() values (then padding).
  const double* output(int o) const { return outputs_[static_cast<size_t>(o)].data(); }
  const MembershipCache* cache() const { return cache_.get(); }

  // Rows per block: the buffers of one block stay in the first-level cache.
  static constexpr int BLOCK_ROWS = 256;

 private:
  void prepare(const FuzzySystem& system);
  void predictBlock(const FuzzySystem& system, int begin, int nb_rows);

  const DataFrame& inputs_;
  int nb_rows_;
  std::unique_ptr<MembershipCache> cache_;  // none without a cache

  // The system's conditions, prepared per prediction: distinct (variable, set) pairs, and per rule the
  // indices of its input conditions in that list.
  std::vector<ConditionIndex> distinct_;
  std::vector<int> rule_terms_;   // concatenated per rule
  std::vector<int> rule_begin_;   // rule r: rule_terms_[rule_begin_[r] .. rule_begin_[r + 1])
  std::vector<const double*> columns_;  // cached mode: the full column of each distinct pair
  std::vector<const double*> term_ptrs_;  // per block: memberships of each distinct pair
  std::vector<const double*> rule_ptrs_;  // per block: term_ptrs_ in rule_terms_ order
  std::vector<const double*> fire_ptrs_;  // per block: fire levels of each rule
  std::vector<const double*> defuzz_levels_;
  std::vector<double> defuzz_positions_;

  // Block buffers.
  std::vector<std::vector<double>> memberships_;  // uncached mode, one per distinct pair
  std::vector<std::vector<double>> fire_;         // one per rule
  std::vector<std::vector<double>> implications_;  // output o, set s: o * nb_output_sets + s
  std::vector<std::vector<double>> max_levels_;    // one per output
  std::vector<std::vector<double>> outputs_;       // whole columns, one per output
};

}  // namespace vantrel

#endif
