# What a fitted model offers: predictions, evaluation, printing, rules table, plots.

has_system <- function(object) length(object$search) > 0

# Methods reach any object of class "vantrel"; one built by hand or damaged would fail deep inside
# them with R's own, obscure messages.
require_model <- function(object) {
  fields <- c("search", "response", "predictors", "fitness_history")
  if (!is.list(object) || !all(fields %in% names(object)) || !is.list(object$response))
    stop_user("this object is not a model learnt by vantrel() (it lacks the fields ",
              paste(fields, collapse = ", "), ")")
}

require_system <- function(object) {
  if (!has_system(object))
    stop_user("this model holds no fuzzy system (the search found none with a positive fitness); ",
              "learn it again with more generations, more rules or another seed")
}

model_threshold <- function(object) {
  unlist(object$search$params$fitness_params$output_vars_defuzz_thresholds)[1]
}

# Predictors of new data, encoded as for training.
newdata_inputs <- function(object, newdata) {
  if (missing(newdata) || is.null(newdata))
    stop_user("give newdata, a data frame holding the predictors")
  if (is.matrix(newdata)) newdata <- as.data.frame(newdata, stringsAsFactors = FALSE)
  if (!is.data.frame(newdata)) stop_user("newdata must be a data frame holding the predictors")
  if (!is.null(object$terms)) {
    vars <- setdiff(all.vars(object$terms), names(newdata))
    vars <- vars[!vapply(vars, exists, logical(1), envir = environment(object$terms))]
    if (length(vars) > 0)
      stop_user("newdata lacks the predictor column(s) ", paste0("'", vars, "'", collapse = ", "),
                " used by the model")
    mf <- stats::model.frame(object$terms, newdata, na.action = stats::na.pass)
    attr(mf, "terms") <- NULL
    newdata <- as.data.frame(mf)
  }
  encode_predictors(newdata, object$predictors, "newdata")
}

# Raw outputs of the fuzzy system, one column per output variable; NA where the library could not
# compute a value or where every input the rules use is missing.
predict_outputs <- function(object, xe) {
  outputs <- object$response$outputs
  if (nrow(xe) == 0) return(matrix(numeric(0), 0, length(outputs), dimnames = list(NULL, outputs)))
  pred <- rcpp_vantrel_predict(to_library_frame(xe), object$search$fuzzy_system, FALSE)
  m <- matrix(unlist(pred, use.names = FALSE), nrow = nrow(xe), dimnames = list(NULL, outputs))
  m[m == MISSING_DOUBLE] <- NA
  used <- used_inputs(object)
  if (length(used) > 0) {
    blind <- rowSums(!is.na(xe[, used, drop = FALSE])) == 0
    m[blind, ] <- NA
  }
  m
}

response_class <- function(object, m) {
  lev <- object$response$levels
  if (length(lev) == 2) {
    cls <- ifelse(m[, 1] >= model_threshold(object), lev[2], lev[1])
  } else {
    ok <- stats::complete.cases(m)
    cls <- rep(NA_character_, nrow(m))
    cls[ok] <- lev[max.col(m[ok, , drop = FALSE], ties.method = "first")]
  }
  factor(cls, levels = lev)
}

unscale_response <- function(object, v) {
  v * diff(object$response$range) + object$response$range[1]
}

#' Predictions of a fuzzy rule-based model
#'
#' @param object a model from \code{\link{vantrel}}.
#' @param newdata a data frame holding the predictors, by name (extra columns and any column order
#'   are fine).
#' @param type \code{"response"} for the model's outputs: the numeric prediction of a regression,
#'   the 0/1-scale output of a two-class model, a matrix with one column per class for more
#'   classes; \code{"class"} for the predicted classes, a factor.
#' @param ... not used.
#' @return A numeric vector, a matrix (one column per class) or a factor, one element (row) per row
#'   of \code{newdata}. Rows whose predictors used by the rules are all missing give \code{NA}.
#' @examples
#' fit <- vantrel(Species ~ ., iris, seed = 1, max_generations = 20)
#' head(predict(fit, iris))
#' table(predict(fit, iris, type = "class"), iris$Species)
#' @export
predict.vantrel <- function(object, newdata, type = c("response", "class"), ...) {
  type <- match.arg(type)
  require_model(object)
  require_system(object)
  m <- predict_outputs(object, newdata_inputs(object, newdata))
  if (type == "class") {
    if (object$response$type != "factor")
      stop_user("type = \"class\" needs a classification model; this one predicts numbers")
    return(response_class(object, m))
  }
  if (object$response$type == "numeric")
    return(unscale_response(object, if (ncol(m) == 1) m[, 1] else m))
  if (ncol(m) == 1) return(m[, 1])
  colnames(m) <- object$response$levels
  m
}

