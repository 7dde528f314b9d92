#ifndef VANTREL_VANTREL_CODEC_H
#define VANTREL_VANTREL_CODEC_H

#include <memory>
#include <vector>

#include "base/matrix.h"
#include "codec/discretizer.h"
#include "codec/rules_codec.h"
#include "evolution/genome.h"
#include "model/condition_index.h"

namespace vantrel {

class DataFrame;
class FuzzyDefaultRule;
class FuzzyRule;
class FuzzySystem;
struct VantrelParams;

// The rules codec and the membership-function codec of one training data set and parameter set, and how
// their genomes configure a fuzzy system. Decoding writes into scratch containers kept between calls, so
// even decoding modifies the codec: each thread that decodes needs a copy of its own.
class VantrelCodec {
 public:
  // Genomes or populations too large to hold are refused (VantrelParams::checkSizes) before anything
  // is built.
  VantrelCodec(const DataFrame& dfin, const DataFrame& dfout, const VantrelParams& params);
  // The same layouts and discretizers, with scratch containers of its own.
  VantrelCodec(const VantrelCodec& other);
  VantrelCodec& operator=(const VantrelCodec&) = delete;

  // Builds the discretizers and the membership-function codec; reserves the scratch rule lists.
  void init(const DataFrame& dfin, const DataFrame& dfout, const VantrelParams& params);

  // One discretizer per column, in column order.
  static std::vector<Discretizer> createDiscretizersForData(const DataFrame& df, int nb_bits);

  const RulesCodec& getRulesCodec() const { return rules_codec_; }
  const DiscretizedFuzzySystemSetPositionsCodec& getMFsCodec() const { return *mfs_codec_; }
  int getRulesGenomeLength() const { return rules_codec_.getGenomeLength(); }
  int getMFsGenomeLength() const { return mfs_codec_->getGenomeLength(); }

  // Genomes shorter than their layout are refused with std::runtime_error; longer ones are read from the start.
  void decode(const Genome& mfs_genome, Matrix<double>& in_positions, Matrix<double>& out_positions) const;
  void decode(const Genome& rules_genome, std::vector<std::vector<ConditionIndex>>& in_conditions,
              std::vector<std::vector<ConditionIndex>>& out_conditions, std::vector<int>& default_rules) const;

  // Each variable's sets get its decoded positions in ascending order.
  void setMFsGenome(FuzzySystem& system, const Genome& mfs_genome);
  // setMFsGenome for inference alone: the input variables that no rule of the system uses are neither
  // decoded nor sorted, and keep the positions they had. The rules must be set first.
  void setUsedMFsGenome(FuzzySystem& system, const Genome& mfs_genome);
  // The system keeps the rule slots that still have an input and an output condition once the conditions
  // on unknown variables or sets, or on an already used variable, are dropped.
  void setRulesGenome(FuzzySystem& system, const Genome& rules_genome);

  // Everything given must fill the layout exactly, otherwise std::runtime_error and nothing is written.
  Genome encode(const Matrix<double>& in_positions, const Matrix<double>& out_positions) const;
  // Resizes the genome to the rules genome length (cutting it or appending 0 bits) and writes it.
  void encode(const std::vector<std::vector<ConditionIndex>>& in_conditions,
              const std::vector<std::vector<ConditionIndex>>& out_conditions, const std::vector<int>& default_rules,
              Genome& rules_genome) const;
  Genome encode(const std::vector<FuzzyRule>& rules, const std::vector<int>& default_rules) const;
  Genome encode(const std::vector<FuzzyRule>& rules, const std::vector<FuzzyDefaultRule>& default_rules) const;
  Genome encode(const std::vector<FuzzyRule>& rules, const FuzzyDefaultRule& default_rule) const;

  // Rewrites only the variable bits of one input-condition slot, with the low-order bits of var_idx.
  // Slots outside the layout are refused with std::out_of_range.
  void modifyRuleAntecedent(Genome& rules_genome, int rule_idx, int condition_idx, int var_idx);

 private:
  RulesCodec rules_codec_;
  std::unique_ptr<DiscretizedFuzzySystemSetPositionsCodec> mfs_codec_;

  std::vector<std::vector<ConditionIndex>> in_conditions_;
  std::vector<std::vector<ConditionIndex>> out_conditions_;
  std::vector<int> default_rules_;
  Matrix<double> in_positions_;
  Matrix<double> out_positions_;
  std::vector<bool> used_inputs_;
  // The conditions of one rule slot that survive filtering.
  std::vector<ConditionIndex> kept_in_;
  std::vector<ConditionIndex> kept_out_;
};

}  // namespace vantrel

#endif
