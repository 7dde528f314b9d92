# The rules of a model as readable text: conditions by where their sets hold, conclusions of a
# classifier as classes, of a regression as values. The command-line tool prints the same text.

# The labels of the input variables that the rules use and of a regression's outputs, computed once
# for a whole text and kept by hash: a model may have 100,000 variables.
label_tables <- function(object) {
  sys <- model_system(object)
  tabs <- list(input = new.env(hash = TRUE, parent = emptyenv()), output = new.env(hash = TRUE, parent = emptyenv()))
  inputs <- names(sys$variables$input)
  used <- inputs[inputs %in% used_inputs(object)]
  at <- match(used, inputs)
  q_at <- match(used, names(object$quantiles$input))
  range_at <- match(used, colnames(object$input_ranges))
  meanings <- column_meanings(object, used)
  for (i in seq_along(used)) {
    q <- if (!is.na(q_at[i])) object$quantiles$input[[q_at[i]]]
    if (is.null(q)) q <- seq(object$input_ranges[1, range_at[i]], object$input_ranges[2, range_at[i]],
                             length.out = length(QUANTILE_PROBS))
    assign(used[i], input_set_labels(unlist(sys$variables$input[[at[i]]]), q, meanings[[i]]), envir = tabs$input)
  }
  if (object$response$type == "numeric") {
    outputs <- sys$variables$output
    for (i in seq_along(outputs))
      assign(names(outputs)[i], output_set_labels(object, names(outputs)[i], unlist(outputs[[i]])), envir = tabs$output)
  }
  tabs
}

table_label <- function(tabs, side, variable, set) {
  tab <- tabs[[side]][[variable]]
  tab$label[match(set, tab$set)]
}

# One threshold per output variable: a set at or above it says "yes" to its class.
output_thresholds <- function(object) {
  thr <- unlist(object$search$params$fitness_params$output_vars_defuzz_thresholds)
  outs <- object$response$outputs
  stats::setNames(rep_len(thr, length(outs)), outs)
}

# The set name of every condition of a description part (antecedents, consequents or default
# rules), named by variable.
condition_sets <- function(part) {
  vapply(part, function(c) if (is.list(c)) names(c)[1] else as.character(c), character(1))
}

# Which of the outputs a rule (or the default rules) names it sets to "yes".
says_yes <- function(object, sets) {
  out_vars <- model_system(object)$variables$output
  thr <- output_thresholds(object)
  vapply(names(sets), function(o) out_vars[[o]][[sets[[o]]]] >= thr[[o]], logical(1))
}

# The conclusion of a classifier's rule: for two classes the class its one output points to;
# otherwise the classes it votes for (IS a OR b) and against (AND NOT c, or IS NOT c alone).
class_conclusion <- function(object, sets) {
  rs <- object$response
  yes <- says_yes(object, sets)
  head <- paste0(qname(rs$name), " IS ")
  if (length(rs$levels) == 2) return(paste0(head, rs$levels[1 + yes[1]]))
  cls <- rs$levels[match(names(sets), rs$outputs)]
  in_order <- function(x) x[order(match(x, rs$levels))]
  against <- if (any(!yes)) paste0("NOT ", in_order(cls[!yes])) else character(0)
  if (!any(yes)) return(paste0(head, paste(against, collapse = " AND ")))
  paste0(head, paste(c(paste(in_order(cls[yes]), collapse = " OR "), against), collapse = " AND "))
}

regression_conclusion <- function(tabs, sets) {
  paste0(qname(names(sets)), " SHOULD BE ",
         vapply(names(sets), function(o) table_label(tabs, "output", o, sets[[o]]), character(1)),
         collapse = " AND ")
}

conclusion_text <- function(object, tabs, sets) {
  if (length(sets) == 0) return("nothing")
  if (object$response$type == "factor") class_conclusion(object, sets)
  else regression_conclusion(tabs, sets)
}

# A condition reads "name <= 3", "name = 5" or "name IS label".
condition_text <- function(tabs, sets) {
  one <- function(v) {
    tab <- tabs$input[[v]]
    k <- match(sets[[v]], tab$set)
    label <- tab$label[k]
    sep <- if (grepl("^(\u2264|\u2265|<=|>=|=) ", label)) " " else " IS "
    paste0(qname(tab$name[k]), sep, label)
  }
  paste(vapply(names(sets), one, character(1)), collapse = " AND ")
}

# "IF ... THEN ..." for every rule of the model's system, in order.
rule_texts <- function(object, tabs = label_tables(object)) {
  rules <- model_system(object)$rules
  vapply(rules, function(r) {
    paste0("IF ", condition_text(tabs, condition_sets(r$antecedents)), " THEN ",
           conclusion_text(object, tabs, condition_sets(r$consequents)))
  }, character(1), USE.NAMES = FALSE)
}

