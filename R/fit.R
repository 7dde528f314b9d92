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
#' With \code{simplify = TRUE}, the system the search found is then simplified: each rule in turn,
#' from the last to the first, is removed when the training fitness (as the search computes it,
#' with the model's parameters) stays at least the search's fitness less 0.001; then, rule by
#' rule, each input condition (from the last) of a rule with several, and each conclusion of a rule
#' with several, is removed on the same test; both passes repeat until nothing more can go. So the
#' fitness loses at most 0.001 in all (the rmse term of the default fitness moves with nearly every
#' removal: without this margin, even duplicate rules would stay). The result is
#' deterministic, so the same seed still gives the same model; the search's own result stays in
#' \code{search}.
#'
#' With \code{sharpen = TRUE}, a step after the simplification makes the rules read as the model
#' predicts (see \code{\link{print.vantrel}} for the reading): rules with the same conditions and
#' conclusions on different outputs become one rule (the model predicts the same); a rule that
#' repeats another, or holds only where another rule of the same conclusions holds, is removed
#' where the training fitness allows (within the simplification's loss); two classes get the
#' threshold that gives a tie of votes to the class with more training rows; then, one at a time,
#' the transition between two neighbouring sets narrows (to a vertical edge, or to half its width)
#' and rules and conditions go, whenever that raises the share of training rows on which the
#' reading gives the model's class (for a regression, lowers the reading's RMSE over the model's)
#' while the model's training accuracy stays within \code{sharpen} (0.02 for \code{TRUE}) of what
#' it was (for a regression, its training RMSE within that share). With one model per class, the
#' step runs in each class model, and the whole model's training accuracy is held to the same
#' tolerance: where the class models' steps together lose more, each class model takes the step
#' without any loss of its own, and where even that loses more, the class models stay as simplified.
#' What the step makes is the model: \code{predict}, model files and the command-line tool use
#' it; \code{search} keeps the search's own system.
#'
#' With \code{one_vs_rest}, each class gets a two-class model of its own, learnt on the class
#' against all the others (levels \code{"NOT x"} and \code{"x"}, so its rules read \code{IS x} and
#' \code{IS NOT x}) with its own fuzzy sets, its share of the rules (\code{nb_rules} divided by the
#' number of classes, rounded down, at least 1; at least 2 on a table of more than 5000 rows when
#' \code{nb_rules} is not given), its own seed drawn from \code{seed}, its own
#' restarts and simplification. The class predicted is the one whose model gives the largest
#' output, and the probabilities are these outputs divided by their sum, as for a model of one
#' output per class. A single search of one output per class shares one rule budget and one set
#' of memberships among all classes, which underfits when the classes are many. The class models
#' are in \code{classes}; \code{print}, \code{summary}, \code{coef}, \code{predict},
#' \code{\link{vantrel_explain}} and \code{\link{vantrel_cv}} combine them, \code{plot} draws
#' each, and \code{\link{vantrel_write}} writes one class model at a time.
#'
#' With more training rows than \code{sample_rows}, each search (each restart, each class model of
#' \code{one_vs_rest}, each fold of \code{\link{vantrel_cv}}) runs on a sample of that many rows,
#' which keeps its cost from growing with the rows. For a classification every class gets its share
#' of the sample (rounded, at least one row). The rows that hold the smallest and the largest value
#' of every column are always in it (they count in its size, and make it larger only when they
#' alone outnumber it), so the fuzzy sets are placed on the same grid as with all the rows. R's generator, set from the search's seed, draws the sample and is
#' then put back as it was, so the same seed gives the same sample, and the same model, at any number
#' of threads. The simplification, the step for the reading and every reported figure use all the
#' rows. Both steps try each candidate on the search's sample first and score on all the rows only
#' those that pass there (for the simplification, a fitness on the sample within 0.01 of its floor
#' there; for the step for the reading, a higher agreement of the reading), so each change they make
#' holds on all the rows. The
#' population sizes and the number of restarts follow all the rows. Data of at most
#' \code{sample_rows} rows is learnt exactly as with \code{sample_rows = Inf}. \code{print} and
#' \code{summary} say when the search ran on a sample.
#'
#' Memory: count from R's own baseline, the session with the package loaded before the data exist,
#' and the size of the training data as doubles (rows times the response and the predictors'
#' columns, 8 bytes each). At its peak a fit holds the data, at most about 1.5 times their size more
#' (the library's copy of the columns a step reads, predictions and classes of every row, R's
#' garbage, which the steps on a table of 50,000 rows or more free before each pass over it and the
#' reading after each block of 65,536 rows), and a part that does not grow with the rows, 60 to 80
#' MB at two threads: the search's populations and the memberships it caches on its sample (about 25
#' MB per thread at 20 predictors, 128 MB at most), freed when R collects the learner, at once after
#' a search on a table of 50,000 values or more, and R's own working memory. So the peak stays
#' within the baseline plus 3 times the data as doubles, the data themselves included, once the data
#' outweigh that fixed part; below, the fixed part comes on top. In the package's scale benchmark
#' (20 predictors, two threads, a baseline of 69 MB), 1,000,000 rows (160 MB as doubles) peaked at
#' 461 MB for two classes and at 487 to 509 MB for a regression (four runs), within the 550 MB of
#' that rule; 100,000 rows (16 MB) at 149 MB (rule: 117 MB), 10,000 rows at 137 and 133 MB (74 MB).
#' A predictor that is already a double without missing values is not copied. A long fit shows its
#' progress and the time left in interactive sessions, the steps on all the rows of a large table
#' after the search too, and stops within a second of an interrupt (Ctrl-C or Esc), leaving the
#' session as it was.
#'
#' The run is reproducible: the same data, parameters and \code{seed} give the same model. The
#' search is driven one generation at a time, which shows a progress bar in interactive sessions
#' and keeps the fitness of every generation; the result is the one the compiled one-call search
#' returns for the same data, parameters and seed.
#'
#' @param formula a formula \code{response ~ predictors}, read as R's modelling functions read it:
#'   \code{.} for every other column, \code{- x} to leave a column out, transformations such as
#'   \code{log(x)} or \code{I(x^2)} (each one predictor), interactions such as \code{a:b} or
#'   \code{a * b} (the columns of the design matrix, as \code{\link{model.matrix}} builds them) and
#'   matrix terms such as \code{poly(x, 2)}. An \code{offset()} is refused.
#' @param data a data frame holding the variables of the formula.
#' @param subset an optional expression, evaluated in \code{data}, selecting the rows to learn from
#'   (as in \code{lm}); factor levels left without rows are dropped.
#' @param na.action what to do with missing values. By default the rows whose response is missing
#'   are left out (\code{print} and \code{summary} say how many, \code{fitted()} has no value for
#'   them) and the others are kept: a missing predictor is handled by the model (a rule condition
#'   on it is skipped). \code{na.omit} drops the rows with a missing value in any variable of the
#'   formula, \code{na.exclude} does the same but pads \code{fitted()} and \code{residuals()} with
#'   \code{NA} for the dropped rows, and \code{na.fail} refuses data with any missing value. As in
#'   \code{rpart}, whose trees also handle missing predictors, the option \code{na.action} is not
#'   consulted: its usual value, \code{na.omit}, would drop the rows the model can use.
#' @param x a data frame or numeric matrix of predictors (the x/y interface).
#' @param y the response (x/y interface): a factor (classification) or numbers (regression), or a
#'   one-column data frame holding it. A formula given as \code{y} with a data frame as \code{x}
#'   (\code{iris |> vantrel(Species ~ .)}) is taken as the formula and its data.
#' @param params the parameters, from \code{\link{vantrel_params}} (or a partial nested list in the
#'   same layout); \code{NULL} uses the defaults.
#' @param seed a whole number that makes the run reproducible; \code{NULL} draws one from R's
#'   generator (it is stored in the result).
#' @param progress show one progress bar over all the searches of the call (only in interactive
#'   sessions).
#' @param verbose let the library log its progress on the standard error stream.
#' @param simplify after the search, remove the rules, then the conditions, that the training
#'   fitness does not need (see Details); \code{FALSE} keeps the search's system as it is; a
#'   number sets the loss of training fitness to tolerate (\code{TRUE} is 0.001, \code{0} allows
#'   no loss at all).
#' @param sharpen after the simplification, make the rules read as the model predicts (see
#'   Details and \code{\link{print.vantrel}}): \code{TRUE}, \code{FALSE} to keep the simplified
#'   system, or a number: the training accuracy the step may give up (for a regression, the share of
#'   training RMSE it may add); \code{TRUE} is 0.02.
#' @param threads number of threads that score the populations: \code{NULL} for every core
#'   (\code{parallel::detectCores()}, at most the \code{mc.cores} option when it is set). The
#'   model is the same for every number of threads. The compiled routines and
#'   \code{VantrelWrapper} read the option \code{Rvantrel.threads} (default 1) instead.
#' @param objective what the search of a classification maximises when \code{metrics_weights} are
#'   not given: \code{"accuracy"} (the default) the share of right answers, \code{"balanced"} the
#'   sensitivity and specificity of every output (each class counts the same, whatever its size).
#'   Both add the rmse of the 0/1 outputs, which guides the search where the rates are flat. The
#'   weights are written into the model's parameters. A regression always minimises the rmse.
#'   Accuracy is the default because it is what a classifier is judged on: in the package's
#'   cross-validation benchmark it gained 1.7 points on pima (imbalanced classes) and moved the
#'   other sets by at most about a point.
#' @param restarts number of searches (1 to 1000): the first from \code{seed} itself, the others
#'   from seeds drawn from it; the one of best training fitness is kept (and then simplified), as
#'   in each fold of \code{\link{vantrel_cv}}. Each restart costs one search. \code{NULL} (the
#'   default) sizes it to the rows: 1 from 267 rows, 2 from 160, 3 below (\code{round(400 / rows)}),
#'   so that a small data set gets about the search time of one of 400 rows; in the package's
#'   cross-validation benchmark this gained 0.7, 0.1 and 5.0 points on its three sets under 200
#'   rows (iris, wine, glass) over a single search.
#' @param one_vs_rest learn a classification as one search per class, each class against the
#'   rest (see Details): \code{TRUE} or \code{FALSE}; \code{NULL} (the default) does so from four
#'   classes on.
#' @param sample_rows above this many training rows, each search runs on a sample of this many rows
#'   (see Details); \code{NULL} (the default) is 5000, \code{Inf} never samples. A whole number of
#'   at least 10. In the package's scale benchmark (20,000 rows, 20 columns), a search on 5000 rows
#'   matched the held-out accuracy of a search on all of them for a quarter of the time.
#' @param ... parameter settings passed on to \code{\link{vantrel_params}}, such as
#'   \code{nb_rules = 5}; they override \code{params}. Row weights are not supported: a
#'   \code{weights} argument is refused.
#' @return An object of class \code{"vantrel"}, a plain list (it can be saved with
#'   \code{saveRDS}) holding:
#'   \item{search}{the result of the search: \code{fit} (fitness, training metrics, generations),
#'     \code{fuzzy_system} (the learnt system) and \code{params} (the completed parameters); an
#'     empty list when no system with a positive fitness was found.}
#'   \item{fuzzy_system}{the system the methods use: the simplified one, or the search's with
#'     \code{simplify = FALSE}.}
#'   \item{fit}{its fitness and training metrics.}
#'   \item{simplified, sharpened}{whether the search's system was simplified, and then made to read as
#'     it predicts.}
#'   \item{rule_steps}{how many rules the simplification removed, how many were merged with a rule of
#'     the same conditions, and how many the step for the reading removed.}
#'   \item{reading}{how well the reading of the rules agrees with the model on the training rows:
#'     \code{agreement} (the share of rows with the same class) for a classification, \code{rmse}
#'     (the reading's and the model's) for a regression.}
#'   \item{statistics}{the coverage, contribution and precision of every rule and the importance
#'     of every input the rules use, on the training data (see \code{\link{coef.vantrel}} and
#'     \code{\link{summary.vantrel}}).}
#'   \item{fitness_history}{the fitness of each generation 1, 2, \ldots of the search.}
#'   \item{seed}{the seed of the run.}
#'   \item{call}{the call.}
#'   \item{params}{the parameters given.}
#'   \item{response, predictors}{how the response and the predictors were encoded; for three
#'     classes or more, \code{response$counts} holds the training rows of each class.}
#'   \item{input_ranges}{the training range of every input column.}
#'   \item{quantiles}{101 quantiles (0\%, 1\%, \ldots, 100\%) of every input column and, for a
#'     regression, of the response on the [0, 1] scale the library learns it on: the labels of the
#'     printed rules are read from them (see \code{\link{print.vantrel}}).}
#'   \item{terms}{the model terms (formula interface) or \code{NULL}.}
#'   \item{design}{how the formula's terms become input columns (formula interface) or \code{NULL}.}
#'   \item{na.action}{the rows dropped by \code{na.action}, if any.}
#'   \item{training}{the number of rows and, for a classification, the confusion table of the
#'     training data.}
#'   \item{time}{the run time in seconds.}
#'   \item{search_rows}{after a search on a sample, the rows of its sample (absent otherwise).}
#'   \item{restarts}{with more than one restart: the seed and training fitness of each search, and
#'     which one was kept.}
#'   A model of one search per class (class \code{c("vantrel_ovr", "vantrel")}) holds instead of
#'   \code{search}, \code{fuzzy_system}, \code{statistics} and \code{fitness_history} of its own
#'   the list \code{classes}: one two-class model as above per class, named by class; its
#'   \code{fit} holds the means of their fitness and metrics.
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
#'
#' # formulas mean what they mean to lm()
#' fit3 <- vantrel(mpg ~ . - cyl - disp, mtcars, subset = hp < 300, seed = 1, max_generations = 10)
#' fit3$predictors$columns
#' @export
vantrel <- function(x, ...) UseMethod("vantrel")

