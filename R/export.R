# Models outside R: the fuzzy control language (FCL), fuzzylite's language (FLL) and SQL. The
# command-line tool writes the same text for the same model file (vantrel/cli/export_*.cpp), so
# every choice here has its twin there.

EXPORT_FORMATS <- c("fcl", "fll", "sql")
SQL_DIALECTS <- c("sqlite", "standard")

# Words the rules or the blocks of a language give a meaning to; compared in lower case.
FLL_KEYWORDS <- c("if", "is", "then", "and", "or", "not", "with", "any", "extremely", "seldom",
                  "somewhat", "very")
FCL_KEYWORDS <- c(FLL_KEYWORDS, "accu", "act", "asum", "bdif", "bsum", "coa", "cog", "cogs",
                  "default", "defuzzify", "end_defuzzify", "end_function_block", "end_fuzzify",
                  "end_options", "end_ruleblock", "end_var", "function_block", "fuzzify", "lm",
                  "max", "method", "min", "nc", "nsum", "options", "prod", "range", "real", "rm",
                  "rule", "ruleblock", "term", "var_input", "var_output")

# 15 significant digits: R and the tool print them alike, and they read back as the same number
# even when the two readers of a model file differ in the last bit of a number.
export_number <- function(x) {
  # Fifteen significant digits where they give the number back exactly, more where they do not
  # (read back as the tool reads it, correctly rounded).
  s <- sprintf("%.15g", x)
  for (digits in 16:17) {
    fin <- is.finite(x)
    inexact <- which(fin)[nl_decimal_value(s[fin]) != x[fin]]
    if (length(inexact) == 0) break
    s[inexact] <- sprintf("%.*g", digits, x[inexact])
  }
  s[s == "-0"] <- "0"
  s
}

# "p >= t" for the class rule in a comment; a threshold that is the double just above a short
# number (a tie moved to one side) reads as "p > " that number.
threshold_text <- function(t) {
  short <- sprintf("%.15g", t)
  s <- nl_decimal_value(short)
  if (is.finite(t) && s < t && (s + (t - s) / 2 == s || s + (t - s) / 2 == t)) return(paste("p >", short))
  paste("p >=", export_number(t))
}

# Control characters would end a comment line early; a name keeps its other bytes.
comment_safe <- function(x) gsub("[\001-\037\177]", "?", x, useBytes = TRUE)

# Comment lines, the marker alone on an empty one.
comment_lines <- function(marker, lines) ifelse(nzchar(lines), paste(marker, comment_safe(lines)), marker)

# A name in double quotes, a quote inside it doubled (as SQL writes an identifier), so that every
# name reads back as it is.
quoted <- function(x) paste0("\"", gsub("\"", "\"\"", x, fixed = TRUE), "\"")

# ---- the model, as every writer sees it ----

# A formula term that names a data column: the column's name, else NA.
term_column <- function(label) {
  if (grepl("^[A-Za-z.][A-Za-z0-9._]*$", label)) return(label)
  if (grepl("^`([^`\\\\]|\\\\.)*`$", label)) return(gsub("\\\\(.)", "\\1", substr(label, 2, nchar(label) - 1)))
  NA_character_
}

# The formula's label of a plain predictor: its name, or the name in backticks.
plain_term_label <- function(design, name) {
  labels <- attr(design$terms, "term.labels")
  if (name %in% labels) return(name)
  quoted <- labels[vapply(labels, function(l) {
    e <- tryCatch(str2lang(l), error = function(e) NULL)
    is.symbol(e) && identical(as.character(e), name)
  }, logical(1))]
  if (length(quoted) == 1) quoted else name
}

# The data column an input of the library reads, and how.
export_input <- function(fit, column) {
  owner <- NULL
  for (v in fit$predictors$vars) if (column %in% v$columns) owner <- v
  source <- owner$name
  design <- fit$design
  if (!is.null(design)) {
    plain <- owner$name %in% design$plain
    term <- if (plain) owner$name else unname(design$column_terms[column])
    if (length(term) != 1 || is.na(term)) term <- "NA"
    # A plain predictor of a name that is not syntactic is the term `a b`: a column of the data.
    if (plain) term <- plain_term_label(design, owner$name)
    source <- if (plain || identical(term, column)) term_column(term) else NA_character_
    if (is.na(source))
      stop_user("the rules use the input '", column, "', which the formula computes (term ", term,
                "); an exported model reads the data's own columns: add it to the data as a column ",
                "and learn the model from that column")
  }
  list(column = column, source = source, type = owner$type, levels = owner$levels,
       level = if (owner$type == "factor") sub(paste0(owner$name, "="), "", column, fixed = TRUE))
}

set_positions <- function(sets, what) {
  p <- vapply(sets, function(v) if (is.numeric(v) && length(v) == 1) as.double(v) else NA_real_, numeric(1))
  if (anyNA(p) || any(!is.finite(p)) || any(p == MISSING_DOUBLE))
    stop_user("the sets of ", what, " have a missing or infinite position; such a model cannot be exported")
  if (is.unsorted(p))
    stop_user("the sets of ", what, " are not in ascending order; such a model cannot be exported")
  unname(p)
}

