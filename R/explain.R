# The inference of a fuzzy system, computed in R step by step, so that every rule's share in a
# prediction can be shown; the library's own prediction stays the reference.

# Membership of the values x in set `idx` of a variable whose sets sit at `positions` (in set
# order): a left shoulder, triangles, a right shoulder, as the library computes them. NA stays NA.
set_membership <- function(x, positions, idx) {
  n <- length(positions)
  p <- positions[idx]
  out <- rep(NA_real_, length(x))
  ok <- !is.na(x)
  v <- x[ok]
  left <- function(v) {
    if (idx == 1) return(ifelse(v >= p, 1, 0))
    a <- positions[idx - 1]
    ifelse(v <= a, 0, (v - a) / (p - a))
  }
  right <- function(v) {
    b <- positions[idx + 1]
    ifelse(v >= b, 0, 1 - (v - p) / (b - p))
  }
  m <- if (idx == n) ifelse(v > p, 1, left(v))
       else if (idx == 1) ifelse(v < p, 1, right(v))
       else ifelse(v < p, left(v), right(v))
  m[v == p] <- 1
  out[ok] <- m
  out
}

# The fire level of every rule on every row of the encoded inputs xe: the smallest membership of
# its conditions, missing memberships skipped, NA when all are missing.
fire_levels <- function(system, xe) {
  rules <- system$rules
  levels <- matrix(NA_real_, nrow(xe), length(rules),
                   dimnames = list(rownames(xe), paste0("rule", seq_along(rules))))
  for (r in seq_along(rules)) levels[, r] <- rule_fire_level(rules[[r]], system$variables$input, xe)
  levels
}

# The fire level of one rule on every row of xe (NA everywhere for a rule without conditions).
rule_fire_level <- function(rule, inputs, xe) {
  sets <- condition_sets(rule$antecedents)
  if (length(sets) == 0) return(rep(NA_real_, nrow(xe)))
  m <- lapply(names(sets), function(v) {
    pos <- unlist(inputs[[v]])
    set_membership(xe[[v]], pos, match(sets[[v]], names(pos)))
  })
  do.call(pmin, c(m, na.rm = TRUE))
}

na_to_zero <- function(x) {
  x[is.na(x)] <- 0
  x
}

# Inference from fire levels: per output, the rules' levels summed per set, the default set's share
# (1 - the strongest level), and the activation-weighted mean of the set positions.
infer_outputs <- function(system, levels) {
  outputs <- system$variables$output
  defaults <- condition_sets(system$default_rules)
  n <- nrow(levels)
  share <- matrix(NA_real_, n, length(outputs), dimnames = list(NULL, names(outputs)))
  value <- share
  conclusions <- lapply(system$rules, function(r) condition_sets(r$consequents))
  for (o in names(outputs)) {
    pos <- unlist(outputs[[o]])
    act <- matrix(0, n, length(pos))
    top <- rep(NA_real_, n)
    for (r in seq_along(conclusions)) {
      s <- conclusions[[r]][o]
      if (is.na(s)) next
      lv <- levels[, r]
      k <- match(s, names(pos))
      # A rule that does not fire adds nothing; pmax rather than ifelse: this runs on every
      # training row for every candidate of the reading step.
      act[, k] <- act[, k] + na_to_zero(lv)
      top <- pmax(top, lv, na.rm = TRUE)
    }
    has_top <- !is.na(top)
    d <- match(defaults[[o]], names(pos))
    share[has_top, o] <- 1 - top[has_top]
    act[has_top, d] <- act[has_top, d] + share[has_top, o]
    w <- 0
    s <- 0
    for (k in seq_along(pos)) {
      w <- w + act[, k]
      s <- s + act[, k] * pos[[k]]
    }
    v <- s / w
    v[w == 0] <- 0
    value[, o] <- v
  }
  list(default_share = share, value = value)
}

