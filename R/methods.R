# What a fitted model offers: predictions, evaluation, printing, rules table, plots.

has_system <- function(object) {
  if (is_one_vs_rest(object)) return(any(vapply(object$classes, has_system, logical(1))))
  length(object$search) > 0
}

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
  if (is.matrix(newdata)) newdata <- as.data.frame(newdata, stringsAsFactors = FALSE)
  if (!is.data.frame(newdata)) stop_user("newdata must be a data frame holding the predictors")
  if (!is.null(object$terms)) {
    # The terms keep the variables a formula removed (`. - x`); newdata need not hold them.
    needed <- term_variables(attr(object$terms, "term.labels"))
    unneeded <- setdiff(all.vars(object$terms), c(needed, names(newdata)))
    newdata[unneeded] <- rep(list(rep(NA, nrow(newdata))), length(unneeded))
    vars <- setdiff(needed, names(newdata))
    vars <- vars[!vapply(vars, exists, logical(1), envir = environment(object$terms))]
    if (length(vars) > 0) stop_missing_columns(object, vars)
    mf <- tryCatch(stats::model.frame(object$terms, newdata, na.action = stats::na.pass),
                   error = function(e) stop_user("the model's formula cannot be evaluated on newdata: ",
                                                 conditionMessage(e)))
    # Models saved before formulas were read term by term hold no design: every column is a term.
    design <- object$design
    if (is.null(design)) {
      attr(mf, "terms") <- NULL
      newdata <- as.data.frame(mf)
    } else {
      newdata <- design_inputs(design, mf, "newdata")
    }
  } else {
    absent <- setdiff(names(object$predictors$vars), names(newdata))
    if (length(absent) > 0) stop_missing_columns(object, absent)
  }
  encode_predictors(newdata, object$predictors, "newdata")
}

term_variables <- function(labels) {
  unique(unlist(lapply(labels, function(l) tryCatch(all.vars(str2lang(l)), error = function(e) l))))
}

# Says whether the rules need the absent columns, since a column no rule uses may simply be NA.
stop_missing_columns <- function(object, vars) {
  used_cols <- if (has_system(object)) used_inputs(object) else character(0)
  owner <- rep(names(object$predictors$vars),
               vapply(object$predictors$vars, function(s) length(s$columns), integer(1)))
  used_preds <- unique(owner[match(used_cols, object$predictors$columns)])
  if (!is.null(object$terms)) {
    # Predictors are the formula's terms (or design-matrix columns of one); the data columns are
    # the variables of those terms.
    labels <- c(stats::setNames(object$design$plain, object$design$plain), object$design$column_terms)
    terms_used <- ifelse(used_preds %in% names(labels), labels[used_preds], used_preds)
    used_preds <- term_variables(terms_used)
  }
  quoted <- paste0("'", vars, "'", collapse = ", ")
  if (any(vars %in% used_preds))
    stop_user("newdata lacks the predictor column(s) ", quoted, " used by the rules of the model")
  stop_user("newdata lacks the predictor column(s) ", quoted, " that the model was learnt with; ",
            "no rule uses them, so a column of NA will do")
}

# Raw outputs of the fuzzy system, one column per output variable; NA where the library could not
# compute a value or where every input the rules use is missing.
predict_outputs <- function(object, xe) {
  outputs <- object$response$outputs
  if (nrow(xe) == 0) return(matrix(numeric(0), 0, length(outputs), dimnames = list(NULL, outputs)))
  m <- if (is_one_vs_rest(object)) one_vs_rest_outputs(object, xe) else raw_outputs(object, xe)
  used <- used_inputs(object)
  if (length(used) > 0) {
    blind <- rowSums(!is.na(xe[, used, drop = FALSE])) == 0
    m[blind, ] <- NA
  }
  m
}