#' Evaluate a model on new data
#'
#' Scores a learnt fuzzy system on data it was not learnt from, with the fitness and metrics the
#' search uses, and, for a classification, the accuracy of the predicted classes.
#'
#' For a numeric response the metrics are computed, as during learning, on the response rescaled
#' with the training range; \code{rmse} and \code{mse} are given back in the response's units.
#'
#' @param object a model from \code{\link{vantrel}}.
#' @param newdata a data frame holding the predictors and, unless \code{y} is given, the response.
#' @param y the observed response, when \code{newdata} does not hold it.
#' @return A list of class \code{"vantrel_eval"}: \code{fitness}, \code{metrics} (a named numeric
#'   vector: sensitivity, specificity, accuracy, ppv, error measures, the condition count and the
#'   confusion counts TP, FP, TN, FN), \code{n} (rows scored) and, for a classification,
#'   \code{accuracy} (of the classes) and \code{confusion} (a table).
#' @examples
#' idx <- seq(1, 150, by = 2)
#' fit <- vantrel(Species ~ ., iris[idx, ], seed = 2, max_generations = 20)
#' vantrel_eval(fit, iris[-idx, ])
#' @export
vantrel_eval <- function(object, newdata, y = NULL) {
  if (!inherits(object, "vantrel")) stop_user("object must be a model learnt by vantrel()")
  require_model(object)
  require_system(object)
  if (object$response$type == "numeric" && length(object$response$outputs) > 1)
    return(eval_outputs(object, newdata, y))
  xe <- newdata_inputs(object, newdata)
  rs <- object$response
  if (is.null(y)) {
    if (!(rs$name %in% names(newdata)))
      stop_user("newdata has no response column '", rs$name, "'; add it or give y")
    y <- newdata[[rs$name]]
  }
  if (NROW(y) != nrow(xe)) stop_user("y has ", NROW(y), " values but newdata has ", nrow(xe), " rows")
  if (is.data.frame(y)) y <- y[[1]]
  if (rs$type == "factor") {
    if (is.logical(y)) y <- as.character(y)
    if (!(is.factor(y) || is.character(y)))
      stop_user("the response must be a factor with the levels ", paste(rs$levels, collapse = ", "))
    unseen <- unique(as.character(y)[!is.na(y) & !(as.character(y) %in% rs$levels)])
    if (length(unseen) > 0)
      stop_user("the response has the class '", unseen[1], "' that the model never saw")
  } else if (!is.numeric(y)) {
    stop_user("the response must be numeric, as when the model was learnt")
  }
  eval_encoded(object, xe, y)
}

# The library scores a system with the whole set-up of a search, which needs at least one value in
# every column.
check_eval_data <- function(object, xe, y, what) {
  if (nrow(xe) == 0) stop_user(what, " has no rows to evaluate the model on")
  owner <- rep(names(object$predictors$vars),
               vapply(object$predictors$vars, function(s) length(s$columns), integer(1)))
  empty <- which(vapply(xe, function(v) all(is.na(v)), logical(1)))
  if (length(empty) > 0)
    stop_user("predictor '", owner[empty[1]], "' has only missing values in ", what,
              "; the evaluation needs at least one value of each predictor")
  if (all(is.na(y)))
    stop_user("the response has only missing values in ", what, "; the evaluation needs observed values")
}

eval_encoded <- function(object, xe, y, what = "newdata") {
  check_eval_data(object, xe, y, what)
  rs <- object$response
  ye <- encode_response(y, rs)
  ye[is.na(ye)] <- MISSING_DOUBLE
  report <- rcpp_vantrel_eval(cbind(to_library_frame(xe), ye), object$search$fuzzy_system,
                              object$search$params, FALSE)
  out <- list(fitness = report$fitness, metrics = user_metrics(object, report$metrics),
              n = sum(!is.na(y)))
  if (rs$type == "factor") {
    pred <- response_class(object, predict_outputs(object, xe))
    obs <- factor(as.character(y), levels = rs$levels)
    out$accuracy <- mean(pred == obs, na.rm = TRUE)
    out$confusion <- table(observed = obs, predicted = pred)
  }
  structure(out, class = "vantrel_eval")
}