set_index <- function(sets, set, what) {
  k <- match(set, names(sets))
  if (is.na(k)) stop_user("the model names the set '", set, "' that ", what, " does not have")
  k
}

# One fuzzy system as a block of rules concluding on the outputs `targets` (global indices of the
# system's outputs, in order). Rules without conditions never fire and are left out.
export_block <- function(sys, targets) {
  outs <- names(sys$variables$output)
  inputs <- sys$variables$input
  rules <- list()
  for (r in sys$rules) {
    conds <- condition_sets(r$antecedents)
    concl <- condition_sets(r$consequents)
    if (length(conds) == 0) next
    rules[[length(rules) + 1]] <- list(
      conds = lapply(seq_along(conds), function(i) list(
        column = names(conds)[i],
        set = set_index(inputs[[names(conds)[i]]], conds[[i]], paste0("input '", names(conds)[i], "'")))),
      concl = lapply(seq_along(concl), function(i) list(
        output = targets[match(names(concl)[i], outs)],
        set = set_index(sys$variables$output[[names(concl)[i]]], concl[[i]],
                        paste0("output '", names(concl)[i], "'")))))
  }
  defaults <- sys$default_rules
  # A later default rule for an output replaces an earlier one, as in the library.
  default_set <- vapply(seq_along(outs), function(o) {
    d <- defaults[names(defaults) == outs[o]]
    if (length(d) == 0) stop_user("the model has no default rule for the output '", outs[o], "'")
    set_index(sys$variables$output[[o]], condition_sets(d[length(d)]), paste0("output '", outs[o], "'"))
  }, numeric(1))
  used <- unique(unlist(lapply(sys$rules, function(r) names(r$antecedents)), use.names = FALSE))
  list(rules = rules, outputs = targets, defaults = default_set, used = used,
       sets = lapply(stats::setNames(nm = names(inputs)), function(v)
         set_positions(inputs[[v]], paste0("input '", v, "'"))))
}

export_model <- function(fit) {
  rs <- fit$response
  ovr <- is_one_vs_rest(fit)
  classes <- rs$type == "factor"
  k <- length(rs$levels)
  title <- if (classes) {
    paste0("Fuzzy rule-based classifier of ", rs$name, " (", k, " classes: ", paste(rs$levels, collapse = ", "), ")")
  } else {
    paste0("Fuzzy rule-based regression of ", rs$name)
  }
  if (ovr) title <- c(title, "One model per class, each against the rest")
  m <- list(title = title, name = rs$name, kind = if (!classes) "regression" else if (k == 2) "two" else "classes",
            levels = rs$levels, outputs = list(), blocks = list())
  empty <- if (classes) 0 else unscale_response(fit, 0)
  if (ovr) {
    for (j in seq_len(k)) {
      cm <- fit$classes[[j]]
      values <- numeric(0)
      if (has_system(cm)) {
        sys <- model_system(cm)
        m$blocks[[length(m$blocks) + 1]] <- export_block(sys, j)
        values <- set_positions(sys$variables$output[[1]], paste0("the output of class '", rs$levels[j], "'"))
      }
      m$outputs[[j]] <- list(name = rs$outputs[j], values = values, empty = 0,
                             block = if (has_system(cm)) length(m$blocks) else NA_integer_)
    }
  } else {
    sys <- if (classes) model_system(fit) else unscaled_system(fit)
    outs <- names(sys$variables$output)
    m$blocks[[1]] <- export_block(sys, seq_along(outs))
    for (o in seq_along(outs))
      m$outputs[[o]] <- list(name = outs[o], empty = empty, block = 1L,
                             values = set_positions(sys$variables$output[[o]], paste0("output '", outs[o], "'")))
  }
  used <- unique(unlist(lapply(m$blocks, `[[`, "used"), use.names = FALSE))
  columns <- fit$predictors$columns[fit$predictors$columns %in% used]
  m$inputs <- lapply(columns, function(col) export_input(fit, col))
  if (m$kind == "two") m$threshold <- model_threshold(fit)
  if (m$kind == "classes") {
    counts <- rs$counts
    valid <- !is.null(counts) && length(counts) == k
    m$order <- if (valid) order(-counts) else seq_len(k)
    m$shares <- if (valid && sum(counts) > 0) counts / sum(counts) else rep(1 / k, k)
  }
  m
}

# ---- names ----

# The names of a language: each run of other characters becomes "_", a name starts with a letter,
# and a keyword gets a trailing "_".
clean_name <- function(x, lang) {
  chars <- if (lang == "fll") "A-Za-z0-9_." else "A-Za-z0-9_"
  x <- gsub(paste0("[^", chars, "]+"), "_", x, useBytes = TRUE)
  x <- ifelse(grepl("^[A-Za-z]", x), x, paste0("v", x))
  keywords <- if (lang == "fll") FLL_KEYWORDS else FCL_KEYWORDS
  ifelse(tolower(x) %in% keywords, paste0(x, "_"), x)
}

