# The parameter builder: flat, documented R arguments in, the library's nested parameter list out.

# One row per flat argument: the sub-list and key it fills, its kind, its bounds and the
# one-line explanation written next to it in the text form.
param_table <- function() {
  rows <- list(
    list("nb_rules", "global_params", "nb_rules", "int", NA, NA,
         "number of rules of a system"),
    list("nb_max_var_per_rule", "global_params", "nb_max_var_per_rule", "int", NA, NA,
         "maximum number of input conditions in one rule"),
    list("max_generations", "global_params", "max_generations", "int", NA, NA,
         "a run stops after this many generations"),
    list("max_fitness", "global_params", "max_fitness", "real", NA, NA,
         "a run stops as soon as a generation reaches this fitness"),
    list("nb_cooperators", "global_params", "nb_cooperators", "int", NA, NA,
         "number of elite genomes of the other population that each genome is scored with"),
    list("influence_rules_initial_population", "global_params", "influence_rules_initial_population",
         "bool", NA, NA,
         "when true, the features weights bias the first rules population towards the weighted inputs"),
    list("influence_evolving_ratio", "global_params", "influence_evolving_ratio", "real", NA, NA,
         "strength of that bias"),
    list("in_nb_sets", "input_vars_params", "nb_sets", "int", NA, NA,
         "number of fuzzy sets of each input variable"),
    list("in_nb_bits_vars", "input_vars_params", "nb_bits_vars", "int", NA, NA,
         "bits of an input variable index in a rule (NA: derived from the number of inputs)"),
    list("in_nb_bits_sets", "input_vars_params", "nb_bits_sets", "int", NA, NA,
         "bits of an input set index in a rule (NA: derived from nb_sets)"),
    list("in_nb_bits_pos", "input_vars_params", "nb_bits_pos", "int", NA, NA,
         "bits of one input set position: 2^nb_bits_pos levels over the data range"),
    list("out_nb_sets", "output_vars_params", "nb_sets", "int", NA, NA,
         "number of fuzzy sets of each output variable"),
    list("out_nb_bits_vars", "output_vars_params", "nb_bits_vars", "int", NA, NA,
         "bits of an output variable index in a rule (NA: derived from the number of outputs)"),
    list("out_nb_bits_sets", "output_vars_params", "nb_bits_sets", "int", NA, NA,
         "bits of an output set index in a rule (NA: derived from nb_sets)"),
    list("out_nb_bits_pos", "output_vars_params", "nb_bits_pos", "int", NA, NA,
         "bits of one output set position: 2^nb_bits_pos levels over the data range"),
    list("rules_pop_size", "rules_params", "pop_size", "int", NA, NA,
         "size of the rules population"),
    list("rules_elite_size", "rules_params", "elite_size", "int", NA, NA,
         "rules genomes kept unchanged from one generation to the next"),
    list("rules_cx_prob", "rules_params", "cx_prob", "real", NA, NA,
         "probability that two rules genomes are crossed"),
    list("rules_mut_flip_genome", "rules_params", "mut_flip_genome", "real", NA, NA,
         "probability that a bred rules genome is mutated"),
    list("rules_mut_flip_bit", "rules_params", "mut_flip_bit", "real", NA, NA,
         "probability that each bit of a mutated rules genome flips (0: exactly one bit)"),
    list("mfs_pop_size", "mfs_params", "pop_size", "int", NA, NA,
         "size of the membership-function population"),
    list("mfs_elite_size", "mfs_params", "elite_size", "int", NA, NA,
         "membership-function genomes kept unchanged from one generation to the next"),
    list("mfs_cx_prob", "mfs_params", "cx_prob", "real", NA, NA,
         "probability that two membership-function genomes are crossed"),
    list("mfs_mut_flip_genome", "mfs_params", "mut_flip_genome", "real", NA, NA,
         "probability that a bred membership-function genome is mutated"),
    list("mfs_mut_flip_bit", "mfs_params", "mut_flip_bit", "real", NA, NA,
         "probability that each bit of a mutated membership-function genome flips (0: exactly one bit)"),
    list("threshold", "fitness_params", "output_vars_defuzz_thresholds", "thresholds", -Inf, Inf,
         "defuzzification threshold: an output at or above it counts as positive (one value, or one per output)"),
    list("metrics_weights", "fitness_params", "metrics_weights", "weights", 0, Inf,
         "weights of the metrics in the fitness"),
    list("features_weights", "fitness_params", "features_weights", "features", 0, 1,
         "per-input weights in [0, 1]; a weight of 1 makes the input mandatory")
  )
  tab <- lapply(seq_along(rows[[1]]), function(i) lapply(rows, `[[`, i))
  names(tab) <- c("arg", "group", "key", "kind", "lower", "upper", "doc")
  for (col in c("arg", "group", "key", "kind", "doc")) tab[[col]] <- unlist(tab[[col]])
  for (col in c("lower", "upper")) tab[[col]] <- as.numeric(unlist(tab[[col]]))
  limits <- param_limits()
  numeric_rows <- which(tab$kind %in% c("int", "real"))
  at <- match(paste(tab$group, tab$key)[numeric_rows], paste(limits$group, limits$key))
  if (anyNA(at)) stop_user("internal: no limits for ", tab$arg[numeric_rows][is.na(at)][1])
  tab$lower[numeric_rows] <- limits$min[at]
  tab$upper[numeric_rows] <- limits$max[at]
  tab$na <- rep(FALSE, length(tab$arg))
  tab$na[numeric_rows] <- limits$na[at]
  tab$relations <- limits$relations
  tab
}