# The library's metrics as a named vector, errors of a regression in the response's units.
user_metrics <- function(object, metrics) {
  m <- unlist(metrics)
  m[m == MISSING_DOUBLE] <- NA
  if (object$response$type == "numeric") {
    span <- diff(object$response$range)
    m["rmse"] <- m["rmse"] * span
    m["mse"] <- m["mse"] * span^2
  }
  m
}

#' @export
print.vantrel_eval <- function(x, digits = 3, ...) {
  cat("Evaluation on", x$n, "rows: fitness", format(x$fitness, digits = digits))
  if (!is.null(x$accuracy)) cat(", class accuracy", format(x$accuracy, digits = digits))
  cat("\n")
  print(signif(x$metrics, digits))
  if (!is.null(x$confusion)) print(x$confusion)
  invisible(x)
}

# ---- the rules, as data ----

input_labels <- function(k) {
  switch(as.character(k),
         "2" = c("low", "high"),
         "3" = c("low", "medium", "high"),
         "4" = c("very low", "low", "high", "very high"),
         "5" = c("very low", "low", "medium", "high", "very high"),
         paste0("level ", seq_len(k)))
}

set_label <- function(object, side, variable, set) {
  sets <- object$search$fuzzy_system$variables[[side]][[variable]]
  idx <- match(set, names(sets))
  if (side == "input") return(input_labels(length(sets))[idx])
  rs <- object$response
  pos <- sets[[idx]]
  if (rs$type == "factor") {
    high <- pos >= model_threshold(object)
    if (length(rs$levels) == 2) return(if (high) rs$levels[2] else rs$levels[1])
    return(if (high) "yes" else "no")
  }
  paste0(input_labels(length(sets))[idx], " (", format(signif(unscale_response(object, pos), 4)), ")")
}

set_position <- function(object, side, variable, set) {
  pos <- object$search$fuzzy_system$variables[[side]][[variable]][[set]]
  if (side == "output" && object$response$type == "numeric") pos <- unscale_response(object, pos)
  pos
}

#' The rules of a model as a data frame
#'
#' @param object a model from \code{\link{vantrel}}.
#' @param ... not used.
#' @return A data frame with one row per condition: \code{rule} (the rule number, \code{NA} for the
#'   default rules), \code{part} (\code{"IF"} for an input condition, \code{"THEN"} for an output
#'   condition, \code{"ELSE"} for a default rule), \code{variable}, \code{set} (the library's set
#'   name), \code{label} (the readable name of the set) and \code{position} (the set's position, in
#'   the variable's units).
#' @examples
#' fit <- vantrel(Species ~ ., iris, seed = 1, max_generations = 20)
#' coef(fit)
#' @export
coef.vantrel <- function(object, ...) {
  require_model(object)
  empty <- data.frame(rule = integer(0), part = character(0), variable = character(0),
                      set = character(0), label = character(0), position = numeric(0),
                      stringsAsFactors = FALSE)
  if (!has_system(object)) return(empty)
  sys <- object$search$fuzzy_system
  row <- function(rule, part, side, variable, set) {
    data.frame(rule = rule, part = part, variable = variable, set = set,
               label = set_label(object, side, variable, set),
               position = set_position(object, side, variable, set), stringsAsFactors = FALSE)
  }
  rows <- list()
  for (r in seq_along(sys$rules)) {
    rule <- sys$rules[[r]]
    for (i in seq_along(rule$antecedents))
      rows[[length(rows) + 1]] <- row(r, "IF", "input", names(rule$antecedents)[i],
                                      names(rule$antecedents[[i]])[1])
    for (i in seq_along(rule$consequents))
      rows[[length(rows) + 1]] <- row(r, "THEN", "output", names(rule$consequents)[i],
                                      names(rule$consequents[[i]])[1])
  }
  for (i in seq_along(sys$default_rules))
    rows[[length(rows) + 1]] <- row(NA_integer_, "ELSE", "output", names(sys$default_rules)[i],
                                    sys$default_rules[[i]])
  if (length(rows) == 0) return(empty)
  out <- do.call(rbind, rows)
  rownames(out) <- NULL
  out
}

