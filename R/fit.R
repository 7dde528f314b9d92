# The model function and the search loop behind it.

#' Learn a fuzzy rule-based model
#'
#' Learns a small fuzzy rule-based system that predicts the response from the predictors, by
#' cooperative coevolution of a rules population and a membership-function population.
#'
#' A factor response is a classification: a two-level factor is learnt as one 0/1 output (1 for the
#' second level) cut at the threshold 0.5, a factor of \eqn{k > 2} levels as \eqn{k} one-hot 0/1
#' outputs, the class being the output with the largest prediction. A numeric response is a
#' regression, learnt on the response rescaled to [0, 1] over its range (predictions come back in
#' the response's units).
#'
#' Numeric and logical predictors are used as they are; an ordered factor by its level codes; an
#' unordered factor becomes 0/1 columns named \code{name=level} (one column for two levels, one per
#' level otherwise). Missing predictor values are allowed: a rule condition on a missing value is
#' skipped.
#'
#' The run is reproducible: the same data, parameters and \code{seed} give the same model. The
#' search is driven one generation at a time, which shows a progress bar in interactive sessions
#' and keeps the fitness of every generation; the result is the one the compiled one-call search
#' returns for the same data, parameters and seed.
#'
#' @param x a formula \code{response ~ predictors} (the formula interface), or a data frame or
#'   numeric matrix of predictors (the x/y interface).
#' @param data a data frame holding the variables of the formula.
#' @param y the response (x/y interface): a factor (classification) or numbers (regression).
#' @param params the parameters, from \code{\link{vantrel_params}} (or a partial nested list in the
#'   same layout); \code{NULL} uses the defaults.
#' @param seed a whole number that makes the run reproducible; \code{NULL} draws one from R's
#'   generator (it is stored in the result).
#' @param progress show a progress bar (only in interactive sessions).
#' @param verbose let the library log its progress on the standard error stream.
#' @param threads number of threads that score the populations: \code{NULL} for every core
#'   (\code{parallel::detectCores()}, at most the \code{mc.cores} option when it is set). The
#'   model is the same for every number of threads. The compiled routines and
#'   \code{VantrelWrapper} read the option \code{Rvantrel.threads} (default 1) instead.
#' @param ... parameter settings passed on to \code{\link{vantrel_params}}, such as
#'   \code{nb_rules = 5}; they override \code{params}.
#' @return An object of class \code{"vantrel"}, a plain list (it can be saved with
#'   \code{saveRDS}) holding:
#'   \item{search}{the result of the search: \code{fit} (fitness, training metrics, generations),
#'     \code{fuzzy_system} (the learnt system) and \code{params} (the completed parameters); an
#'     empty list when no system with a positive fitness was found.}
#'   \item{fitness_history}{the fitness of each generation 1, 2, \ldots of the search.}
#'   \item{seed}{the seed of the run.}
#'   \item{call}{the call.}
#'   \item{params}{the parameters given.}
#'   \item{response, predictors}{how the response and the predictors were encoded.}
#'   \item{input_ranges}{the training range of every input column.}
#'   \item{terms}{the model terms (formula interface) or \code{NULL}.}
#'   \item{training}{the number of rows and, for a classification, the confusion table of the
#'     training data.}
#'   \item{time}{the run time in seconds.}
#' @seealso \code{\link{vantrel_params}}, \code{\link{predict.vantrel}},
#'   \code{\link{summary.vantrel}}, \code{\link{plot.vantrel}}, \code{\link{vantrel_cv}}
#' @examples
#' fit <- vantrel(Species ~ ., iris, seed = 1, max_generations = 30)
#' fit
#' table(predict(fit, iris, type = "class"), iris$Species)
#'
#' # the x/y interface
#' fit2 <- vantrel(iris[, 1:4], iris$Species, seed = 1, max_generations = 30)
#' identical(coef(fit), coef(fit2))
#' @export
vantrel <- function(x, ...) UseMethod("vantrel")

#' @rdname vantrel
#' @export
vantrel.formula <- function(x, data, params = NULL, seed = NULL, progress = TRUE, verbose = FALSE,
                            threads = NULL, ...) {
  call <- match.call()
  call[[1]] <- as.name("vantrel")
  params <- merge_params(params, named_dots(..., .what = "parameter"),
                         names(formals(vantrel.formula)))
  mf <- formula_frame(x, data)
  vantrel_xy(mf$x, mf$y, mf$response, params, seed, progress, verbose, call, mf$terms, threads)
}