# The values a parameter may take, the table the command-line tool is built with: group, key,
# kind, min, max (an infinite bound is none) and na (a missing value derives the parameter); the
# parameters that must not exceed another of their group (relations: group, key, other); and the
# words of the refusals (words, by what they say).
param_limits <- function() {
  path <- system.file("limits", "params.txt", package = "Rvantrel")
  text <- readLines(path, warn = FALSE, encoding = "UTF-8")
  lines <- grep("^[a-z_]+ +[a-z_]+ +(int|real) +[^ ]+ +[^ ]+( +na)?$", text, value = TRUE)
  fields <- strsplit(lines, " +")
  column <- function(f, i) vapply(f, function(x) if (length(x) >= i) x[[i]] else "", character(1))
  relation_lines <- grep("^[a-z_]+ +[a-z_]+ +at_most +[a-z_]+$", text, value = TRUE)
  relations <- strsplit(relation_lines, " +")
  word_lines <- grep("^words +[a-z_]+ +\"[^\"\\\\]*\"$", text, value = TRUE)
  words <- sub("^words +[a-z_]+ +\"(.*)\"$", "\\1", word_lines)
  names(words) <- sub("^words +([a-z_]+) .*$", "\\1", word_lines)
  list(group = column(fields, 1), key = column(fields, 2), kind = column(fields, 3),
       min = as.numeric(column(fields, 4)), max = as.numeric(column(fields, 5)),
       na = column(fields, 6) == "na",
       relations = list(group = column(relations, 1), key = column(relations, 2), other = column(relations, 4)),
       words = as.list(words))
}

# The words of a refusal of the table (`kind`), each {name} replaced by the value given for it, in
# one pass, so that a value holding braces stays as it is.
param_words <- function(kind, ..., words = param_limits()$words) {
  values <- list(...)
  text <- words[[kind]]
  if (is.null(text)) stop_user("internal: inst/limits/params.txt has no words '", kind, "'")
  marks <- gregexpr("\\{[a-z_]+\\}", text)[[1]]
  if (marks[1] == -1) return(text)
  keys <- substring(text, marks + 1L, marks + attr(marks, "match.length") - 2L)
  pieces <- regmatches(text, list(marks), invert = TRUE)[[1]]
  filled <- vapply(seq_along(keys), function(i) {
    if (is.null(values[[keys[i]]])) paste0("{", keys[i], "}") else values[[keys[i]]]
  }, character(1))
  paste0(pieces[1], paste0(filled, pieces[-1], collapse = ""))
}

