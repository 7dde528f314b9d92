# Cross-validation with several seeds per fold, run through the future framework.

#' Cross-validation and multi-seed search
#'
#' Splits the rows into \code{folds} folds (stratified by class for a classification), learns a
#' model on all folds but one and scores it on the held-out fold, for every fold. Each fold runs
#' \code{restarts} searches from different seeds and keeps the one of best training fitness. A
#' final model is learnt the same way on all the rows. Every model is then simplified as
#' \code{\link{vantrel}} does by default, on its own training rows.
#'
#' The searches run through \code{future.apply::future_lapply}, so the plan set with
#' \code{future::plan()} decides where: sequentially (the default), on the cores of this machine
#' (\code{plan(multisession)}) or on a cluster. Every search gets its own seed, derived from
#' \code{seed}, and draws nothing from R's generator, so the results are identical whatever the
#' plan (apart from the run times).
#'
#' Progress is reported through the \code{progressr} package, when it is installed, one step per
#' search on whichever worker it runs: wrap the call in \code{progressr::with_progress()} or set
#' \code{progressr::handlers(global = TRUE)} to see it; otherwise nothing is shown.
#'
#' @inheritParams vantrel
#' @param folds number of folds, between 2 and the number of rows.
#' @param seed a whole number from which the folds and the seeds of all searches are derived;
#'   \code{NULL} draws one from R's generator (it is stored in the result).
#' @param restarts number of searches per fold (1 to 1000), from different seeds; the best by
#'   training fitness is kept. \code{NULL} (the default) sizes it to all the rows as
#'   \code{\link{vantrel}} does, so every fold searches as the final model does.
#' @param threads number of threads of each search (\code{NULL}: every core, at most the
#'   \code{mc.cores} option). The default 1 suits plans that already run searches side by side;
#'   the results do not depend on it.
#' @param ... parameter settings passed on to \code{\link{vantrel_params}}.
#' @return An object of class \code{"vantrel_cv"}, a list holding \code{folds} (a data frame with one
#'   row per fold: rows learnt and held out, the seed kept, the training fitness, the test fitness
#'   and the held-out metrics of \code{\link{vantrel_cv_methods}}, the number of rules, the
#'   generations run, the run time), \code{accuracy} (the mean held-out class accuracy of a classification) or
#'   \code{rmse} (the mean held-out rmse of a regression), \code{models} (the model kept for each
#'   fold), \code{model} (the best of \code{restarts} searches on all the rows: the model to use),
#'   \code{fold_of_row} (the fold of each row), \code{seeds} (the seeds of the searches, one row
#'   per fold and a last row for the final model, one column per restart, or per class and
#'   restart with one search per class), \code{seed} and \code{call}. With one search per class
#'   (\code{one_vs_rest}), every class model of a fold is the best of its own \code{restarts}
#'   searches; the seed column of \code{folds} is then \code{NA} (each class model keeps its seed).
#' @seealso \code{\link{vantrel}}, \code{\link{vantrel_cv_methods}} (print, summary,
#'   as.data.frame, predict)
#' @examples
#' cv <- vantrel_cv(Species ~ ., iris, folds = 3, seed = 1, max_generations = 15)
#' cv
#' cv$folds
#' \donttest{
#' # on two local cores
#' if (requireNamespace("future", quietly = TRUE)) {
#'   future::plan(future::multisession, workers = 2)
#'   cv2 <- vantrel_cv(Species ~ ., iris, folds = 3, seed = 1, max_generations = 15)
#'   future::plan(future::sequential)
#'   identical(cv2$folds$accuracy, cv$folds$accuracy)
#' }
#' }
#' @export
vantrel_cv <- function(x, ...) UseMethod("vantrel_cv")

