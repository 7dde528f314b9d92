/*
 * Writes a model as a fuzzy engine file, in FCL or FLL. Both writers first call engineParts, which
 * fixes the names, the terms and the rule texts once, so the two formats differ only in syntax and
 * in how a set's shape is spelled. The lists in EngineParts run parallel to the model's inputs,
 * outputs and blocks, and the writers join them by index. Set numbers count from 0 in the model
 * and from 1 in the text, in definitions and rules alike.
 */
#include "export_engine.h"

#include <vector>

#include "export_text.h"

namespace vantrel {
namespace cli {

namespace {

struct Term {
  std::string name;
  SetShape shape;
};

struct Block {
  std::string name;
  std::vector<std::string> rules;
};

// The names and rules an engine file shows, shared by FCL and FLL.
struct EngineParts {
  // Entry i of inputs and of terms belongs to m.inputs[i], and entry o of outputs to m.outputs[o].
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  std::vector<std::vector<Term>> terms;  // per input, block by block
  std::vector<Block> blocks;
  std::string name;
};

EngineParts engineParts(const ExportModel& m, Language language) {
  // Named after the data's column, which a formula's library column may quote.
  std::vector<std::string> all;
  // A factor input stands for one level of its column, so the level joins the name: column colour
  // with level red becomes "colour=red" before variableNames adapts it to the language.
  for (const ExportInput& input : m.inputs) all.push_back(input.type == "factor" ? input.source + "=" + input.level : input.source);
  for (const ExportOutput& output : m.outputs) all.push_back(output.name);
  // Inputs and outputs go through one call, so the names are chosen with both groups in view. The
  // result is split by position, inputs first, which needs one name per entry in the same order.
  const std::vector<std::string> names = variableNames(all, language);
  EngineParts e;
  e.inputs.assign(names.begin(), names.begin() + static_cast<long>(m.inputs.size()));
  e.outputs.assign(names.begin() + static_cast<long>(m.inputs.size()), names.end());
  e.name = cleanName(m.name, language);

  // With several blocks, the same input can have different sets in each, so "s1" alone would be
  // ambiguous. Terms and blocks then take the name of the block's first output as prefix: set 0
  // for output y becomes "y_s1" and the block "y_rules".
  bool per_class = m.blocks.size() > 1;
  for (const ExportOutput& output : m.outputs) per_class = per_class || output.block < 0;
  auto term = [&](size_t b, int set) {
    const std::string s = "s" + std::to_string(set + 1);
    return per_class ? e.outputs[static_cast<size_t>(m.blocks[b].outputs[0])] + "_" + s : s;
  };
  auto inputName = [&](const std::string& column) {
    for (size_t i = 0; i < m.inputs.size(); ++i) {
      if (m.inputs[i].column == column) return e.inputs[i];
    }
    // A column that matches no input is written under its own name.
    return column;
  };
  auto condition = [&](size_t b, const ExportCondition& c, bool negated) {
    return inputName(c.column) + (negated ? " is not " : " is ") + term(b, c.set);
  };

  for (size_t b = 0; b < m.blocks.size(); ++b) {
    const ExportBlock& block = m.blocks[b];
    Block out;
    out.name = per_class ? e.outputs[static_cast<size_t>(block.outputs[0])] + "_rules" : "rules";
    for (const ExportRule& rule : block.rules) {
      std::string text = "if ";
      for (size_t i = 0; i < rule.conditions.size(); ++i) text += (i > 0 ? " and " : "") + condition(b, rule.conditions[i], false);
      text += " then ";
      for (size_t i = 0; i < rule.conclusions.size(); ++i) {
        const ExportConclusion& c = rule.conclusions[i];
        text += (i > 0 ? " and " : "") + e.outputs[static_cast<size_t>(c.output)] + " is s" + std::to_string(c.set + 1);
      }
      out.rules.push_back(text);
    }
    // Writes the ELSE rule of each output as a negation of its other rules: "or" between negated
    // conditions, "and" between rules. With minimum, maximum and 1 - x this is exact. Conditions
    // at 0.9 and 0.7 give a rule level of 0.7, and max(0.1, 0.3) = 0.3 is 1 - 0.7; beside a rule
    // at 0.2 the result is min(0.3, 0.8) = 0.3, that is 1 minus the strongest. It must follow the
    // ordinary rules, because the file's header calls it the last one.
    for (size_t i = 0; i < block.outputs.size(); ++i) {
      const int o = block.outputs[i];
      const std::vector<const ExportRule*> on = rulesOn(block, o);
      // Without rules to negate, the text would have nothing between "if" and "then".
      if (on.empty()) continue;
      std::string text = "if ";
      for (size_t r = 0; r < on.size(); ++r) {
        text += r > 0 ? " and (" : "(";
        for (size_t k = 0; k < on[r]->conditions.size(); ++k) text += (k > 0 ? " or " : "") + condition(b, on[r]->conditions[k], true);
        text += ")";
      }
      out.rules.push_back(text + " then " + e.outputs[static_cast<size_t>(o)] + " is s" + std::to_string(block.defaults[i] + 1));
    }
    e.blocks.push_back(out);
  }

  for (const ExportInput& input : m.inputs) {
    std::vector<Term> terms;
    for (size_t b = 0; b < m.blocks.size(); ++b) {
      const ExportBlock& block = m.blocks[b];
      bool used = false;
      for (const std::string& u : block.used) used = used || u == input.column;
      // Only blocks that use the input give it terms, so the lookup of its sets below is made just
      // for columns the block lists. An input used by none keeps an empty list, which still has to
      // be pushed to hold the indexes in step.
      if (!used) continue;
      const std::vector<double>& p = block.sets.at(input.column);
      // term() builds the name here and in the conditions, so a rule refers to a set exactly as it
      // is defined.
      for (size_t k = 0; k < p.size(); ++k) terms.push_back({term(b, static_cast<int>(k)), setShape(p, k)});
    }
    e.terms.push_back(terms);
  }
  return e;
}

bool hasVertical(const EngineParts& e) {
  for (const std::vector<Term>& terms : e.terms) {
    for (const Term& t : terms) {
      if (t.shape.vertical) return true;
    }
  }
  return false;
}

// Builds plain lines; the callers add the comment sign of their language. The title and the class
// wording come from the model, the variable names from engineParts.
std::vector<std::string> engineHeader(const ExportModel& m, const EngineParts& e, bool vertical) {
  std::vector<std::string> lines = m.title;
  lines.push_back("");
  lines.push_back("Inputs, computed from the data's columns first:");
  for (size_t i = 0; i < m.inputs.size(); ++i) lines.push_back("  " + e.inputs[i] + " = " + inputMeaning(m.inputs[i]));
  lines.push_back("Outputs:");
  if (m.kind == ExportKind::TwoClasses) {
    const std::string no = quoted(m.levels[0]);
    const std::string yes = quoted(m.levels[1]);
    lines.push_back("  " + e.outputs[0] + " = the model's output p; the class is " + yes + " when " + thresholdText(m.threshold) + ", else " + no + "; the probabilities are p limited to 0..1 for " +
                    yes + " and 1 minus that for " + no);
  } else if (m.kind == ExportKind::Classes) {
    // Relies on the levels and the outputs being in the same order.
    for (size_t j = 0; j < m.outputs.size(); ++j) lines.push_back("  " + e.outputs[j] + " = the output of class " + quoted(m.levels[j]));
    for (const std::string& line : classRuleLines(m)) lines.push_back(line);
  } else {
    for (size_t j = 0; j < m.outputs.size(); ++j) {
      lines.push_back("  " + e.outputs[j] + " = the prediction of " + quoted(m.outputs[j].name));
    }
  }
  const std::vector<std::string> closing = {
      "",
      "Inference: minimum for AND, maximum for OR, 1 - x for NOT; the activations of rules with the",
      "same conclusion add up (no accumulation); an output is the weighted average of its constants;",
      "its last rule is the model's ELSE rule: 1 - the strongest level of the other rules on it.",
      "Missing values: the model skips a condition on a missing input; this file cannot, so every input",
      "needs a value (a row with a missing input is not predicted as the model predicts it)."};
  lines.insert(lines.end(), closing.begin(), closing.end());
  if (vertical) {
    lines.push_back("Sets with a vertical edge (two sets at the same place) are written as fuzzylite's Triangle and");
    lines.push_back("Rectangle terms: points would leave the value on the edge to the reader.");
  }
  return lines;
}

// A Ramp goes from 0 at its first number to 1 at its second, so a left set puts b before p: with p
// = 2 and b = 5 it is 1 up to 2 and falls to 0 at 5. A vertical edge leaves no slope to write,
// hence the Rectangle that reaches to infinity.
std::string fllTerm(const SetShape& s) {
  switch (s.kind) {
    case SetShape::Single:
      return "Rectangle -inf inf";
    case SetShape::Left:
      return s.vertical ? "Rectangle -inf " + exportNumber(s.p) : "Ramp " + exportNumber(s.b) + " " + exportNumber(s.p);
    case SetShape::Right:
      return s.vertical ? "Rectangle " + exportNumber(s.p) + " inf" : "Ramp " + exportNumber(s.a) + " " + exportNumber(s.p);
    case SetShape::Middle:
      break;
  }
  return "Triangle " + exportNumber(s.a) + " " + exportNumber(s.p) + " " + exportNumber(s.b);
}

std::string point(double x, int y) { return "(" + exportNumber(x) + ", " + std::to_string(y) + ")"; }

std::string fclTerm(const SetShape& s) {
  // Comes first because points at the same x cannot say which level holds on the edge. The FCL
  // header explains this borrowed notation when hasVertical finds such a set.
  if (s.vertical) return fllTerm(s);
  switch (s.kind) {
    case SetShape::Single:
      return point(s.p, 1);
    case SetShape::Left:
      return point(s.p, 1) + " " + point(s.b, 0);
    case SetShape::Right:
      return point(s.a, 0) + " " + point(s.p, 1);
    case SetShape::Middle:
      break;
  }
  return point(s.a, 0) + " " + point(s.p, 1) + " " + point(s.b, 0);
}

void append(std::vector<std::string>& lines, const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
}

}  // namespace

std::string writeFcl(const ExportModel& m) {
  const EngineParts e = engineParts(m, Language::Fcl);
  std::vector<std::string> lines = commentLines("//", engineHeader(m, e, hasVertical(e)));
  append(lines, {"", "FUNCTION_BLOCK " + e.name, "", "VAR_INPUT"});
  for (const std::string& name : e.inputs) lines.push_back("  " + name + " : REAL;");
  append(lines, {"END_VAR", "", "VAR_OUTPUT"});
  for (const std::string& name : e.outputs) lines.push_back("  " + name + " : REAL;");
  append(lines, {"END_VAR", ""});
  for (size_t i = 0; i < e.inputs.size(); ++i) {
    lines.push_back("FUZZIFY " + e.inputs[i]);
    for (const Term& t : e.terms[i]) lines.push_back("  TERM " + t.name + " := " + fclTerm(t.shape) + ";");
    append(lines, {"END_FUZZIFY", ""});
  }
  for (size_t o = 0; o < e.outputs.size(); ++o) {
    lines.push_back("DEFUZZIFY " + e.outputs[o]);
    const std::vector<double>& values = m.outputs[o].values;
    // The values are numbered from s1, matching the conclusions and the ELSE rules, which name a
    // set by its index plus 1.
    for (size_t k = 0; k < values.size(); ++k) lines.push_back("  TERM s" + std::to_string(k + 1) + " := " + exportNumber(values[k]) + ";");
    // COGS, the centre of gravity for singletons, is the weighted average that the header
    // describes.
    append(lines, {"  METHOD : COGS;", "  DEFAULT := " + exportNumber(m.outputs[o].empty) + ";", "END_DEFUZZIFY", ""});
  }
  for (const Block& block : e.blocks) {
    append(lines, {"RULEBLOCK " + block.name, "  AND : MIN;", "  OR : MAX;"});
    // Rule numbers start again at 1 in each block.
    for (size_t r = 0; r < block.rules.size(); ++r) lines.push_back("  RULE " + std::to_string(r + 1) + " : " + block.rules[r] + ";");
    append(lines, {"END_RULEBLOCK", ""});
  }
  lines.push_back("END_FUNCTION_BLOCK");
  return joinLines(lines);
}

std::string writeFll(const ExportModel& m) {
  const EngineParts e = engineParts(m, Language::Fll);
  // The note on vertical edges is left out here, since Triangle and Rectangle are ordinary terms
  // in FLL.
  std::vector<std::string> lines = commentLines("#", engineHeader(m, e, false));
  lines.push_back("Engine: " + e.name);
  for (size_t i = 0; i < e.inputs.size(); ++i) {
    append(lines, {"InputVariable: " + e.inputs[i], "  enabled: true", "  range: -inf inf", "  lock-range: false"});
    for (const Term& t : e.terms[i]) lines.push_back("  term: " + t.name + " " + fllTerm(t.shape));
  }
  for (size_t o = 0; o < e.outputs.size(); ++o) {
    // Without aggregation, activations with the same conclusion stay separate and add up in the
    // weighted average, as the header states; a maximum would count just the strongest.
    append(lines, {"OutputVariable: " + e.outputs[o], "  enabled: true", "  range: -inf inf", "  lock-range: false",
                   "  aggregation: none", "  defuzzifier: WeightedAverage Automatic",
                   "  default: " + exportNumber(m.outputs[o].empty), "  lock-previous: false"});
    const std::vector<double>& values = m.outputs[o].values;
    for (size_t k = 0; k < values.size(); ++k) lines.push_back("  term: s" + std::to_string(k + 1) + " Constant " + exportNumber(values[k]));
  }
  for (const Block& block : e.blocks) {
    append(lines, {"RuleBlock: " + block.name, "  enabled: true", "  conjunction: Minimum", "  disjunction: Maximum",
                   "  implication: none", "  activation: General"});
    for (const std::string& rule : block.rules) lines.push_back("  rule: " + rule);
  }
  return joinLines(lines);
}

}  // namespace cli
}  // namespace vantrel