# A number as the tool writes it in its messages: 15 significant digits, never in the scientific
# form that format() picks for 1e5.
limit_number <- function(x) {
  if (is.nan(x)) return("NaN")
  if (is.na(x)) return("NA")
  if (is.infinite(x)) return(if (x > 0) "Inf" else "-Inf")
  sprintf("%.15g", x)
}

# " between 1 and 100", " of at least 0", or nothing: the words after "a whole number" or "a finite
# number" in the messages of R and of the tool.
limit_range_text <- function(lower, upper, words = param_limits()$words) {
  bounds <- list(min = limit_number(lower), max = limit_number(upper), words = words)
  if (is.finite(lower) && is.finite(upper)) return(do.call(param_words, c("between", bounds)))
  if (is.finite(lower)) return(do.call(param_words, c("at_least", bounds)))
  if (is.finite(upper)) return(do.call(param_words, c("at_most", bounds)))
  ""
}

# Why a value of a number of the table is refused, after the argument's name: "must be a whole
# number between 1 and 100, not 2.5". A single number is written as the tool writes it.
kind_problem <- function(x, kind, lower, upper, na) {
  words <- param_limits()$words
  value <- if (is.numeric(x) && length(x) == 1 && is.null(dim(x))) limit_number(x) else show_value(x)
  param_words(kind, range = limit_range_text(lower, upper, words),
              na = if (na) param_words("na", words = words) else "", value = value, words = words)
}

param_groups <- c("global_params", "input_vars_params", "output_vars_params", "rules_params",
                  "mfs_params", "fitness_params")

# The metrics the library reads from "metrics_weights"; only the first nine take part in the fitness.
metric_keys <- c("sensitivity", "specificity", "accuracy", "ppv", "rmse", "rrse", "rae", "mse",
                 "distanceThreshold", "distanceMinThreshold", "nb_vars", "overLearn",
                 "true_positives", "false_positives", "true_negatives", "false_negatives")
fitness_metric_keys <- metric_keys[c(1:8, 11)]

metric_docs <- c(
  sensitivity = "weight of the sensitivity, TP / (TP + FN)",
  specificity = "weight of the specificity, TN / (TN + FP)",
  accuracy = "weight of the accuracy, (TP + TN) / all",
  ppv = "weight of the positive predictive value, TP / (TP + FP)",
  rmse = "weight of 2^-rmse (root mean squared error)",
  rrse = "weight of 2^-rrse (root mean squared relative error)",
  rae = "weight of 2^-rae (mean absolute relative error)",
  mse = "weight of 2^-mse (mean squared error)",
  nb_vars = "weight of 1 / (number of input conditions): favours small systems"
)

default_metrics_weights <- function() {
  w <- stats::setNames(as.list(rep(0.0, 9)), fitness_metric_keys)
  w$sensitivity <- 1.0
  w$specificity <- 1.0
  w$rmse <- 1.0
  w
}

# The population size vantrel() uses when the user sets none: 200 up to 300 rows, then growing with
# the rows up to 400 at 600 rows. Many rows keep the wider search from fitting noise: in the
# accuracy benchmark it gained on the three sets of 400 training rows or more (up to 1.5 points)
# for at most twice the time, while more search on small sets gained little for up to 3.5 times.
pop_size_for_rows <- function(n_rows) {
  as.integer(min(400, max(200, round(200 * n_rows / 300))))
}

