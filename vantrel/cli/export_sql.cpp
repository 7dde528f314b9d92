/*
 * Writes a fuzzy model as one SQL query that computes its predictions row by row. SqlWriter builds
 * the expressions from the inside out: an input's value, its membership in a set, a rule's level,
 * and an output as a subquery over its rules. writeSql puts the outputs into an inner SELECT over
 * the table; a regression ends there, while a classifier wraps it in an outer SELECT that derives
 * the class and the probabilities. sqlColumns fixes the added names first, because the header, the
 * guard join and both SELECTs have to agree on them.
 */
#include "export_sql.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "export_text.h"

namespace vantrel {
namespace cli {

namespace {

// Used to double the quote character, which is how SQL writes it inside quotes: the name a"b
// becomes "a""b" and so stays one identifier.
std::string replaced(const std::string& text, char from, const std::string& to) {
  std::string out;
  for (const char c : text) {
    if (c == from) {
      out += to;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string ident(const std::string& name) { return "\"" + replaced(name, '"', "\"\"") + "\""; }
std::string literal(const std::string& text) { return "'" + replaced(text, '\'', "''") + "'"; }

std::string join(const std::vector<std::string>& parts, const std::string& separator) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) text += (i > 0 ? separator : "") + parts[i];
  return text;
}

// Writes the parts of the query in one dialect.
class SqlWriter {
 public:
  // The model is held by reference and must outlive the writer.
  SqlWriter(const ExportModel& model, SqlDialect dialect) : m_(model), dialect_(dialect) {}

  // Numbers are floating-point literals: SQLite takes a point for that, standard SQL an exponent.
  std::string num(double x) const {
    // The text 2 becomes 2E0 in standard SQL and 2.0 in SQLite. Without this, an integer column
    // combined with integer literals would be divided as integers, and a slope of 1 / 2 would come
    // out as 0.
    const std::string s = exportNumber(x);
    if (dialect_ == SqlDialect::Standard) return s.find('e') != std::string::npos ? s : s + "E0";
    return s.find_first_of(".e") != std::string::npos ? s : s + ".0";
  }

  std::string minName() const { return dialect_ == SqlDialect::Sqlite ? "MIN" : "LEAST"; }
  std::string maxName() const { return dialect_ == SqlDialect::Sqlite ? "MAX" : "GREATEST"; }

  // The library's value of an input; NULL for a missing value and for a level the model never saw.
  std::string input(const ExportInput& in) const {
    // The t. prefix is needed: it reaches the outer row from within the rule subquery, and it
    // keeps a data column apart from the names that the guard join adds.
    const std::string col = "t." + ident(in.source);
    // A NULL satisfies neither branch, and a CASE without ELSE then gives NULL.
    if (in.type == "logical") return "CASE WHEN " + col + " THEN " + num(1) + " WHEN NOT " + col + " THEN " + num(0) + " END";
    if (in.type == "factor" || in.type == "ordered") {
      std::string text = "CASE " + col;
      for (size_t i = 0; i < in.levels.size(); ++i) {
        // An ordered factor gives the level's place from 1, so low, mid, high become 1, 2, 3. A
        // factor's column gives 1 for its own level and 0 for the other known ones. Leaving out
        // ELSE is what turns an unknown level into NULL.
        const double code = in.type == "ordered" ? static_cast<double>(i + 1) : (in.levels[i] == in.level ? 1.0 : 0.0);
        text += " WHEN " + literal(in.levels[i]) + " THEN " + num(code);
      }
      return text + " END";
    }
    return col;
  }

  // The degree from 0 to 1 to which x belongs to a set that rises from a to its peak p and falls
  // to b. With a = 0, p = 10, b = 30, x = 5 gives 5 / 10 = 0.5 and x = 15 gives 1 - 5 / 20 = 0.75.
  // A NULL x fails the comparisons and reaches ELSE, where the arithmetic yields NULL.
  std::string membership(const std::string& x, const SetShape& s) const {
    const std::string one = num(1);
    const std::string zero = num(0);
    const std::string left = "(" + x + " - " + num(s.a) + ") / (" + num(s.p) + " - " + num(s.a) + ")";
    const std::string right = one + " - (" + x + " - " + num(s.p) + ") / (" + num(s.b) + " - " + num(s.p) + ")";
    switch (s.kind) {
      case SetShape::Single:
        // No comparison or arithmetic involves x here, so a missing value has to be tested for
        // explicitly.
        return "CASE WHEN " + x + " IS NULL THEN NULL ELSE " + one + " END";
      case SetShape::Left:
        return "CASE WHEN " + x + " <= " + num(s.p) + " THEN " + one + " WHEN " + x + " >= " + num(s.b) + " THEN " + zero +
               " ELSE " + right + " END";
      case SetShape::Right:
        return "CASE WHEN " + x + " >= " + num(s.p) + " THEN " + one + " WHEN " + x + " <= " + num(s.a) + " THEN " + zero +
               " ELSE " + left + " END";
      case SetShape::Middle:
        break;
    }
    // The peak is tested first, so x = p gives 1 even if a or b equals p. The flat tests come
    // before the slopes, so a side of zero width is never divided by.
    return "CASE WHEN " + x + " = " + num(s.p) + " THEN " + one + " WHEN " + x + " <= " + num(s.a) + " OR " + x +
           " >= " + num(s.b) + " THEN " + zero + " WHEN " + x + " < " + num(s.p) + " THEN " + left + " ELSE " + right + " END";
  }

  // The smallest membership, a missing one skipped; NULL when all are missing.
  std::string level(const ExportBlock& block, const ExportRule& rule) const {
    std::vector<std::string> memberships;
    for (const ExportCondition& c : rule.conditions) {
      const ExportInput* in = nullptr;
      for (const ExportInput& candidate : m_.inputs) {
        if (candidate.column == c.column) in = &candidate;
      }
      // Inputs are matched by the library's column, not by the data column, which several factor
      // columns may share.
      if (in == nullptr) throw std::runtime_error("the model does not describe the input '" + c.column + "' its rules use");
      memberships.push_back(
          membership(input(*in), setShape(block.sets.at(c.column), static_cast<size_t>(c.set))));
    }
    // A single membership needs no minimum, and SQLite would read MIN with one argument as the
    // aggregate function.
    if (memberships.size() == 1) return memberships[0];
    const std::string two = num(2);
    std::vector<std::string> parts;
    for (const std::string& mu : memberships) parts.push_back("          COALESCE(" + mu + ", " + two + ")");
    return "NULLIF(" + minName() + "(\n" + join(parts, ",\n") + "), " + two + ")";
  }

  std::string output(size_t o, const std::string& blind) const {
    const ExportOutput& out = m_.outputs[o];
    // This value stands alone for an output without a system or without a rule that concludes on
    // it.
    std::string value = num(out.empty);
    if (out.block >= 0) {
      const ExportBlock& block = m_.blocks[static_cast<size_t>(out.block)];
      std::vector<std::string> branches;
      for (size_t r = 0; r < block.rules.size(); ++r) {
        const ExportRule& rule = block.rules[r];
        const auto c = std::find_if(rule.conclusions.begin(), rule.conclusions.end(),
                                    [&](const ExportConclusion& x) { return x.output == static_cast<int>(o); });
        // Rules that conclude on other outputs are skipped but keep their number, so the rule
        // numbers in the query may have gaps.
        if (c == rule.conclusions.end()) continue;
        const bool first = branches.empty();
        // The first branch names the columns l and v for the whole union. UNION ALL matters, since
        // UNION would merge two rules with equal level and value and count them once. The line
        // break after the rule's comment keeps the SELECT out of it.
        branches.push_back("      -- rule " + std::to_string(r + 1) + "\n      " + (first ? "SELECT " : "UNION ALL SELECT ") +
                           level(block, rule) + (first ? " AS l" : "") + ", " +
                           num(out.values[static_cast<size_t>(c->set)]) + (first ? " AS v" : ""));
      }
      if (!branches.empty()) {
        // The default set is stored by the output's place in the block, which need not be its
        // index in the model.
        const size_t i = static_cast<size_t>(
            std::find(block.outputs.begin(), block.outputs.end(), static_cast<int>(o)) - block.outputs.begin());
        const std::string vd = num(out.values[static_cast<size_t>(block.defaults[i])]);
        const std::string one = num(1);
        // A mean of the rules' values weighted by level, where the default value weighs 1 minus
        // the highest level. Levels 0.5 and 0.5 with values 10 and 20 and default 30 give (15 +
        // 0.5 * 30) / (1 + 0.5) = 20. The divisor is at least 1, because the sum is no smaller
        // than the maximum. The aggregates ignore NULL levels, and COUNT(l) = 0 catches the case
        // where no rule has one.
        value = "(\n    SELECT CASE WHEN COUNT(l) = 0 THEN " + num(out.empty) + "\n      ELSE (SUM(l * v) + (" + one +
                " - MAX(l)) * " + vd + ") / (SUM(l) + " + one + " - MAX(l)) END\n    FROM (\n" + join(branches, "\n") +
                "\n    ) AS r\n  )";
      }
    }
    // blind is true for a row whose inputs are all missing. It is empty for a model without
    // inputs, which must not produce a CASE with no condition.
    return blind.empty() ? value : "CASE WHEN " + blind + " THEN NULL ELSE " + value + " END";
  }

  // A NULL fails both comparisons and passes through ELSE unchanged.
  std::string clamp(const std::string& x) const {
    return "CASE WHEN " + x + " < " + num(0) + " THEN " + num(0) + " WHEN " + x + " > " + num(1) + " THEN " + num(1) +
           " ELSE " + x + " END";
  }

 private:
  const ExportModel& m_;
  SqlDialect dialect_;
};

// Undoes a join by line breaks; a text without one comes back as a single line.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', start)) {
    lines.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  lines.push_back(text.substr(start));
  return lines;
}

std::vector<std::string> prefixed(const std::string& prefix, const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& name : names) out.push_back(prefix + name);
  return out;
}

std::vector<std::string> quotedAll(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& name : names) out.push_back(quoted(name));
  return out;
}

// The columns the query adds, by role, unique without regard to case (SQLite does not tell "A"
// from "a").
struct SqlColumns {
  std::vector<std::string> outputs;
  std::string class_name;
  std::vector<std::string> probs;
  std::vector<std::string> all;
  bool renamed = false;  // a name had to change
};

// Names are collected as outputs, then the class, then the probabilities, and cut apart again by
// position. With three classes, places 0 to 2 are outputs, 3 is the class and 4 to 6 are
// probabilities, so the order of the pushes and the slices must change together.
SqlColumns sqlColumns(const ExportModel& m) {
  std::vector<std::string> wanted;
  if (m.kind == ExportKind::Regression) {
    for (const ExportOutput& out : m.outputs) wanted.push_back("predicted_" + out.name);
  } else if (m.kind == ExportKind::TwoClasses) {
    wanted.push_back("output_" + m.name);
  } else {
    wanted = prefixed("output_", m.levels);
  }
  const size_t nb_outputs = wanted.size();
  if (m.kind != ExportKind::Regression) {
    wanted.push_back("predicted_" + m.name);
    for (const std::string& p : prefixed("prob_", m.levels)) wanted.push_back(p);
  }
  SqlColumns cols;
  cols.all = distinctNames(wanted, std::vector<bool>(wanted.size(), true));
  // Levels "A" and "a" yield names that differ by case alone, so one of them has to change and the
  // header explains the suffix.
  cols.renamed = cols.all != wanted;
  cols.outputs.assign(cols.all.begin(), cols.all.begin() + static_cast<long>(nb_outputs));
  if (m.kind != ExportKind::Regression) {
    cols.class_name = cols.all[nb_outputs];
    cols.probs.assign(cols.all.begin() + static_cast<long>(nb_outputs) + 1, cols.all.end());
  }
  return cols;
}

// Joins the table to one row holding the names the query adds, each named unqualified once: a
// table that already holds one of them makes it ambiguous, and the query stops rather than read
// the table's column for its own.
std::vector<std::string> guardLines(const std::vector<std::string>& names) {
  // Each added column is 1 and is compared with 1, so the join keeps each row of the table exactly
  // once. The ones do not reach the result, because the query selects t.*.
  std::vector<std::string> ones;
  std::vector<std::string> checks;
  for (const std::string& name : names) {
    ones.push_back("1 AS " + ident(name));
    checks.push_back(ident(name) + " = 1");
  }
  return {"-- A column of the table named as one that the query adds is ambiguous here: the query stops.",
          "JOIN (SELECT " + join(ones, ", ") + ") AS added", "  ON " + join(checks, " AND ")};
}

}  // namespace

