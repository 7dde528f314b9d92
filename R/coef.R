# The rules of a model as data: one row per rule with its statistics, one row per condition.

#' The rules of a model, with their statistics
#'
#' One row per rule as \code{print} lists and numbers it, with what it says and how much it matters
#' on the training data. A rule of the model that repeats another is the row of the first, which
#' counts twice.
#'
#' @param object a model from \code{\link{vantrel}}.
#' @param ... not used; an argument of another name is an error.
#' @return A data frame with one row per rule: \code{rule} (its number in \code{print}),
#'   \code{text} (as \code{print} shows it), \code{conditions} (its number of input conditions),
#'   \code{times} (how many rules of the model it stands for: 2 for a rule that counts twice),
#'   \code{coverage}
#'   (the share of training rows where it fires with a level of at least 0.5),
#'   \code{contribution} (the training fitness lost when it alone is removed; negative when the
#'   model would do better without it) and, for a classifier, \code{precision} (the share of the
#'   rows it covers whose class is one it concludes); those of a rule that counts twice are of one
#'   of its copies. The statistics are computed when the model is
#'   learnt; they are \code{NA} in models saved before the package kept them, and in a model file
#'   of the command-line tool, which holds no training data (its print says so once). For a model of one
#'   search per class, a first column \code{class} names the class model of each rule, the rules
#'   are numbered through, and the statistics are those of the rule in its class model. The set positions
#'   and labels of every condition are in \code{\link{vantrel_conditions}}. It prints one rule at
#'   a time, its statistics on one line and its text below, wrapped to the console's width.
#' @param x a table of rules from \code{coef()}.
#' @param digits significant digits of the statistics.
#' @examples
#' fit <- vantrel(Species ~ ., iris, seed = 1, max_generations = 20)
#' coef(fit)
#' @export
coef.vantrel <- function(object, ...) {
  check_dots("coef", coef.vantrel, ...)
  require_model(object)
  out <- structure(rule_table(object), class = c("vantrel_coef", "data.frame"))
  if (lacks_training_data(object)) attr(out, "unknown") <- "No training data in the file: no coverage or contribution."
  out
}

rule_table <- function(object) {
  if (is_one_vs_rest(object)) return(by_class(object, rule_table, "rule"))
  classifier <- object$response$type == "factor"
  if (!has_system(object)) {
    out <- data.frame(rule = integer(0), text = character(0), conditions = integer(0), times = integer(0),
                      coverage = numeric(0), contribution = numeric(0), stringsAsFactors = FALSE)
    if (classifier) out$precision <- numeric(0)
    return(out)
  }
  rules <- model_system(object)$rules
  shown <- shown_rules(object)
  out <- data.frame(rule = seq_along(shown$index), text = shown$line,
                    conditions = unname(lengths(lapply(rules[shown$index], `[[`, "antecedents"))),
                    times = shown$times, stringsAsFactors = FALSE)
  st <- object$statistics$rules
  if (is.null(st)) {
    # Column by column: a system may have no rule.
    st <- data.frame(coverage = rep(NA_real_, length(rules)), contribution = rep(NA_real_, length(rules)))
    if (classifier) st$precision <- rep(NA_real_, length(rules))
  }
  st <- st[shown$index, , drop = FALSE]
  rownames(st) <- NULL
  cbind(out, st)
}

#' @rdname coef.vantrel
#' @export
print.vantrel_coef <- function(x, digits = 3, ...) {
  check_dots("print", print.vantrel_coef, ...)
  # A table cut down to other columns prints as the data frame it is.
  if (!all(c("rule", "text", "conditions") %in% names(x))) {
    print(as.data.frame(unclass(x), stringsAsFactors = FALSE), digits = digits)
    return(invisible(x))
  }
  if (nrow(x) == 0) {
    cat("No rules (the model holds no fuzzy system)\n")
    return(invisible(x))
  }
  stats <- intersect(c("coverage", "contribution", "precision"), names(x))
  # Statistics a model file does not hold are said to be unknown once, not printed NA rule by rule.
  unknown <- attr(x, "unknown")
  if (!is.null(unknown)) stats <- stats[!vapply(stats, function(s) all(is.na(x[[s]])), logical(1))]
  width <- max(40L, getOption("width", 80L) - 4L)
  for (i in seq_len(nrow(x))) {
    head <- paste0("Rule ", x$rule[i], if (!is.null(x$class)) paste0(", class ", x$class[i]), ": ",
                   x$conditions[i], if (x$conditions[i] == 1) " condition" else " conditions")
    values <- vapply(stats, function(s) paste(s, format_metric(x[[s]][i], digits)), character(1))
    cat(paste(c(head, values), collapse = ", "), "\n", sep = "")
    cat(paste0("    ", wrap_words(x$text[i], width), "\n"), sep = "")
  }
  if (!is.null(unknown)) cat(unknown, "\n", sep = "")
  invisible(x)
}

used_inputs <- function(object) {
  if (is_one_vs_rest(object))
    return(unique(unlist(lapply(Filter(has_system, object$classes), used_inputs), use.names = FALSE)))
  rules <- model_system(object)$rules
  unique(unlist(lapply(rules, function(r) names(r$antecedents)), use.names = FALSE))
}

#' The conditions of a model's rules
#'
#' @param object a model from \code{\link{vantrel}}.
#' @return A data frame with one row per condition of the rules as \code{print} lists them (a rule
#'   that repeats another, and counts twice, once): \code{rule} (the rule number, \code{NA} for the
#'   default rules), \code{part} (\code{"IF"} for an input condition, \code{"THEN"} for an output
#'   condition, \code{"ELSE"} for a default rule), \code{variable}, \code{set} (the library's set
#'   name), \code{label} (the readable name of the set; \code{"yes"} or \code{"no"} for the outputs
#'   of a classifier) and \code{position} (the set's position, in the variable's units). For a
#'   model of one search per class, a first column \code{class} names the class model of each
#'   condition, and the rules are numbered through, as in \code{\link{coef.vantrel}}.
#' @examples
#' fit <- vantrel(Species ~ ., iris, seed = 1, max_generations = 20)
#' vantrel_conditions(fit)
#' @export
vantrel_conditions <- function(object) {
  if (!inherits(object, "vantrel")) stop_user("object must be a model learnt by vantrel()")
  require_model(object)
  rule_conditions(object)
}