#' Explain the predictions of a model
#'
#' Shows how each prediction comes about: the fire level of every rule on each row, the weight of
#' the ELSE rule, and the resulting output, beside the rules as a person reads them.
#'
#' A rule's fire level is the smallest membership of the row's values in the sets of its
#' conditions (a condition on a missing value is skipped; a rule whose conditions all meet missing
#' values does not fire, \code{NA}). Per output, the levels of the rules are added up on the set
#' each rule concludes on; the default rule adds one minus the strongest level to its own set; the
#' output is the mean of the set positions weighted by these sums. The outputs equal those of
#' \code{predict(object, newdata, type = "response")}.
#'
#' The rules are those \code{print} lists, with its numbers: a rule that repeats another is its
#' line's, which counts twice. The ELSE line weighs one minus the strongest rule's level, and is
#' marked where it applies as read: where no rule applies, and for several classes also where a
#' class it names is named by none of the rules that apply. Where the reading's classes tie (above all
#' where no class scores, as when no rule applies and the ELSE rule names no class), a line says
#' which class the tie gives and why: the class with the most training rows.
#'
#' A model of one search per class is explained as one system with an output per class: the rules
#' of all class models numbered through (as in \code{print} and \code{\link{coef.vantrel}}), and
#' each class model's ELSE rule on its own line, weighing one minus the strongest level of that
#' class model's rules, marked where none of them applies as read.
#'
#' @param object a model from \code{\link{vantrel}}.
#' @param newdata a data frame holding the predictors, as for \code{\link{predict.vantrel}}.
#' @return An object of class \code{"vantrel_explain"}, a list holding \code{levels} (a matrix of
#'   fire levels, one row per row of \code{newdata} and one column per rule as \code{print} numbers
#'   them), \code{default_share} (a matrix, one column per output variable of the library: the
#'   weight the default rule of that output adds), \code{else_weight} (a matrix, one column per
#'   ELSE line: the weight it shows), \code{else_applies} (a logical matrix like it: where the ELSE
#'   rule applies as read), \code{output} (as \code{predict(object, newdata, type =
#'   "response")}), \code{class} (the predicted classes of a classifier), \code{rules} (the text of
#'   each rule, as \code{print} shows it) and \code{defaults} (the text of the ELSE lines),
#'   \code{applies} (a logical matrix like \code{levels}: the rules that apply as a person reads
#'   them, see \code{\link{print.vantrel}}), \code{reading} (the reading's prediction) and, for a
#'   classifier, \code{scores} (the reading's score of every class, or its output for two classes).
#'   Index it with \code{x[i]} to keep rows \code{i}; \code{print} lists, for each row, the model's
#'   prediction and the reading's, the rules that fired, strongest first, marked where they apply
#'   as read, the ELSE rule and what settles a tie.
#' @seealso \code{\link{predict.vantrel}}, \code{\link{coef.vantrel}}
#' @examples
#' fit <- vantrel(Species ~ ., iris, seed = 1, max_generations = 20)
#' ex <- vantrel_explain(fit, iris[c(1, 51, 101), ])
#' ex
#' ex$levels
#' @export
vantrel_explain <- function(object, newdata) {
  if (!inherits(object, "vantrel")) stop_user("object must be a model learnt by vantrel()")
  require_model(object)
  require_system(object)
  xe <- newdata_inputs(object, newdata)
  rownames(xe) <- if (is.data.frame(newdata) || is.matrix(newdata)) rownames(newdata) else NULL
  rs <- object$response
  if (is_one_vs_rest(object)) {
    inf <- one_vs_rest_inference(object, xe)
    levels <- inf$levels
    applies <- inf$applies
    # Each class model's ELSE rule weighs one minus its own strongest level, and applies as read
    # where none of its rules does.
    else_weight <- inf$default_share
    else_applies <- vapply(names(object$classes), function(cl) {
      mine <- inf$class_rules == cl
      !has_system(object$classes[[cl]]) | !row_any(applies[, mine, drop = FALSE])
    }, logical(nrow(xe)))
    else_applies <- matrix(else_applies, nrow(xe), dimnames = list(NULL, names(object$classes)))
    rules <- inf$rules
    defaults <- inf$defaults
  } else {
    system <- model_system(object)
    all_levels <- fire_levels(system, xe)
    inf <- infer_outputs(system, all_levels)
    tabs <- label_tables(object)
    shown <- shown_rules(object, tabs)
    levels <- all_levels[, shown$index, drop = FALSE]
    applies <- reading_levels(system, xe)[, shown$index, drop = FALSE]
    dimnames(levels) <- list(rownames(xe), paste0("rule", seq_along(shown$index)))
    rules <- shown$line
    defaults <- default_texts(object, tabs)
    else_weight <- if (length(defaults) == ncol(inf$default_share)) inf$default_share else {
      # One ELSE line for several classes: one minus the strongest rule's level, the weight it has
      # where it alone decides.
      top <- if (ncol(all_levels) == 0) rep(NA_real_, nrow(xe)) else
        suppressWarnings(apply(all_levels, 1, max, na.rm = TRUE))
      top[is.infinite(top)] <- NA
      matrix(1 - top, ncol = 1)
    }
    else_applies <- else_as_read(object, shown, applies)
  }
  dimnames(applies) <- dimnames(levels)
  m <- inf$value
  # As predict: a row whose inputs used by the rules are all missing has no output.
  blind <- blind_rows(xe, used_inputs(object))
  if (!is.null(blind)) m[blind, ] <- NA
  output <- if (rs$type == "numeric") {
    unscale_response(object, m[, 1])
  } else if (ncol(m) == 1) {
    m[, 1]
  } else {
    structure(m, dimnames = list(NULL, rs$levels))
  }
  scores <- reading_outputs(object, xe)
  out <- list(levels = levels, applies = applies == 1, default_share = inf$default_share,
              else_weight = unname(else_weight), else_applies = unname(else_applies), output = output,
              reading = reading_as(object, scores), response = rs$name, row_names = rownames(xe),
              rules = rules, defaults = defaults)
  if (rs$type == "factor") {
    out$class <- response_class(object, m)
    out$scores <- if (ncol(scores) == 1) scores[, 1] else structure(scores, dimnames = list(NULL, rs$levels))
    if (length(rs$counts) == length(rs$levels)) out$class_counts <- stats::setNames(rs$counts, rs$levels)
  }
  structure(out, class = "vantrel_explain")
}