# The library's outputs of the model's one system, NA where it computed none.
raw_outputs <- function(object, xe) {
  pred <- rcpp_vantrel_predict(to_library_frame(xe), model_system(object), FALSE)
  m <- matrix(unlist(pred, use.names = FALSE), nrow = nrow(xe),
              dimnames = list(NULL, object$response$outputs))
  m[m == MISSING_DOUBLE] <- NA
  m
}

response_class <- function(object, m) {
  lev <- object$response$levels
  if (length(lev) == 2) {
    cls <- ifelse(m[, 1] >= model_threshold(object), lev[2], lev[1])
  } else {
    ok <- stats::complete.cases(m)
    cls <- rep(NA_character_, nrow(m))
    cls[ok] <- lev[largest_output(m[ok, , drop = FALSE], object$response$counts)]
  }
  factor(cls, levels = lev)
}

# The column of the largest output of every row. Ties, above all the rows where no rule says "yes"
# to any class, go to the class with the most training rows, as a default rule would (the first
# class for models that keep no class counts).
largest_output <- function(m, counts) {
  if (is.null(counts) || length(counts) != ncol(m)) return(max.col(m, ties.method = "first"))
  top <- m == do.call(pmax, unname(as.data.frame(m)))
  preference <- ncol(m) + 1 - rank(-counts, ties.method = "first")
  max.col(top * rep(preference, each = nrow(m)), ties.method = "first")
}

# The share of each class among the training rows, NULL when the model does not keep them.
class_shares <- function(object) {
  counts <- object$response$counts
  if (is.null(counts) || sum(counts) == 0) return(NULL)
  counts / sum(counts)
}

unscale_response <- function(object, v) {
  v * diff(object$response$range) + object$response$range[1]
}

#' Predictions of a fuzzy rule-based model
#'
#' @param object a model from \code{\link{vantrel}}.
#' @param newdata a data frame holding the predictors, by name (extra columns and any column order
#'   are fine). Left out, the predictions on the training rows are returned.
#' @param type \code{"response"} for the model's outputs: the numeric prediction of a regression,
#'   the 0/1-scale output of a two-class model, a matrix with one column per class for more
#'   classes; \code{"class"} for the predicted classes, a factor; \code{"prob"} for class
#'   probabilities, a matrix with one column per class whose rows sum to 1; \code{"reading"} for
#'   the predictions of the rules as a person reads them (see \code{\link{print.vantrel}}): classes
#'   of a classifier, values of a regression.
#' @param ... not used.
#' @details The class probabilities are read from the outputs of the fuzzy system. A two-class model
#'   has one output \eqn{p}, clamped to [0, 1]: the probabilities are \eqn{1 - p} and \eqn{p}. A
#'   model of \eqn{k} classes has one output per class: the outputs are clamped to [0, 1] and divided
#'   by their sum; a row whose outputs are all 0 (no rule says "yes" to any class) gets the share
#'   of each class among the training rows. The class of \code{type = "class"} is the largest
#'   output, ties going to the class with more training rows (the output cut at the model's
#'   threshold for two classes, so with a threshold other than 0.5 it may differ from the larger
#'   probability). Models saved before the package kept the class counts give \eqn{1/k} and the
#'   first of the tied classes.
#' @return A numeric vector, a matrix (one column per class) or a factor, one element (row) per row
#'   of \code{newdata}. Rows whose predictors used by the rules are all missing give \code{NA}.
#'   Without \code{newdata}, rows dropped by \code{na.action = na.exclude} give \code{NA} too.
#' @seealso \code{\link{fitted.vantrel}}
#' @examples
#' fit <- vantrel(Species ~ ., iris, seed = 1, max_generations = 20)
#' head(predict(fit, iris))
#' head(predict(fit, iris, type = "prob"))
#' table(predict(fit, type = "class"), iris$Species)
#' @export
predict.vantrel <- function(object, newdata, type = c("response", "class", "prob", "reading"), ...) {
  type <- match.arg(type)
  require_model(object)
  require_system(object)
  if (type %in% c("class", "prob") && object$response$type != "factor")
    stop_user("type = \"", type, "\" needs a classification model; this one predicts numbers")
  if (type == "reading") {
    if (missing(newdata) || is.null(newdata)) {
      m <- object$training$reading
      if (is.null(m)) stop_user("this model keeps no reading of its training rows; give newdata")
      return(stats::napredict(object$na.action, reading_as(object, m)))
    }
    return(reading_as(object, reading_outputs(object, newdata_inputs(object, newdata))))
  }
  if (missing(newdata) || is.null(newdata)) {
    m <- object$training$outputs
    if (is.null(m)) stop_user("this model keeps no predictions of its training rows; give newdata")
    return(stats::napredict(object$na.action, outputs_as(object, m, type)))
  }
  outputs_as(object, predict_outputs(object, newdata_inputs(object, newdata)), type)
}