# SQLite folds the case of ASCII letters only, and the tool compares names so.
ascii_lower <- function(x) chartr("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz", x)

# Names unique without regard to case: a name is kept where `keep` says so and no earlier kept
# name takes it; the others get "_2", "_3", ... after their wanted form.
distinct_names <- function(wanted, keep) {
  out <- ifelse(keep, wanted, NA_character_)
  taken <- character(0)
  for (i in seq_along(out)) {
    if (is.na(out[i])) next
    if (ascii_lower(out[i]) %in% taken) out[i] <- NA_character_ else taken <- c(taken, ascii_lower(out[i]))
  }
  for (i in seq_along(out)) {
    if (!is.na(out[i])) next
    candidate <- wanted[i]
    n <- 2
    while (ascii_lower(candidate) %in% taken) {
      candidate <- paste0(wanted[i], "_", n)
      n <- n + 1
    }
    out[i] <- candidate
    taken <- c(taken, ascii_lower(candidate))
  }
  out
}

# Names of the variables, unique without regard to case; a name the language allows keeps it.
variable_names <- function(x, lang) {
  clean <- clean_name(x, lang)
  distinct_names(clean, clean == x)
}

# ---- header ----

input_meaning <- function(input) {
  col <- quoted(input$source)
  switch(input$type,
    numeric = paste("column", col),
    logical = paste0("1 when column ", col, " is TRUE, 0 when it is FALSE"),
    factor = paste0("1 when column ", col, " is ", quoted(input$level), ", 0 when it is ",
                    if (length(input$levels) == 2) quoted(setdiff(input$levels, input$level)) else "another level"),
    ordered = paste0("the level code of column ", col, ": ",
                     paste0(seq_along(input$levels), " for ", quoted(input$levels), collapse = ", ")))
}

class_rule_lines <- function(m) {
  lev <- quoted(m$levels)
  c(paste0("The class is that of the largest output; ties, and rows where every output is 0, go to the ",
           "first of them in the order ", paste(lev[m$order], collapse = ", "), " (most training rows first)."),
    paste0("The probabilities are the outputs limited to 0..1 and divided by their sum; when every output ",
           "is 0, the training shares ", paste(export_number(m$shares), collapse = ", "), "."))
}

# What the inputs and outputs of an FCL or FLL file are, in comment lines without the marker.
engine_header <- function(m, input_names, output_names, vertical) {
  lines <- c(m$title, "", "Inputs, computed from the data's columns first:")
  for (i in seq_along(m$inputs)) lines <- c(lines, paste0("  ", input_names[i], " = ", input_meaning(m$inputs[[i]])))
  lines <- c(lines, "Outputs:")
  lev <- quoted(m$levels)
  if (m$kind == "two") {
    lines <- c(lines, paste0("  ", output_names[1], " = the model's output p; the class is ", lev[2], " when ", threshold_text(m$threshold), ", else ", lev[1], "; the probabilities are p limited to ",
                             "0..1 for ", lev[2], " and 1 minus that for ", lev[1]))
  } else if (m$kind == "classes") {
    lines <- c(lines, paste0("  ", output_names, " = the output of class ", lev), class_rule_lines(m))
  } else {
    lines <- c(lines, paste0("  ", output_names, " = the prediction of ",
                             quoted(vapply(m$outputs, `[[`, "", "name"))))
  }
  c(lines, "",
    "Inference: minimum for AND, maximum for OR, 1 - x for NOT; the activations of rules with the",
    "same conclusion add up (no accumulation); an output is the weighted average of its constants;",
    "its last rule is the model's ELSE rule: 1 - the strongest level of the other rules on it.",
    "Missing values: the model skips a condition on a missing input; this file cannot, so every input",
    "needs a value (a row with a missing input is not predicted as the model predicts it).",
    if (vertical)
      c("Sets with a vertical edge (two sets at the same place) are written as fuzzylite's Triangle and",
        "Rectangle terms: points would leave the value on the edge to the reader."))
}

# ---- FCL and FLL ----

# The shape of set k of a variable whose sets sit at `p`: its kind, its corners and whether an
# edge is vertical.
export_shape <- function(p, k) {
  n <- length(p)
  if (n == 1) return(list(kind = "single", p = p[1], vertical = FALSE))
  if (k == 1) return(list(kind = "left", p = p[1], b = p[2], vertical = p[1] == p[2]))
  if (k == n) return(list(kind = "right", a = p[n - 1], p = p[n], vertical = p[n - 1] == p[n]))
  list(kind = "middle", a = p[k - 1], p = p[k], b = p[k + 1], vertical = p[k - 1] == p[k] || p[k] == p[k + 1])
}

fll_term <- function(s) {
  num <- export_number
  switch(s$kind,
    single = "Rectangle -inf inf",
    left = if (s$vertical) paste("Rectangle -inf", num(s$p)) else paste("Ramp", num(s$b), num(s$p)),
    right = if (s$vertical) paste("Rectangle", num(s$p), "inf") else paste("Ramp", num(s$a), num(s$p)),
    middle = paste("Triangle", num(s$a), num(s$p), num(s$b)))
}