# The searches vantrel() and vantrel_cv() run when the user sets no restarts: one from 267 rows, more
# on fewer rows (a search costs about in proportion to the rows), up to three below 160 rows; the
# best by training fitness is kept. On the three benchmark sets under 200 training rows it gained
# 0.7, 0.1 and 5.0 points over a single search; spending the same time on three times the
# generations of a single search gained 0.5, 0.3 and 1.9.
restarts_for_rows <- function(n_rows) {
  as.integer(min(3, max(1, round(400 / max(1, n_rows)))))
}

# A regression's output sets need room to spread over the response: with one bit they can only
# sit at its two ends. Used when the user does not set out_nb_bits_pos.
REGRESSION_OUT_NB_BITS_POS <- 6L

# Used for a numeric response when the user sets no metric weights: the learner then minimises the
# error on the response rescaled to [0, 1].
regression_metrics_weights <- function() {
  w <- stats::setNames(as.list(rep(0.0, 9)), fitness_metric_keys)
  w$rmse <- 1.0
  w
}

#' Parameters of a search
#'
#' Builds the nested parameter list that the learner reads, from flat arguments with sensible
#' defaults. Every argument is optional: \code{vantrel_params()} alone is a working set for a data
#' set of a few hundred rows (about a second or two per search on one core).
#'
#' The arguments fill the library's six parameter groups: the prefix \code{in_} sets the input
#' variables, \code{out_} the output variables, \code{rules_} the rules population and \code{mfs_} the
#' membership-function population. Whole numbers may be given without the \code{L} suffix.
#'
#' Each value is checked against its range, read from
#' \code{system.file("limits", "params.txt", package = "Rvantrel")}: the command-line tool
#' checks a parameter file against the same table and refuses a value in the same words.
#'
#' \code{metrics_weights} overrides only the weights it names (the others keep their defaults).
#' When \code{metrics_weights} is not given, \code{\link{vantrel}} uses, for a numeric
#' (regression) response, the weight 1 on \code{rmse} and 0 on every other metric, and learns on
#' the response rescaled to [0, 1]; for a factor response, the weights of its \code{objective}
#' (by default accuracy 1 and rmse 1).
#'
#' @param ... not used; a misspelt argument name is reported with the closest valid one.
#' @param nb_rules number of rules of a system.
#' @param nb_max_var_per_rule maximum number of input conditions in one rule.
#' @param max_generations a run stops after this many generations.
#' @param max_fitness a run stops as soon as a generation reaches this fitness (a perfect system has
#'   fitness 1).
#' @param nb_cooperators number of elite genomes of the other population each genome is scored with.
#' @param influence_rules_initial_population when \code{TRUE}, \code{features_weights} bias the
#'   first rules population towards the weighted inputs.
#' @param influence_evolving_ratio strength of that bias, in [0, 1].
#' @param in_nb_sets,out_nb_sets number of fuzzy sets of each input (output) variable.
#' @param in_nb_bits_vars,out_nb_bits_vars bits of a variable index in a rule; \code{NA} derives
#'   them from the number of variables.
#' @param in_nb_bits_sets,out_nb_bits_sets bits of a set index in a rule; \code{NA} derives them
#'   from the number of sets.
#' @param in_nb_bits_pos,out_nb_bits_pos bits of one set position: the positions take
#'   \code{2^nb_bits_pos} values evenly spread over the variable's range. For a numeric
#'   (regression) response, \code{\link{vantrel}} uses 6 output bits unless
#'   \code{out_nb_bits_pos} is given (the default of 1 suits the 0/1 outputs of a classifier).
#' @param rules_pop_size,mfs_pop_size sizes of the rules and membership-function populations.
#'   When they are not given, \code{\link{vantrel}} and \code{\link{vantrel_cv}} size both to the
#'   data: 200 up to 300 rows, growing in proportion to the rows up to 400 at 600 rows and beyond.
#' @param rules_elite_size,mfs_elite_size genomes kept unchanged from one generation to the next.
#' @param rules_cx_prob,mfs_cx_prob crossover probability.
#' @param rules_mut_flip_genome,mfs_mut_flip_genome probability that a bred genome is mutated.
#' @param rules_mut_flip_bit,mfs_mut_flip_bit probability that each bit of a mutated genome flips
#'   (0: exactly one bit flips).
#' @param threshold defuzzification threshold: an output at or above it counts as positive in the
#'   metrics; one value, or one per output variable.
#' @param metrics_weights named numbers, weights of the metrics in the fitness, among
#'   sensitivity, specificity, accuracy, ppv, rmse, rrse, rae, mse and nb_vars (default:
#'   sensitivity 1, specificity 1, rmse 1, others 0).
#' @param features_weights named numbers in [0, 1], one per input variable to favour; an input
#'   weighted 1 must appear in the rules.
#' @return A nested list of class \code{"vantrel_params"} with the sub-lists
#'   \code{global_params}, \code{input_vars_params}, \code{output_vars_params},
#'   \code{rules_params}, \code{mfs_params} and \code{fitness_params}.
#' @seealso \code{\link{vantrel}}
#' @examples
#' p <- vantrel_params(nb_rules = 4, max_generations = 50)
#' p$global_params$nb_rules
#' p
#' \dontrun{
#' vantrel_params(nb_rule = 4)  # error: unknown parameter 'nb_rule'; did you mean 'nb_rules'?
#' }
#' @export
vantrel_params <- function(...,
                           nb_rules = 10, nb_max_var_per_rule = 3, max_generations = 200,
                           max_fitness = 1.0, nb_cooperators = 3,
                           influence_rules_initial_population = FALSE,
                           influence_evolving_ratio = 0.8,
                           in_nb_sets = 4, in_nb_bits_vars = NA, in_nb_bits_sets = NA,
                           in_nb_bits_pos = 8,
                           out_nb_sets = 3, out_nb_bits_vars = NA, out_nb_bits_sets = NA,
                           out_nb_bits_pos = 1,
                           rules_pop_size = 200, rules_elite_size = 5, rules_cx_prob = 0.5,
                           rules_mut_flip_genome = 0.5, rules_mut_flip_bit = 0.025,
                           mfs_pop_size = 200, mfs_elite_size = 5, mfs_cx_prob = 0.5,
                           mfs_mut_flip_genome = 0.5, mfs_mut_flip_bit = 0.025,
                           threshold = 0.5, metrics_weights = NULL, features_weights = NULL) {
  tab <- param_table()
  dots <- list(...)
  if (length(dots) > 0) {
    nm <- names(dots)
    if (is.null(nm) || any(!nzchar(nm)))
      stop_user("vantrel_params() takes named arguments only, as in vantrel_params(nb_rules = 5)")
    check_known_names(nm, tab$arg, "parameter")
  }
  given <- setdiff(names(match.call())[-1], "")
  values <- mget(tab$arg, envir = environment())
  params <- build_params(values, tab)
  attr(params, "given") <- given
  params
}