# "ELSE ...": one line for a classifier, naming what decides where no rule applies; one per output
# otherwise.
default_texts <- function(object, tabs = label_tables(object)) {
  sys <- model_system(object)
  sets <- condition_sets(sys$default_rules)
  rs <- object$response
  if (rs$type == "factor") {
    if (length(rs$levels) == 2) return(paste0("ELSE ", class_conclusion(object, sets)))
    # An output no rule names gets no share from its default rule: it scores 0 where no rule applies.
    named <- unique(unlist(lapply(sys$rules, function(r) names(r$consequents))))
    yes <- says_yes(object, sets) & names(sets) %in% named
    cls <- rs$levels[match(names(sets)[yes], rs$outputs)]
    head <- paste0("ELSE ", qname(rs$name), " IS ")
    if (length(cls) == 1) return(paste0(head, cls))
    return(paste0(head, if (length(cls) == 0) "no class" else paste(cls, collapse = " OR "),
                  "; the tie gives ", else_class(object)))
  }
  paste0("ELSE ", vapply(seq_along(sets), function(i) regression_conclusion(tabs, sets[i]), character(1)))
}

# Rules that hold only where another rule with the same conclusion holds (all its conditions and
# more): where they apply, that conclusion gets two votes. A rule of a few conditions looks up the
# rules of its proper subsets by key, so that the 10,000 rules a model may have take a moment; a
# rule of more is compared with every rule of fewer conditions and the same conclusion.
SUBSET_LOOKUP_CONDITIONS <- 6L

inside_other_rule <- function(object, tabs) {
  rules <- model_system(object)$rules
  n <- length(rules)
  if (n == 0) return(logical(0))
  ante <- lapply(rules, function(r) condition_sets(r$antecedents))
  cons <- vapply(rules, function(r) conclusion_text(object, tabs, condition_sets(r$consequents)), "")
  # Every condition (a variable and its set) as a number, every rule as its conclusion and its
  # sorted conditions.
  sizes <- lengths(ante)
  vars <- unlist(lapply(ante, names), use.names = FALSE)
  sets <- unlist(ante, use.names = FALSE)
  pair <- paste(match(vars, unique(vars)), match(sets, unique(sets)))
  owner <- rep(seq_len(n), sizes)
  flat <- match(pair, unique(pair))
  ids <- lapply(split(flat, factor(owner, levels = seq_len(n))), sort)
  conclusion <- match(cons, unique(cons))
  key <- function(r, conditions) paste0(conclusion[r], ":", paste(conditions, collapse = ","))
  keys <- vapply(seq_len(n), function(r) key(r, ids[[r]]), "")
  inside <- logical(n)
  few <- which(sizes > 1 & sizes <= SUBSET_LOOKUP_CONDITIONS)
  if (length(few) > 0) {
    subsets <- lapply(seq_len(SUBSET_LOOKUP_CONDITIONS), function(k)
      unlist(lapply(seq_len(k - 1), function(m) utils::combn(k, m, simplify = FALSE)), recursive = FALSE))
    wanted <- lapply(few, function(b) vapply(subsets[[sizes[b]]], function(s) key(b, ids[[b]][s]), ""))
    found <- !is.na(match(unlist(wanted, use.names = FALSE), keys))
    inside[few[unique(rep(seq_along(few), lengths(wanted))[found])]] <- TRUE
  }
  for (b in which(sizes > SUBSET_LOOKUP_CONDITIONS)) {
    # The conditions of each rule that b has too: all of them, for a rule inside which b holds.
    shared <- tabulate(owner[flat %in% ids[[b]]], n)
    inside[b] <- any(shared == sizes & sizes < sizes[b] & conclusion == conclusion[b])
  }
  inside
}

# What a rule inside a broader one of the same conclusion adds: true however often the broader
# rule counts.
INSIDE_NOTE <- " (inside a broader rule of the same conclusion: where it holds, its vote adds to that rule's)"

# The rules as print lists them: one per different text, a rule that repeats an earlier one counted
# on the earlier one's line ("counts twice"), a rule inside a broader one said so. `index` holds the
# rule of the model's system each line stands for (the first of its copies), `times` how many rules
# it stands for, `text` its IF ... THEN text and `line` that text with its notes.
shown_rules <- function(object, tabs = label_tables(object)) {
  texts <- rule_texts(object, tabs)
  first <- match(texts, texts)
  index <- which(first == seq_along(texts))
  times <- tabulate(first, length(texts))[index]
  line <- texts[index]
  line[times > 1] <- paste0(line[times > 1], " (counts ",
                            ifelse(times[times > 1] == 2, "twice", paste(times[times > 1], "times")), ")")
  inside <- inside_other_rule(object, tabs)[index]
  line[inside] <- paste0(line[inside], INSIDE_NOTE)
  list(index = index, times = times, text = texts[index], line = line)
}

# How many lines the rules of a model print (with one model per class, of all class models).
nb_shown_rules <- function(object) {
  if (is_one_vs_rest(object)) return(sum(vapply(object$classes, nb_shown_rules, integer(1))))
  if (!has_system(object)) return(0L)
  length(shown_rules(object)$index)
}