fcl_term <- function(s) {
  if (s$vertical) return(fll_term(s))
  pt <- function(x, y) paste0("(", export_number(x), ", ", y, ")")
  switch(s$kind,
    single = pt(s$p, 1),
    left = paste(pt(s$p, 1), pt(s$b, 0)),
    right = paste(pt(s$a, 0), pt(s$p, 1)),
    middle = paste(pt(s$a, 0), pt(s$p, 1), pt(s$b, 0)))
}

# Names of everything an engine file shows, and its rules, shared by FCL and FLL.
engine_parts <- function(m, lang) {
  columns <- vapply(m$inputs, `[[`, "", "column")
  outs <- vapply(m$outputs, `[[`, "", "name")
  # Named after the data's column, which a formula's library column may quote.
  own <- vapply(m$inputs, function(i) if (i$type == "factor") paste0(i$source, "=", i$level) else i$source, "")
  names_all <- variable_names(c(own, outs), lang)
  inames <- names_all[seq_along(columns)]
  onames <- names_all[length(columns) + seq_along(outs)]
  ovr <- length(m$blocks) > 1 || any(is.na(vapply(m$outputs, `[[`, 0L, "block")))
  term <- function(b, s) if (ovr) paste0(onames[m$blocks[[b]]$outputs[1]], "_s", s) else paste0("s", s)
  cond <- function(b, c, not = FALSE)
    paste0(inames[match(c$column, columns)], if (not) " is not " else " is ", term(b, c$set))
  blocks <- lapply(seq_along(m$blocks), function(b) {
    blk <- m$blocks[[b]]
    lines <- vapply(blk$rules, function(r)
      paste0("if ", paste(vapply(r$conds, function(c) cond(b, c), ""), collapse = " and "), " then ",
             paste(vapply(r$concl, function(c) paste0(onames[c$output], " is s", c$set), ""), collapse = " and ")),
      "")
    for (i in seq_along(blk$outputs)) {
      o <- blk$outputs[i]
      on <- Filter(function(r) o %in% vapply(r$concl, `[[`, 0, "output"), blk$rules)
      if (length(on) == 0) next
      negated <- vapply(on, function(r)
        paste0("(", paste(vapply(r$conds, function(c) cond(b, c, TRUE), ""), collapse = " or "), ")"), "")
      lines <- c(lines, paste0("if ", paste(negated, collapse = " and "), " then ", onames[o], " is s",
                               blk$defaults[i]))
    }
    list(name = if (ovr) paste0(onames[blk$outputs[1]], "_rules") else "rules", rules = lines)
  })
  # Every input's terms, block by block.
  terms <- lapply(seq_along(columns), function(i) {
    out <- list()
    for (b in seq_along(m$blocks)) {
      p <- m$blocks[[b]]$sets[[columns[i]]]
      if (!(columns[i] %in% m$blocks[[b]]$used)) next
      for (k in seq_along(p)) out[[length(out) + 1]] <- list(name = term(b, k), shape = export_shape(p, k))
    }
    out
  })
  list(inputs = inames, outputs = onames, terms = terms, blocks = blocks,
       name = clean_name(m$name, lang))
}

has_vertical <- function(parts) {
  any(unlist(lapply(parts$terms, function(ts) vapply(ts, function(t) t$shape$vertical, logical(1)))))
}

write_fcl <- function(m) {
  e <- engine_parts(m, "fcl")
  vertical <- has_vertical(e)
  lines <- c(comment_lines("//", engine_header(m, e$inputs, e$outputs, vertical)), "",
             paste("FUNCTION_BLOCK", e$name), "", "VAR_INPUT", paste0("  ", e$inputs, " : REAL;"), "END_VAR", "",
             "VAR_OUTPUT", paste0("  ", e$outputs, " : REAL;"), "END_VAR", "")
  for (i in seq_along(e$inputs)) {
    lines <- c(lines, paste("FUZZIFY", e$inputs[i]),
               vapply(e$terms[[i]], function(t) paste0("  TERM ", t$name, " := ", fcl_term(t$shape), ";"), ""),
               "END_FUZZIFY", "")
  }
  for (o in seq_along(e$outputs)) {
    out <- m$outputs[[o]]
    lines <- c(lines, paste("DEFUZZIFY", e$outputs[o]),
               if (length(out$values) > 0) paste0("  TERM s", seq_along(out$values), " := ", export_number(out$values), ";"),
               "  METHOD : COGS;", paste0("  DEFAULT := ", export_number(out$empty), ";"), "END_DEFUZZIFY", "")
  }
  for (blk in e$blocks) {
    lines <- c(lines, paste("RULEBLOCK", blk$name), "  AND : MIN;", "  OR : MAX;",
               if (length(blk$rules) > 0) paste0("  RULE ", seq_along(blk$rules), " : ", blk$rules, ";"),
               "END_RULEBLOCK", "")
  }
  c(lines, "END_FUNCTION_BLOCK")
}