#' @rdname vantrel
#' @export
vantrel.formula <- function(formula, data, subset, na.action, params = NULL, seed = NULL,
                            progress = TRUE, verbose = FALSE, simplify = TRUE, sharpen = TRUE,
                            threads = NULL, objective = c("accuracy", "balanced"), restarts = NULL,
                            one_vs_rest = NULL, sample_rows = NULL, ...) {
  if (missing(formula) && "x" %in% ...names()) {
    # The formula named x, as the generic's first argument is called.
    mc <- match.call()
    names(mc)[names(mc) == "x"] <- "formula"
    mc[[1]] <- vantrel.formula
    return(eval(mc, parent.frame()))
  }
  call <- match.call()
  call[[1]] <- as.name("vantrel")
  dots <- model_dots(...)
  params <- merge_params(params, dots, names(formals(vantrel.formula)))
  mf <- formula_frame(formula, data, if (!missing(subset)) substitute(subset),
                      if (missing(na.action)) na_response else na.action)
  vantrel_xy(mf$x, mf$y, mf$response, params, seed, progress, verbose, call, mf$design, simplify,
             threads, objective, restarts, one_vs_rest, sharpen, sample_rows)
}

#' @rdname vantrel
#' @export
vantrel.default <- function(x, y, params = NULL, seed = NULL, progress = TRUE, verbose = FALSE,
                            simplify = TRUE, sharpen = TRUE, threads = NULL,
                            objective = c("accuracy", "balanced"), restarts = NULL, one_vs_rest = NULL,
                            sample_rows = NULL, ...) {
  if (formula_given(if (!missing(x)) x, if (!missing(y)) y, ...))
    return(call_formula_method(match.call(), vantrel.formula, parent.frame()))
  call <- match.call()
  call[[1]] <- as.name("vantrel")
  params <- merge_params(params, model_dots(...), names(formals(vantrel.default)))
  if (missing(y)) stop_user("the response is missing: give y, or use the formula interface")
  x <- predictors_frame(x)
  name <- response_name_of(y, substitute(y))
  vantrel_xy(x, response_column(y), name, params, seed, progress, verbose, call, NULL, simplify,
             threads, objective, restarts, one_vs_rest, sharpen, sample_rows)
}