#' @rdname vantrel
#' @export
vantrel.default <- function(x, y, params = NULL, seed = NULL, progress = TRUE, verbose = FALSE,
                            threads = NULL, ...) {
  call <- match.call()
  call[[1]] <- as.name("vantrel")
  params <- merge_params(params, named_dots(..., .what = "parameter"),
                         names(formals(vantrel.default)))
  if (missing(y)) stop_user("the response is missing: give y, or use the formula interface")
  x <- predictors_frame(x)
  vantrel_xy(x, y, response_name_from(substitute(y)), params, seed, progress, verbose, call, NULL,
             threads)
}

predictors_frame <- function(x) {
  if (is.data.frame(x)) return(x)
  if (is.matrix(x) || is.atomic(x)) {
    if (is.atomic(x) && is.null(dim(x))) stop_user("x must be a data frame or a matrix of predictors")
    x <- as.data.frame(x, stringsAsFactors = FALSE)
    return(x)
  }
  stop_user("x must be a data frame or a matrix of predictors, or a formula")
}

# Evaluates a formula on the data, with friendly messages for what model.frame would report
# obscurely.
formula_frame <- function(formula, data) {
  if (!inherits(formula, "formula")) stop_user("x must be a formula such as y ~ .")
  if (missing(data) || !is.data.frame(data))
    stop_user("data must be a data frame holding the variables of the formula")
  if (length(formula) != 3)
    stop_user("the formula has no response; write it as response ~ predictors")
  if ("." %in% all.vars(formula) && any(is.na(names(data)) | !nzchar(names(data))))
    stop_user("every column of data needs a name when the formula uses '.'")
  vars <- setdiff(all.vars(formula), ".")
  absent <- setdiff(vars, names(data))
  absent <- absent[!vapply(absent, exists, logical(1), envir = environment(formula))]
  if (length(absent) > 0)
    stop_user("data has no column '", absent[1], "'", nearest_hint(absent[1], names(data)))
  tt <- stats::terms(formula, data = data)
  if (any(attr(tt, "order") > 1))
    stop_user("interaction terms are not supported; list the predictors with + only")
  mf <- stats::model.frame(tt, data, na.action = stats::na.pass, drop.unused.levels = FALSE)
  tt <- attr(mf, "terms")
  x <- mf[-1L]
  attr(x, "terms") <- NULL
  list(x = as.data.frame(x), y = mf[[1L]], response = names(mf)[1L],
       terms = stats::delete.response(tt))
}

vantrel_xy <- function(x, y, response_name, params, seed, progress, verbose, call, terms,
                       threads = 1L) {
  check_flag(progress, "progress")
  check_flag(verbose, "verbose")
  threads <- resolve_threads(threads)
  prep <- prepare_training(x, y, response_name, params)
  seed <- check_seed(seed)
  start <- proc.time()[["elapsed"]]
  run <- run_search(prep$data, prep$nb_out, prep$params, seed, progress, verbose, threads)
  model <- new_vantrel(run, seed, call, prep, prep$xe, terms)
  model$training <- training_summary(model, prep$xe, y)
  model$time <- proc.time()[["elapsed"]] - start
  model
}

# Checks and encodes the training data once; the search, or every fold of a cross-validation,
# then works on the numeric table it returns.
prepare_training <- function(x, y, response_name, params) {
  if (NROW(y) != nrow(x))
    stop_user("x has ", nrow(x), " rows but the response has ", NROW(y), " values")
  # First: with no rows, every later check would name a symptom (a missing response, empty levels).
  if (nrow(x) < MIN_ROWS)
    stop_user("too few rows: ", nrow(x), "; at least ", MIN_ROWS, " are needed to learn a model")
  layout <- predictor_layout(x)
  xe <- encode_predictors(x, layout, "the data")
  rs <- response_layout(y, response_name, layout$columns)
  check_training_inputs(xe, layout)
  params <- task_params(params, rs, layout)
  ye <- encode_response(y, rs)
  list(layout = layout, xe = xe, rs = rs, params = params, nb_out = length(rs$outputs),
       data = cbind(to_library_frame(xe), ye))
}

check_flag <- function(x, name) {
  if (!is.logical(x) || length(x) != 1 || is.na(x)) stop_user(name, " must be TRUE or FALSE")
}