std::string writeSql(const ExportModel& m, SqlDialect dialect, const std::string& table) {
  const SqlWriter w(m, dialect);
  std::vector<std::string> output_names;
  for (const ExportOutput& out : m.outputs) output_names.push_back(out.name);
  const bool regression = m.kind == ExportKind::Regression;
  const SqlColumns cols = sqlColumns(m);

  std::vector<std::string> sources;
  std::vector<std::string> blind_parts;
  for (const ExportInput& in : m.inputs) {
    // The columns "sex=f" and "sex=m" both read "sex", which the header should list once.
    if (std::find(sources.begin(), sources.end(), in.source) == sources.end()) sources.push_back(in.source);
    // Tests the computed input rather than the raw column, so that a level unknown to the model
    // counts as missing too.
    blind_parts.push_back(w.input(in) + " IS NULL");
  }
  const std::string blind = join(blind_parts, " AND ");
  std::vector<std::string> inner = {"SELECT t.*,"};
  for (size_t o = 0; o < m.outputs.size(); ++o) {
    // Output o takes the o-th output name, so a classifier of more than two classes needs as many
    // outputs as levels.
    inner.push_back("  " + w.output(o, blind) + " AS " + ident(cols.outputs[o]) + (o + 1 < m.outputs.size() ? "," : ""));
  }
  inner.push_back("FROM " + ident(table) + " AS t");
  for (const std::string& line : guardLines(cols.all)) inner.push_back(line);

  std::string classes;
  for (size_t j = 0; j < m.levels.size(); ++j) classes += (j > 0 ? ", " : "") + quoted(m.levels[j]);
  std::vector<std::string> added;
  if (regression) {
    for (size_t o = 0; o < m.outputs.size(); ++o) added.push_back(quoted(cols.outputs[o]) + ": the prediction of " + quoted(output_names[o]));
  } else {
    if (m.kind == ExportKind::TwoClasses) {
      added.push_back(quoted(cols.outputs[0]) + ": the model's output p; the class is " + quoted(m.levels[1]) + " when " + thresholdText(m.threshold) + ", else " + quoted(m.levels[0]));
    } else {
      added.push_back(join(quotedAll(cols.outputs), ", ") + ": the outputs of the classes " + classes);
    }
    added.push_back(quoted(cols.class_name) + ": the class");
    added.push_back(join(quotedAll(cols.probs), ", ") + ": the probabilities of the classes " + classes);
    if (m.kind == ExportKind::Classes) {
      for (const std::string& line : classRuleLines(m)) added.push_back(line);
    }
  }
  std::vector<std::string> header = m.title;
  header.push_back("");
  header.push_back("Reads the table " + quoted(table) + (sources.empty() ? "" : ", columns " + join(quotedAll(sources), ", ") + ",") +
                   " and adds to each row:");
  for (const std::string& line : added) header.push_back("  " + line);
  if (cols.renamed) header.push_back("A name that equals an earlier one but for case gets a suffix (_2, _3, ...): SQLite ignores case.");
  header.push_back("The table must not hold a column of one of these names (in SQLite, in any case): the query");
  header.push_back("would stop with an error on an ambiguous column. Rename such a column, or leave it out.");
  header.push_back("A NULL is a missing value, as NA in R: a condition on it is skipped, and a row whose inputs");
  header.push_back("used by the rules are all NULL gets NULL. A level the model never saw counts as missing.");
  header.push_back(dialect == SqlDialect::Sqlite ? "Dialect: SQLite (MIN and MAX of several values)."
                                                 : "Dialect: standard SQL (LEAST and GREATEST; numbers as floating-point literals).");
  std::vector<std::string> lines = commentLines("--", header);

  // A regression needs no outer query: the inner one, closed by a semicolon, is the result.
  if (regression) {
    inner.back() += ";";
    lines.insert(lines.end(), inner.begin(), inner.end());
    return joinLines(lines);
  }
  std::vector<std::string> p;
  std::vector<std::string> q;
  for (const std::string& col : cols.outputs) {
    // p holds the raw outputs, which decide the class; q holds them limited to 0 to 1, for the
    // probabilities.
    p.push_back("p." + ident(col));
    q.push_back(w.clamp(p.back()));
  }
  std::string class_expr;
  std::vector<std::string> probs;
  if (m.kind == ExportKind::TwoClasses) {
    // NULL is tested first, since a comparison with it is not true and the row would otherwise get
    // the first level from ELSE.
    class_expr = "CASE WHEN " + p[0] + " IS NULL THEN NULL WHEN " + p[0] + " >= " + w.num(m.threshold) + " THEN " +
                 literal(m.levels[1]) + " ELSE " + literal(m.levels[0]) + " END";
    // In level order: the output speaks for the second class. An output of 1.2 is limited to 1 and
    // gives 0 and 1.
    probs = {w.num(1) + " - (" + q[0] + ")", q[0]};
  } else {
    const std::string top = w.maxName() + "(" + join(p, ", ") + ")";
    // One missing output leaves the class open. The test also avoids relying on how a dialect's
    // maximum treats NULL.
    class_expr = "CASE WHEN " + join(prefixed("", p), " IS NULL OR ") + " IS NULL THEN NULL";
    // The first class that equals the maximum wins, so going through m.order gives a tie to the
    // class with more training rows. The last class needs no test and becomes the ELSE.
    for (size_t i = 0; i + 1 < m.order.size(); ++i) {
      const size_t j = static_cast<size_t>(m.order[i]);
      class_expr += "\n    WHEN " + p[j] + " = " + top + " THEN " + literal(m.levels[j]);
    }
    class_expr += "\n    ELSE " + literal(m.levels[static_cast<size_t>(m.order.back())]) + " END";
    std::vector<std::string> terms;
    for (const std::string& x : q) terms.push_back("(" + x + ")");
    const std::string total = "(" + join(terms, " + ") + ")";
    for (size_t j = 0; j < q.size(); ++j) {
      // Limited outputs 0.2, 0.6 and 0 become 0.25, 0.75 and 0. If all are 0 there is nothing to
      // divide by, and the shares of the classes are used instead.
      probs.push_back("CASE WHEN " + total + " = " + w.num(0) + " THEN " + w.num(m.shares[j]) + " ELSE (" + q[j] + ") / " +
                      total + " END");
    }
  }
  // The outer level is needed because a SELECT cannot refer to names defined in its own list; p.*
  // passes on the table's columns and the outputs.
  lines.push_back("SELECT p.*,");
  lines.push_back("  " + class_expr + " AS " + ident(cols.class_name) + ",");
  for (size_t j = 0; j < probs.size(); ++j) {
    lines.push_back("  " + probs[j] + " AS " + ident(cols.probs[j]) + (j + 1 < probs.size() ? "," : ""));
  }
  lines.push_back("FROM (");
  // Entries of inner may span several lines, so they are joined and split again to indent each
  // line.
  for (const std::string& line : splitLines(join(inner, "\n"))) lines.push_back("  " + line);
  lines.push_back(") AS p;");
  return joinLines(lines);
}

}  // namespace cli
}  // namespace vantrel