#' @rdname vantrel_cv
#' @export
vantrel_cv.formula <- function(formula, data, subset, na.action, folds = 10, seed = NULL,
                               restarts = NULL, params = NULL, verbose = FALSE, threads = 1,
                               objective = c("accuracy", "balanced"), one_vs_rest = NULL,
                               sharpen = TRUE, sample_rows = NULL, ...) {
  if (missing(formula) && "x" %in% ...names()) {
    # The formula named x, as the generic's first argument is called.
    mc <- match.call()
    names(mc)[names(mc) == "x"] <- "formula"
    mc[[1]] <- vantrel_cv.formula
    return(eval(mc, parent.frame()))
  }
  call <- match.call()
  call[[1]] <- as.name("vantrel_cv")
  params <- merge_params(params, model_dots(...), names(formals(vantrel_cv.formula)))
  mf <- formula_frame(formula, data, if (!missing(subset)) substitute(subset),
                      if (missing(na.action)) na_response else na.action)
  cv_xy(mf$x, mf$y, mf$response, params, folds, seed, restarts, verbose, call, mf$design,
        threads, objective, one_vs_rest, sharpen, sample_rows)
}

#' @rdname vantrel_cv
#' @export
vantrel_cv.default <- function(x, y, folds = 10, seed = NULL, restarts = NULL, params = NULL,
                               verbose = FALSE, threads = 1, objective = c("accuracy", "balanced"),
                               one_vs_rest = NULL, sharpen = TRUE, sample_rows = NULL, ...) {
  if (formula_given(if (!missing(x)) x, if (!missing(y)) y, ...))
    return(call_formula_method(match.call(), vantrel_cv.formula, parent.frame()))
  call <- match.call()
  call[[1]] <- as.name("vantrel_cv")
  params <- merge_params(params, model_dots(...), names(formals(vantrel_cv.default)))
  if (missing(y)) stop_user("the response is missing: give y, or use the formula interface")
  name <- response_name_of(y, substitute(y))
  cv_xy(predictors_frame(x), response_column(y), name, params, folds, seed, restarts, verbose, call,
        NULL, threads, objective, one_vs_rest, sharpen, sample_rows)
}