build_params <- function(values, tab = param_table()) {
  params <- stats::setNames(lapply(param_groups, function(g) list()), param_groups)
  for (i in seq_along(tab$arg)) {
    arg <- tab$arg[i]
    value <- check_param_value(values[[arg]], arg, tab$kind[i], tab$lower[i], tab$upper[i], tab$na[i])
    if (is.null(value)) {
      value <- switch(tab$kind[i], weights = default_metrics_weights(), features = list())
    }
    params[[tab$group[i]]][tab$key[i]] <- list(value)
  }
  check_params_consistency(params, tab)
  structure(params, class = "vantrel_params")
}

check_param_value <- function(x, arg, kind, lower, upper, na = FALSE) {
  # A number of the table is refused in the tool's words (only the name differs).
  refuse <- function() stop_user(arg, " ", kind_problem(x, kind, lower, upper, na))
  switch(kind,
    int = {
      if (na && length(x) == 1 && is.na(x) && !is.nan(x)) return(NA_integer_)
      if (!is_whole_number(x) || x < lower || x > upper) refuse()
      as.integer(x)
    },
    real = {
      if (!is.numeric(x) || length(x) != 1 || !is.finite(x) || x < lower || x > upper) refuse()
      as.double(x)
    },
    bool = {
      if (!is.logical(x) || length(x) != 1 || is.na(x))
        stop_user(arg, " must be TRUE or FALSE, not ", show_value(x))
      x
    },
    thresholds = {
      if (!is.numeric(x) || length(x) < 1 || anyNA(x) || any(!is.finite(x)))
        stop_user(arg, " must be one finite number, or one per output variable, not ", show_value(x))
      x <- as.double(x)
      if (length(x) == 1) x else as.list(x)
    },
    weights = {
      if (is.null(x)) return(NULL)
      w <- named_numbers(x, arg)
      check_known_names(names(w), metric_keys, "metric in metrics_weights")
      if (any(unlist(w) < 0)) stop_user(arg, " must not be negative")
      out <- default_metrics_weights()
      out[names(w)] <- w
      if (sum(unlist(out[fitness_metric_keys])) <= 0)
        stop_user(arg, " must give a positive weight to at least one of ",
                  paste(fitness_metric_keys, collapse = ", "))
      out
    },
    features = {
      if (is.null(x) || length(x) == 0) return(list())
      w <- named_numbers(x, arg)
      bad <- unlist(w) < 0 | unlist(w) > 1
      if (any(bad))
        stop_user(arg, " must lie in [0, 1]; '", names(w)[bad][1], "' has ", unlist(w)[bad][1])
      w[order(names(w), method = "radix")]
    },
    stop_user("internal: unknown parameter kind ", kind))
}

