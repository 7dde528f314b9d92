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
#' Shows how each prediction comes about: the fire level of every rule on each row, the share of
#' the default rule, and the resulting output.
#'
#' A rule's fire level is the smallest membership of the row's values in the sets of its
#' conditions (a condition on a missing value is skipped; a rule whose conditions all meet missing
#' values does not fire, \code{NA}). Per output, the levels of the rules are added up on the set
#' each rule concludes on; the default rule adds one minus the strongest level to its own set; the
#' output is the mean of the set positions weighted by these sums. The outputs equal those of
#' \code{predict(object, newdata, type = "response")}.
#'
#' A model of one search per class is explained as one system with an output per class: the rules
#' of all class models numbered through (as in \code{\link{coef.vantrel}}), each class's default
#' share and output; the print shows each default rule that has a share on its own line.
#'
#' @param object a model from \code{\link{vantrel}}.
#' @param newdata a data frame holding the predictors, as for \code{\link{predict.vantrel}}.
#' @return An object of class \code{"vantrel_explain"}, a list holding \code{levels} (a matrix of
#'   fire levels, one row per row of \code{newdata} and one column per rule), \code{default_share}
#'   (a matrix, one column per output variable of the library: the weight the default rule adds),
#'   \code{output} (as \code{predict(object, newdata, type = "response")}), \code{class} (the
#'   predicted classes of a classifier), \code{rules} (the text of each rule) and \code{defaults}
#'   (the text of the default rules), \code{applies} (a logical matrix like \code{levels}: the rules
#'   that apply as a person reads them, see \code{\link{print.vantrel}}) and \code{reading} (the
#'   reading's prediction). Index it with \code{x[i]} to keep rows \code{i}; \code{print} lists,
#'   for each row, the model's prediction and the reading's, the rules that fired, strongest first,
#'   marked where they apply as read, and the weight of the ELSE rule.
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
  if (is_one_vs_rest(object)) {
    inf <- one_vs_rest_inference(object, xe)
    levels <- inf$levels
    applies <- do.call(cbind, lapply(object$classes, function(cm)
      if (has_system(cm)) reading_levels(model_system(cm), xe) else matrix(NA_real_, nrow(xe), 0)))
  } else {
    system <- model_system(object)
    levels <- fire_levels(system, xe)
    inf <- infer_outputs(system, levels)
    applies <- reading_levels(system, xe)
  }
  dimnames(applies) <- dimnames(levels)
  m <- inf$value
  # As predict: a row whose inputs used by the rules are all missing has no output.
  blind <- blind_rows(xe, used_inputs(object))
  if (!is.null(blind)) m[blind, ] <- NA
  rs <- object$response
  output <- if (rs$type == "numeric") {
    unscale_response(object, m[, 1])
  } else if (ncol(m) == 1) {
    m[, 1]
  } else {
    structure(m, dimnames = list(NULL, rs$levels))
  }
  out <- list(levels = levels, applies = applies == 1, default_share = inf$default_share, output = output,
              reading = reading_as(object, reading_outputs(object, xe)), response = rs$name,
              row_names = rownames(xe))
  if (is_one_vs_rest(object)) {
    out$rules <- inf$rules
    out$defaults <- inf$defaults
  } else {
    tabs <- label_tables(object)
    out$rules <- rule_texts(object, tabs)
    out$defaults <- default_texts(object, tabs)
  }
  if (rs$type == "factor") out$class <- response_class(object, m)
  structure(out, class = "vantrel_explain")
}

#' @export
`[.vantrel_explain` <- function(x, i) {
  keep <- function(v) if (is.matrix(v)) v[i, , drop = FALSE] else v[i]
  x$levels <- keep(x$levels)
  x$applies <- keep(x$applies)
  x$reading <- keep(x$reading)
  x$default_share <- keep(x$default_share)
  x$output <- keep(x$output)
  if (!is.null(x$class)) x$class <- keep(x$class)
  x$row_names <- keep(x$row_names)
  x
}

#' @export
print.vantrel_explain <- function(x, digits = 3, max_rows = 5, ...) {
  check_dots("print", print.vantrel_explain, ...)
  n <- nrow(x$levels)
  fmt <- function(v) formatC(v, digits = digits, format = "f")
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
      cat("  ", fmt(lv[r]), if (applies[r]) "  applies  " else "           ", "rule ", r, ": ", x$rules[r], "\n",
          sep = "")
    share <- x$default_share[i, ]
    if (all(is.na(share))) {
      cat("  default rule: no share (no rule has a level)\n")
    } else if (length(x$defaults) == length(share) && length(share) > 1) {
      # One default rule per class model: each on its line, with its own share.
      shown_defaults <- which(!is.na(share) & share > 0)
      for (o in shown_defaults) cat("  ", fmt(share[o]), "           ", x$defaults[o], "\n", sep = "")
    } else {
      # The default rule adds one minus the strongest level; its text names the class it decides.
      cat("  ", fmt(max(share, na.rm = TRUE)), "           ", paste(x$defaults, collapse = "; "), "\n", sep = "")
    }
  }
  if (n > max_rows) cat("\n... ", n - max_rows, " more rows; x[i] keeps row i\n", sep = "")
  invisible(x)
}