# Where each ELSE line applies as read: where no rule that applies names its output; with several
# classes in one system, where no rule applies or a class the ELSE rule names is named by none of
# the rules that apply (that class then scores as the ELSE rule says).
else_as_read <- function(object, shown, applies) {
  sys <- model_system(object)
  named <- lapply(sys$rules[shown$index], function(r) names(r$consequents))
  open <- function(o) {
    mine <- vapply(named, function(n) o %in% n, logical(1))
    !row_any(applies[, mine, drop = FALSE])
  }
  rs <- object$response
  if (rs$type == "factor" && length(rs$levels) > 2) {
    sets <- condition_sets(sys$default_rules)
    hit <- !row_any(applies)
    for (o in names(sets)[says_yes(object, sets) & names(sets) %in% unlist(named)]) hit <- hit | open(o)
    return(matrix(hit, ncol = 1))
  }
  outputs <- names(sys$variables$output)
  matrix(vapply(outputs, open, logical(nrow(applies))), nrow = nrow(applies))
}

# Whether any column of a logical (or 0/1) matrix holds TRUE on each row, missing values counting
# as FALSE.
row_any <- function(m) {
  if (ncol(m) == 0) return(rep(FALSE, nrow(m)))
  rowSums(!is.na(m) & m == 1) > 0
}