named_numbers <- function(x, arg) {
  if (is.list(x)) {
    ok <- vapply(x, function(v) is.numeric(v) && length(v) == 1, logical(1))
    if (!all(ok)) stop_user(arg, " must hold single numbers")
    x <- unlist(x)
  }
  if (!is.numeric(x) || length(x) == 0 || anyNA(x) || any(!is.finite(x)))
    stop_user(arg, " must be named finite numbers, as in c(name = 0.5)")
  nm <- names(x)
  if (is.null(nm) || any(!nzchar(nm)) || anyDuplicated(nm))
    stop_user(arg, " must be named, each name once, as in c(name = 0.5)")
  stats::setNames(as.list(as.double(x)), nm)
}

show_value <- function(x) {
  if (is.null(x)) return("NULL")
  if (is.character(x)) return(paste0("\"", paste(utils::head(x, 3), collapse = "\", \""), "\""))
  if (is.list(x)) return("a list")
  if (length(x) == 0) return(paste0("an empty ", class(x)[1]))
  paste(trimws(format(utils::head(x, 3))), collapse = ", ")
}

# The parameters that must not exceed another of their group (inst/limits/params.txt), in the
# tool's words after R's names.
check_params_consistency <- function(params, tab = param_table()) {
  rel <- tab$relations
  arg_of <- function(group, key) tab$arg[tab$group == group & tab$key == key]
  for (i in seq_along(rel$group)) {
    p <- params[[rel$group[i]]]
    value <- p[[rel$key[i]]]
    other <- p[[rel$other[i]]]
    if (!is.na(value) && !is.na(other) && value > other)
      stop_user(arg_of(rel$group[i], rel$key[i]), " ",
                param_words("not_above", value = limit_number(value), other = arg_of(rel$group[i], rel$other[i]),
                            other_value = limit_number(other)))
  }
  invisible(TRUE)
}