write_fll <- function(m) {
  e <- engine_parts(m, "fll")
  lines <- c(comment_lines("#", engine_header(m, e$inputs, e$outputs, FALSE)), paste("Engine:", e$name))
  for (i in seq_along(e$inputs)) {
    lines <- c(lines, paste("InputVariable:", e$inputs[i]), "  enabled: true", "  range: -inf inf",
               "  lock-range: false",
               vapply(e$terms[[i]], function(t) paste0("  term: ", t$name, " ", fll_term(t$shape)), ""))
  }
  for (o in seq_along(e$outputs)) {
    out <- m$outputs[[o]]
    lines <- c(lines, paste("OutputVariable:", e$outputs[o]), "  enabled: true", "  range: -inf inf",
               "  lock-range: false", "  aggregation: none", "  defuzzifier: WeightedAverage Automatic",
               paste0("  default: ", export_number(out$empty)), "  lock-previous: false",
               if (length(out$values) > 0) paste0("  term: s", seq_along(out$values), " Constant ", export_number(out$values)))
  }
  for (blk in e$blocks) {
    lines <- c(lines, paste("RuleBlock:", blk$name), "  enabled: true", "  conjunction: Minimum",
               "  disjunction: Maximum", "  implication: none", "  activation: General",
               if (length(blk$rules) > 0) paste0("  rule: ", blk$rules))
  }
  lines
}

# ---- SQL ----

sql_ident <- function(x) paste0("\"", gsub("\"", "\"\"", x, fixed = TRUE), "\"")
sql_string <- function(x) paste0("'", gsub("'", "''", x, fixed = TRUE), "'")

# Numbers are floating-point literals: SQLite takes a point for that, standard SQL an exponent.
sql_number <- function(x, dialect) {
  s <- export_number(x)
  if (dialect == "standard") ifelse(grepl("e", s, fixed = TRUE), s, paste0(s, "E0"))
  else ifelse(grepl("[.e]", s), s, paste0(s, ".0"))
}

# The library's value of an input, from the table's column; NULL for a missing value and for a
# level the model never saw.
sql_input <- function(input, dialect) {
  num <- function(x) sql_number(x, dialect)
  col <- paste0("t.", sql_ident(input$source))
  switch(input$type,
    numeric = col,
    logical = paste0("CASE WHEN ", col, " THEN ", num(1), " WHEN NOT ", col, " THEN ", num(0), " END"),
    factor = paste0("CASE ", col, paste0(" WHEN ", sql_string(input$levels), " THEN ",
                                          num(as.numeric(input$levels == input$level)), collapse = ""), " END"),
    ordered = paste0("CASE ", col, paste0(" WHEN ", sql_string(input$levels), " THEN ",
                                           num(seq_along(input$levels)), collapse = ""), " END"))
}

sql_membership <- function(x, s, dialect) {
  num <- function(v) sql_number(v, dialect)
  one <- num(1)
  zero <- num(0)
  left <- paste0("(", x, " - ", num(s$a), ") / (", num(s$p), " - ", num(s$a), ")")
  right <- paste0(one, " - (", x, " - ", num(s$p), ") / (", num(s$b), " - ", num(s$p), ")")
  switch(s$kind,
    single = paste0("CASE WHEN ", x, " IS NULL THEN NULL ELSE ", one, " END"),
    left = paste0("CASE WHEN ", x, " <= ", num(s$p), " THEN ", one, " WHEN ", x, " >= ", num(s$b), " THEN ",
                  zero, " ELSE ", right, " END"),
    right = paste0("CASE WHEN ", x, " >= ", num(s$p), " THEN ", one, " WHEN ", x, " <= ", num(s$a), " THEN ",
                   zero, " ELSE ", left, " END"),
    middle = paste0("CASE WHEN ", x, " = ", num(s$p), " THEN ", one, " WHEN ", x, " <= ", num(s$a), " OR ", x,
                    " >= ", num(s$b), " THEN ", zero, " WHEN ", x, " < ", num(s$p), " THEN ", left, " ELSE ",
                    right, " END"))
}

# The fire level of a rule: the smallest membership, a missing one skipped; NULL when all are missing.
sql_level <- function(m, blk, r, dialect) {
  mem <- vapply(r$conds, function(c) {
    input <- m$inputs[[match(c$column, vapply(m$inputs, `[[`, "", "column"))]]
    sql_membership(sql_input(input, dialect), export_shape(blk$sets[[c$column]], c$set), dialect)
  }, "")
  if (length(mem) == 1) return(mem)
  two <- sql_number(2, dialect)
  paste0("NULLIF(", if (dialect == "sqlite") "MIN" else "LEAST", "(\n",
         paste0("          COALESCE(", mem, ", ", two, ")", collapse = ",\n"), "), ", two, ")")
}

