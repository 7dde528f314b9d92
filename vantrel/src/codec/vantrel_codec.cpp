/*
 * Translates between bit genomes and the parts of a fuzzy system: one genome holds the set
 * positions of the variables, the other the rule conditions and the default rules. The constructor
 * turns the parameters and the column counts of both data frames into a rules layout, then init
 * builds the positions codec on discretizers fitted to the data. The setters decode into member
 * scratch containers and hand the result to the system, and the encode overloads go the other way.
 * setRulesGenome has to run before setUsedMFsGenome, which asks the system which inputs are in
 * use.
 */
#include "codec/vantrel_codec.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "base/dataframe.h"
#include "model/fuzzy_default_rule.h"
#include "model/fuzzy_rule.h"
#include "model/fuzzy_system.h"
#include "params/vantrel_params.h"

namespace vantrel {

namespace {

// Only a lower bound: with a layout of 40 bits, 39 are refused and 41 pass. The codecs read
// through a bare iterator and are given no end to compare it with, so this check has to come
// before them.
void checkGenomeLength(const Genome& genome, int length, const char* what) {
  if (genome.size() < static_cast<size_t>(length)) {
    throw std::runtime_error(std::string("VantrelCodec: ") + what + " genome of " + std::to_string(genome.size()) +
                             " bits, the layout needs " + std::to_string(length));
  }
}

}  // namespace

VantrelCodec::VantrelCodec(const DataFrame& dfin, const DataFrame& dfout, const VantrelParams& params) {
  params.checkSizes(dfin.nbcols(), dfout.nbcols());
  const VarsParams& in = params.input_vars_params;
  const VarsParams& out = params.output_vars_params;
  rules_codec_.in_nb_bits_vars = in.nb_bits_vars;
  rules_codec_.in_nb_bits_sets = in.nb_bits_sets;
  // A rule gets no more input slots than there are input columns: with a maximum of 6, 4 columns
  // give 4 slots and 10 columns give 6.
  rules_codec_.in_nb_conditions = std::min(dfin.nbcols(), params.global_params.nb_max_var_per_rule);
  rules_codec_.out_nb_bits_vars = out.nb_bits_vars;
  rules_codec_.out_nb_bits_sets = out.nb_bits_sets;
  // The output side has no such cap: each rule has one condition slot per output column, and there
  // is one default rule per output column, as wide as an output set index.
  rules_codec_.out_nb_conditions = dfout.nbcols();
  rules_codec_.default_nb_bits = out.nb_bits_sets;
  rules_codec_.nb_default_rules = dfout.nbcols();
  rules_codec_.nb_rules = params.global_params.nb_rules;
  init(dfin, dfout, params);
}

// The positions codec sits behind a unique_ptr, so it is cloned to give the copy its own. The
// contents of the scratch containers stay behind; only the room for the rule lists is reserved
// again.
VantrelCodec::VantrelCodec(const VantrelCodec& other)
    : rules_codec_(other.rules_codec_),
      mfs_codec_(std::make_unique<DiscretizedFuzzySystemSetPositionsCodec>(*other.mfs_codec_)) {
  // A negative count converted to size_t would ask for an enormous reservation, hence the floor at
  // 0.
  in_conditions_.reserve(static_cast<size_t>(std::max(0, rules_codec_.nb_rules)));
  out_conditions_.reserve(static_cast<size_t>(std::max(0, rules_codec_.nb_rules)));
}

void VantrelCodec::init(const DataFrame& dfin, const DataFrame& dfout, const VantrelParams& params) {
  const VarsParams& in = params.input_vars_params;
  const VarsParams& out = params.output_vars_params;
  // The same nb_bits_pos goes to the discretizers and to the PosParams below, so both sides agree
  // on the width of a position.
  const std::vector<Discretizer> in_discretizers = createDiscretizersForData(dfin, in.nb_bits_pos);
  const std::vector<Discretizer> out_discretizers = createDiscretizersForData(dfout, out.nb_bits_pos);
  mfs_codec_ = std::make_unique<DiscretizedFuzzySystemSetPositionsCodec>(
      PosParams{dfin.nbcols(), in.nb_sets, in.nb_bits_pos}, PosParams{dfout.nbcols(), out.nb_sets, out.nb_bits_pos},
      in_discretizers, out_discretizers);
  in_conditions_.reserve(static_cast<size_t>(params.global_params.nb_rules));
  out_conditions_.reserve(static_cast<size_t>(params.global_params.nb_rules));
}

std::vector<Discretizer> VantrelCodec::createDiscretizersForData(const DataFrame& df, int nb_bits) {
  std::vector<Discretizer> discretizers;
  discretizers.reserve(static_cast<size_t>(df.nbcols()));
  for (int col = 0; col < df.nbcols(); ++col) discretizers.push_back(Discretizer::fromData(df.column(col), nb_bits));
  return discretizers;
}

void VantrelCodec::decode(const Genome& mfs_genome, Matrix<double>& in_positions,
                          Matrix<double>& out_positions) const {
  checkGenomeLength(mfs_genome, getMFsGenomeLength(), "membership functions");
  Genome::const_iterator pos = mfs_genome.begin();
  mfs_codec_->decode(pos, in_positions, out_positions);
}

void VantrelCodec::decode(const Genome& rules_genome, std::vector<std::vector<ConditionIndex>>& in_conditions,
                          std::vector<std::vector<ConditionIndex>>& out_conditions,
                          std::vector<int>& default_rules) const {
  checkGenomeLength(rules_genome, getRulesGenomeLength(), "rules");
  Genome::const_iterator pos = rules_genome.begin();
  rules_codec_.decode(pos, in_conditions, out_conditions, default_rules);
}

// Decoding comes first, so a genome that is too short throws before the system is touched.
void VantrelCodec::setMFsGenome(FuzzySystem& system, const Genome& mfs_genome) {
  decode(mfs_genome, in_positions_, out_positions_);
  system.setVariablesSetPositions(in_positions_, out_positions_);
}

void VantrelCodec::setUsedMFsGenome(FuzzySystem& system, const Genome& mfs_genome) {
  checkGenomeLength(mfs_genome, getMFsGenomeLength(), "membership functions");
  // The usage flags must be fetched before decoding, which skips inputs by them. The same flags
  // then go to the system, because the entries of skipped inputs in in_positions_ may still come
  // from an earlier genome.
  system.fetchInputVariablesUsage(used_inputs_);
  Genome::const_iterator pos = mfs_genome.begin();
  mfs_codec_->decodeUsed(pos, in_positions_, out_positions_, used_inputs_);
  system.setVariablesSetPositions(in_positions_, out_positions_, &used_inputs_);
}

void VantrelCodec::setRulesGenome(FuzzySystem& system, const Genome& rules_genome) {
  decode(rules_genome, in_conditions_, out_conditions_, default_rules_);
  system.resetRules(rules_codec_.nb_rules);
  // The filtering of FuzzyRule(db, in, out, true), into kept scratch lists: nothing is allocated.
  const FuzzyVariablesDB& db = system.getDB();
  // The set count of the first variable is used for its whole side, in line with the single
  // nb_sets per side that the positions codec is built with. A side without variables gets 0
  // instead of asking for variable 0.
  const int in_sets = db.getNbInputVars() > 0 ? db.getInputVariable(0).getNbSets() : 0;
  const int out_sets = db.getNbOutputVars() > 0 ? db.getOutputVariable(0).getNbSets() : 0;
  for (size_t r = 0; r < in_conditions_.size(); ++r) {
    FuzzyRule::filterConditionIndexes(db.getNbInputVars(), in_sets, in_conditions_[r], kept_in_);
    FuzzyRule::filterConditionIndexes(db.getNbOutputVars(), out_sets, out_conditions_[r], kept_out_);
    // The system can end up with fewer rules than the genome has slots: if 2 of 5 slots lose a
    // whole side to the filter, 3 rules are added. A rule's place in the system is therefore not
    // its slot number in modifyRuleAntecedent.
    if (!kept_in_.empty() && !kept_out_.empty()) system.addRule(kept_in_, kept_out_);
  }
  system.setDefaultRulesConditions(default_rules_);
}

Genome VantrelCodec::encode(const Matrix<double>& in_positions, const Matrix<double>& out_positions) const {
  // Sized in full beforehand, since the codec writes through an iterator and cannot make the
  // vector grow.
  Genome genome(static_cast<size_t>(getMFsGenomeLength()), false);
  Genome::iterator pos = genome.begin();
  mfs_codec_->encode(in_positions, out_positions, pos);
  return genome;
}

void VantrelCodec::encode(const std::vector<std::vector<ConditionIndex>>& in_conditions,
                          const std::vector<std::vector<ConditionIndex>>& out_conditions,
                          const std::vector<int>& default_rules, Genome& rules_genome) const {
  // Refused before the resize, so a refused call leaves the genome as it was.
  rules_codec_.checkLayout(in_conditions, out_conditions, default_rules);
  rules_genome.resize(static_cast<size_t>(getRulesGenomeLength()), false);
  // Taken after the resize, which may move the bits and invalidate earlier iterators.
  Genome::iterator pos = rules_genome.begin();
  rules_codec_.encode(in_conditions, out_conditions, default_rules, pos);
}

// Each rule must bring as many conditions as the layout has slots, so a rule shortened by the
// filter in setRulesGenome does not pass the layout check.
Genome VantrelCodec::encode(const std::vector<FuzzyRule>& rules, const std::vector<int>& default_rules) const {
  std::vector<std::vector<ConditionIndex>> in_conditions, out_conditions;
  in_conditions.reserve(rules.size());
  out_conditions.reserve(rules.size());
  for (const FuzzyRule& rule : rules) {
    in_conditions.push_back(rule.getInputConditions());
    out_conditions.push_back(rule.getOutputConditions());
  }
  Genome genome;
  encode(in_conditions, out_conditions, default_rules, genome);
  return genome;
}

Genome VantrelCodec::encode(const std::vector<FuzzyRule>& rules,
                            const std::vector<FuzzyDefaultRule>& default_rules) const {
  return encode(rules, FuzzyDefaultRule::convert_default_rules_to_set_idx(default_rules));
}

Genome VantrelCodec::encode(const std::vector<FuzzyRule>& rules, const FuzzyDefaultRule& default_rule) const {
  return encode(rules, std::vector<FuzzyDefaultRule>{default_rule});
}

void VantrelCodec::modifyRuleAntecedent(Genome& rules_genome, int rule_idx, int condition_idx, int var_idx) {
  // Tested here because the indexing below is unchecked. With 3 rules of 2 input conditions, rule
  // slots 0 to 2 and condition slots 0 to 1 are accepted.
  if (rule_idx < 0 || rule_idx >= rules_codec_.nb_rules || condition_idx < 0 ||
      condition_idx >= rules_codec_.in_nb_conditions) {
    throw std::out_of_range("VantrelCodec::modifyRuleAntecedent: no input condition slot " +
                            std::to_string(condition_idx) + " in rule slot " + std::to_string(rule_idx) + " (" +
                            std::to_string(rules_codec_.nb_rules) + " rules of " +
                            std::to_string(rules_codec_.in_nb_conditions) + " input conditions)");
  }
  // The whole genome is decoded, one field changed and everything written back. The length check
  // inside decode also guarantees room for that write in place.
  decode(rules_genome, in_conditions_, out_conditions_, default_rules_);
  // No range check on var_idx, as the layout keeps only its low bits: with 2 variable bits, 5 is
  // stored as 1.
  in_conditions_[static_cast<size_t>(rule_idx)][static_cast<size_t>(condition_idx)].var_idx = var_idx;
  // Written in place: a genome longer than the layout keeps its extra bits.
  Genome::iterator pos = rules_genome.begin();
  rules_codec_.encode(in_conditions_, out_conditions_, default_rules_, pos);
}

}  // namespace vantrel