# Accepts what a user may pass as `params`: the result of vantrel_params(), or a (possibly partial)
# nested list in the library's layout, whose missing entries take the defaults. Every value is
# checked and typed as the library needs it.
as_vantrel_params <- function(params) {
  if (is.null(params)) return(vantrel_params())
  if (!is.list(params))
    stop_user("params must be the result of vantrel_params() or a nested list of parameters")
  tab <- param_table()
  check_known_names(names(params), param_groups, "parameter group")
  values <- params_to_values(vantrel_params(), tab)
  values["metrics_weights"] <- list(NULL)
  given <- character(0)
  for (g in names(params)) {
    sub <- params[[g]]
    if (length(sub) == 0) next
    if (!is.list(sub) || is.null(names(sub)))
      stop_user("params$", g, " must be a named list")
    rows <- which(tab$group == g)
    check_known_names(names(sub), tab$key[rows], paste0("parameter in ", g))
    for (key in names(sub)) {
      arg <- tab$arg[rows][tab$key[rows] == key]
      value <- sub[[key]]
      # Several thresholds travel as a list of numbers.
      if (tab$kind[tab$arg == arg] == "thresholds" && is.list(value)) value <- unlist(value)
      values[arg] <- list(value)
      given <- c(given, arg)
    }
  }
  out <- build_params(values, tab)
  attr(out, "given") <- unique(c(attr(params, "given"), if (!inherits(params, "vantrel_params")) given))
  out
}

# The plain nested list handed to the compiled routines.
params_for_library <- function(params) {
  p <- unclass(params)
  attr(p, "given") <- NULL
  p
}

#' @export
print.vantrel_params <- function(x, ...) {
  check_dots("print", print.vantrel_params, ...)
  cat(format_params_text(x, comments = TRUE), sep = "")
  invisible(x)
}

# Writes a parameter list in the library's named-list text form (reals always with a decimal point,
# at most six decimals, trailing zeros cut), optionally with one comment line per parameter.
format_params_text <- function(params, comments = FALSE) {
  tab <- param_table()
  doc_of <- function(path) {
    if (!comments) return(NULL)
    if (length(path) == 2) return(tab$doc[tab$group == path[1] & tab$key == path[2]])
    if (length(path) == 3 && path[2] == "metrics_weights") return(metric_docs[path[3]])
    NULL
  }
  lines <- character(0)
  emit <- function(indent, text) lines[length(lines) + 1] <<- paste0(strrep(" ", indent), text)
  write_item <- function(path, value, indent, last) {
    doc <- doc_of(path)
    if (length(doc) == 1 && !is.na(doc)) emit(indent, paste0("# ", doc))
    head <- if (length(path) == 0 || !nzchar(path[length(path)])) "" else paste0(text_string(path[length(path)]), ":")
    comma <- if (last) "" else ","
    if (!is.list(value)) return(emit(indent, paste0(head, text_scalar(value), comma)))
    if (length(value) == 0) return(emit(indent, paste0(head, "{}", comma)))
    emit(indent, paste0(head, "{"))
    nm <- names(value)
    # Unnamed children (several thresholds) are numbered, as the library describes vectors.
    if (is.null(nm)) nm <- as.character(seq_along(value))
    for (i in seq_along(value)) write_item(c(path, nm[i]), value[[i]], indent + 2, i == length(value))
    emit(indent, paste0("}", comma))
  }
  write_item(character(0), params_for_library(params), 0, TRUE)
  paste0(lines, "\n")
}

text_string <- function(s) paste0("\"", gsub("([\"\\\\])", "\\\\\\1", s), "\"")

text_scalar <- function(v) {
  if (is.logical(v)) return(if (v) "true" else "false")
  if (is.integer(v)) return(if (is.na(v)) "\"NA\"" else as.character(v))
  if (is.double(v)) {
    if (is.na(v)) return("\"NA.\"")
    s <- sub("0+$", "", sprintf("%.6f", v))
    return(if (endsWith(s, ".")) paste0(s, "0") else s)
  }
  text_string(as.character(v))
}