# The reading's outputs as predictions: classes, or values in the response's units.
reading_as <- function(object, m) {
  if (object$response$type == "factor") return(response_class(object, m))
  unscale_response(object, if (ncol(m) == 1) m[, 1] else m)
}

outputs_as <- function(object, m, type) {
  if (type == "class") return(response_class(object, m))
  if (type == "prob") return(class_probabilities(object, m))
  if (object$response$type == "numeric")
    return(unscale_response(object, if (ncol(m) == 1) m[, 1] else m))
  if (ncol(m) == 1) return(m[, 1])
  colnames(m) <- object$response$levels
  m
}

class_probabilities <- function(object, m) {
  lev <- object$response$levels
  m <- pmin(pmax(m, 0), 1)
  if (length(lev) == 2) {
    p <- cbind(1 - m[, 1], m[, 1])
  } else {
    total <- rowSums(m)
    p <- m / total
    none <- !is.na(total) & total == 0
    shares <- class_shares(object)
    p[none, ] <- if (is.null(shares)) 1 / length(lev) else rep(shares, each = sum(none))
  }
  dimnames(p) <- list(NULL, lev)
  p
}

#' Fitted values and residuals
#'
#' The predictions of a model on the rows it was learnt from, and for a regression the residuals
#' (observed minus fitted, in the response's units).
#'
#' @param object a model from \code{\link{vantrel}}.
#' @param ... not used.
#' @return A numeric vector for a regression; for a classification, \code{fitted()} gives the
#'   outputs as \code{predict(object)} does. Rows dropped by \code{na.action = na.exclude} are
#'   \code{NA}.
#' @examples
#' fit <- vantrel(mpg ~ wt + hp, mtcars, seed = 1, max_generations = 20)
#' head(fitted(fit))
#' summary(residuals(fit))
#' @export
fitted.vantrel <- function(object, ...) {
  predict.vantrel(object, type = "response")
}

#' @rdname fitted.vantrel
#' @export
residuals.vantrel <- function(object, ...) {
  require_model(object)
  if (object$response$type != "numeric")
    stop_user("residuals are defined for a regression; for a classification compare ",
              "predict(fit, type = \"class\") with the observed classes")
  require_system(object)
  m <- object$training$outputs
  if (is.null(m)) stop_user("this model keeps no predictions of its training rows")
  stats::naresid(object$na.action, object$training$y - unscale_response(object, m[, 1]))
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
#'   \code{accuracy} (of the classes) and \code{confusion} (a table). For a model of one search
#'   per class, \code{fitness} and \code{metrics} are the means over the class models, each scored
#'   on its class against the rest, and \code{class_fitness} holds the fitness of each.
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
  if (is_one_vs_rest(object)) {
    out <- one_vs_rest_eval(object, xe, y)
  } else {
    report <- library_eval(object, xe, y)
    out <- list(fitness = report$fitness, metrics = user_metrics(object, report$metrics))
  }
  out$n <- sum(!is.na(y))
  if (rs$type == "factor") {
    pred <- response_class(object, predict_outputs(object, xe))
    obs <- factor(as.character(y), levels = rs$levels)
    out$accuracy <- mean(pred == obs, na.rm = TRUE)
    out$confusion <- table(observed = obs, predicted = pred)
  }
  structure(out, class = "vantrel_eval")
}