# The rules as "IF ... THEN ..." lines, then the default rules as "ELSE ..." lines.
rule_lines <- function(object) {
  tab <- coef.vantrel(object)
  if (nrow(tab) == 0) return(character(0))
  cond <- function(d, verb) paste0(qname(d$variable), verb, d$label, collapse = " AND ")
  rules <- tab[!is.na(tab$rule), , drop = FALSE]
  lines <- vapply(split(rules, rules$rule), function(d) {
    paste0("IF ", cond(d[d$part == "IF", ], " IS "), " THEN ", cond(d[d$part == "THEN", ], " SHOULD BE "))
  }, character(1))
  defaults <- tab[tab$part == "ELSE", , drop = FALSE]
  c(unname(lines), paste0("ELSE ", qname(defaults$variable), " SHOULD BE ", defaults$label))
}

used_inputs <- function(object) {
  rules <- object$search$fuzzy_system$rules
  unique(unlist(lapply(rules, function(r) names(r$antecedents)), use.names = FALSE))
}

#' @export
print.vantrel <- function(x, digits = 3, ...) {
  require_model(x)
  rs <- x$response
  task <- if (rs$type == "factor") {
    paste0("classifier of ", rs$name, " (", length(rs$levels), " classes: ",
           paste(rs$levels, collapse = ", "), ")")
  } else {
    paste0("regression of ", rs$name)
  }
  cat("Fuzzy rule-based ", task, "\n", sep = "")
  gens <- length(x$fitness_history)
  cat("Learnt from ", x$training$n, " rows in ", gens, " generations (seed ", x$seed,
      if (!is.na(x$time)) paste0(", ", format(round(x$time, 2), nsmall = 2), " s"), ")\n", sep = "")
  if (!has_system(x)) {
    cat("\nNo fuzzy system was found: no candidate reached a positive fitness.\n",
        "Try more generations (max_generations), more rules (nb_rules), larger populations\n",
        "(rules_pop_size, mfs_pop_size) or another seed.\n", sep = "")
    return(invisible(x))
  }
  m <- user_metrics(x, x$search$fit$metrics)
  cat("Fitness ", format(x$search$fit$fitness, digits = digits), "\n", sep = "")
  keys <- if (rs$type == "factor") c("accuracy", "sensitivity", "specificity", "ppv") else "rmse"
  cat("Training metrics: ", paste0(keys, " ", format(signif(m[keys], digits)), collapse = ", "), "\n",
      sep = "")
  if (!is.null(x$training$confusion)) {
    conf <- x$training$confusion
    cat("Training class accuracy: ", format(sum(diag(conf)) / sum(conf), digits = digits), "\n", sep = "")
  }
  lines <- rule_lines(x)
  is_else <- startsWith(lines, "ELSE ")
  cat("\nRules:\n")
  if (!any(!is_else)) cat("  (none)\n")
  else cat(paste0("  ", lines[!is_else], "\n"), sep = "")
  cat("Default rules:\n")
  cat(paste0("  ", lines[is_else], "\n"), sep = "")
  invisible(x)
}

#' Summary of a fuzzy rule-based model
#'
#' @param object a model from \code{\link{vantrel}}.
#' @param x a summary.
#' @param digits significant digits to print.
#' @param ... not used.
#' @return A list of class \code{"summary.vantrel"}: \code{metrics} (a data frame of the training
#'   metrics, with the confusion counts TP, FP, TN, FN summed over the outputs), \code{variables}
#'   (a data frame of the input columns the rules use, with the number of conditions on each),
#'   \code{nb_rules}, \code{nb_conditions}, \code{fitness}, \code{generations}, \code{seed},
#'   \code{confusion} (the classes of the training data, for a classification) and \code{rules}
#'   (the rule lines).
#' @examples
#' fit <- vantrel(Species ~ ., iris, seed = 1, max_generations = 20)
#' summary(fit)
#' @export
summary.vantrel <- function(object, ...) {
  require_model(object)
  out <- list(response = object$response, n = object$training$n, seed = object$seed,
              generations = length(object$fitness_history), found = has_system(object))
  if (out$found) {
    m <- user_metrics(object, object$search$fit$metrics)
    out$fitness <- object$search$fit$fitness
    out$metrics <- data.frame(metric = names(m), value = unname(m), stringsAsFactors = FALSE)
    tab <- coef.vantrel(object)
    conds <- tab[tab$part == "IF", , drop = FALSE]
    counts <- table(factor(conds$variable, levels = object$predictors$columns))
    out$variables <- data.frame(variable = names(counts), conditions = as.integer(counts),
                                stringsAsFactors = FALSE)[counts > 0, , drop = FALSE]
    rownames(out$variables) <- NULL
    out$unused <- names(counts)[counts == 0]
    out$nb_rules <- length(object$search$fuzzy_system$rules)
    out$nb_conditions <- nrow(conds)
    out$confusion <- object$training$confusion
    out$rules <- rule_lines(object)
  }
  structure(out, class = "summary.vantrel")
}