cv_xy <- function(x, y, response_name, params, folds, seed, restarts, verbose, call, design,
                  threads = 1L, objective = OBJECTIVES, one_vs_rest = NULL, sharpen = TRUE,
                  sample_rows = NULL) {
  check_flag(verbose, "verbose")
  sharpen_tolerance(sharpen)
  sample_rows <- check_sample_rows(sample_rows)
  threads <- resolve_threads(threads)
  objective <- check_objective(objective)
  prep <- prepare_training(x, y, response_name, params, objective)
  n <- nrow(prep$xe)
  if (!is_whole_number(folds) || folds < 2)
    stop_user("folds must be a whole number of at least 2, not ", show_value(folds))
  if (folds > n)
    stop_user("folds (", folds, ") exceeds the number of rows (", n, "); use at most ", n, " folds")
  restarts <- check_restarts(restarts, n)
  check_one_vs_rest(one_vs_rest)
  folds <- as.integer(folds)
  seed <- check_seed(seed)
  ovr <- uses_one_vs_rest(one_vs_rest, prep$rs)
  # The searches of a model: one, or one per class.
  parts <- if (ovr) class_preparations(x, y, response_name, params, objective, prep$rs, large = n > SAMPLE_ROWS)
           else list(prep)
  n_parts <- length(parts)
  plan <- with_local_seed(seed, {
    fold_of_row <- assign_folds(y, prep$rs, folds)
    seeds <- sample.int(.Machine$integer.max, (folds + 1L) * n_parts * restarts)
    list(fold_of_row = fold_of_row, seeds = seeds)
  })
  # Fold 0 is the final model on every row.
  tasks <- lapply(seq_along(plan$seeds), function(i) {
    list(fold = (i - 1L) %/% (n_parts * restarts), part = (i - 1L) %/% restarts %% n_parts + 1L,
         seed = plan$seeds[i])
  })
  # The searches draw nothing from R's generator; the fixed future.seed only keeps the framework
  # from warning about it, and the caller's stream is restored afterwards.
  step <- cv_progressor(length(tasks))
  search_parts <- lapply(parts, function(p) c(p[c("data", "nb_out", "params")],
                                               list(sampling = search_sampling(sample_rows, p$rs))))
  runs <- with_rng_preserved(
    future.apply::future_lapply(tasks, cv_task, parts = search_parts, fold_of_row = plan$fold_of_row,
                                verbose = verbose, step = step, threads = threads,
                                future.seed = seed, future.packages = "Rvantrel"))
  # The same choice among restarts as vantrel() makes, for each search of the model.
  fold_model <- function(fold, rows) {
    fold_runs <- lapply(seq_len(n_parts), function(j)
      best_run(runs[vapply(tasks, function(t) t$fold == fold && t$part == j, logical(1))]))
    part_models <- function(sharpen) lapply(seq_len(n_parts), function(j) {
      run <- fold_runs[[j]]
      model <- model_from_run(run, run$seed, NULL, parts[[j]], rows, design, TRUE,
                              if (ovr) parts[[j]]$y else y, sharpen)
      model$time <- run$time
      model
    })
    if (!ovr) return(part_models(sharpen)[[1]])
    one_vs_rest_within(part_models, function(models) {
      model <- one_vs_rest_model(models, NA_integer_, NULL, prep, design, y, rows)
      model$time <- sum(vapply(models, function(m) m$time, numeric(1)))
      model
    }, sharpen)
  }
  models <- vector("list", folds)
  rows <- vector("list", folds)
  for (k in seq_len(folds)) {
    train <- plan$fold_of_row != k
    model <- fold_model(k, train)
    model$na.action <- NULL
    models[[k]] <- model
    rows[[k]] <- fold_row(k, model, prep$xe[!train, , drop = FALSE], y[!train], sum(train))
  }
  final <- fold_model(0L, rep(TRUE, n))
  table <- do.call(rbind, rows)
  # Tasks run the final model (fold 0) first; the table lists it last.
  seeds <- matrix(plan$seeds, ncol = n_parts * restarts, byrow = TRUE)[c(2:(folds + 1L), 1L), , drop = FALSE]
  rownames(seeds) <- c(paste0("fold", seq_len(folds)), "all")
  if (ovr) colnames(seeds) <- paste0(rep(prep$rs$levels, each = restarts), if (restarts > 1)
    paste0(".", rep(seq_len(restarts), n_parts)))
  out <- list(folds = table, models = models, model = final, fold_of_row = plan$fold_of_row,
              seeds = seeds, restarts = restarts, seed = seed, call = call)
  if (prep$rs$type == "factor") out$accuracy <- mean(table$accuracy)
  else out$rmse <- mean(table$rmse)
  structure(out, class = "vantrel_cv")
}

# progressr carries progress from any future worker to the user's handlers, and reports nothing
# unless the user asked for it (with_progress() or handlers(global = TRUE)).
cv_progressor <- function(steps) {
  if (!requireNamespace("progressr", quietly = TRUE)) return(function(...) NULL)
  progressr::progressor(steps = steps, envir = parent.frame())
}

# One search of a cross-validation; runs on whichever worker the plan chooses, and depends on
# nothing but its arguments.
cv_task <- function(task, parts, fold_of_row, verbose, step = function(...) NULL, threads = 1L) {
  start <- proc.time()[["elapsed"]]
  p <- parts[[task$part]]
  rows <- if (task$fold == 0L) rep(TRUE, nrow(p$data)) else fold_of_row != task$fold
  run <- run_search(take_rows(p$data, rows), p$nb_out, p$params, task$seed, NULL, verbose,
                    threads, p$sampling)
  step(if (task$fold == 0L) "model on all rows" else paste("fold", task$fold))
  run$seed <- task$seed
  run$time <- proc.time()[["elapsed"]] - start
  run
}

# Deals the rows of each class in turn, in random order, over the folds, so that every fold holds
# about the same share of each class.
assign_folds <- function(y, rs, folds) {
  if (is.data.frame(y)) y <- y[[1]]
  n <- length(y)
  order_rows <- if (rs$type == "factor") {
    cls <- factor(as.character(y), levels = rs$levels)
    unlist(lapply(split(seq_len(n), cls), function(i) i[sample.int(length(i))]), use.names = FALSE)
  } else {
    sample.int(n)
  }
  fold_of_row <- integer(n)
  fold_of_row[order_rows] <- (seq_len(n) - 1L) %% folds + 1L
  fold_of_row
}