# The library's score of the model's one system on encoded inputs and the observed response.
library_eval <- function(object, xe, y) {
  ye <- encode_response(y, object$response)
  ye[is.na(ye)] <- MISSING_DOUBLE
  rcpp_vantrel_eval(cbind(to_library_frame(xe), ye), model_system(object), object$search$params,
                    FALSE)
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

#' The rules of a model, with their statistics
#'
#' One row per rule of the model's (simplified) system, with what it says and how much it matters
#' on the training data.
#'
#' @param object a model from \code{\link{vantrel}}.
#' @param ... not used.
#' @return A data frame with one row per rule: \code{rule} (its number), \code{text} (as
#'   \code{print} shows it), \code{conditions} (its number of input conditions), \code{coverage}
#'   (the share of training rows where it fires with a level of at least 0.5),
#'   \code{contribution} (the training fitness lost when it alone is removed; negative when the
#'   model would do better without it) and, for a classifier, \code{precision} (the share of the
#'   rows it covers whose class is one it concludes). The statistics are computed when the model is
#'   learnt; they are \code{NA} in models saved before the package kept them. For a model of one
#'   search per class, a first column \code{class} names the class model of each rule, the rules
#'   are numbered through, and the statistics are those of the rule in its class model. The set positions
#'   and labels of every condition are in \code{\link{vantrel_conditions}}.
#' @examples
#' fit <- vantrel(Species ~ ., iris, seed = 1, max_generations = 20)
#' coef(fit)
#' @export
coef.vantrel <- function(object, ...) {
  require_model(object)
  if (is_one_vs_rest(object)) return(by_class(object, coef.vantrel, "rule"))
  classifier <- object$response$type == "factor"
  if (!has_system(object)) {
    out <- data.frame(rule = integer(0), text = character(0), conditions = integer(0),
                      coverage = numeric(0), contribution = numeric(0), stringsAsFactors = FALSE)
    if (classifier) out$precision <- numeric(0)
    return(out)
  }
  rules <- model_system(object)$rules
  out <- data.frame(rule = seq_along(rules), text = rule_texts(object),
                    conditions = unname(lengths(lapply(rules, `[[`, "antecedents"))),
                    stringsAsFactors = FALSE)
  st <- object$statistics$rules
  if (is.null(st)) {
    st <- data.frame(coverage = rep(NA_real_, length(rules)), contribution = NA_real_)
    if (classifier) st$precision <- NA_real_
  }
  cbind(out, st)
}

used_inputs <- function(object) {
  if (is_one_vs_rest(object))
    return(unique(unlist(lapply(Filter(has_system, object$classes), used_inputs), use.names = FALSE)))
  rules <- model_system(object)$rules
  unique(unlist(lapply(rules, function(r) names(r$antecedents)), use.names = FALSE))
}

# ---- metrics of the task, from predictions in the response's terms ----

# Classes: accuracy and Cohen's kappa, and for two classes the rates of the second level (the
# positive class); regression: rmse, mae and r_squared in the response's units. Rows predicted NA
# are left out.
task_metrics <- function(object, m, y) {
  if (is.data.frame(y)) y <- y[[1]]
  rs <- object$response
  if (rs$type == "factor") {
    pred <- response_class(object, m)
    obs <- factor(as.character(y), levels = rs$levels)
    return(class_metrics(table(observed = obs, predicted = pred)))
  }
  pred <- unscale_response(object, m[, 1])
  ok <- !is.na(pred) & !is.na(y)
  err <- y[ok] - pred[ok]
  sst <- sum((y[ok] - mean(y[ok]))^2)
  c(rmse = sqrt(mean(err^2)), mae = mean(abs(err)),
    r_squared = if (sst > 0) 1 - sum(err^2) / sst else NA_real_)
}

class_metrics <- function(conf) {
  n <- sum(conf)
  if (n == 0) return(c(accuracy = NA_real_, kappa = NA_real_))
  po <- sum(diag(conf)) / n
  pe <- sum(rowSums(conf) * colSums(conf)) / n^2
  out <- c(accuracy = po, kappa = if (pe < 1) (po - pe) / (1 - pe) else NA_real_)
  if (nrow(conf) == 2) {
    rate <- function(num, den) if (den > 0) num / den else NA_real_
    out <- c(out, sensitivity = rate(conf[2, 2], sum(conf[2, ])),
             specificity = rate(conf[1, 1], sum(conf[1, ])), ppv = rate(conf[2, 2], sum(conf[, 2])))
  }
  out
}

training_metrics <- function(object) {
  if (!has_system(object) || is.null(object$training$outputs)) return(numeric(0))
  task_metrics(object, object$training$outputs, object$training$y)
}

metric_labels <- function(keys) {
  labels <- c(rmse = "RMSE", mae = "MAE", r_squared = "R-squared")
  ifelse(keys %in% names(labels), labels[keys], keys)
}

format_metric <- function(v, digits) {
  vapply(v, function(x) if (is.na(x)) "NA" else format(signif(x, digits)), character(1))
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
  if (is_one_vs_rest(x))
    cat("One model per class, each against the rest; the largest output gives the class\n")
  cat("Learnt from ", x$training$n, " rows in ", search_text(x), if (!is.na(x$time))
      paste0(", ", format(round(x$time, 2), nsmall = 2), " s"), ")\n", sep = "")
  if (!has_system(x)) {
    cat("\nNo fuzzy system was found: no candidate reached a positive fitness.\n",
        "Try more generations (max_generations), more rules (nb_rules), larger populations\n",
        "(rules_pop_size, mfs_pop_size) or another seed.\n", sep = "")
    return(invisible(x))
  }
  if (is_one_vs_rest(x)) {
    fitness <- class_fitness(x)
    cat("Fitness per class: ", paste(names(fitness), format(fitness, digits = digits),
                                     collapse = ", "), "\n", sep = "")
  } else {
    cat("Fitness ", format(model_fit(x)$fitness, digits = digits), "\n", sep = "")
  }
  m <- training_metrics(x)
  if (length(m) > 0) {
    line <- function(v) paste0(metric_labels(names(v)), " ", format_metric(v, digits), collapse = ", ")
    rates <- names(m) %in% c("sensitivity", "specificity", "ppv")
    cat("Training ", line(m[!rates]), sep = "")
    if (any(rates)) cat("; for ", rs$levels[2], ": ", line(m[rates]), sep = "")
    cat("\n")
  }
  if (is_one_vs_rest(x)) {
    for (cl in names(x$classes)) {
      cm <- x$classes[[cl]]
      cat("\n", sub("^Rules", paste("Rules for", cl), rules_heading(cm)), "\n", sep = "")
      if (!has_system(cm)) cat("  (no system was found: the class's output is 0)\n")
      else cat(paste0("  ", rule_lines(cm), "\n"), sep = "")
    }
    cat("\n", paste0(wrap_words(reading_text(x)), "\n"), sep = "")
    return(invisible(x))
  }
  lines <- rule_lines(x)
  is_else <- startsWith(lines, "ELSE ")
  cat("\n", rules_heading(x), "\n", sep = "")
  if (!any(!is_else)) cat("  (none)\n")
  else cat(paste0("  ", lines[!is_else], "\n"), sep = "")
  cat("Default rules:\n")
  cat(paste0("  ", lines[is_else], "\n"), sep = "")
  cat(paste0(wrap_words(reading_text(x)), "\n"), sep = "")
  invisible(x)
}

# A model of the tool holds the number of generations, not the fitness of each.
generations_run <- function(x) {
  if (length(x$fitness_history) == 0 && mc_is_int(x$search$fit$generations)) x$search$fit$generations
  else length(x$fitness_history)
}

# "200 generations (seed 1, best of 3 searches": the search part of the first lines of print and
# summary, left open for what follows.
search_text <- function(x) {
  if (is_one_vs_rest(x)) {
    gens <- range(vapply(x$classes, function(m) length(m$fitness_history), integer(1)))
    searches <- vapply(x$classes, function(m) if (is.null(m$restarts)) 1L else nrow(m$restarts), integer(1))
    return(paste0(if (gens[1] == gens[2]) gens[1] else paste(gens, collapse = " to "),
                  " generations per class (", if (is.na(x$seed)) "a seed per class" else paste("seed", x$seed),
                  if (max(searches) > 1) paste0(", best of ", max(searches), " searches per class")))
  }
  paste0(generations_run(x), " generations (seed ", x$seed,
         if (!is.null(x$restarts)) paste0(", best of ", nrow(x$restarts), " searches"))
}

#' Summary of a fuzzy rule-based model
#'
#' The metrics are those of the task, computed from the model's predictions on its training rows
#' as \code{predict()} makes them (rows predicted \code{NA} are left out), so they match
#' \code{predict(fit, type = "class")} and \code{fitted(fit)}:
#' \describe{
#'   \item{accuracy}{classification: the share of rows whose predicted class is the observed one.}
#'   \item{kappa}{classification: Cohen's kappa, the accuracy corrected for the agreement expected
#'     by chance from the class frequencies (1 is perfect, 0 no better than chance).}
#'   \item{sensitivity, specificity, ppv}{two classes only, the second level being the positive
#'     class: the share of positive rows predicted positive, the share of negative rows predicted
#'     negative, and the share of rows predicted positive that are positive (positive predictive
#'     value).}
#'   \item{rmse, mae}{regression: the root of the mean squared error and the mean absolute error,
#'     in the response's units.}
#'   \item{r_squared}{regression: 1 minus the squared error over the squared deviations of the
#'     response from its mean.}
#' }
#' The search itself scores candidates with the library's metrics of its outputs (see
#' \code{\link{vantrel_eval}}); they are kept in \code{fit_metrics}.
#'
#' @param object a model from \code{\link{vantrel}}.
#' @param x a summary.
#' @param digits significant digits to print.
#' @param ... not used.
#' @return A list of class \code{"summary.vantrel"}: \code{metrics} (a data frame of the training
#'   metrics above), \code{fit_metrics} (the library's metrics of the model, a named vector),
#'   \code{variables} (a data frame of the input columns the rules use, with the number of
#'   conditions on each and its \code{importance}: the training fitness lost when every condition on
#'   it is removed, most important first), \code{nb_rules}, \code{nb_conditions}, \code{fitness},
#'   \code{generations}, \code{seed}, \code{confusion} (the classes of the training data, for a
#'   classification) and \code{rules} (the rule lines). For a model of one search per class the
#'   importance of a variable is summed over the class models, \code{fitness} is the mean of
#'   \code{class_fitness} (each class model's), and \code{rules} is a list of the rule lines of each
#'   class.
#' @examples
#' fit <- vantrel(Species ~ ., iris, seed = 1, max_generations = 20)
#' summary(fit)
#' @export
summary.vantrel <- function(object, ...) {
  require_model(object)
  ovr <- is_one_vs_rest(object)
  parts <- if (ovr) object$classes else list(object)
  out <- list(response = object$response, n = object$training$n, seed = object$seed,
              generations = max(vapply(parts, function(m) length(m$fitness_history), integer(1))),
              found = has_system(object),
              searches = max(vapply(parts, function(m) if (is.null(m$restarts)) 1L else nrow(m$restarts),
                                    integer(1))),
              one_vs_rest = ovr)
  if (out$found) {
    m <- training_metrics(object)
    out$fitness <- model_fit(object)$fitness
    if (ovr) out$class_fitness <- class_fitness(object)
    out$metrics <- data.frame(metric = names(m), value = unname(m), stringsAsFactors = FALSE)
    out$fit_metrics <- user_metrics(object, model_fit(object)$metrics)
    tab <- rule_conditions(object)
    conds <- tab[tab$part == "IF", , drop = FALSE]
    counts <- table(factor(conds$variable, levels = object$predictors$columns))
    vars <- data.frame(variable = names(counts), conditions = as.integer(counts),
                       stringsAsFactors = FALSE)[counts > 0, , drop = FALSE]
    vars$importance <- variable_importance(object, vars$variable)
    vars <- vars[order(-vars$importance, seq_len(nrow(vars))), , drop = FALSE]
    rownames(vars) <- NULL
    out$variables <- vars
    out$unused <- names(counts)[counts == 0]
    out$nb_rules <- nb_rules(object)
    out$nb_conditions <- nrow(conds)
    out$confusion <- object$training$confusion
    out$rules <- if (ovr) lapply(object$classes, rule_lines) else rule_lines(object)
    out$reading <- reading_text(object)
  }
  structure(out, class = "summary.vantrel")
}

#' @rdname summary.vantrel
#' @export
print.summary.vantrel <- function(x, digits = 3, ...) {
  per_class <- if (isTRUE(x$one_vs_rest)) " per class" else ""
  cat("Fuzzy rule-based model of ", x$response$name, ": ", x$n, " training rows, ", x$generations,
      " generations", per_class, if (is.na(x$seed)) ", a seed per class" else paste0(", seed ", x$seed),
      if (isTRUE(x$searches > 1)) paste0(", best of ", x$searches, " searches", per_class), "\n", sep = "")
  if (isTRUE(x$one_vs_rest)) cat("One model per class, each against the rest\n")
  if (!x$found) {
    cat("No fuzzy system was found (no candidate reached a positive fitness).\n")
    return(invisible(x))
  }
  fitness <- format(x$fitness, digits = digits)
  if (isTRUE(x$one_vs_rest)) fitness <- paste(fitness, "(mean over the classes)")
  cat("Fitness ", fitness, "; ", x$nb_rules, " rules with ", x$nb_conditions, " input conditions\n",
      sep = "")
  cat("\nTraining metrics:\n")
  m <- x$metrics
  m$value <- format_metric(m$value, digits)
  print(m, row.names = FALSE, right = FALSE)
  if ("sensitivity" %in% m$metric)
    cat("(sensitivity, specificity and ppv take '", x$response$levels[2], "' as the positive class)\n",
        sep = "")
  if (!is.null(x$confusion)) {
    cat("\nTraining classes:\n")
    print(x$confusion)
  }
  cat("\nVariables used (importance: training fitness lost without their conditions):\n")
  vars <- x$variables
  vars$importance <- vapply(vars$importance, function(v) format(signif(v, digits)), character(1))
  if (nrow(vars) == 0) cat("  (none)\n") else print(vars, row.names = FALSE)
  if (length(x$unused) > 0) cat("Not used:", paste(x$unused, collapse = ", "), "\n")
  if (is.list(x$rules)) {
    for (cl in names(x$rules)) {
      cat("\nRules for ", cl, ":\n", sep = "")
      cat(paste0("  ", x$rules[[cl]], "\n"), sep = "")
    }
  } else {
    cat("\nRules:\n")
    cat(paste0("  ", x$rules, "\n"), sep = "")
  }
  if (!is.null(x$reading)) cat(paste0(wrap_words(x$reading), "\n"), sep = "")
  invisible(x)
}