sql_output <- function(m, o, blind, dialect) {
  num <- function(v) sql_number(v, dialect)
  out <- m$outputs[[o]]
  blk <- if (is.na(out$block)) NULL else m$blocks[[out$block]]
  on <- which(vapply(blk$rules, function(r) o %in% vapply(r$concl, `[[`, 0, "output"), logical(1)))
  if (length(on) == 0) {
    value <- num(out$empty)
  } else {
    branches <- vapply(seq_along(on), function(i) {
      r <- blk$rules[[on[i]]]
      v <- out$values[r$concl[[match(o, vapply(r$concl, `[[`, 0, "output"))]]$set]
      paste0("      -- rule ", on[i], "\n      ", if (i > 1) "UNION ALL SELECT " else "SELECT ",
             sql_level(m, blk, r, dialect), if (i == 1) " AS l", ", ", num(v), if (i == 1) " AS v")
    }, "")
    vd <- num(out$values[blk$defaults[match(o, blk$outputs)]])
    one <- num(1)
    value <- paste0("(\n    SELECT CASE WHEN COUNT(l) = 0 THEN ", num(out$empty), "\n",
                    "      ELSE (SUM(l * v) + (", one, " - MAX(l)) * ", vd, ") / (SUM(l) + ", one,
                    " - MAX(l)) END\n    FROM (\n", paste(branches, collapse = "\n"), "\n    ) AS r\n  )")
  }
  if (is.null(blind)) value else paste0("CASE WHEN ", blind, " THEN NULL ELSE ", value, " END")
}

sql_clamp <- function(x, dialect) {
  num <- function(v) sql_number(v, dialect)
  paste0("CASE WHEN ", x, " < ", num(0), " THEN ", num(0), " WHEN ", x, " > ", num(1), " THEN ", num(1),
         " ELSE ", x, " END")
}

# The columns the query adds, by role, unique without regard to case (SQLite does not tell "A"
# from "a"); `renamed` says whether a name had to change.
sql_columns <- function(m) {
  wanted <- if (m$kind == "regression") {
    list(outputs = paste0("predicted_", vapply(m$outputs, `[[`, "", "name")))
  } else {
    list(outputs = if (m$kind == "two") paste0("output_", m$name) else paste0("output_", m$levels),
         class = paste0("predicted_", m$name), probs = paste0("prob_", m$levels))
  }
  all <- unlist(wanted, use.names = FALSE)
  names <- distinct_names(all, rep(TRUE, length(all)))
  cols <- split(names, factor(rep(names(wanted), lengths(wanted)), names(wanted)))
  c(cols, list(all = names, renamed = any(names != all)))
}

# Joins the table to one row holding the names the query adds, each named unqualified once: a
# table that already holds one of them makes it ambiguous, and the query stops rather than read
# the table's column for its own.
sql_guard <- function(names) {
  c("-- A column of the table named as one that the query adds is ambiguous here: the query stops.",
    paste0("JOIN (SELECT ", paste0("1 AS ", sql_ident(names), collapse = ", "), ") AS added"),
    paste0("  ON ", paste0(sql_ident(names), " = 1", collapse = " AND ")))
}