fold_row <- function(k, model, xe_test, y_test, n_train) {
  found <- has_system(model)
  ev <- if (found) eval_encoded(model, xe_test, y_test, paste0("the held-out rows of fold ", k))
  out <- data.frame(fold = k, n_train = n_train, n_test = nrow(xe_test), seed = model$seed,
                    train_fitness = if (found) model_fit(model)$fitness else NA_real_,
                    test_fitness = if (found) ev$fitness else NA_real_,
                    stringsAsFactors = FALSE)
  keys <- setdiff(cv_metric_names(model$response), c("agreement", "reading_rmse"))
  metrics <- if (found) task_metrics(model, predict_outputs(model, xe_test), y_test) else
    stats::setNames(rep(NA_real_, length(keys)), keys)
  out[keys] <- as.list(metrics[keys])
  # How often the reading of the rules gives the model's prediction on the held-out rows.
  if (model$response$type == "factor") {
    out$agreement <- if (found) reading_agreement(model, xe_test)$agreement else NA_real_
  } else {
    out$reading_rmse <- if (found) reading_agreement(model, xe_test, y_test)$rmse[["reading"]] else NA_real_
  }
  out$rules <- nb_shown_rules(model)  # as print lists them: a repeated rule once
  out$generations <- max(vapply(if (is_one_vs_rest(model)) model$classes else list(model),
                                function(m) length(m$fitness_history), integer(1)))
  out$time <- model$time
  out
}

cv_metric_names <- function(rs) {
  if (rs$type == "numeric") return(c("rmse", "mae", "r_squared", "reading_rmse"))
  c("accuracy", "kappa", if (length(rs$levels) == 2) c("sensitivity", "specificity", "ppv"), "agreement")
}

# Mean, sd, min and max over the folds of every held-out metric.
cv_metric_table <- function(x) {
  keys <- cv_metric_names(x$model$response)
  rows <- lapply(keys, function(k) {
    v <- x$folds[[k]]
    ok <- !is.na(v)
    data.frame(metric = k, mean = if (any(ok)) mean(v[ok]) else NA_real_,
               sd = if (sum(ok) > 1) stable_sd(v[ok]) else NA_real_,
               min = if (any(ok)) min(v[ok]) else NA_real_, max = if (any(ok)) max(v[ok]) else NA_real_,
               folds = sum(ok), stringsAsFactors = FALSE)
  })
  do.call(rbind, rows)
}

#' Summaries of a cross-validation
#'
#' \code{print()} gives the mean, standard deviation, minimum and maximum over the folds of each
#' held-out metric: accuracy and Cohen's kappa for a classification (with the sensitivity,
#' specificity and ppv of the second level for two classes), rmse, mae and r_squared for a
#' regression (see \code{\link{summary.vantrel}} for their meaning), and the reading's agreement:
#' the share of held-out rows on which the rules as a person reads them give the model's class
#' (\code{agreement}), or their RMSE (\code{reading_rmse}) for a regression (see
#' \code{\link{print.vantrel}}). \code{summary()} adds the table of the folds: for each, its
#' held-out rows, these metrics and the rules of its model. A fold whose search found no system
#' counts as \code{NA} and is left out of the figures. \code{as.data.frame()} gives one row per
#' fold with every column; \code{predict()} predicts with the model learnt on all the rows.
#'
#' @param x,object a result of \code{\link{vantrel_cv}}.
#' @param digits significant digits to print.
#' @param row.names,optional not used.
#' @param newdata,type as for \code{\link{predict.vantrel}}.
#' @param ... not used; an argument of another name is an error.
#' @return \code{summary()}: a list of class \code{"summary.vantrel_cv"} holding \code{metrics}
#'   (a data frame: metric, mean, sd, min, max and the number of folds counted), \code{fold_table}
#'   (a data frame: fold, n_test, the held-out metrics and rules, one row per fold), \code{folds},
#'   \code{restarts}, \code{seed}, \code{rules} (per fold) and \code{time} (mean search time).
#'   \code{as.data.frame()}: the data frame of the folds. \code{predict()}: as
#'   \code{\link{predict.vantrel}}.
#' @examples
#' cv <- vantrel_cv(Species ~ ., iris, folds = 3, seed = 1, max_generations = 15)
#' summary(cv)
#' as.data.frame(cv)
#' head(predict(cv, iris, type = "class"))
#' @name vantrel_cv_methods
NULL

