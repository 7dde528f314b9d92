# Scoring a model on data with the observed response, and the metrics of the task.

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
#' \code{print()} shows the metrics of the task as \code{print(fit)} does (see
#' \code{\link{summary.vantrel}}): accuracy and kappa of a classification (with the rates of the
#' second level for two classes), RMSE, MAE and R-squared of a regression.
#'
#' @return A list of class \code{"vantrel_eval"}: \code{task} (the metrics of the task, a named
#'   vector as in \code{summary.vantrel}), \code{fitness}, \code{metrics} (a named numeric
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
  m <- predict_outputs(object, xe)
  out$task <- task_metrics(object, m, y)
  if (rs$type == "factor") {
    pred <- response_class(object, m)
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
  check_dots("print", print.vantrel_eval, ...)
  cat("Evaluation on ", x$n, " rows: fitness ", format(x$fitness, digits = digits), "\n", sep = "")
  task <- x$task
  if (is.list(task)) {
    for (o in names(task)) cat(o, ": ", metrics_line(task[[o]], NULL, digits), "\n", sep = "")
  } else if (length(task) > 0) {
    line <- metrics_line(task, rownames(x$confusion), digits)
    cat(toupper(substr(line, 1, 1)), substring(line, 2), "\n", sep = "")
  }
  if (!is.null(x$confusion)) print(x$confusion)
  cat("(the library's metrics of the fit are in $metrics)\n")
  invisible(x)
}

# "accuracy 0.96, kappa 0.94; for b: sensitivity ..., specificity ..., ppv ..." or
# "RMSE 17, MAE 13, R-squared 0.73": the metrics of the task on one line, the rates of two classes
# after the others, for the second level.
metrics_line <- function(m, levels, digits) {
  line <- function(v) paste0(metric_labels(names(v)), " ", format_metric(v, digits), collapse = ", ")
  rates <- names(m) %in% c("sensitivity", "specificity", "ppv")
  paste0(line(m[!rates]), if (any(rates)) paste0("; for ", levels[2], ": ", line(m[rates])))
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
  regression_metrics(unscale_response(object, m[, 1]), y)
}

regression_metrics <- function(pred, y) {
  ok <- !is.na(pred) & !is.na(y)
  if (!any(ok)) return(c(rmse = NA_real_, mae = NA_real_, r_squared = NA_real_))
  err <- y[ok] - pred[ok]
  dev <- y[ok] - mean(y[ok])
  c(rmse = stable_rmse(err), mae = mean(abs(err)),
    r_squared = if (any(dev != 0)) 1 - stable_ss_ratio(err, dev) else NA_real_)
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