# Looks at the names of `...` only: forcing them would evaluate a subset outside its data.
formula_given <- function(x, y, ...) {
  (inherits(y, "formula") && is.data.frame(x)) || "formula" %in% ...names()
}

# Swapped arguments (as a pipe writes them) or the formula given by name: the default method's call
# `mc` is evaluated again as a call of the formula method.
call_formula_method <- function(mc, method, env) {
  names(mc)[names(mc) == "x"] <- "data"
  names(mc)[names(mc) == "y"] <- "formula"
  mc[[1]] <- method
  eval(mc, env)
}

# The `...` of the model functions hold parameter settings; a few names R users reach for out of
# habit get a message of their own instead of "unknown parameter".
model_dots <- function(...) {
  dots <- named_dots(..., .what = "parameter")
  if ("weights" %in% names(dots))
    stop_user("weights are not supported: every row counts the same; to weight a class or a row, ",
              "repeat its rows (or leave the weights out)")
  if (any(c("subset", "na.action") %in% names(dots)))
    stop_user("subset and na.action work with the formula interface only; select the rows of x ",
              "and y yourself, or write the model as a formula")
  dots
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

# The response of the x/y interface: a one-column data frame or matrix stands for its column.
response_name_of <- function(y, expr) {
  if ((is.data.frame(y) || is.matrix(y)) && NCOL(y) == 1 && !is.null(colnames(y)) &&
      !is.na(colnames(y)) && nzchar(colnames(y)))
    return(colnames(y))
  response_name_from(expr)
}

response_column <- function(y) {
  if (!(is.data.frame(y) || is.matrix(y))) return(y)
  if (NCOL(y) != 1)
    stop_user("the response must be a single column, but y has ", NCOL(y), " columns; give the one ",
              "to predict, such as d$class or d[\"class\"]")
  if (is.data.frame(y)) y[[1]] else y[, 1]
}

# The default na.action of the formula interface: a row without a response teaches nothing and
# is left out, as lm() and rpart() do; a row with missing predictors stays, since the rules skip
# a condition on a missing value.
na_response <- function(object, ...) {
  y <- object[[1L]]
  miss <- if (is.null(dim(y))) is.na(y) else !stats::complete.cases(y)
  if (!any(miss)) return(object)
  omit <- which(miss)
  names(omit) <- rownames(object)[miss]
  class(omit) <- "omit"
  out <- object[!miss, , drop = FALSE]
  attr(out, "na.action") <- omit
  out
}

# Evaluates a formula on the data as R's modelling functions do (terms, subset, na.action), with
# friendly messages for what model.frame would report obscurely.
formula_frame <- function(formula, data, subset = NULL, na.action = stats::na.pass) {
  if (!inherits(formula, "formula")) stop_user("the first argument must be a formula such as y ~ .")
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
  if (!is.null(attr(tt, "offset")))
    stop_user("offset() terms are not supported; drop them from the formula")
  mf_call <- call("model.frame", tt, data = quote(data), subset = subset,
                  na.action = quote(na.action), drop.unused.levels = !is.null(subset))
  mf_call[[1]] <- quote(stats::model.frame)
  mf <- tryCatch(eval(mf_call), error = function(e)
    stop_user("the formula cannot be evaluated on data: ", conditionMessage(e)))
  design <- new_design(attr(mf, "terms"), mf)
  design$na.action <- attr(mf, "na.action")
  list(x = design_inputs(design, mf, "the data"), y = mf[[1L]], response = names(mf)[1L],
       design = design)
}

# A main-effect term that is a plain column (numbers, logical, factor) is one predictor, encoded by
# the package; every other term (interactions, matrix terms such as poly()) becomes the numeric
# columns model.matrix gives it.
new_design <- function(tt, mf) {
  tt <- stats::delete.response(tt)
  labels <- attr(tt, "term.labels")
  # A column of a name that is not syntactic is the term `a b`, still one plain column "a b".
  cols <- vapply(labels, function(l) {
    if (l %in% names(mf)) return(l)
    e <- tryCatch(str2lang(l), error = function(e) NULL)
    if (is.symbol(e)) as.character(e) else NA_character_
  }, character(1), USE.NAMES = FALSE)
  plain <- attr(tt, "order") == 1 & cols %in% names(mf)
  plain[plain] <- vapply(cols[plain], function(l) is.null(dim(mf[[l]])), logical(1))
  design <- list(terms = tt, plain = cols[plain], matrix_terms = labels[!plain],
                 xlevels = NULL, contrasts = NULL)
  if (any(!plain)) {
    design$xlevels <- stats::.getXlevels(tt, mf)
    mm <- tryCatch(stats::model.matrix(tt, mf), error = function(e)
      stop_user("the terms ", paste(labels[!plain], collapse = ", "), " cannot be expanded: ",
                conditionMessage(e)))
    design$contrasts <- attr(mm, "contrasts")
    cols <- attr(mm, "assign") %in% match(design$matrix_terms, labels)
    design$column_terms <- stats::setNames(labels[attr(mm, "assign")[cols]], colnames(mm)[cols])
  }
  design
}

# The predictor columns of a model frame under a design: the plain terms as they are, then the
# design-matrix columns of the other terms.
design_inputs <- function(design, mf, what) {
  x <- as.data.frame(lapply(stats::setNames(design$plain, design$plain), function(l) mf[[l]]),
                     check.names = FALSE, stringsAsFactors = FALSE)
  if (length(design$plain) == 0) x <- data.frame(row.names = seq_len(nrow(mf)))
  if (length(design$matrix_terms) == 0) return(x)
  for (v in names(design$xlevels)) {
    col <- mf[[v]]
    if (is.null(col)) next
    chr <- as.character(col)
    unseen <- unique(chr[!is.na(chr) & !(chr %in% design$xlevels[[v]])])
    if (length(unseen) > 0)
      stop_user("predictor '", v, "' in ", what, " has the level '", unseen[1],
                "' that the model never saw (known levels: ",
                paste(design$xlevels[[v]], collapse = ", "), ")")
    mf[[v]] <- factor(chr, levels = design$xlevels[[v]])
  }
  mm <- stats::model.matrix(design$terms, mf, contrasts.arg = design$contrasts)
  keep <- attr(mm, "assign") %in% match(design$matrix_terms, attr(design$terms, "term.labels"))
  extra <- as.data.frame(mm[, keep, drop = FALSE], check.names = FALSE)
  rownames(extra) <- NULL
  rownames(x) <- NULL
  cbind(x, extra)
}

vantrel_xy <- function(x, y, response_name, params, seed, progress, verbose, call, design,
                       simplify = TRUE, threads = 1L, objective = OBJECTIVES, restarts = NULL,
                       one_vs_rest = NULL, sharpen = TRUE, sample_rows = NULL) {
  check_flag(progress, "progress")
  check_flag(verbose, "verbose")
  simplify_tolerance(simplify)
  sharpen_tolerance(sharpen)
  threads <- resolve_threads(threads)
  objective <- check_objective(objective)
  restarts <- check_restarts(restarts, nrow(x))
  check_one_vs_rest(one_vs_rest)
  sample_rows <- check_sample_rows(sample_rows)
  prep <- prepare_training(x, y, response_name, params, objective)
  sampling <- search_sampling(sample_rows, prep$rs)
  seed <- check_seed(seed)
  start <- proc.time()[["elapsed"]]
  ovr <- uses_one_vs_rest(one_vs_rest, prep$rs)
  bar <- search_progress(progress, restarts * if (ovr) length(prep$rs$levels) else 1L,
                         prep$params$global_params$max_generations,
                         if (nrow(x) > if (is.null(sampling)) LARGE_TABLE_ROWS else sampling$rows)
                           paste0("simplifying and scoring on all ", format(nrow(x), big.mark = ","), " rows"))
  if (!is.null(bar)) on.exit(bar$close())
  if (ovr) {
    preps <- class_preparations(x, y, response_name, params, objective, prep$rs,
                                large = nrow(x) > SAMPLE_ROWS)
    seeds <- class_seeds(seed, length(preps))
    runs <- lapply(seq_along(preps), function(j) {
      p <- preps[[j]]
      run_restarts(p$data, p$nb_out, p$params, seeds[j], restarts, bar, verbose, threads, sampling)
    })
    # Each class model is finished with the reading step and without it (and maybe with it at no
    # loss): the simplification is the same every time.
    caches <- lapply(preps, function(p) new.env(parent = emptyenv()))
    k <- length(preps)
    # Two rounds over the class models as a rule: the bar counts them so, and a third stays at its end.
    round <- 0L
    class_models <- function(sharpen) {
      round <<- round + 1L
      lapply(seq_along(preps), function(j) {
        step <- if (!is.null(bar)) function(f) bar$finishing(min(1, ((round - 1L) * k + j - 1L + f) / (2 * k)))
        model_from_run(runs[[j]], seeds[j], NULL, preps[[j]], rep(TRUE, nrow(x)), design, simplify, preps[[j]]$y,
                       sharpen, caches[[j]], step)
      })
    }
    model <- one_vs_rest_within(class_models, function(models) one_vs_rest_model(models, seed, call, prep, design, y),
                                sharpen)
  } else {
    run <- run_restarts(prep$data, prep$nb_out, prep$params, seed, restarts, bar, verbose, threads,
                        sampling)
    model <- model_from_run(run, seed, call, prep, rep(TRUE, nrow(x)), design, simplify, y, sharpen,
                            step = if (!is.null(bar)) bar$finishing)
  }
  model$time <- proc.time()[["elapsed"]] - start
  model
}

# One text bar over every generation of every search of a call, with an estimate of the time left,
# in interactive sessions only; NULL otherwise. `finish` says what follows the searches (the steps
# on all the rows, long on a large table).
search_progress <- function(show, searches, generations, finish = NULL) {
  total <- searches * generations
  if (!show || !interactive() || total == 0) return(NULL)
  start <- proc.time()[["elapsed"]]
  done <- 0L
  shown <- ""
  draw <- function(text) {
    # Spaces wipe what a longer line left.
    cat("\r", text, strrep(" ", max(0L, nchar(shown) - nchar(text))), sep = "")
    shown <<- text
    utils::flush.console()
  }
  line <- function() {
    full <- round(30 * done / total)
    spent <- proc.time()[["elapsed"]] - start
    left <- if (done > 0 && done < total && spent >= 1)
      paste0(", about ", duration_text(spent * (total - done) / done), " left") else ""
    paste0("|", strrep("=", full), strrep(" ", 30 - full), "| ", round(100 * done / total), "%", left)
  }
  draw(line())
  # The steps on all the rows, after the searches: their share done and the time they have left.
  finish_start <- NA_real_
  finished <- 0
  list(advance = function(n) {
    done <<- done + n
    draw(line())
    if (done >= total && !is.null(finish)) {
      if (is.na(finish_start)) finish_start <<- proc.time()[["elapsed"]]
      draw(paste0(line(), "; ", finish))
    }
  }, finishing = function(share) {
    if (is.null(finish) || is.na(finish_start)) return(invisible())
    finished <<- max(finished, share)
    spent <- proc.time()[["elapsed"]] - finish_start
    left <- if (finished > 0 && finished < 1 && spent >= 1)
      paste0(", about ", duration_text(spent * (1 - finished) / finished), " left") else ""
    draw(paste0(line(), "; ", finish, ": ", round(100 * finished), "%", left))
  }, close = function() cat("\n"))
}

# "8 s", "3 min 20 s", "1 h 5 min".
duration_text <- function(seconds) {
  s <- round(seconds)
  if (s < 60) return(paste0(s, " s"))
  if (s < 3600) return(paste0(s %/% 60, " min ", s %% 60, " s"))
  paste0(s %/% 3600, " h ", (s %% 3600) %/% 60, " min")
}

# A model from the search (or best of several) `run` on the training rows `rows` of `prep`:
# simplified, with its rule statistics and its predictions of those rows.
model_from_run <- function(run, seed, call, prep, rows, design, simplify, y, sharpen = TRUE, cache = NULL,
                           step = NULL) {
  xe <- take_rows(prep$xe, rows)
  data <- take_rows(prep$data, rows)
  model <- new_vantrel(run, seed, call, prep, xe, design)
  y <- take_rows(y, rows)
  model$response$counts <- class_counts(prep$rs, y)
  model$restarts <- run$restarts
  model$search_rows <- run$search_rows
  model <- finish_model(model, data, simplify, sharpen, run$sample, cache, step)
  model$training <- training_summary(model, xe, y)
  model
}

# The rows of a data frame, or the elements of a vector; all of them without a copy.
take_rows <- function(df, rows) {
  if (length(rows) == NROW(df) && all(rows)) return(df)
  if (is.data.frame(df)) df[rows, , drop = FALSE] else df[rows]
}

# Checks and encodes the training data once; the search, or every fold of a cross-validation,
# then works on the numeric table it returns.
prepare_training <- function(x, y, response_name, params, objective = OBJECTIVES[1]) {
  if (NROW(y) != nrow(x))
    stop_user("x has ", nrow(x), " rows but the response has ", NROW(y), " values")
  # First: with no rows, every later check would name a symptom (a missing response, empty levels).
  if (nrow(x) < MIN_ROWS)
    stop_user("too few rows: ", nrow(x), "; at least ", MIN_ROWS, " are needed to learn a model")
  layout <- predictor_layout(x)
  xe <- encode_predictors(x, layout, "the data")
  rs <- response_layout(y, response_name, layout$columns)
  check_training_inputs(xe, layout)
  params <- task_params(params, rs, layout, objective, nrow(x))
  ye <- encode_response(y, rs)
  list(layout = layout, xe = xe, rs = rs, params = params, nb_out = length(rs$outputs),
       data = cbind(to_library_frame(xe), ye))
}

check_flag <- function(x, name) {
  if (!is.logical(x) || length(x) != 1 || is.na(x)) stop_user(name, " must be TRUE or FALSE")
}

new_vantrel <- function(run, seed, call, prep, xe, design) {
  # range() copies the column twice, min() and max() not at all.
  ranges <- vapply(xe, function(v) c(min(v, na.rm = TRUE), max(v, na.rm = TRUE)), numeric(2))
  na_action <- design$na.action
  if (!is.null(design)) design$na.action <- NULL
  structure(list(search = run$search, fitness_history = run$fitness_history, seed = seed,
                 call = call, params = prep$params, response = prep$rs, predictors = prep$layout,
                 input_ranges = ranges, terms = design$terms, design = design,
                 na.action = na_action, training = NULL, time = NA_real_),
            class = "vantrel")
}

# The training rows of every class, which settle ties between classes (for three classes or more,
# also the rows where no class wins).
class_counts <- function(rs, y) {
  if (rs$type != "factor") return(NULL)
  # A factor of the same levels is counted by its codes, without a label per row.
  if (!(is.factor(y) && identical(levels(y), rs$levels))) y <- factor(as.character(y), levels = rs$levels)
  tabulate(y, nbins = length(rs$levels))
}

# What the methods without newdata need: the outputs on the training rows and the observed response.
training_summary <- function(model, xe, y) {
  out <- list(n = nrow(xe))
  if (!has_system(model)) return(out)
  # finish_model leaves them in `training` when it has computed them.
  done <- model$training
  out$outputs <- if (!is.null(done$outputs)) done$outputs else predict_outputs(model, xe)
  out$reading <- if (!is.null(done$reading)) done$reading else reading_outputs(model, xe)
  out$y <- y
  if (model$response$type == "factor") {
    pred <- response_class(model, out$outputs)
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

# Adapts the parameters to the task: the weights of the objective (or of a regression) when the
# user set none, populations sized to the rows, features weights named by predictor, one threshold
# or one per output.
task_params <- function(params, rs, layout, objective = OBJECTIVES[1], n_rows = 0L) {
  given <- attr(params, "given")
  size <- pop_size_for_rows(n_rows)
  if (!("rules_pop_size" %in% given)) params$rules_params$pop_size <- size
  if (!("mfs_pop_size" %in% given)) params$mfs_params$pop_size <- size
  fp <- params$fitness_params
  if (!("metrics_weights" %in% given))
    fp$metrics_weights <- if (rs$type == "numeric") regression_metrics_weights() else
      objective_weights(objective)
  if (rs$type == "numeric" && !("out_nb_bits_pos" %in% given))
    params$output_vars_params$nb_bits_pos <- REGRESSION_OUT_NB_BITS_POS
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

# From a search table of this many values on, a learner holds some tens of megabytes (a few hundred
# bytes per value at two threads), worth the collection after its search (some 30 ms). Not below:
# after a full collection R lets its small objects pile up longer, some tens of megabytes in the
# steps after the search, more than a small learner holds.
LEARNER_GARBAGE_CELLS <- 50000

collect_learner <- function(cells) if (cells >= LEARNER_GARBAGE_CELLS) invisible(gc(verbose = FALSE))

# Drives the stepwise learner: the same set-up, draws and stop rule as the one-call search, so the
# result is identical to it, with the fitness of every generation recorded on the way.
run_search <- function(data, nb_out, params, seed, bar, verbose, threads = 1L, sampling = NULL) {
  sampled <- !is.null(sampling) && nrow(data) > sampling$rows
  if (sampled) {
    rows <- search_sample(data, nb_out, sampling$rows, seed, sampling$classes)
    data <- data[rows, , drop = FALSE]
  }
  # The learner takes its thread count from the option when it is built.
  learner <- with_threads(threads, methods::new(VantrelWrapper, data, as.integer(nb_out),
                                                params_for_library(params), as.integer(seed), verbose))
  max_gen <- params$global_params$max_generations
  max_fit <- params$global_params$max_fitness
  learner$start()
  # The first populations are scored but give the pair no fitness of its own, so the history,
  # like the library's, starts at generation 1.
  history <- rep(NA_real_, max_gen)
  gen <- 0L
  while (gen < max_gen) {
    gen <- gen + 1L
    fitness <- learner$next_gen()
    history[gen] <- fitness
    if (!is.null(bar)) bar$advance(1L)
    if (isTRUE(fitness >= max_fit)) break
  }
  # A search that stopped early leaves its share of the bar done.
  if (!is.null(bar)) bar$advance(max_gen - gen)
  search <- learner$describeBestSystem()
  # The learner's memberships, populations, threads and copy of the data are freed by its finalizer
  # when R collects it; R, which does not see that memory, could keep it until its next full
  # collection, and one model per class kept every class's learner alive. So it goes now that its
  # results are copied out, and R collects when the learner's table made it large.
  rm(learner)
  collect_learner(as.double(nrow(data)) * ncol(data))
  if (isTRUE(search$fit$fitness <= 0)) search <- list()
  out <- list(search = search, fitness_history = history[seq_len(gen)])
  if (sampled) {
    out$search_rows <- nrow(data)
    out$sample <- rows
  }
  out
}