#' @rdname vantrel_cv_methods
#' @export
summary.vantrel_cv <- function(object, ...) {
  check_dots("summary", summary.vantrel_cv, ...)
  keys <- c("fold", "n_test", cv_metric_names(object$model$response), "rules")
  structure(list(metrics = cv_metric_table(object), fold_table = object$folds[intersect(keys, names(object$folds))],
                 folds = nrow(object$folds),
                 restarts = object$restarts, seed = object$seed, rules = object$folds$rules,
                 time = mean(object$folds$time), one_vs_rest = is_one_vs_rest(object$model)),
            class = "summary.vantrel_cv")
}

#' @rdname vantrel_cv_methods
#' @export
print.summary.vantrel_cv <- function(x, digits = 3, ...) {
  check_dots("print", print.summary.vantrel_cv, ...)
  print_cv_overview(x, digits)
  tab <- x$fold_table
  if (!is.null(tab)) {
    cat("\nHeld-out rows of each fold:\n")
    shown <- !(names(tab) %in% c("fold", "n_test", "rules"))
    tab[shown] <- lapply(tab[shown], format_metric, digits = digits)
    print(tab, row.names = FALSE)
  }
  invisible(x)
}

# The lines print() and summary() of a cross-validation share: the set-up, the metrics over the
# folds, the rules and the search time.
print_cv_overview <- function(x, digits) {
  cat(x$folds, "-fold cross-validation, ", if (isTRUE(x$one_vs_rest)) "one model per class, ",
      x$restarts, " search", if (x$restarts > 1) "es", if (isTRUE(x$one_vs_rest)) " per class",
      " per fold, seed ", x$seed, "\n", sep = "")
  cat("Held-out metrics over the folds:\n")
  m <- x$metrics
  tab <- data.frame(lapply(m[c("mean", "sd", "min", "max")], format_metric, digits = digits),
                    row.names = m$metric, check.names = FALSE)
  print(tab, right = TRUE)
  if (any(m$folds < x$folds)) cat("(folds without a model are left out)\n")
  cat("Rules per model: ", paste(x$rules, collapse = ", "), "\n", sep = "")
  cat("Search time per fold: ", format(x$time, digits = 2), " s on average\n", sep = "")
}

#' @rdname vantrel_cv_methods
#' @export
print.vantrel_cv <- function(x, digits = 3, ...) {
  check_dots("print", print.vantrel_cv, ...)
  print_cv_overview(summary(x), digits)
  cat("The model learnt on all rows is in $model; summary() shows each fold.\n")
  invisible(x)
}

#' @rdname vantrel_cv_methods
#' @export
as.data.frame.vantrel_cv <- function(x, row.names = NULL, optional = FALSE, ...) {
  # data.frame() and friends hand these on to every as.data.frame() method.
  check_dots("as.data.frame", as.data.frame.vantrel_cv, ...,
             also = c("stringsAsFactors", "cut.names", "col.names", "fix.empty.names", "check.names"))
  x$folds
}

#' @rdname vantrel_cv_methods
#' @export
predict.vantrel_cv <- function(object, newdata, type = c("response", "class", "prob"), ...) {
  check_dots("predict", predict.vantrel_cv, ...)
  type <- if (missing(type)) "response" else match_choice(type, c("response", "class", "prob"), "type")
  predict.vantrel(object$model, newdata, type = type)
}