#' @rdname summary.vantrel
#' @export
print.summary.vantrel <- function(x, digits = 3, ...) {
  cat("Fuzzy rule-based model of ", x$response$name, ": ", x$n, " training rows, ", x$generations,
      " generations, seed ", x$seed, "\n", sep = "")
  if (!x$found) {
    cat("No fuzzy system was found (no candidate reached a positive fitness).\n")
    return(invisible(x))
  }
  cat("Fitness ", format(x$fitness, digits = digits), "; ", x$nb_rules, " rules with ",
      x$nb_conditions, " input conditions\n", sep = "")
  cat("\nTraining metrics:\n")
  m <- x$metrics
  m$value <- vapply(m$value, function(v) format(signif(v, digits)), character(1))
  print(m, row.names = FALSE, right = FALSE)
  if (!is.null(x$confusion)) {
    cat("\nTraining classes:\n")
    print(x$confusion)
  }
  cat("\nVariables used:\n")
  if (nrow(x$variables) == 0) cat("  (none)\n") else print(x$variables, row.names = FALSE)
  if (length(x$unused) > 0) cat("Not used:", paste(x$unused, collapse = ", "), "\n")
  cat("\nRules:\n")
  cat(paste0("  ", x$rules, "\n"), sep = "")
  invisible(x)
}

# ---- plots ----

#' Plot a fuzzy rule-based model
#'
#' Draws, with base graphics, the membership functions of every input variable the rules use (one
#' panel per variable, each set named at its peak) and the fitness of each generation of the
#' search.
#'
#' @param x a model from \code{\link{vantrel}}.
#' @param which what to draw: \code{"sets"}, \code{"fitness"} or both.
#' @param ... further graphical parameters passed to \code{plot}.
#' @return \code{x}, invisibly.
#' @examples
#' fit <- vantrel(Species ~ ., iris, seed = 1, max_generations = 20)
#' plot(fit)
#' plot(fit, which = "fitness")
#' @export
plot.vantrel <- function(x, which = c("sets", "fitness"), ...) {
  require_model(x)
  which <- match.arg(which, several.ok = TRUE)
  vars <- if ("sets" %in% which && has_system(x)) used_inputs(x) else character(0)
  n <- length(vars) + ("fitness" %in% which)
  if (n == 0) {
    message("nothing to plot: the model has no rules on its inputs")
    return(invisible(x))
  }
  if (n > 1) {
    old <- graphics::par(mfrow = grDevices::n2mfrow(n))
    on.exit(graphics::par(old))
  }
  for (v in vars) plot_sets(x, v, ...)
  if ("fitness" %in% which) {
    h <- x$fitness_history
    if (length(h) == 0 || all(is.na(h))) {
      graphics::plot.new()
      graphics::title(main = "fitness")
      graphics::text(0.5, 0.5, if (length(h) == 0) "no generation was run" else "no fitness history")
    } else {
      graphics::plot(seq_along(h), h, type = "o", pch = 20, cex = 0.5, xlab = "generation",
                     ylab = "fitness", main = "fitness", ...)
    }
  }
  invisible(x)
}

plot_sets <- function(object, variable, ...) {
  sets <- unlist(object$search$fuzzy_system$variables$input[[variable]])
  pos <- sort(sets)
  k <- length(pos)
  lim <- range(c(object$input_ranges[, variable], pos))
  labels <- input_labels(k)
  graphics::plot(lim, c(0, 1.12), type = "n", xlab = variable, ylab = "membership", main = variable, ...)
  for (i in seq_len(k)) {
    left <- if (i == 1) c(lim[1], pos[1]) else c(lim[1], pos[i - 1])
    right <- if (i == k) c(pos[k], lim[2]) else c(pos[i + 1], lim[2])
    xs <- c(left, pos[i], right)
    ys <- c(if (i == 1) c(1, 1) else c(0, 0), 1, if (i == k) c(1, 1) else c(0, 0))
    graphics::lines(xs, ys, col = i, lwd = 2)
    graphics::text(pos[i], 1.07, labels[i], col = i, cex = 0.8)
  }
}