#' @export
`[.vantrel_explain` <- function(x, i) {
  keep <- function(v) if (is.matrix(v)) v[i, , drop = FALSE] else v[i]
  for (field in c("levels", "applies", "reading", "default_share", "else_weight", "else_applies", "output",
                  "class", "scores", "row_names"))
    if (!is.null(x[[field]])) x[[field]] <- keep(x[[field]])
  x
}

# The line that says what settles a tie of the reading on one row, or nothing where no tie decides.
tie_line <- function(x, i, digits) {
  if (is.null(x$scores) || is.na(x$reading[i])) return(NULL)
  read <- as.character(x$reading[i])
  if (!is.matrix(x$scores)) {
    if (is.na(x$scores[i]) || x$scores[i] != 0.5 || !any(x$applies[i, ] %in% TRUE)) return(NULL)
    return(paste0("the votes for the two classes tie: a tie goes to ", read))
  }
  s <- x$scores[i, ]
  tied <- names(s)[!is.na(s) & s == max(s, na.rm = TRUE)]
  if (length(tied) < 2) return(NULL)
  what <- if (max(s, na.rm = TRUE) == 0) "no class scores" else
    paste0(paste(tied, collapse = " and "), " score ", formatC(max(s, na.rm = TRUE), digits = digits, format = "f"))
  counts <- x$class_counts[tied]
  why <- if (is.null(counts)) "the first of them" else if (sum(counts == max(counts)) == 1)
    "the one of them with the most training rows" else "the first of them with the most training rows"
  paste0(what, ": the tie goes to ", read, ", ", why)
}

#' @export
print.vantrel_explain <- function(x, digits = 3, max_rows = 5, ...) {
  check_dots("print", print.vantrel_explain, ...)
  n <- nrow(x$levels)
  fmt <- function(v) formatC(v, digits = digits, format = "f")
  blank <- strrep(" ", 11)
  for (i in seq_len(min(n, max_rows))) {
    name <- if (!is.null(x$row_names)) x$row_names[i] else as.character(i)
    out <- if (is.matrix(x$output)) x$output[i, ] else x$output[i]
    shown <- function(v) if (is.factor(v)) as.character(v) else format(signif(v, digits + 1))
    what <- if (is.null(x$class)) paste0(x$response, " = ", shown(out))
            else paste0(x$response, " = ", as.character(x$class[i]))
    if (is.matrix(x$output))
      what <- paste0(what, " (", paste(names(out), fmt(out), collapse = ", "), ")")
    else if (!is.null(x$class)) what <- paste0(what, " (output ", fmt(out), ")")
    read <- if (is.matrix(x$reading)) x$reading[i, ] else x$reading[i]
    cat(if (i > 1) "\n", "Row ", name, ": ", what, "; read: ", shown(read), "\n", sep = "")
    lv <- x$levels[i, ]
    applies <- !is.na(x$applies[i, ]) & x$applies[i, ]
    fired <- which((!is.na(lv) & lv > 0) | applies)
    fired <- fired[order(-lv[fired], fired)]
    if (length(fired) == 0) cat("  no rule fires\n")
    for (r in fired)
      cat("  ", fmt(lv[r]), if (applies[r]) "  applies  " else blank, "rule ", r, ": ", x$rules[r], "\n",
          sep = "")
    weight <- x$else_weight[i, ]
    if (all(is.na(weight))) {
      cat("  ELSE rule: no weight (no rule has a level)\n")
    } else {
      # With one ELSE line per class model, those that weigh something or apply as read.
      lines <- which(!is.na(x$defaults) & !is.na(weight) & (weight > 0 | x$else_applies[i, ] | length(weight) == 1))
      for (o in lines)
        cat("  ", fmt(weight[o]), if (x$else_applies[i, o]) "  applies  " else blank, x$defaults[o], "\n", sep = "")
    }
    tie <- tie_line(x, i, digits)
    if (!is.null(tie)) cat("  ", tie, "\n", sep = "")
  }
  if (n > max_rows) cat("\n... ", n - max_rows, " more rows; x[i] keeps row i\n", sep = "")
  invisible(x)
}