write_sql <- function(m, dialect, table) {
  cols <- sql_columns(m)
  sources <- unique(vapply(m$inputs, `[[`, "", "source"))
  blind <- if (length(m$inputs) > 0)
    paste(paste0(vapply(m$inputs, function(i) sql_input(i, dialect), ""), " IS NULL"), collapse = " AND ")
  outputs <- vapply(seq_along(m$outputs), function(o)
    paste0("  ", sql_output(m, o, blind, dialect), " AS ", sql_ident(cols$outputs[o])), "")
  inner <- c("SELECT t.*,", paste0(outputs, c(rep(",", length(outputs) - 1), "")), paste("FROM", sql_ident(table), "AS t"),
             sql_guard(cols$all))
  classes <- paste(quoted(m$levels), collapse = ", ")
  added <- switch(m$kind,
    regression = paste0(quoted(cols$outputs), ": the prediction of ", quoted(vapply(m$outputs, `[[`, "", "name"))),
    two = c(paste0(quoted(cols$outputs), ": the model's output p; the class is ", quoted(m$levels[2]),
                   " when ", threshold_text(m$threshold), ", else ", quoted(m$levels[1])),
            paste0(quoted(cols$class), ": the class"),
            paste0(paste(quoted(cols$probs), collapse = ", "), ": the probabilities of the classes ", classes)),
    classes = c(paste0(paste(quoted(cols$outputs), collapse = ", "), ": the outputs of the classes ", classes),
                paste0(quoted(cols$class), ": the class"),
                paste0(paste(quoted(cols$probs), collapse = ", "), ": the probabilities of the classes ", classes),
                class_rule_lines(m)))
  header <- c(m$title, "",
              paste0("Reads the table ", quoted(table), if (length(sources) > 0)
                       paste0(", columns ", paste(quoted(sources), collapse = ", "), ","), " and adds to each row:"),
              paste0("  ", added),
              if (cols$renamed)
                "A name that equals an earlier one but for case gets a suffix (_2, _3, ...): SQLite ignores case.",
              "The table must not hold a column of one of these names (in SQLite, in any case): the query",
              "would stop with an error on an ambiguous column. Rename such a column, or leave it out.",
              "A NULL is a missing value, as NA in R: a condition on it is skipped, and a row whose inputs",
              "used by the rules are all NULL gets NULL. A level the model never saw counts as missing.",
              if (dialect == "sqlite") "Dialect: SQLite (MIN and MAX of several values)."
              else "Dialect: standard SQL (LEAST and GREATEST; numbers as floating-point literals).")
  body <- if (m$kind == "regression") {
    c(inner[-length(inner)], paste0(inner[length(inner)], ";"))
  } else {
    p <- function(j) paste0("p.", sql_ident(cols$outputs[j]))
    q <- vapply(seq_along(cols$outputs), function(j) sql_clamp(p(j), dialect), "")
    if (m$kind == "two") {
      class <- paste0("CASE WHEN ", p(1), " IS NULL THEN NULL WHEN ", p(1), " >= ", sql_number(m$threshold, dialect),
                      " THEN ", sql_string(m$levels[2]), " ELSE ", sql_string(m$levels[1]), " END")
      probs <- c(paste0(sql_number(1, dialect), " - (", q, ")"), q)
    } else {
      all_p <- vapply(seq_along(cols$outputs), p, "")
      top <- paste0(if (dialect == "sqlite") "MAX" else "GREATEST", "(", paste(all_p, collapse = ", "), ")")
      ord <- m$order
      class <- paste0("CASE WHEN ", paste(all_p, "IS NULL", collapse = " OR "), " THEN NULL",
                      paste0("\n    WHEN ", all_p[ord[-length(ord)]], " = ", top, " THEN ",
                             sql_string(m$levels[ord[-length(ord)]]), collapse = ""),
                      "\n    ELSE ", sql_string(m$levels[ord[length(ord)]]), " END")
      total <- paste0("(", paste0("(", q, ")", collapse = " + "), ")")
      probs <- paste0("CASE WHEN ", total, " = ", sql_number(0, dialect), " THEN ",
                      sql_number(m$shares, dialect), " ELSE (", q, ") / ", total, " END")
    }
    c("SELECT p.*,", paste0("  ", class, " AS ", sql_ident(cols$class), ","),
      paste0("  ", probs, " AS ", sql_ident(cols$probs), c(rep(",", length(probs) - 1), "")),
      "FROM (", paste0("  ", unlist(strsplit(paste(inner, collapse = "\n"), "\n", fixed = TRUE))), ") AS p;")
  }
  c(comment_lines("--", header), body)
}

# ---- the function ----