new_vantrel <- function(run, seed, call, prep, xe, terms) {
  ranges <- vapply(xe, function(v) range(v, na.rm = TRUE), numeric(2))
  structure(list(search = run$search, fitness_history = run$fitness_history, seed = seed,
                 call = call, params = prep$params, response = prep$rs, predictors = prep$layout,
                 input_ranges = ranges, terms = terms, training = NULL, time = NA_real_),
            class = "vantrel")
}

training_summary <- function(model, xe, y) {
  out <- list(n = nrow(xe))
  if (length(model$search) == 0) return(out)
  if (model$response$type == "factor") {
    pred <- response_class(model, predict_outputs(model, xe))
    out$confusion <- table(observed = factor(as.character(y), levels = model$response$levels),
                           predicted = pred)
  }
  out
}

# Merges a params argument and named parameter settings into one checked parameter set.
merge_params <- function(params, dots, own_args) {
  base <- as_vantrel_params(params)
  if (length(dots) == 0) return(base)
  tab <- param_table()
  unknown <- setdiff(names(dots), tab$arg)
  if (length(unknown) > 0)
    stop_user("unknown parameter '", unknown[1], "'",
              nearest_hint(unknown[1], c(tab$arg, setdiff(own_args, c("x", "...")))))
  values <- params_to_values(base, tab)
  values[names(dots)] <- dots
  out <- build_params(values, tab)
  attr(out, "given") <- unique(c(attr(base, "given"), names(dots)))
  out
}

params_to_values <- function(params, tab = param_table()) {
  stats::setNames(lapply(seq_along(tab$arg), function(i) {
    v <- params[[tab$group[i]]][[tab$key[i]]]
    if (tab$kind[i] == "thresholds") v <- unlist(v)
    v
  }), tab$arg)
}

# Adapts the parameters to the task: regression weights when the user set none, features weights
# named by predictor, one threshold or one per output.
task_params <- function(params, rs, layout) {
  given <- attr(params, "given")
  fp <- params$fitness_params
  if (rs$type == "numeric" && !("metrics_weights" %in% given)) fp$metrics_weights <- regression_metrics_weights()
  n_thr <- length(unlist(fp$output_vars_defuzz_thresholds))
  if (n_thr != 1 && n_thr != length(rs$outputs))
    stop_user("threshold has ", n_thr, " values for ", length(rs$outputs),
              " output variables; give one value or one per output")
  fw <- fp$features_weights
  if (length(fw) > 0) {
    expanded <- list()
    for (nm in names(fw)) {
      cols <- if (nm %in% layout$columns) nm else layout$vars[[nm]]$columns
      if (is.null(cols))
        stop_user("features_weights names '", nm, "', which is not a predictor",
                  nearest_hint(nm, c(names(layout$vars), layout$columns)))
      expanded[cols] <- fw[[nm]]
    }
    fp$features_weights <- expanded[order(names(expanded), method = "radix")]
  }
  params$fitness_params <- fp
  params
}

# Drives the stepwise learner: the same set-up, draws and stop rule as the one-call search, so the
# result is identical to it, with the fitness of every generation recorded on the way.
run_search <- function(data, nb_out, params, seed, progress, verbose, threads = 1L) {
  # The learner takes its thread count from the option when it is built.
  learner <- with_threads(threads, methods::new(VantrelWrapper, data, as.integer(nb_out),
                                                params_for_library(params), as.integer(seed), verbose))
  max_gen <- params$global_params$max_generations
  max_fit <- params$global_params$max_fitness
  learner$start()
  # The first populations are scored but give the pair no fitness of its own, so the history,
  # like the library's, starts at generation 1.
  history <- rep(NA_real_, max_gen)
  bar <- NULL
  if (progress && interactive() && max_gen > 0) {
    bar <- utils::txtProgressBar(min = 0, max = max_gen, style = 3)
    on.exit(close(bar))
  }
  gen <- 0L
  while (gen < max_gen) {
    gen <- gen + 1L
    fitness <- learner$next_gen()
    history[gen] <- fitness
    if (!is.null(bar)) utils::setTxtProgressBar(bar, gen)
    if (isTRUE(fitness >= max_fit)) break
  }
  if (!is.null(bar)) utils::setTxtProgressBar(bar, max_gen)
  search <- learner$describeBestSystem()
  if (isTRUE(search$fit$fitness <= 0)) search <- list()
  list(search = search, fitness_history = history[seq_len(gen)])
}