# "  3  ": the number of a rule line, right-aligned to `width` digits, as print and the tool write it.
rule_number <- function(number, width = nchar(max(number))) paste0(formatC(number, width = width), "  ")

# The rules as print shows them, numbered from `first` (the numbers of one model per class run
# through the classes), then the default rules.
rule_lines <- function(object, first = 1L, width = NULL) {
  if (!has_system(object)) return(character(0))
  tabs <- label_tables(object)
  shown <- shown_rules(object, tabs)
  numbers <- first - 1L + seq_along(shown$line)
  if (is.null(width)) width <- nchar(max(c(numbers, 1L)))
  c(if (length(numbers) > 0) paste0(rule_number(numbers, width), shown$line), default_texts(object, tabs))
}

# One row per condition of the rules as print lists them: the rule number (NA for a default rule),
# the part ("IF", "THEN" or "ELSE"), the variable, the library's set name, its readable label and
# its position in the variable's units.
rule_conditions <- function(object, tabs = label_tables(object)) {
  empty <- data.frame(rule = integer(0), part = character(0), variable = character(0),
                      set = character(0), label = character(0), position = numeric(0),
                      stringsAsFactors = FALSE)
  if (is_one_vs_rest(object)) return(by_class(object, rule_conditions, "rule"))
  if (!has_system(object)) return(empty)
  sys <- model_system(object)
  numeric_out <- object$response$type == "numeric"
  # The variables by hash: a model may have 100,000.
  groups <- lapply(sys$variables[c("input", "output")], list2env, envir = NULL, parent = emptyenv())
  rows <- function(rule, part, sets) {
    if (length(sets) == 0) return(NULL)
    side <- if (part == "IF") "input" else "output"
    pos <- vapply(names(sets), function(v) groups[[side]][[v]][[sets[[v]]]], numeric(1))
    label <- if (side == "input" || numeric_out) {
      vapply(names(sets), function(v) table_label(tabs, side, v, sets[[v]]), character(1))
    } else {
      thr <- output_thresholds(object)[names(sets)]
      ifelse(pos >= thr, "yes", "no")
    }
    if (side == "output" && numeric_out) pos <- unscale_response(object, pos)
    list(rule = rep(rule, length(sets)), part = rep(part, length(sets)), variable = names(sets),
         set = unname(sets), label = unname(label), position = unname(pos))
  }
  # The rules as print numbers them: a rule that repeats another is its line's.
  shown <- shown_rules(object, tabs)
  out <- vector("list", 2 * length(shown$index) + 1)
  for (n in seq_along(shown$index)) {
    r <- shown$index[n]
    out[[2 * n - 1]] <- rows(n, "IF", condition_sets(sys$rules[[r]]$antecedents))
    out[[2 * n]] <- rows(n, "THEN", condition_sets(sys$rules[[r]]$consequents))
  }
  out[[length(out)]] <- rows(NA_integer_, "ELSE", condition_sets(sys$default_rules))
  # One frame of all the rows: a frame per rule bound together takes seconds for 10,000 rules.
  columns <- lapply(stats::setNames(nm = names(empty)), function(k)
    c(empty[[k]], unlist(lapply(out, `[[`, k), use.names = FALSE)))
  data.frame(columns, stringsAsFactors = FALSE)
}

# "2 of them counting twice": how many of the rules shown stand for several rules of the model
# (`times`: how many each stands for), or "" where none does.
repeat_words <- function(times) {
  repeated <- times[times > 1]
  if (length(repeated) == 0) return("")
  paste(length(repeated), "of them counting",
        if (all(repeated == 2)) "twice" else if (all(repeated == repeated[1])) paste(repeated[1], "times")
        else "more than once")
}

# How many rules the search found, what the simplification and the step for the reading did, and
# how many lines show them where some rules repeat others.
rules_heading <- function(object) {
  found <- length(object$search$fuzzy_system$rules)
  kept <- length(model_system(object)$rules)
  steps <- object$rule_steps
  times <- if (has_system(object)) shown_rules(object)$times else integer(0)
  lines <- if (all(times == 1)) "" else paste0("; ", length(times), " shown, ", repeat_words(times))
  if (!isTRUE(object$simplified) && !isTRUE(object$sharpened))
    return(paste0("Rules (", found, ", as found by the search", lines, "):"))
  if (is.null(steps))
    return(paste0("Rules (", found, " found by the search, ", kept, " kept by the simplification", lines, "):"))
  parts <- c(if (steps[["simplification"]] > 0) paste(steps[["simplification"]], "removed by the simplification"),
             if (steps[["merged"]] > 0) paste(steps[["merged"]], "merged with a rule of the same conditions"),
             if (steps[["reading"]] > 0) paste(steps[["reading"]], "removed for the reading"))
  paste0("Rules (", found, " found by the search, ", kept, " kept",
         if (length(parts) > 0) paste0(": ", paste(parts, collapse = ", ")), lines, "):")
}