#' Export a model to the fuzzy control language, to fuzzylite or to SQL
#'
#' Writes a learnt model as a file that runs outside R: the fuzzy control language of IEC 61131-7
#' (FCL), the language of the fuzzylite library (FLL), or one SQL query that adds the predictions
#' to the rows of a table. The command-line tool writes the same text for the same model file
#' (\code{vantrel export MODEL --format F}).
#'
#' The exported rules compute what \code{predict()} computes: shoulders are ramps and middle sets
#' triangles, AND is the minimum, the output sets are constants averaged with the rules'
#' activations as weights, the activations of rules with the same conclusion add up (no
#' accumulation), and the ELSE rule of each output is one more rule whose condition is the
#' conjunction, over the other rules on that output, of the disjunction of their negated conditions
#' (1 minus the strongest rule's level). fuzzylite's evaluation of the FCL and FLL files and
#' SQLite's evaluation of the query equal \code{predict()} within 1e-9 (the package's tests check
#' it); numbers are written with 15 significant digits.
#'
#' The inputs are the library's columns: numeric and logical predictors as they are (a logical as
#' 1 and 0), an unordered factor as 0/1 columns, one per level (one for the second level of a
#' factor of two levels), an ordered factor as its level codes. The header comment of an FCL or FLL
#' file says how to compute each input from the data, and maps the names that the language does not
#' allow (characters other than letters, digits and \code{_}, plus \code{.} in FLL; keywords) to the
#' names used in the file. An SQL query computes the inputs itself from the table's columns.
#'
#' Outputs: a regression predicts the response in its units; a classifier of two classes has one
#' output, cut at the model's threshold; a classifier of more classes has one output per class, and
#' a model of one search per class holds one block of rules per class model. FCL and FLL files give
#' the outputs (\code{predict(type = "response")}) and say in their header how the class and the
#' probabilities follow from them; the SQL query also adds the class and the probabilities as
#' \code{predict(type = "class")} and \code{predict(type = "prob")} give them.
#'
#' The query adds, after the table's own columns, \code{output_<level>} for each class (for two
#' classes \code{output_<response>}), \code{predicted_<response>} and \code{prob_<level>}; a
#' regression adds \code{predicted_<response>}. SQLite ignores the case of names, so a name that
#' equals an earlier one but for case gets a suffix \code{_2}, \code{_3}, ... (the header lists the
#' names of the classes in order). A table that already holds a column of one of these names (in
#' SQLite, in any case) cannot take the query: it stops with an error on an ambiguous column rather
#' than read the table's column for its own. Rename that column first, or leave it out. In the
#' header comment of every format, names are in double quotes, a quote inside a name doubled.
#'
#' Missing values: the model skips a condition on a missing input. The SQL query does the same with
#' \code{NULL} (and predicts \code{NULL} for a row whose inputs used by the rules are all missing, as
#' \code{predict()} gives \code{NA}); a text value that is not a level of the factor counts as
#' missing. FCL and FLL cannot skip a condition, so rows with a missing input are not reproduced by
#' them: give every input a value.
#'
#' FCL sets are written as points, which every reader of the standard takes; a set with a vertical
#' edge (two sets at the same place) is written as fuzzylite's \code{Triangle} or \code{Rectangle}
#' term, since points leave the value on the edge open. The comments are \code{//} lines, which
#' fuzzylite reads (it refuses the standard's \code{(* *)}). A model learnt through a formula whose
#' rules use a computed term (\code{log(x)}, an interaction, \code{poly()}) is refused: add the
#' computed column to the data and learn from it.
#'
#' @param fit a model from \code{\link{vantrel}} (or read by \code{\link{vantrel_read}}).
#' @param file the path of the file to write, or \code{NULL} to return the text.
#' @param format \code{"fcl"}, \code{"fll"} or \code{"sql"} (in any case).
#' @param ... for \code{format = "sql"}: \code{table}, the name of the table the query reads
#'   (default \code{"data"}), and \code{dialect}, \code{"sqlite"} (the default: \code{MIN} and
#'   \code{MAX} of several values) or \code{"standard"} (\code{LEAST} and \code{GREATEST}, numbers as
#'   floating-point literals, for other databases; checked in SQLite only).
#' @return \code{file}, invisibly; with \code{file = NULL}, the text as one string.
#' @seealso \code{\link{vantrel_write}} for the model file of the command-line tool.
#' @examples
#' fit <- vantrel(Species ~ ., iris, seed = 1, max_generations = 20)
#' cat(vantrel_export(fit, NULL, "fcl"))
#' file <- tempfile(fileext = ".fll")
#' vantrel_export(fit, file, "fll")
#' unlink(file)
#' query <- vantrel_export(fit, NULL, "sql", table = "flowers")
#' \donttest{
#' if (requireNamespace("RSQLite", quietly = TRUE)) {
#'   db <- DBI::dbConnect(RSQLite::SQLite(), ":memory:")
#'   DBI::dbWriteTable(db, "flowers", iris[c(1, 51, 101), ])
#'   print(DBI::dbGetQuery(db, query)[, -(1:5)])
#'   DBI::dbDisconnect(db)
#' }
#' }
#' @export
vantrel_export <- function(fit, file = NULL, format = c("fcl", "fll", "sql"), ...) {
  if (!inherits(fit, "vantrel")) stop_user("fit must be a model learnt by vantrel() or read by vantrel_read()")
  require_model(fit)
  require_system(fit)
  if (!is.null(file) && (!is.character(file) || length(file) != 1 || is.na(file) || !nzchar(file)))
    stop_user("file must be the path of the file to write, or NULL to return the text")
  if (!is.null(file) && !dir.exists(dirname(file)))
    stop_user("cannot write '", file, "': its folder does not exist")
  if (identical(format, EXPORT_FORMATS)) format <- "fcl"
  if (is.character(format)) format <- tolower(format)
  if (!is.character(format) || length(format) != 1 || is.na(format) || !(format %in% EXPORT_FORMATS))
    stop_user("format must be \"fcl\", \"fll\" or \"sql\", not ", show_value(format),
              if (is.character(format) && length(format) == 1 && !is.na(format)) nearest_hint(format, EXPORT_FORMATS))
  options <- list(...)
  if (length(options) > 0 && (is.null(names(options)) || any(!nzchar(names(options)))))
    stop_user("the options after format must be named, as in table = \"data\" or dialect = \"standard\"")
  check_known_names(names(options), c("table", "dialect"), "option")
  if (length(options) > 0 && format != "sql")
    stop_user("the option '", names(options)[1], "' applies to format = \"sql\" only")
  dialect <- if (is.null(options$dialect)) "sqlite" else options$dialect
  if (!is.character(dialect) || length(dialect) != 1 || is.na(dialect) || !(dialect %in% SQL_DIALECTS))
    stop_user("dialect must be \"sqlite\" or \"standard\", not ", show_value(dialect))
  table <- if (is.null(options$table)) "data" else options$table
  if (!is.character(table) || length(table) != 1 || is.na(table) || !nzchar(table))
    stop_user("table must be the name of the table the query reads, such as \"data\"")
  m <- export_model(fit)
  lines <- switch(format, fcl = write_fcl(m), fll = write_fll(m), sql = write_sql(m, dialect, table))
  text <- paste0(paste(lines, collapse = "\n"), "\n")
  if (is.null(file)) return(text)
  con <- tryCatch(file(file, open = "wb"), error = function(e) stop_user("cannot write '", file, "': ",
                                                                        conditionMessage(e)), warning = function(w)
    stop_user("cannot write '", file, "': ", conditionMessage(w)))
  on.exit(close(con))
  writeLines(enc2utf8(text), con, sep = "", useBytes = TRUE)
  invisible(file)
}
