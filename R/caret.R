# A model for caret's train(), so that caret users tune the rule count and rule length like any
# other method.

#' A caret model for fuzzy rule-based models
#'
#' Returns the custom-model list that \code{caret::train(method = vantrel_caret())} takes: a
#' classification (factor outcome) or regression (numeric outcome) model tuned over
#' \code{nb_rules} and \code{nb_max_var_per_rule}. caret itself is not needed to build the list.
#'
#' Each fit calls \code{\link{vantrel}} on caret's predictors and outcome; further arguments of
#' \code{train()} (such as \code{max_generations = 50} or \code{params}) are passed on to it. The
#' seed of each search is drawn from R's generator, so \code{set.seed()} before \code{train()} (or
#' the \code{seeds} of \code{trainControl()}) makes the tuning reproducible. Row weights are not
#' supported. The default grid of \code{tuneLength = L} crosses \code{L} rule counts between 2 and
#' 10 with \code{L} rule lengths from 1 to the number of predictors (at most 4); models with fewer
#' rules and shorter rules sort first, so caret's tolerance-based selection prefers them.
#'
#' @return A list with the elements caret expects of a custom model: \code{label},
#'   \code{library}, \code{type}, \code{parameters}, \code{grid}, \code{fit}, \code{predict},
#'   \code{prob}, \code{sort}, \code{levels}, \code{varImp}, \code{loop} and \code{tags}.
#'   \code{varImp} gives the model's importance of every input column (see
#'   \code{\link{summary.vantrel}}), 0 for the columns no rule uses, so that caret's
#'   \code{varImp()} of a \code{train} object shows it.
#' @seealso \code{\link{vantrel}}
#' @examples
#' m <- vantrel_caret()
#' m$parameters
#' m$grid(iris[1:4], iris$Species, len = 2)
#' \donttest{
#' if (requireNamespace("caret", quietly = TRUE)) {
#'   set.seed(1)
#'   tuned <- caret::train(Species ~ ., iris, method = vantrel_caret(),
#'                         tuneGrid = expand.grid(nb_rules = c(3, 6), nb_max_var_per_rule = 2),
#'                         trControl = caret::trainControl(method = "cv", number = 3),
#'                         max_generations = 20)
#'   tuned$bestTune
#' }
#' }
#' @export
vantrel_caret <- function() {
  list(
    label = "Fuzzy rule-based model (cooperative coevolution)",
    library = "Rvantrel",
    type = c("Classification", "Regression"),
    parameters = data.frame(parameter = c("nb_rules", "nb_max_var_per_rule"),
                            class = c("numeric", "numeric"),
                            label = c("Number of rules", "Conditions per rule at most"),
                            stringsAsFactors = FALSE),
    grid = caret_grid,
    fit = caret_fit,
    predict = function(modelFit, newdata, preProc = NULL, submodels = NULL) {
      type <- if (modelFit$response$type == "factor") "class" else "response"
      out <- predict.vantrel(modelFit, as.data.frame(newdata), type = type)
      if (is.factor(out)) as.character(out) else out
    },
    prob = function(modelFit, newdata, preProc = NULL, submodels = NULL) {
      as.data.frame(predict.vantrel(modelFit, as.data.frame(newdata), type = "prob"))
    },
    sort = function(x) x[order(x$nb_rules, x$nb_max_var_per_rule), , drop = FALSE],
    levels = function(x) x$response$levels,
    varImp = caret_importance,
    loop = NULL,
    tags = c("Rule-Based Model", "Fuzzy Rules", "Implicit Feature Selection")
  )
}

caret_grid <- function(x, y, len = NULL, search = "grid") {
  if (is.null(len)) len <- 3
  max_var <- max(1L, min(NCOL(x), 4L))
  if (search == "grid") {
    rules <- unique(round(seq(2, 10, length.out = len)))
    vars <- unique(round(seq(1, max_var, length.out = min(len, max_var))))
    return(expand.grid(nb_rules = rules, nb_max_var_per_rule = vars))
  }
  unique(data.frame(nb_rules = sample.int(20L, len, replace = TRUE),
                    nb_max_var_per_rule = sample.int(max_var, len, replace = TRUE)))
}

caret_fit <- function(x, y, wts, param, lev, last, classProbs, ...) {
  if (!is.null(wts) && length(wts) > 0)
    stop_user("weights are not supported: every row counts the same; leave out train()'s weights")
  args <- list(...)
  args$progress <- FALSE
  args$nb_rules <- param$nb_rules
  args$nb_max_var_per_rule <- param$nb_max_var_per_rule
  do.call(vantrel, c(list(x = as.data.frame(x), y = y), args))
}

# caret's varImp() of a train object: one row per predictor column, in column "Overall".
caret_importance <- function(object, ...) {
  cols <- object$predictors$columns
  imp <- if (has_system(object)) variable_importance(object, cols) else rep(0, length(cols))
  imp[is.na(imp)] <- 0
  data.frame(Overall = imp, row.names = cols)
}
